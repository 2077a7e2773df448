// Scalar multiplication: signed-digit windows over an affine table with a projective chain
// for one curve, and affine batched methods for many curves at once.
#include "core/curves/ec_mul.h"

#include <cstdio>

#include "core/common/output.h"

namespace orpa {

namespace {

// Private trace level of the multipliers; raised only when debugging by hand.
constexpr int kEcMulDebug = 0;

// Gives the index of the highest set bit plus one, or 0 for a zero number. The scan stops at digit
// 0, so mlen must be at least 1.
int BitLength(const Digit* m, int mlen) {
  int top = mlen - 1;
  while (top > 0 && m[top] == 0) --top;
  // __builtin_clzll is undefined for 0, so a zero number leaves here.
  if (m[top] == 0) return 0;
  return top * kDigitBits + (kDigitBits - __builtin_clzll(static_cast<unsigned long long>(m[top])));
}

}  // namespace

// Rewrites m in digits -1, 0, 1, lowest first, and returns how many are used. A stretch where ones
// outnumber zeros by t is coded with a carry into the bit above it, which turns its ones into
// zeros. For m = 15 and t = 3 the digits are -1, 0, 0, 0, 1, that is 16 - 1. For nonzero m the top
// digit is 1, and both window methods rely on that.
int SignedDigitRecode(const Digit* m, int mlen, int t, std::vector<int>& digits) {
  const int nb = BitLength(m, mlen);
  // The extra place takes a carry out of the top bit.
  digits.assign(nb + 1, 0);
  if (nb == 0) return 0;
  if (kEcMulDebug > 39) {
    OutFprintf(stderr, "#B = 1");
    for (int i = nb - 2; i >= 0; --i) OutFprintf(stderr, "%d", DigitBit(m, i));
    OutFprintf(stderr, "\n");
  }
  // s is ones minus zeros so far and mode is the pending carry. minpos and maxpos are the bits
  // just after the extreme of s since the last switch; digits below pos are final.
  int s = 0, mode = 0, mn = 0, minpos = 0, mx = 0, maxpos = 0, pos = 0;
  auto emit = [&](int from, int to, int minus) {  // buf[from .. to-1] - minus
    for (int p = from; p < to; ++p) digits[p] = DigitBit(m, p) - minus;
  };
  int i = 0;
  for (; i < nb - 1; ++i) {
    s += DigitBit(m, i) ? 1 : -1;
    if (mode == 0) {
      if (s - mn >= t) {
        emit(pos, minpos, 0);
        // s rises from its minimum here, so this bit is 1, written as -1 + 2: the 2 starts the
        // carry.
        digits[minpos] = -1;
        pos = minpos + 1;
        mx = s;
        maxpos = i + 1;
        mode = 1;
      } else if (s < mn) {
        mn = s;
        minpos = i + 1;
      }
    } else {
      if (mx - s >= t) {
        emit(pos, maxpos, 1);
        // s falls from its maximum here, so this bit is 0 and absorbs the carry as a digit 1.
        digits[maxpos] = 1;
        pos = maxpos + 1;
        mn = s;
        minpos = i + 1;
        mode = 0;
      } else if (s > mx) {
        mx = s;
        maxpos = i + 1;
      }
    }
  }
  // i is now the index of the top bit.
  if (mode == 0 || s >= mx) {
    emit(pos, i, mode);
    // With a carry pending, the top bit plus the carry is 2: 0 here and 1 in the place above.
    digits[i] = 1 - mode;
    if (mode == 0) return i + 1;
    digits[i + 1] = 1;
    return i + 2;
  }
  // s has dropped below its maximum, so the carry ends at maxpos and the result keeps nb digits.
  emit(pos, maxpos, 1);
  digits[maxpos] = 1;
  emit(maxpos + 1, i, 0);
  digits[i] = 1;
  return i + 1;
}

// Packs the digits into pairs v, k from the top down, evaluated as ex = (ex + v) * 2^k from ex =
// 0. Digits -1, 0, 0, 0, 1 with w = 4 give 1, 4, -1, 0: 1 * 16 - 1 = 15.
int WindowChain(std::vector<int>& pairs, const std::vector<int>& digits, int count, int w) {
  pairs.clear();
  int e = count - 1;
  int z = 0;
  while (e >= 0) {
    int j = e - w + 1 < 0 ? 0 : e - w + 1;
    const int p = z;
    z = 0;
    // Dropping the low zeros makes v odd, so the table needs odd multiples only.
    while (j <= e && digits[j] == 0) {
      ++j;
      ++z;
    }
    // The previous exponent is known only now: the zeros since the last value plus the width of
    // this one.
    if (!pairs.empty()) pairs.push_back(p + (e - j + 1));
    int v = 0;
    for (int i = e; i >= j; --i) v = 2 * v + digits[i];
    pairs.push_back(v);
    e -= w;
    while (e >= 0 && digits[e] == 0) {
      ++z;
      --e;
    }
  }
  pairs.push_back(z);
  return static_cast<int>(pairs.size());
}

namespace {

void ToMty(Residue& x, Zn& zn) {
  ZnToMty(x, x, zn);
}
void FromMty(Residue& x, Zn& zn) {
  ZnFromMty(x, x, zn);
}

}  // namespace

// Only the final conversion inverts, so only it can fail. table[i] must hold (2i + 1)P in plain
// form; with Montgomery arithmetic it is converted in place and not turned back, so a table serves
// one call.
int EcModChain(EcModPoint& R, const std::vector<int>& pairs, int count, int w,
               std::vector<EcModPoint>& table, EcModCurve& curve, Zn& zn) {
  const bool mty = zn.mtyok == 1;
  ZnMtyScope mode(zn);
  if (mty) {
    mode.Set(1);
    for (int i = 0; i < (1 << (w - 1)); ++i) {
      ToMty(table[i].x, zn);
      ToMty(table[i].y, zn);
    }
    ToMty(curve.a, zn);
    ToMty(curve.b, zn);
  }
  if (kEcMulDebug > 0) OutPrintf("ex:=0:\n");
  EcModCJPoint A = EcModCJNew(zn);
  EcModMJPoint S = EcModMJNew(zn);
  EcModCJSetInfinity(A, zn);
  for (int p = 0; p + 1 < count; p += 2) {
    const int v = pairs[p], k = pairs[p + 1];
    if (kEcMulDebug > 0) OutPrintf("ex:=(ex+(%d))*2^%d:\n", v, k);
    if (v > 0) {
      // v is odd, so v / 2 finds its multiple: v = 5 takes table[2] = 5P.
      EcModCJAddAffine(S, A, table[v / 2], curve, zn);
    } else {
      EcModCJSubAffine(S, A, table[(-v) / 2], curve, zn);
    }
    // The last of the k doublings goes straight to the form the next addition takes. k = 0 can
    // occur only in the last pair.
    for (int d = 1; d < k; ++d) EcModMJDouble(S, S, curve, zn);
    if (k >= 1) {
      EcModMJDoubleToCJ(A, S, curve, zn);
    } else {
      EcModCJFromMJ(A, S, zn);
    }
  }
  // EcModCJToAffine expects plain coordinates, so the conversion must come first.
  if (mty) {
    mode.Set(0);
    for (Residue* r : {&A.X, &A.Y, &A.Z, &A.ZZ, &A.ZZZ}) FromMty(*r, zn);
    FromMty(curve.a, zn);
    FromMty(curve.b, zn);
  }
  return EcModCJToAffine(R, A, curve, zn);
}

namespace {

bool IsZero(const Digit* m, int mlen) {
  return BitLength(m, mlen) == 0;
}

}  // namespace

int EcModMulWindow(EcModPoint& R, int w, int t, const Digit* m, int mlen, const EcModPoint& P,
                   EcModCurve& curve, Zn& zn) {
  if (IsZero(m, mlen)) {
    EcModPointSetInfinity(R, zn);
    return 1;
  }
  const int size = 1 << (w - 1);
  std::vector<EcModPoint> table;
  table.reserve(size);
  table.push_back(EcModPointClone(P));
  if (w > 1) {
    EcModPoint D = EcModPointNew(zn);
    if (!EcModDouble(D, P, curve, zn)) {
      // The gcd sits in a local point and would be lost; callers find it in R.x.
      ZnAssign(R.x, D.x, zn);
      return 0;
    }
    // D is 2P, so w = 4 gives P, 3P, up to 15P.
    for (int i = 1; i < size; ++i) {
      table.push_back(EcModPointNew(zn));
      if (!EcModAdd(table[i], D, table[i - 1], curve, zn)) {
        ZnAssign(R.x, table[i].x, zn);
        return 0;
      }
    }
  }
  std::vector<int> digits, pairs;
  const int count = SignedDigitRecode(m, mlen, t, digits);
  if (kEcMulDebug > 0) {
    OutFprintf(stderr, "#T = ");
    for (int i = count - 1; i >= 0; --i) OutFprintf(stderr, "%d", digits[i] < 0 ? 2 : digits[i]);
    OutFprintf(stderr, "\n");
  }
  const int npairs = WindowChain(pairs, digits, count, w);
  return EcModChain(R, pairs, npairs, w, table, curve, zn);
}

int EcModMul(EcModPoint& R, const Digit* m, int mlen, const EcModPoint& P, EcModCurve& curve,
             Zn& zn) {
  const int u = Units32(m, mlen);
  // A wider window saves additions but doubles the table, whose entries cost an inversion each, so
  // it pays only for longer multipliers.
  const int w = u <= 8 ? 4 : u <= 14 ? 5 : 6;
  return EcModMulWindow(R, w, 3, m, mlen, P, curve, zn);
}

// ---------------------------------------------------------------------------------------------
// Batched multipliers.

namespace {

// The batch of n curves that one multiplication runs on.
struct Batch {
  Residue& factor;
  EcModCurve* curves;
  int n;
  const unsigned char* mask;
  Zn& zn;

  int Step(EcModPoint* R, const EcModPoint* P, const EcModPoint* Q, int op) {
    return EcModBatchStep(factor, R, P, Q, curves, n, op, mask, zn);
  }
  int Double(EcModPoint* T) { return Step(T, T, T, kBatchDouble); }
  int Sub(EcModPoint* R, const EcModPoint* P, EcModPoint* Q) {
    return EcModBatchSub(factor, R, P, Q, curves, n, mask, zn);
  }
  void Copy(EcModPoint* dst, const EcModPoint* src) {
    for (int j = 0; j < n; ++j) EcModPointCopy(dst[j], src[j], zn);
  }
  // Tests bit 0 as EcModBatchSub does, while EcModBatchStep accepts any nonzero value: mask
  // entries must be 0 or 1 for the two to agree.
  void Negate(EcModPoint* p) {
    for (int j = 0; j < n; ++j)
      if (p[j].finite && (mask[j] & 1)) ZnNeg(p[j].y, zn);
  }
};

}  // namespace

// Curves masked out end with R[j] = P[j], except that a zero multiplier sets every curve to
// infinity. R is written last, so it may be P.
int EcModBatchMulWindow(Residue& factor, EcModPoint* R, int w, int t, const Digit* m, int mlen,
                        EcModPoint* P, EcModCurve* curves, int n, const unsigned char* mask,
                        Zn& zn) {
  if (IsZero(m, mlen)) {
    for (int j = 0; j < n; ++j) EcModPointSetInfinity(R[j], zn);
    return 1;
  }
  EcModBatchFit(n, zn);
  // Fetched after the fit, which may rebuild the area and move its points.
  EcModPoint* T = EcModBatchPoints();
  Batch b{factor, curves, n, mask, zn};

  const int rows = 1 << (w - 1);
  std::vector<std::vector<EcModPoint>> row(rows);
  for (auto& r : row) {
    r.reserve(n);
    for (int j = 0; j < n; ++j) r.push_back(EcModPointNew(zn));
  }
  b.Copy(row[0].data(), P);
  if (w > 1 && !b.Step(T, P, P, kBatchDouble)) return 0;
  for (int i = 1; i < rows; ++i)
    if (!b.Step(row[i].data(), T, row[i - 1].data(), kBatchAdd)) return 0;

  std::vector<int> digits;
  const int count = SignedDigitRecode(m, mlen, t, digits);
  b.Copy(T, P);

  bool placed = false;
  // The open window has len digits; v is its value without its z trailing zeros.
  int len = 0, v = 0, z = 0;
  auto doubles = [&](int times) {
    for (int d = 0; d < times; ++d)
      if (!b.Double(T)) return false;
    return true;
  };
  // Digits 1, 0, -1, 0 give v = 3, z = 1: three doublings, add 3P, one doubling, in all 8 - 2 = 6.
  auto close = [&]() {
    if (placed) {
      if (!doubles(len - z)) return false;
      if (v > 0) {
        if (!b.Step(T, T, row[v / 2].data(), kBatchAdd)) return false;
      } else if (!b.Sub(T, T, row[(-v) / 2].data())) {
        return false;
      }
    } else {
      // The first window starts with digit 1, so v is positive and a copy replaces doubling and
      // adding from infinity.
      b.Copy(T, row[v / 2].data());
      placed = true;
    }
    if (!doubles(z)) return false;
    len = v = z = 0;
    return true;
  };
  for (int i = count - 1; i >= 0; --i) {
    const int d = digits[i];
    if (len == 0) {
      if (d == 0) {
        if (!b.Double(T)) return 0;
        continue;
      }
      len = 1;
      v = d;
      z = 0;
    } else {
      ++len;
      if (d != 0) {
        v = v * (1 << (z + 1)) + d;
        z = 0;
      } else {
        ++z;
      }
    }
    if (len == w && !close()) return 0;
  }
  // The lowest digits may leave a window shorter than w.
  if (len > 0 && !close()) return 0;
  b.Copy(R, T);
  return 1;
}

// Works from the low bit up, with R as the sum and T as the doubled point. m must be nonzero, and
// R must not be P, since the first minus negates R while P is still to be doubled.
int EcModBatchMulWord(Residue& factor, EcModPoint* R, const Digit* m, int mlen, EcModPoint* P,
                      EcModCurve* curves, int n, const unsigned char* mask, Zn& zn) {
  EcModBatchFit(n, zn);
  EcModPoint* T = EcModBatchPoints();
  Batch b{factor, curves, n, mask, zn};
  const int nb = BitLength(m, mlen) > 0 ? BitLength(m, mlen) : 1;
  bool acc = false, dbl = false;
  auto current = [&]() -> EcModPoint* { return dbl ? T : P; };
  auto advance = [&]() {
    if (dbl) return b.Double(T);
    dbl = true;
    return b.Step(T, P, P, kBatchDouble);
  };
  auto plus = [&]() {
    if (acc) return b.Step(R, R, current(), kBatchAdd);
    b.Copy(R, current());
    acc = true;
    return 1;
  };
  auto minus = [&]() {
    if (acc) return b.Sub(R, R, current());
    b.Copy(R, current());
    b.Negate(R);
    acc = true;
    return 1;
  };
  // State 0 has nothing pending, 1 holds back a single 1 from the bit below, 2 carries 1 into the
  // current bit. For m = 7: R = -P, T = 4P, then T = 8P, and the final addition gives 7P.
  int s = 0;
  for (int i = 0; i < nb; ++i) {
    const int bit = DigitBit(m, i);
    // The top pair: the last two bits, when both lie in the top 32-bit unit.
    const bool toppair = i == nb - 2 && (nb - 2) / 32 == (nb - 1) / 32;
    int ok = 1;
    switch (s * 2 + bit) {
      case 0:  // s 0, bit 0
        ok = advance();
        break;
      case 1:  // s 0, bit 1
        // Top bits 11 are added as 1 + 2 rather than 4 - 1, which saves a doubling.
        if (toppair) {
          ok = plus() && advance();
        } else {
          s = 1;
        }
        break;
      case 2:  // s 1, bit 0
        ok = plus() && advance() && advance();
        s = 0;
        break;
      case 3:  // s 1, bit 1
        ok = minus() && advance() && advance();
        s = 2;
        break;
      case 4:  // s 2, bit 0
        // The carry makes this bit 1 below the top 1, the same saving. For m = 11: R = -P + 4P =
        // 3P, T = 8P, and the end gives 11P.
        if (toppair) {
          ok = b.Step(R, R, T, kBatchAdd) && advance();
          s = 0;
        } else {
          s = 1;
        }
        break;
      default:  // s 2, bit 1
        ok = advance();
        break;
    }
    if (!ok) return 0;
  }
  // Only m = 1 gets here, with T never filled.
  if (!dbl) {
    b.Copy(R, P);
    return 1;
  }
  // A power of two above 1 has added nothing to R yet.
  if (!acc) {
    b.Copy(R, T);
    return 1;
  }
  // The top bit is 1, so one multiple is still pending in T.
  return b.Step(R, R, T, kBatchAdd);
}

int EcModBatchMul(Residue& factor, EcModPoint* R, const Digit* m, int mlen, EcModPoint* P,
                  EcModCurve* curves, int n, const unsigned char* mask, Zn& zn) {
  if (IsZero(m, mlen)) {
    for (int j = 0; j < n; ++j) EcModPointSetInfinity(R[j], zn);
    return 1;
  }
  const int bits = 32 * Units32(m, mlen);
  if (bits <= 32) return EcModBatchMulWord(factor, R, m, mlen, P, curves, n, mask, zn);
  struct Choice {
    int bits, w, t;
  };
  // Rows ascend by size and the first that fits is used: 96 bits take w = 4, t = 5.
  static constexpr Choice kChoices[] = {{64, 3, 5},    {256, 4, 5},     {736, 5, 4},
                                        {1952, 6, 3},  {5088, 7, 3},    {12352, 8, 3},
                                        {30720, 9, 3}, {1 << 30, 10, 3}};
  for (const Choice& c : kChoices)
    if (bits <= c.bits)
      return EcModBatchMulWindow(factor, R, c.w, c.t, m, mlen, P, curves, n, mask, zn);
  return 0;  // not reached: the last row covers every size
}

}  // namespace orpa
