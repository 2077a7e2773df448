#include "core/classical/quad_algebra.h"

#include <cstdio>
#include <vector>

#include "core/classical/classical_util.h"
#include "core/common/diagnostics.h"
#include "core/common/output.h"
#include "core/modular/exp_window.h"
#include "core/modular/zn_prime.h"

namespace orpa {

namespace {

// Parameters tried by QuadAlgebraChoose before it gives up.
constexpr Digit kParamSearchMax = 100000;
// Values of t tried by one search for the next candidate.
constexpr int kCandidateTries = 50;

// Bit length of e; a zero top digit ends the program with "Error, <what> is 0".
long ExponentBits(const Digit* e, int el, const char* what) {
  if (el < 1 || e[el - 1] == 0) Fatal(kInternalErrorStatus, stderr, "Error, %s is 0\n", what);
  return static_cast<long>(kDigitBits) * (el - 1) + (kDigitBits - __builtin_clzll(e[el - 1]));
}

bool ExpBit(const Digit* e, long pos) {
  return (e[pos / kDigitBits] >> (pos % kDigitBits)) & 1;
}

// The k bits of e from bit pos up (k <= 7), as a number.
int ExpWindow(const Digit* e, long pos, int k) {
  int w = 0;
  for (int j = k - 1; j >= 0; j--) w = (w << 1) | ExpBit(e, pos + j);
  return w;
}

// x := x * param. The parameter is usually 1 or 2, where additions are cheaper than the
// product by a digit with its reduction.
void MulParam(Residue& x, const QuadAlgebra& alg, Zn& zn) {
  if (alg.param == 1) return;
  if (alg.param == 2)
    ZnAdd(x, x, zn);
  else
    ZnMultInt(x, alg.param, zn);
}

struct QuadElem {
  Residue x, y;
};

void SquareTimes(QuadElem& s, int k, QuadAlgebra& alg, Zn& zn) {
  for (; k > 0; k--) QuadSquareNormOne(s.x, s.y, alg, zn);
}

void QuadPowBinary(QuadElem& s, const QuadElem& base, QuadAlgebra& alg, const Digit* e, int el,
                   Zn& zn) {
  long nbits = ExponentBits(e, el, "es");
  s = base;
  for (long pos = nbits - 2; pos >= 0; pos--) {
    QuadSquareNormOne(s.x, s.y, alg, zn);
    if (ExpBit(e, pos)) QuadMul(s.x, s.y, base.x, base.y, alg, zn);
  }
}

// Fixed windows of m bits over the odd powers base, base^3, ..., base^(2^m - 1): a leading
// window of 1 to m bits, then whole windows.
void QuadPowBlock(QuadElem& s, const QuadElem& base, QuadAlgebra& alg, const Digit* e, int el,
                  int m, Zn& zn) {
  long nbits = ExponentBits(e, el, "nbits");
  std::vector<QuadElem> odd(1 << (m - 1), base);
  QuadElem sq = base;
  QuadSquareNormOne(sq.x, sq.y, alg, zn);
  for (size_t i = 1; i < odd.size(); i++) {
    odd[i] = odd[i - 1];
    QuadMul(odd[i].x, odd[i].y, sq.x, sq.y, alg, zn);
  }
  long qs = nbits / m;
  int rs = static_cast<int>(nbits % m);
  if (rs == 0) {
    qs--;
    rs = m;
  }
  int w0 = ExpWindow(e, qs * m, rs);
  s = odd[kExpWindow.odd[w0]];
  SquareTimes(s, kExpWindow.shift[w0], alg, zn);
  for (long i = qs - 1; i >= 0; i--) {
    int w = ExpWindow(e, i * m, m);
    SquareTimes(s, m - kExpWindow.shift[w], alg, zn);
    if (w != 0) {
      QuadMul(s.x, s.y, odd[kExpWindow.odd[w]].x, odd[kExpWindow.odd[w]].y, alg, zn);
      SquareTimes(s, kExpWindow.shift[w], alg, zn);
    }
  }
}

void QuadPowIn(QuadElem& s, const QuadElem& base, QuadAlgebra& alg, const Digit* e, int el,
               Zn& zn) {
  // The method follows the exponent's declared size; a zero top digit is reported by it.
  int units = el >= 1 && e[el - 1] == 0 ? 2 * el : Units32(e, el);
  if (units <= 2)
    QuadPowBinary(s, base, alg, e, el, zn);
  else
    QuadPowBlock(s, base, alg, e, el, units <= 16 ? 2 : 7, zn);
}

// u := t^2 + a*t - b for the plain residue t; sq := t^2.
void NormOfTPlusT(Residue& u, Residue& sq, const Residue& t, QuadAlgebra& alg, Zn& zn) {
  ZnSquare(sq, t, zn);
  ZnMult(u, alg.a, t, zn);
  ZnAdd(u, sq, zn);
  ZnSub(u, alg.b, zn);
}

// alpha_t from u = t^2 + a*t - b and sq = t^2; 0 (after the factor message) when u is not
// invertible.
int CandidateFromNorm(Residue& x, Residue& y, const Residue& t, const Residue& u, const Residue& sq,
                      QuadAlgebra& alg, Zn& zn) {
  Residue inv = ZnNew(zn);
  if (!ZnInverse(inv, u, zn)) {
    OutPrintf("Factor of N is ");
    ZnPrint(inv);
    OutPrintf("\n");
    return 0;
  }
  ZnAssign(x, sq, zn);
  ZnAdd(x, alg.b, zn);
  ZnMult(x, x, inv, zn);
  ZnAssign(y, t, zn);
  ZnAdd(y, t, zn);
  ZnAdd(y, alg.a, zn);
  ZnMult(y, y, inv, zn);
  return 1;
}

// 1 when x + y*T has norm 1.
bool HasNormOne(const Residue& x, const Residue& y, QuadAlgebra& alg, Zn& zn) {
  Residue n = ZnNew(zn);
  QuadNorm(n, x, y, alg, zn);
  return ZnEqual(n, alg.one);
}

}  // namespace

void QuadAlgebraFromParam(QuadAlgebra& alg, Digit param, Zn& zn) {
  alg.a = ZnNew(zn);
  alg.b = ZnNew(zn);
  alg.s1 = ZnNew(zn);
  alg.s2 = ZnNew(zn);
  alg.s3 = ZnNew(zn);
  alg.one = ZnNew(zn);
  ZnSetInt(alg.one, 1, zn);
  alg.param = param;
  Residue p = ZnNew(zn);
  ZnSetDigits(p, &param, 1, zn);
  if ((zn.n[0] & 3) == 1) {
    alg.kind = 1;
    ZnAssign(alg.b, p, zn);
  } else {
    alg.kind = 3;
    ZnAssign(alg.a, p, zn);
    ZnSetInt(alg.b, 1, zn);
  }
}

ClassicalResult QuadAlgebraChoose(QuadAlgebra& alg, Zn& zn) {
  PlainScope plain(zn);
  BigNat N = ZnModulus(zn);
  if (N.len() == 1 && N.d[0] <= 2) return kClassicalUndecided;  // no algebra to speak of
  if ((N.d[0] & 1) == 0) return kClassicalComposite;
  mpz_class n = IntFromNat(N);
  Residue x = ZnNew(zn), y = ZnNew(zn);
  if ((N.d[0] & 3) == 1) {
    // For a prime N the least b whose symbol is not 1 is the least non-residue; a composite N
    // is caught by Euler's criterion or by a common factor.
    for (Digit b = 2; b <= kParamSearchMax; b++) {
      if (JacobiSmall(static_cast<long>(b), N) == 1) continue;
      QuadAlgebraFromParam(alg, b, zn);
      PowInt(x, b, NatFromInt((n - 1) / 2), zn);
      if (ZnIsMinusOne(x, zn)) return kClassicalProved;
      OutPrintf("%%!%% %lu**((N-1)/2) <> +/-1\n", static_cast<unsigned long>(b));
      return kClassicalComposite;
    }
  } else {
    for (Digit a = 1; a <= kParamSearchMax; a++) {
      if (JacobiSmall(static_cast<long>(a * a + 4), N) != -1) continue;
      QuadAlgebraFromParam(alg, a, zn);
      // 1 + a*T = T^2 has norm 1, and its power (N+1)/2 is the norm of T, -1, when N is prime.
      Residue u = ZnNew(zn), v = ZnNew(zn);
      ZnSetInt(u, 1, zn);
      ZnAssign(v, alg.a, zn);
      QuadPow(x, y, u, v, alg, NatFromInt((n + 1) / 2), zn);
      if (QuadIsMinusOne(x, y, zn)) return kClassicalProved;
      OutPrintf("%%!%% alpha**(N+1) != -1: N is composite\n");
      OutPrintf("%% (y0, y1)=(");
      ZnPrint(x);
      OutPrintf(", ");
      ZnPrint(y);
      OutPrintf(")\n");
      return kClassicalComposite;
    }
  }
  OutPrintf("%%!%% No parameter found for the quadratic algebra\n");
  return kClassicalUndecided;
}

void QuadMul(Residue& x, Residue& y, const Residue& u, const Residue& v, QuadAlgebra& alg, Zn& zn) {
  // (x + yT)(u + vT) = xu + b*yv + ((x + y)(u + v) - xu - yv + a*yv) T
  ZnMult(alg.s1, x, u, zn);
  ZnMult(alg.s2, y, v, zn);
  ZnAssign(alg.s3, u, zn);
  ZnAdd(alg.s3, v, zn);
  ZnAdd(y, x, zn);
  ZnMult(y, y, alg.s3, zn);
  ZnSub(y, alg.s1, zn);
  ZnSub(y, alg.s2, zn);
  if (alg.kind == 1) {
    MulParam(alg.s2, alg, zn);
    ZnAssign(x, alg.s1, zn);
    ZnAdd(x, alg.s2, zn);
  } else {
    ZnAssign(x, alg.s1, zn);
    ZnAdd(x, alg.s2, zn);
    MulParam(alg.s2, alg, zn);
    ZnAdd(y, alg.s2, zn);
  }
}

void QuadSquareNormOne(Residue& x, Residue& y, QuadAlgebra& alg, Zn& zn) {
  // With x^2 + a*x*y - b*y^2 = 1: x^2 + b*y^2 = x*(2x + a*y) - 1 and 2xy + a*y^2 = y*(2x + a*y).
  ZnAssign(alg.s1, x, zn);
  ZnAdd(alg.s1, x, zn);
  if (alg.kind == 3) {
    ZnAssign(alg.s2, y, zn);
    MulParam(alg.s2, alg, zn);
    ZnAdd(alg.s1, alg.s2, zn);
  }
  ZnMult(x, x, alg.s1, zn);
  ZnSub(x, alg.one, zn);
  ZnMult(y, y, alg.s1, zn);
}

void QuadPow(Residue& x, Residue& y, const Residue& u, const Residue& v, QuadAlgebra& alg,
             const Digit* e, int el, Zn& zn) {
  QuadElem base{u, v};
  QuadElem s;
  MontgomeryScope mty(zn);
  if (!mty.active()) {
    QuadPowIn(s, base, alg, e, el, zn);
  } else {
    QuadAlgebra m = alg;
    mty.Enter(m.a);
    mty.Enter(m.b);
    mty.Enter(m.one);
    mty.Enter(base.x);
    mty.Enter(base.y);
    QuadPowIn(s, base, m, e, el, zn);
    mty.Leave(s.x);
    mty.Leave(s.y);
  }
  x = std::move(s.x);
  y = std::move(s.y);
}

void QuadNorm(Residue& out, const Residue& x, const Residue& y, QuadAlgebra& alg, Zn& zn) {
  if (alg.kind == 1) {
    ZnSquare(alg.s1, y, zn);
    MulParam(alg.s1, alg, zn);
    ZnSquare(out, x, zn);
    ZnSub(out, alg.s1, zn);
  } else {
    ZnAssign(alg.s1, x, zn);
    MulParam(alg.s1, alg, zn);
    ZnSub(alg.s1, y, zn);
    ZnMult(alg.s1, alg.s1, y, zn);
    ZnSquare(out, x, zn);
    ZnAdd(out, alg.s1, zn);
  }
}

bool QuadIsOne(const Residue& x, const Residue& y) {
  return ZnIsOne(x) && ZnIsZero(y);
}

bool QuadIsMinusOne(const Residue& x, const Residue& y, const Zn& zn) {
  return ZnIsMinusOne(x, zn) && ZnIsZero(y);
}

ClassicalResult QuadCandidate(Residue& x, Residue& y, QuadAlgebra& alg, Digit t, Zn& zn) {
  Residue tr = ZnNew(zn), u = ZnNew(zn), sq = ZnNew(zn);
  ZnSetDigits(tr, &t, 1, zn);
  NormOfTPlusT(u, sq, tr, alg, zn);
  return CandidateFromNorm(x, y, tr, u, sq, alg, zn) ? kClassicalProved : kClassicalComposite;
}

NonresCandidate QuadCandidateNonres(Residue& x, Residue& y, QuadAlgebra& alg, Digit t, Zn& zn) {
  Residue tr = ZnNew(zn), u = ZnNew(zn), sq = ZnNew(zn);
  ZnSetDigits(tr, &t, 1, zn);
  NormOfTPlusT(u, sq, tr, alg, zn);
  if (JacobiBig(ZnToNat(u), ZnModulus(zn)) == 1) return NonresCandidate::kSkipped;
  return CandidateFromNorm(x, y, tr, u, sq, alg, zn) ? NonresCandidate::kMade
                                                     : NonresCandidate::kFactor;
}

ClassicalResult QuadNextCandidate(Residue& x, Residue& y, QuadAlgebra& alg, int& t, Zn& zn) {
  for (int k = 0; k < kCandidateTries; k++) {
    t++;
    if (QuadCandidate(x, y, alg, t, zn) != kClassicalProved) return kClassicalComposite;
    if (HasNormOne(x, y, alg, zn)) return kClassicalProved;
  }
  OutPrintf("%%!%% No candidate found\n");
  return kClassicalUndecided;
}

ClassicalResult QuadNextCandidateNonres(Residue& x, Residue& y, QuadAlgebra& alg, int& t, Zn& zn) {
  for (int k = 0; k < kCandidateTries; k++) {
    t++;
    const NonresCandidate r = QuadCandidateNonres(x, y, alg, t, zn);
    if (r == NonresCandidate::kFactor) return kClassicalComposite;
    if (r == NonresCandidate::kMade && HasNormOne(x, y, alg, zn)) return kClassicalProved;
  }
  OutPrintf("%%!%% No candidate found\n");
  return kClassicalUndecided;
}

}  // namespace orpa
