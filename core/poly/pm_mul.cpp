// Products and squares of polynomials: schoolbook, Karatsuba, Kronecker substitution, block
// products for unequal degrees, and the dispatchers that choose between them and the FFT.
#include <gmp.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/common/diagnostics.h"
#include "core/poly/pm_fft.h"
#include "core/poly/pm_internal.h"
#include "core/poly/pm_poly.h"

namespace orpa {

// ---------------------------------------------------------------- schoolbook

// R := coefficients lo..hi of A*B, each a sum of unreduced products reduced once.
static void MulWindowPlain(PmPoly& r, const PmPoly& a, const PmPoly& b, int lo, int hi, Zn& zn) {
  int count = hi - lo + 1;
  WideAcc acc(count, zn);
  for (int i = 0; i <= a.deg; i++) {
    int jlo = std::max(0, lo - i), jhi = std::min(b.deg, hi - i);
    for (int j = jlo; j <= jhi; j++) acc.AddMul(i + j - lo, a[i], b[j]);
  }
  for (int k = 0; k < count; k++) acc.Reduce(r[k], k);
  r.deg = count - 1;
  PmNormalize(r);
}

void PmMultiplyPlain(PmPoly& r, const PmPoly& a, const PmPoly& b, Zn& zn) {
  MulWindowPlain(r, a, b, 0, a.deg + b.deg, zn);
}

void PmSquarePlain(PmPoly& r, const PmPoly& a, Zn& zn) {
  int n = a.deg;
  WideAcc acc(2 * n + 1, zn);
  for (int i = 0; i <= n; i++) {
    for (int j = i + 1; j <= n; j++) acc.AddMul2(i + j, a[i], a[j]);
    acc.AddMul(2 * i, a[i], a[i]);
  }
  for (int k = 0; k <= 2 * n; k++) acc.Reduce(r[k], k);
  r.deg = 2 * n;
  PmNormalize(r);
}

void PmMultiplyHighPlain(PmPoly& r, const PmPoly& a, const PmPoly& b, int n, Zn& zn) {
  MulWindowPlain(r, a, b, n, a.deg + b.deg, zn);
}

void PmMultiplyLowPlain(PmPoly& r, const PmPoly& a, const PmPoly& b, int n, Zn& zn) {
  MulWindowPlain(r, a, b, 0, n - 1, zn);
}

// ---------------------------------------------------------------- Karatsuba

// Residues of work space the recursion below needs for operands of degree n.
static int KaraWork(int n) {
  if (n <= 0) return 0;
  if (n == 1) return 2;
  int c = n + 1 - (n + 1) / 2;
  return 4 * c - 1 + KaraWork(c - 1);
}

// r[0..2n] := a[0..n] * b[0..n]; the operands are not changed, ws is scratch.
static void KaraRec(Residue* r, const Residue* a, const Residue* b, int n, Residue* ws, Zn& zn) {
  if (n == 0) {
    ZnMult(r[0], a[0], b[0], zn);
    return;
  }
  if (n == 1) {
    ZnMult(r[0], a[0], b[0], zn);
    ZnMult(r[2], a[1], b[1], zn);
    ZnAssign(ws[0], a[0], zn);
    ZnAdd(ws[0], a[1], zn);
    ZnAssign(ws[1], b[0], zn);
    ZnAdd(ws[1], b[1], zn);
    ZnMult(r[1], ws[0], ws[1], zn);
    ZnSub(r[1], r[0], zn);
    ZnSub(r[1], r[2], zn);
    return;
  }
  int h = (n + 1) / 2, c = n + 1 - h;  // A0 has h coefficients, A1 has c (c = h or h + 1)
  KaraRec(r, a, b, h - 1, ws, zn);
  KaraRec(r + 2 * h, a + h, b + h, c - 1, ws, zn);
  ZnSetZero(r[2 * h - 1], zn);
  Residue* sa = ws;
  Residue* sb = ws + c;
  Residue* p1 = ws + 2 * c;
  for (int i = 0; i < c; i++) {
    ZnAssign(sa[i], a[h + i], zn);
    ZnAssign(sb[i], b[h + i], zn);
    if (i < h) {
      ZnAdd(sa[i], a[i], zn);
      ZnAdd(sb[i], b[i], zn);
    }
  }
  KaraRec(p1, sa, sb, c - 1, ws + 4 * c - 1, zn);
  for (int i = 0; i <= 2 * h - 2; i++) ZnSub(p1[i], r[i], zn);
  for (int i = 0; i <= 2 * c - 2; i++) ZnSub(p1[i], r[2 * h + i], zn);
  for (int i = 0; i <= 2 * c - 2; i++) ZnAdd(r[h + i], p1[i], zn);
}

static std::vector<Residue> WorkResidues(int count, const Zn& zn) {
  std::vector<Residue> w;
  w.reserve(count);
  for (int i = 0; i < count; i++) w.push_back(ZnNew(zn));
  return w;
}

void PmMultiplyKaratsuba(PmPoly& r, const PmPoly& a, const PmPoly& b, Zn& zn) {
  std::vector<Residue> ws = WorkResidues(KaraWork(a.deg), zn);
  KaraRec(r.coef, a.coef, b.coef, a.deg, ws.data(), zn);
  r.deg = 2 * a.deg;
}

// r[0..2n] := a[0..n]^2 by the schoolbook method, one product per cross term.
static void SquareSmall(Residue* r, const Residue* a, int n, Residue& t, Zn& zn) {
  for (int k = 0; k <= 2 * n; k++) ZnSetZero(r[k], zn);
  for (int i = 0; i <= n; i++)
    for (int j = i + 1; j <= n; j++) {
      ZnMult(t, a[i], a[j], zn);
      ZnAdd(r[i + j], t, zn);
      ZnAdd(r[i + j], t, zn);
    }
  for (int i = 0; i <= n; i++) {
    ZnSquare(t, a[i], zn);
    ZnAdd(r[2 * i], t, zn);
  }
}

static int KaraSqrWork(int n) {
  if (n <= 3) return 1;
  int c = n + 1 - (n + 1) / 2;
  return 3 * c - 1 + KaraSqrWork(c - 1);
}

static void KaraSqrRec(Residue* r, const Residue* a, int n, Residue* ws, Zn& zn) {
  if (n <= 3) {
    SquareSmall(r, a, n, ws[0], zn);
    return;
  }
  int h = (n + 1) / 2, c = n + 1 - h;
  KaraSqrRec(r, a, h - 1, ws, zn);
  KaraSqrRec(r + 2 * h, a + h, c - 1, ws, zn);
  ZnSetZero(r[2 * h - 1], zn);
  Residue* sa = ws;
  Residue* s1 = ws + c;
  for (int i = 0; i < c; i++) {
    ZnAssign(sa[i], a[h + i], zn);
    if (i < h) ZnAdd(sa[i], a[i], zn);
  }
  KaraSqrRec(s1, sa, c - 1, ws + 3 * c - 1, zn);
  for (int i = 0; i <= 2 * h - 2; i++) ZnSub(s1[i], r[i], zn);
  for (int i = 0; i <= 2 * c - 2; i++) ZnSub(s1[i], r[2 * h + i], zn);
  for (int i = 0; i <= 2 * c - 2; i++) ZnAdd(r[h + i], s1[i], zn);
}

void PmSquareKaratsuba(PmPoly& r, const PmPoly& a, Zn& zn) {
  std::vector<Residue> ws = WorkResidues(KaraSqrWork(a.deg), zn);
  KaraSqrRec(r.coef, a.coef, a.deg, ws.data(), zn);
  r.deg = 2 * a.deg;
}

// ---------------------------------------------------------------- Kronecker substitution

// Each coefficient sits in a slot of w digits, wide enough for a coefficient of the product.
static int KroneckerSlot(int terms, const Zn& zn) {
  int nbits = static_cast<int>(mpn_sizeinbase(zn.n.data(), zn.nl, 2));
  int tbits = 1;
  while ((1L << tbits) <= terms) tbits++;
  int bits = 2 * nbits + tbits;
  return (bits + kDigitBits - 1) / kDigitBits;
}

static void KroneckerPack(std::vector<Digit>& v, const PmPoly& a, int w) {
  v.assign(size_t(a.deg + 1) * w, 0);
  for (int i = 0; i <= a.deg; i++) std::copy_n(a[i].data(), a[i].len, v.begin() + size_t(i) * w);
}

// What a Kronecker product does with coefficient k of the integer product (its digits, not
// reduced): ReduceInto reduces it into R[k - lo]; a WideAcc row takes it as it is.
struct ReduceInto {
  PmPoly& r;
  int lo;
  Residue one;
  std::vector<Digit> q;
  ReduceInto(PmPoly& r, int lo, int hi, int w, Zn& zn) : r(r), lo(lo), one(ZnNew(zn)), q(w + 2) {
    ZnSetInt(one, 1, zn);
    r.deg = hi - lo;
  }
  void operator()(int k, Digit* digits, int w, Zn& zn) {
    ReduceWideDigits(r[k - lo], digits, w, one, q, zn);
  }
};

struct AddToAcc {
  WideAcc& acc;
  void operator()(int k, Digit* digits, int w, Zn&) { acc.AddWide(k, digits, w); }
};

// Coefficients lo..hi of the unpacked product to the sink.
template <class Sink>
static void KroneckerUnpack(Sink& sink, std::vector<Digit>& v, int lo, int hi, int w, Zn& zn) {
  for (int k = lo; k <= hi; k++) sink(k, v.data() + size_t(k) * w, w, zn);
}

namespace {
struct KroneckerScratch {
  std::vector<Digit> a, b, r;
};
KroneckerScratch& Scratch() {
  thread_local KroneckerScratch s;
  return s;
}
}  // namespace

// A(2^w) into v and |A_even(2^w) - A_odd(2^w)| into d, slots of w digits; returns the sign of
// the difference (1 or -1). e is scratch.
static int KroneckerPackSigned(std::vector<Digit>& v, std::vector<Digit>& d, std::vector<Digit>& e,
                               const PmPoly& a, int w) {
  size_t len = size_t(a.deg + 1) * w;
  KroneckerPack(v, a, w);
  e.assign(len, 0);
  d.assign(len, 0);
  for (int i = 0; i <= a.deg; i++) {
    std::vector<Digit>& part = i % 2 == 0 ? e : d;
    std::copy_n(a[i].data(), a[i].len, part.begin() + size_t(i) * w);
  }
  int sign = mpn_cmp(e.data(), d.data(), len) >= 0 ? 1 : -1;
  if (sign > 0) {
    mpn_sub_n(d.data(), e.data(), d.data(), len);
  } else {
    mpn_sub_n(d.data(), d.data(), e.data(), len);
  }
  return sign;
}

namespace {
struct Kronecker2Scratch {
  std::vector<Digit> pa, da, pb, db, e, h1, h2;
};
Kronecker2Scratch& Scratch2() {
  thread_local Kronecker2Scratch s;
  return s;
}
}  // namespace

// The product evaluated at 2^w and -2^w with slots of half the width one evaluation needs:
// h(2^w) + h(-2^w) = 2 h_even(2^(2w)) and h(2^w) - h(-2^w) = 2^(w+1) h_odd(2^(2w)). Two
// integer products of half the size cost less than one of the full size.
template <class Sink>
static void KroneckerWindow2(Sink& sink, const PmPoly& a, const PmPoly& b, int lo, int hi, Zn& zn) {
  Kronecker2Scratch& s = Scratch2();
  bool square = &a == &b;
  const PmPoly& big = a.deg >= b.deg ? a : b;
  const PmPoly& small = a.deg >= b.deg ? b : a;
  int w2 = KroneckerSlot(small.deg + 1, zn);  // digits of one coefficient of the product
  int w = (w2 + 1) / 2;
  int sign = KroneckerPackSigned(s.pa, s.da, s.e, big, w);
  size_t la = s.pa.size(), lb = la;
  if (square) {
    sign = 1;  // h(-2^w) = A(-2^w)^2
  } else {
    sign *= KroneckerPackSigned(s.pb, s.db, s.e, small, w);
    lb = s.pb.size();
  }
  size_t lr = la + lb;
  s.h1.assign(lr + 1, 0);
  s.h2.assign(lr + 1, 0);
  s.e.assign(lr + 1, 0);
  if (square) {
    mpn_sqr(s.h1.data(), s.pa.data(), la);
    mpn_sqr(s.h2.data(), s.da.data(), la);
  } else {
    mpn_mul(s.h1.data(), s.pa.data(), la, s.pb.data(), lb);
    mpn_mul(s.h2.data(), s.da.data(), la, s.db.data(), lb);
  }
  // h1 := h(2^w) + h(-2^w), h2 := h(2^w) - h(-2^w), with h(-2^w) = sign * h2.
  if (sign > 0) {
    mpn_sub_n(s.e.data(), s.h1.data(), s.h2.data(), lr + 1);
    mpn_add_n(s.h1.data(), s.h1.data(), s.h2.data(), lr + 1);
  } else {
    mpn_add_n(s.e.data(), s.h1.data(), s.h2.data(), lr + 1);
    mpn_sub_n(s.h1.data(), s.h1.data(), s.h2.data(), lr + 1);
  }
  std::swap(s.e, s.h2);
  mpn_rshift(s.h1.data(), s.h1.data(), lr + 1, 1);
  mpn_rshift(s.h2.data(), s.h2.data(), lr + 1, 1);
  Digit* odd = s.h2.data() + w;  // h_odd(2^(2w)) after the shift by w digits
  for (int k = lo; k <= hi; k++) {
    Digit* slot = k % 2 == 0 ? s.h1.data() + size_t(k / 2) * 2 * w : odd + size_t(k / 2) * 2 * w;
    sink(k, slot, 2 * w, zn);
  }
}

// The digits of one coefficient slot of KroneckerWindow2 (at most one more than a single
// evaluation needs).
static int KroneckerWindow2Slot(int w2) {
  return 2 * ((w2 + 1) / 2);
}

// Whether KroneckerWindow takes two evaluations of half the width: worth it unless the
// rounding to whole digits wastes more than it saves.
static bool UseWindow2(const PmPoly& a, const PmPoly& b, int w2) {
  return std::min(a.deg, b.deg) >= 3 && (w2 % 2 == 0 || w2 >= 9);
}

// Coefficients lo..hi of A*B (hi <= deg A + deg B) to the sink; only those are unpacked.
template <class Sink>
static void KroneckerWindow(Sink& r, const PmPoly& a, const PmPoly& b, int lo, int hi, Zn& zn) {
  int w2 = KroneckerSlot(std::min(a.deg, b.deg) + 1, zn);
  if (UseWindow2(a, b, w2)) {
    KroneckerWindow2(r, a, b, lo, hi, zn);
    return;
  }
  KroneckerScratch& s = Scratch();
  if (&a == &b) {
    int w = KroneckerSlot(a.deg + 1, zn);
    KroneckerPack(s.a, a, w);
    s.r.resize(2 * s.a.size());
    mpn_sqr(s.r.data(), s.a.data(), s.a.size());
    KroneckerUnpack(r, s.r, lo, hi, w, zn);
    return;
  }
  const PmPoly& big = a.deg >= b.deg ? a : b;
  const PmPoly& small = a.deg >= b.deg ? b : a;
  int w = KroneckerSlot(small.deg + 1, zn);
  KroneckerPack(s.a, big, w);
  KroneckerPack(s.b, small, w);
  s.r.resize(s.a.size() + s.b.size());
  mpn_mul(s.r.data(), s.a.data(), s.a.size(), s.b.data(), s.b.size());
  KroneckerUnpack(r, s.r, lo, hi, w, zn);
}

// The digits of the coefficient slots that KroneckerWindow hands to its sink for A*B.
static int KroneckerSinkWidth(const PmPoly& a, const PmPoly& b, const Zn& zn) {
  const int w2 = KroneckerSlot(std::min(a.deg, b.deg) + 1, zn);
  return UseWindow2(a, b, w2) ? KroneckerWindow2Slot(w2) : w2;
}

// R := coefficients lo..hi of A*B, each reduced.
static void KroneckerReduced(PmPoly& r, const PmPoly& a, const PmPoly& b, int lo, int hi, Zn& zn) {
  ReduceInto sink(r, lo, hi, KroneckerSinkWidth(a, b, zn), zn);
  KroneckerWindow(sink, a, b, lo, hi, zn);
}

void PmMultiplyKronecker(PmPoly& r, const PmPoly& a, const PmPoly& b, Zn& zn) {
  KroneckerReduced(r, a, b, 0, a.deg + b.deg, zn);
}

void PmSquareKronecker(PmPoly& r, const PmPoly& a, Zn& zn) {
  KroneckerReduced(r, a, a, 0, 2 * a.deg, zn);
}

// ---------------------------------------------------------------- dispatchers

static bool TransformAllowed() {
  const PmSettings& s = settings.pm;
  return s.useFFT && (!s.useKronecker || s.transformOverKronecker);
}

// The threshold test on the (low, mid, high) pairs indexed by the digit count k of N.
static bool FftTest(int n, const int* low, const int* mid, const int* high, const Zn& zn) {
  if (!TransformAllowed()) return false;
  int k = PmDigits(zn);
  if (k <= 1) return n >= low[k] && (n <= mid[k] || n >= high[k]);
  return n >= high[1];
}

static bool FftMulTest(int n, const Zn& zn) {
  const PmSettings& s = settings.pm;
  return FftTest(n, s.fftMulLow, s.fftMulMid, s.fftMulHigh, zn);
}

static bool FftSqrTest(int n, const Zn& zn) {
  const PmSettings& s = settings.pm;
  return FftTest(n, s.fftSqrLow, s.fftSqrMid, s.fftSqrHigh, zn);
}

void PmMultiplyBalanced(PmPoly& r, const PmPoly& a, const PmPoly& b, Zn& zn) {
  int n = a.deg;
  if (n == 0) {
    ZnMult(r[0], a[0], b[0], zn);
    r.deg = 0;
    return;
  }
  if (!settings.pm.useKaratsuba) {
    PmMultiplyPlain(r, a, b, zn);
    return;
  }
  if (FftMulTest(n, zn) && PmMultiplyFFT(r, a, b, zn)) return;
  if (settings.pm.useKronecker) {
    PmMultiplyKronecker(r, a, b, zn);
  } else {
    PmMultiplyKaratsuba(r, a, b, zn);
  }
}

// R[offset..] += T.
static void AddInto(PmPoly& r, int offset, const PmPoly& t, Zn& zn) {
  for (int i = 0; i <= t.deg; i++) ZnAdd(r[offset + i], t[i], zn);
}

void PmMultiplyUnbalanced(PmPoly& r, const PmPoly& a, const PmPoly& b, Zn& zn) {
  int da = a.deg, db = b.deg;
  if (db <= 1) {
    PmMultiplyPlain(r, a, b, zn);
    return;
  }
  PmZero(r, da + db, zn);
  PmPoly t = PmNew(2 * db, zn);
  int q = (da + 1) / (db + 1), rest = (da + 1) % (db + 1);
  PmPoly& av = const_cast<PmPoly&>(a);  // views only read
  for (int i = 0; i < q; i++) {
    PmPoly block = PmView(av, i * (db + 1), db);
    PmMultiplyBalanced(t, block, b, zn);
    AddInto(r, i * (db + 1), t, zn);
  }
  if (rest > 0) {
    PmPoly block = PmView(av, q * (db + 1), rest - 1);
    PmMultiply(t, b, block, zn);
    AddInto(r, q * (db + 1), t, zn);
  }
  r.deg = da + db;
}

void PmMultiply(PmPoly& r, const PmPoly& a, const PmPoly& b, Zn& zn) {
  if (TransformAllowed() && (a.prefft || b.prefft) && PmMultiplyWithPreFFT(r, a, b, zn)) return;
  if (a.deg == b.deg) {
    PmMultiplyBalanced(r, a, b, zn);
    return;
  }
  const PmPoly& big = a.deg > b.deg ? a : b;
  const PmPoly& small = a.deg > b.deg ? b : a;
  // One integer product handles unequal sizes directly, unless the blocks would use the FFT.
  if (settings.pm.useKaratsuba && settings.pm.useKronecker && small.deg > 0 &&
      !FftMulTest(small.deg, zn)) {
    PmMultiplyKronecker(r, big, small, zn);
    return;
  }
  PmMultiplyUnbalanced(r, big, small, zn);
}

void PmSquare(PmPoly& r, const PmPoly& a, Zn& zn) {
  if (!settings.pm.useKaratsuba || a.deg == 0) {
    PmSquarePlain(r, a, zn);
    return;
  }
  if (FftSqrTest(a.deg, zn)) {
    if (PmDigits(zn) >= 2 && zn.mty)
      Fatal(kInternalErrorStatus, stderr, "%%!%% No Mty for FFT yet, please check!\n");
    if (PmSquareFFT(r, a, zn)) return;
  }
  if (settings.pm.useKronecker) {
    PmSquareKronecker(r, a, zn);
  } else {
    PmSquareKaratsuba(r, a, zn);
  }
}

// Through one integer product when that is cheaper than half a schoolbook product.
static bool HighLowByKronecker() {
  return settings.pm.useKaratsuba && settings.pm.useKronecker;
}

void PmMultiplyHigh(PmPoly& r, const PmPoly& a, const PmPoly& b, int n, Zn& zn) {
  if (TransformAllowed() && (a.prefft || b.prefft) && PmMultiplyHighWithPreFFT(r, a, b, n, zn))
    return;
  if (!HighLowByKronecker()) {
    PmMultiplyHighPlain(r, a, b, n, zn);
    return;
  }
  KroneckerReduced(r, a, b, n, a.deg + b.deg, zn);
  PmNormalize(r);
}

void PmMultiplyLow(PmPoly& r, const PmPoly& a, const PmPoly& b, int n, Zn& zn) {
  if (TransformAllowed() && (a.prefft || b.prefft) && PmMultiplyLowWithPreFFT(r, a, b, n, zn))
    return;
  if (!HighLowByKronecker()) {
    PmMultiplyLowPlain(r, a, b, n, zn);
    return;
  }
  int top = std::min(n - 1, a.deg + b.deg);
  KroneckerReduced(r, a, b, 0, top, zn);
  for (int k = top + 1; k < n; k++) ZnSetZero(r[k], zn);
  r.deg = n - 1;
  PmNormalize(r);
}

// The raw coefficients of A*B (A^2 when b is null) into acc, when the products go through
// one Kronecker product and its slots fit the accumulator.
bool PmProductWide(WideAcc& acc, const PmPoly& a, const PmPoly* b, Zn& zn) {
  const PmPoly& y = b ? *b : a;
  if (zn.mty || !settings.pm.useKaratsuba || !settings.pm.useKronecker) return false;
  // Balanced products that the dispatchers give to the transform stay with it.
  if (a.deg == y.deg && (b ? FftMulTest(a.deg, zn) : FftSqrTest(a.deg, zn))) return false;
  if (KroneckerSinkWidth(a, y, zn) > acc.width()) return false;
  AddToAcc sink{acc};
  KroneckerWindow(sink, a, y, 0, a.deg + y.deg, zn);
  return true;
}

}  // namespace orpa
