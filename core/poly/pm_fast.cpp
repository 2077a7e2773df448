// Division through a reciprocal computed by Newton iteration, and the half-gcd.
#include "core/poly/pm_fast.h"

#include <algorithm>
#include <cstdio>

#include "core/common/output.h"
#include "core/common/settings.h"
#include "core/common/timer.h"
#include "core/poly/pm_fft.h"

namespace orpa {

// Read-only views of a const polynomial (the views never write).
static PmPoly ConstView(const PmPoly& p, int offset, int deg) {
  return PmView(const_cast<PmPoly&>(p), offset, deg);
}

int PmMarkPreFFT(PmPoly& p) {
  if (p.prefft || p.deg < 60) return 0;
  p.prefft.reset(new PreFft());
  return 1;
}

int PmComputeRecip(PmPoly& m, Zn& zn) {
  if (m.deg <= 30) return 0;
  long double t0 = ThreadCpuTimeMs();
  auto rec = std::make_unique<PmPoly>(PmNew(m.deg, zn));
  if (!PmRecip(*rec, m, zn)) return 0;
  if (settings.PmVerbose >= 0)
    OutPrintf("%% Time for precomputing 1/MX was %f\n", ThreadCpuSecondsSince(t0));
  PmMarkPreFFT(*rec);
  m.recip = std::move(rec);
  return 1;
}

void PmPrecompute(PmPoly& m, Zn& zn) {
  PmComputeRecip(m, zn);
  PmMarkPreFFT(m);
}

// ---------------------------------------------------------------- reciprocal

// t[0..d-1] := the top coefficients of floor(X^(2d-1) / M) for M of degree d (a power of
// two) whose leading coefficient has inverse u. Each step doubles the number of exact top
// coefficients: T_top := 2 T_top - (T_top^2 * M_top)_top, all on views of T and M.
static void NewtonTop(PmPoly& t, const PmPoly& m, int d, const Residue& u, Zn& zn) {
  // One exact coefficient starts the iteration. For M = X^2 + aX + b the step e = 2 then turns t =
  // X into 2X - (X + a) = X - a, which is floor(X^3 / M).
  ZnAssign(t[d - 1], u, zn);
  PmPoly s = PmNew(2 * d, zn), prod = PmNew(4 * d, zn);
  for (int e = 2; e <= d; e *= 2) {
    int h = e / 2;
    PmPoly top = PmView(t, d - h, h - 1);
    PmSquare(s, top, zn);
    PmPoly mtop = ConstView(m, d - e + 1, e - 1);
    PmMultiply(prod, s, mtop, zn);
    // The square above needs the old top half, so T is doubled only after it.
    for (int i = d - h; i < d; i++) ZnDouble(t[i], 1, zn);
    for (int i = d - e; i < d - h; i++) ZnSetZero(t[i], zn);
    for (int j = 0; j < e; j++) {
      // s has degree e - 2 and mtop e - 1, so the product ends at 2e - 3 and its top e
      // coefficients start at e - 2.
      int k = e - 2 + j;
      if (k <= prod.deg) ZnSub(t[d - e + j], prod[k], zn);
    }
  }
  t.deg = d - 1;
}

static int LeadInverse(Residue& u, PmPoly& r, const PmPoly& m, Zn& zn) {
  if (ZnIsOne(m.lead())) {
    ZnSetInt(u, 1, zn);
    return 1;
  }
  if (ZnInverse(u, m.lead(), zn)) return 1;
  ZnAssign(r[0], u, zn);
  return 0;
}

int PmRecipTop(PmPoly& t, const PmPoly& m, Zn& zn) {
  Residue u = ZnNew(zn);
  if (!LeadInverse(u, t, m, zn)) return 0;
  NewtonTop(t, m, m.deg, u, zn);
  return 1;
}

int PmRecipPow2(PmPoly& r, const PmPoly& m, Zn& zn) {
  int n = m.deg;
  Residue u = ZnNew(zn);
  if (!LeadInverse(u, r, m, zn)) return 0;
  // The top n coefficients r_1..r_n by Newton iteration, in r's vector from index 1.
  PmPoly top = PmView(r, 1, n - 1);
  NewtonTop(top, m, n, u, zn);
  // The constant coefficient from M*R = X^(2n) + (terms below degree n): the coefficient of
  // X^n gives sum_k m_k r_(n-k) = 0.
  Residue s = ZnNew(zn), p = ZnNew(zn);
  // The term k = n is m_n r_0, so r_0 is minus the sum of the others, times u. For M = X + 3: r_1
  // = 1, the sum is 3 and r_0 = -3.
  for (int k = 0; k < n; k++) {
    ZnMult(p, m[k], r[n - k], zn);
    ZnAdd(s, p, zn);
  }
  ZnMult(s, s, u, zn);
  ZnNeg(s, zn);
  ZnAssign(r[0], s, zn);
  r.deg = n;
  return 1;
}

int PmRecip(PmPoly& r, const PmPoly& m, Zn& zn) {
  int n = m.deg, d = 1;
  while (d < n) d *= 2;
  if (d == n) return PmRecipPow2(r, m, zn);
  PmPoly shifted = PmNew(d, zn);  // X^(d-n) M
  for (int i = 0; i <= n; i++) ZnAssign(shifted[d - n + i], m[i], zn);
  shifted.deg = d;
  PmPoly t = PmNew(d, zn);
  if (!PmRecipTop(t, shifted, zn)) {
    ZnAssign(r[0], t[0], zn);
    return 0;
  }
  // t is floor(X^(n+d-1) / M), whose top n + 1 coefficients are those of floor(X^(2n) / M). n < d
  // keeps the index from going negative: n = 5 gives d = 8 and r[i] = t[2 + i].
  for (int i = 0; i <= n; i++) ZnAssign(r[i], t[d - n - 1 + i], zn);
  r.deg = n;
  return 1;
}

// ---------------------------------------------------------------- division by the reciprocal

void PmQuotientFromRecip(PmPoly& q, const PmPoly& a, const PmPoly& rec, int n, Zn& zn) {
  PmPoly h = ConstView(a, n, a.deg - n);
  PmPoly t = PmNew(h.deg + rec.deg, zn);
  PmMultiply(t, h, rec, zn);
  PmPoly top = PmView(t, n, t.deg - n);
  PmCopy(q, top, zn);
  PmNormalize(q);
}

void PmDivideFromRecip(PmPoly& q, PmPoly& r, const PmPoly& a, const PmPoly& m, const PmPoly& rec,
                       Zn& zn) {
  int n = m.deg;
  PmPoly h = ConstView(a, n, a.deg - n);
  PmMultiplyHigh(q, h, rec, n, zn);
  PmPoly low = PmNew(std::max(n - 1, 0), zn);
  // R has degree below n, so A and Q*M agree from X^n up and the low n coefficients suffice. For M
  // = X + 3 and A = X + 5: q = 1, low = 3, r = 2.
  PmMultiplyLow(low, q, m, n, zn);
  PmPoly alow = ConstView(a, 0, std::max(n - 1, 0));
  PmCopy(r, alow, zn);
  PmNormalize(r);
  PmSub(r, low, zn);
}

void PmQuotientFast(PmPoly& q, const PmPoly& a, const PmPoly& m, const PmPoly& rec, Zn& zn) {
  if (a.deg >= 2 * m.deg) {
    // The reciprocal only covers dividends below twice the divisor's degree.
    PmQuotientPlain(q, a, m, zn);
    return;
  }
  PmQuotientFastGoodDegrees(q, a, m, rec, zn);
}

void PmQuotientFastGoodDegrees(PmPoly& q, const PmPoly& a, const PmPoly& m, const PmPoly& rec,
                               Zn& zn) {
  PmPoly t = PmNew(std::max(a.deg, 1), zn);
  PmQuotientFromRecip(t, a, rec, m.deg, zn);
  PmCopy(q, t, zn);
}

// Needs m.deg <= a.deg < 2 * m.deg. The result is copied into r last, which lets PmRemainderFast
// pass one window as both r and a.
int PmRemainderFastGoodDegrees(PmPoly& r, const PmPoly& a, const PmPoly& m, const PmPoly& rec,
                               Zn& zn) {
  PmPoly q = PmNew(2 * m.deg, zn), rem = PmNew(2 * m.deg, zn);
  PmDivideFromRecip(q, rem, a, m, rec, zn);
  PmCopy(r, rem, zn);
  return 1;
}

int PmRemainderFast(PmPoly& r, const PmPoly& a, const PmPoly& m, const PmPoly& rec, Zn& zn) {
  int n = m.deg, big = a.deg;
  if (big < 2 * n) return PmRemainderFastGoodDegrees(r, a, m, rec, zn);
  // Long dividend: reduce the top chunk of n coefficients with the remainder above it, one
  // window at a time from the top.
  PmPoly w = PmDup(a, zn);
  // With big = 10 and n = 3: c = 4 and wd = 4, so the windows start at 6, 3 and 0. wd stays
  // between n and 2n - 1.
  int c = big / n + 1, wd = big - n * (big / n - 1);
  while (c > 1) {
    PmPoly win = PmView(w, n * (c - 2), wd);
    PmRemainderFastGoodDegrees(win, win, m, rec, zn);
    c--;
    // The next window ends at the remainder's degree, so the stale coefficients above it are not
    // read.
    wd = n + win.deg;
  }
  w.deg = wd - n;
  PmNormalize(w);
  PmCopy(r, w, zn);
  return 1;
}

// ---------------------------------------------------------------- half-gcd

static void EnsureCapacity(PmPoly& p, int d, const Zn& zn) {
  // A regrown p loses its old contents, so MulFit and AddFit need a result distinct from their
  // operands.
  if (!p.coef || p.size < d) p = PmNew(d, zn);
}

static void SetConst(PmPoly& p, Digit v, const Zn& zn) {
  EnsureCapacity(p, 0, zn);
  ZnSetInt(p[0], v, zn);
  p.deg = 0;
}

static void SetIdentity(PmMat2& m, const Zn& zn) {
  SetConst(m.m[0], 1, zn);
  SetConst(m.m[1], 0, zn);
  SetConst(m.m[2], 0, zn);
  SetConst(m.m[3], 1, zn);
}

// R := X*Y (any degrees), with R allocated to fit.
static void MulFit(PmPoly& r, const PmPoly& x, const PmPoly& y, Zn& zn) {
  EnsureCapacity(r, x.deg + y.deg, zn);
  PmMultiply(r, x, y, zn);
  PmNormalize(r);
}

// R := A + B, with R allocated to fit.
static void AddFit(PmPoly& r, const PmPoly& a, const PmPoly& b, Zn& zn) {
  EnsureCapacity(r, std::max(a.deg, b.deg), zn);
  PmCopy(r, a, zn);
  PmAdd(r, b, zn);
}

// Entries lie in row order, m[2 * row + column]. c must differ from a and b, which are still read
// after c's first entry is written.
void PmMatMul2(PmMat2& c, const PmMat2& a, const PmMat2& b, PmPoly& work1, PmPoly& work2, Zn& zn) {
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++) {
      MulFit(work1, a.m[2 * i], b.m[j], zn);
      MulFit(work2, a.m[2 * i + 1], b.m[2 + j], zn);
      AddFit(c.m[2 * i + j], work1, work2, zn);
    }
}

// R := X^m H + w0 Al + w1 Bl.
static void Recombine(PmPoly& r, const PmPoly& h, int m, const PmPoly& w0, const PmPoly& w1,
                      const PmPoly& al, const PmPoly& bl, Zn& zn) {
  int cap = std::max(h.deg + m, std::max(w0.deg, w1.deg) + std::max(m - 1, 0));
  EnsureCapacity(r, cap, zn);
  PmZero(r, cap, zn);
  for (int i = 0; i <= h.deg; i++) ZnAssign(r[m + i], h[i], zn);
  r.deg = h.deg + m;
  // For m = 0, H already holds everything, and the one-coefficient views al and bl would count the
  // constant terms again.
  if (m > 0) {
    PmPoly t = PmNew(cap, zn);
    MulFit(t, w0, al, zn);
    PmAdd(r, t, zn);
    MulFit(t, w1, bl, zn);
    PmAdd(r, t, zn);
  }
  PmNormalize(r);
}

// Degree with the zero polynomial below every constant.
static int Deg(const PmPoly& p) {
  return PmIsZero(p) ? -1 : p.deg;
}

// Runs Euclid's algorithm on (a, b), with deg b < deg a and k >= 1, until deg r0 > f - k >= deg
// r1, where (r0, r1) = mat * (a, b). Returns 1, or 2 when b was low enough already and mat is the
// identity, or 0 with the gcd of a failed inversion in r0[0]. r0 and r1 must not be a or b, whose
// low parts are read to the end.
int PmHalfGcd(PmPoly& r0, PmPoly& r1, PmMat2& mat, const PmPoly& a, const PmPoly& b, int k,
              Zn& zn) {
  int f = a.deg, g = Deg(b);
  if (g <= f - k) {
    SetIdentity(mat, zn);
    EnsureCapacity(r0, f, zn);
    EnsureCapacity(r1, f, zn);
    PmCopy(r0, a, zn);
    PmCopy(r1, b, zn);
    return 2;
  }
  // The quotients for a drop of k depend only on the top coefficients, so the recursion sees
  // degree 2k - 2 at most: f = 10, k = 5 gives m = 2, and ah has degree 8.
  int m = std::max(f - 2 * k + 2, 0);
  PmPoly ah = ConstView(a, m, f - m), bh = ConstView(b, m, g - m);
  PmNormalize(bh);
  PmPoly al = ConstView(a, 0, std::max(m - 1, 0)), bl = ConstView(b, 0, std::max(m - 1, 0));
  PmPoly h, i;
  PmMat2 w;
  if (!PmHalfGcd(h, i, w, ah, bh, (k + 1) / 2, zn)) {
    EnsureCapacity(r0, 0, zn);
    ZnAssign(r0[0], h[0], zn);
    return 0;
  }
  int d2 = k + Deg(i) + m - f;
  if (d2 <= 0) {
    Recombine(r0, h, m, w.m[0], w.m[1], al, bl, zn);
    Recombine(r1, i, m, w.m[2], w.m[3], al, bl, zn);
    mat = std::move(w);
    return 1;
  }
  PmPoly kq = PmNew(h.deg, zn), l = PmNew(h.deg, zn);
  if (!PmDivide(kq, l, h, i, zn)) {
    EnsureCapacity(r0, 0, zn);
    ZnAssign(r0[0], kq[0], zn);
    return 0;
  }
  // New first row := first row - K * second row; then rows swapped so that
  // (I, L) = W' (Ah, Bh).
  PmMat2 wp;
  PmPoly t;
  for (int j = 0; j < 2; j++) {
    MulFit(t, kq, w.m[2 + j], zn);
    EnsureCapacity(wp.m[2 + j], std::max(w.m[j].deg, t.deg), zn);
    PmCopy(wp.m[2 + j], w.m[j], zn);
    PmSub(wp.m[2 + j], t, zn);
    wp.m[j] = std::move(w.m[2 + j]);
  }
  PmPoly q, s;
  PmMat2 v;
  int st = PmHalfGcd(q, s, v, i, l, d2, zn);
  if (st == 0) {
    EnsureCapacity(r0, 0, zn);
    ZnAssign(r0[0], q[0], zn);
    return 0;
  }
  if (st == 2) {
    mat = std::move(wp);
  } else {
    PmPoly w1, w2;
    // W' acted on the pair first, so it stands on the right.
    PmMatMul2(mat, v, wp, w1, w2, zn);
  }
  Recombine(r0, q, m, mat.m[0], mat.m[1], al, bl, zn);
  Recombine(r1, s, m, mat.m[2], mat.m[3], al, bl, zn);
  return 1;
}

int PmGcdFast(PmPoly& g, const PmPoly& a0, const PmPoly& b0, Zn& zn) {
  PmPoly a = PmDup(a0, zn), b = PmDup(b0, zn);
  if (b.deg >= a.deg && !PmIsZero(b)) {
    PmPoly q = PmNew(b.deg, zn), r = PmNew(b.deg, zn);
    if (!PmDivide(q, r, b, a, zn)) {
      ZnAssign(g[0], q[0], zn);
      return 0;
    }
    b = std::move(r);
  }
  for (;;) {
    if (PmIsZero(b)) {
      if (!PmMakeMonic(a, zn)) {
        ZnAssign(g[0], a[0], zn);
        return 0;
      }
      PmCopy(g, a, zn);
      return 1;
    }
    PmPoly r0, r1;
    PmMat2 mat;
    // Afterwards deg r1 is at most half of deg a: degree 9 gives k = 5 and deg r1 <= 4.
    if (!PmHalfGcd(r0, r1, mat, a, b, (a.deg + 1) / 2, zn)) {
      ZnAssign(g[0], r0[0], zn);
      return 0;
    }
    if (PmIsZero(r1)) {
      a = std::move(r0);
      b = std::move(r1);
      continue;
    }
    // This division ensures progress even when PmHalfGcd returned the pair unchanged; since r1
    // becomes a, the degree at least halves in each such pass.
    PmPoly q = PmNew(r0.deg, zn), rem = PmNew(r0.deg, zn);
    if (!PmDivide(q, rem, r0, r1, zn)) {
      ZnAssign(g[0], q[0], zn);
      return 0;
    }
    a = std::move(r1);
    b = std::move(rem);
  }
}

}  // namespace orpa
