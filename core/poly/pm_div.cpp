// Plain division, remainders, gcd and powering modulo a polynomial.
#include <algorithm>
#include <cstdio>

#include "core/common/diagnostics.h"
#include "core/common/output.h"
#include "core/common/settings.h"
#include "core/common/timer.h"
#include "core/modular/zn_ifma.h"
#include "core/modular/zn_kernel.h"
#include "core/poly/pm_fast.h"
#include "core/poly/pm_internal.h"
#include "core/poly/pm_poly.h"

namespace orpa {

int PmMakeMonic(PmPoly& m, Zn& zn) {
  if (zn.mty) return 1;
  if (ZnIsOne(m.lead())) return 1;
  Residue u = ZnNew(zn);
  if (!ZnInverse(u, m.lead(), zn)) {
    ZnAssign(m[0], u, zn);
    return 0;
  }
  PmDropAttachments(m);
  PmScale(m, u, zn);
  return 1;
}

// DivideAcc for a monic B on the vector kernel: the products of each quotient digit by the
// coefficients of B are kernel products (B's coefficients converted once), summed on the kernel
// and added to the wide coefficient when it is reduced. False when the kernel does not take N.
static bool DivideAccKernel(PmPoly* q, PmPoly* r, WideAcc& acc, int da, const PmPoly& b, Zn& zn) {
  const int m = b.deg;
  if (zn.mty || m < 2 || da < m || m > IfmaRow::kMaxTerms) return false;
  const IfmaModulus* km = VectorModulus(zn, true);
  if (!km) return false;
  const int nl = zn.nl;
  IfmaRow row(*km, m, da);
  for (int j = 0; j < m; j++) row.SetFactor(j, b[j].data());
  std::vector<Digit> sum(nl + 1);
  Residue t = ZnNew(zn);
  for (int i = da; i >= m; i--) {
    if (i < da) {
      row.TakeSum(sum.data(), i);
      acc.AddWide(i, sum.data(), nl + 1);
    }
    acc.Reduce(t, i);
    if (q) ZnAssign((*q)[i - m], t, zn);
    if (ZnIsZero(t)) continue;
    ZnNeg(t, zn);
    row.SetMultiplier(t.data());
    for (int j = 0; j < m; j++) row.AddProduct(i - m + j, j);
  }
  if (q) {
    q->deg = da - m;
    PmNormalize(*q);
  }
  if (r) {
    for (int k = 0; k < m; k++) {
      row.TakeSum(sum.data(), k);
      acc.AddWide(k, sum.data(), nl + 1);
      acc.Reduce((*r)[k], k);
    }
    r->deg = m - 1;
    PmNormalize(*r);
  }
  return true;
}

// Schoolbook division of A by B (degree m, leading coefficient inverse u, or null when B is
// monic). The running remainder is kept unreduced: each coefficient is reduced once, when it
// becomes the next quotient digit or a remainder coefficient. q and r may be null; r may be A.
// The dividend is in acc (coefficients 0..da, not yet reduced).
static void DivideAcc(PmPoly* q, PmPoly* r, WideAcc& acc, int da, const PmPoly& b, const Residue* u,
                      Zn& zn) {
  if (!u && DivideAccKernel(q, r, acc, da, b, zn)) return;
  int m = b.deg;
  Residue t = ZnNew(zn);
  for (int i = da; i >= m; i--) {
    acc.Reduce(t, i);
    if (u) ZnMult(t, t, *u, zn);
    if (q) ZnAssign((*q)[i - m], t, zn);
    if (ZnIsZero(t)) continue;
    ZnNeg(t, zn);
    for (int j = 0; j < m; j++) acc.AddMul(i - m + j, b[j], t);
  }
  if (q) {
    q->deg = std::max(da - m, 0);
    if (da < m) ZnSetZero((*q)[0], zn);
    PmNormalize(*q);
  }
  if (r) {
    int rd = std::min(da, m - 1);
    if (rd < 0) {
      ZnSetZero((*r)[0], zn);
      rd = 0;
    } else {
      for (int k = 0; k <= rd; k++) acc.Reduce((*r)[k], k);
    }
    r->deg = rd;
    PmNormalize(*r);
  }
}

static void DivideCore(PmPoly* q, PmPoly* r, const PmPoly& a, const PmPoly& b, const Residue* u,
                       Zn& zn) {
  WideAcc acc(a.deg + 1, zn);
  for (int k = 0; k <= a.deg; k++) acc.AddRes(k, a[k]);
  DivideAcc(q, r, acc, a.deg, b, u, zn);
}

int PmRemainderPlain(PmPoly& r, const PmPoly& a, const PmPoly& m, Zn& zn) {
  DivideCore(nullptr, &r, a, m, nullptr, zn);
  return 1;
}

int PmRemainder(PmPoly& r, const PmPoly& a, PmPoly& m, Zn& zn) {
  if (!PmMakeMonic(m, zn)) {
    ZnAssign(r[0], m[0], zn);
    return 0;
  }
  if (a.deg < m.deg) {
    PmCopy(r, a, zn);
    return 1;
  }
  if (m.recip) return PmRemainderFast(r, a, m, *m.recip, zn);
  return PmRemainderPlain(r, a, m, zn);
}

int PmDivide(PmPoly& q, PmPoly& r, const PmPoly& a, const PmPoly& b, Zn& zn) {
  Residue u = ZnNew(zn);
  bool monic = ZnIsOne(b.lead()) && !zn.mty;
  if (!monic && !ZnInverse(u, b.lead(), zn)) {
    ZnAssign(q[0], u, zn);
    return 0;
  }
  DivideCore(&q, &r, a, b, monic ? nullptr : &u, zn);
  return 1;
}

void PmQuotientPlain(PmPoly& q, const PmPoly& a, const PmPoly& b, Zn& zn) {
  DivideCore(&q, nullptr, a, b, nullptr, zn);
}

void PmQuotient(PmPoly& q, const PmPoly& a, const PmPoly& b, Zn& zn) {
  if (a.deg < b.deg) {
    ZnSetZero(q[0], zn);
    q.deg = 0;
  } else if (b.recip) {
    PmQuotientFast(q, a, b, *b.recip, zn);
  } else {
    PmQuotientPlain(q, a, b, zn);
  }
}

// R := A*B mod M (A^2 when b is null) for a monic M and plain residues, when the product can
// stay unreduced until the division: each coefficient is reduced once. A factor of degree 1
// is multiplied in directly, by schoolbook division also when M has a reciprocal (one
// quotient digit); other products go through one Kronecker product when M has none.
// Returns false when that does not apply.
static bool ProductModOnce(PmPoly& r, const PmPoly& a, const PmPoly* b, const PmPoly& m, Zn& zn) {
  if (zn.mty || !ZnIsOne(m.lead()) || a.deg >= m.deg || (b && b->deg >= m.deg)) return false;
  const bool linear = b && std::min(a.deg, b->deg) <= 1;
  if (m.recip && !linear) return false;
  const int da = a.deg + (b ? b->deg : a.deg);
  WideAcc acc(std::max(da, m.deg) + 1, zn);
  if (linear) {
    const PmPoly& big = a.deg >= b->deg ? a : *b;
    const PmPoly& small = a.deg >= b->deg ? *b : a;
    for (int i = 0; i <= big.deg; i++)
      for (int j = 0; j <= small.deg; j++) {
        if (ZnIsOne(small[j]))
          acc.AddRes(i + j, big[i]);
        else
          acc.AddMul(i + j, big[i], small[j]);
      }
  } else if (!PmProductWide(acc, a, b, zn)) {
    return false;
  }
  DivideAcc(nullptr, &r, acc, da, m, nullptr, zn);
  return true;
}

// T := A*B (or A^2), then R := T mod M.
static int ProductMod(PmPoly& r, const PmPoly& a, const PmPoly* b, PmPoly& m, Zn& zn) {
  if (!PmMakeMonic(m, zn)) {
    ZnAssign(r[0], m[0], zn);
    return 0;
  }
  if (ProductModOnce(r, a, b, m, zn)) return 1;
  int cap = std::max(a.deg + (b ? b->deg : a.deg), m.deg);
  PmPoly t = PmNew(cap, zn);
  if (b) {
    PmMultiply(t, a, *b, zn);
  } else {
    PmSquare(t, a, zn);
  }
  if (!PmRemainder(t, t, m, zn)) {
    ZnAssign(r[0], t[0], zn);
    return 0;
  }
  PmCopy(r, t, zn);
  return 1;
}

int PmMultiplyMod(PmPoly& r, const PmPoly& a, const PmPoly& b, PmPoly& m, Zn& zn) {
  return ProductMod(r, a, &b, m, zn);
}

int PmSquareMod(PmPoly& r, const PmPoly& a, PmPoly& m, Zn& zn) {
  return ProductMod(r, a, nullptr, m, zn);
}

int PmGcdPlain(PmPoly& g, PmPoly& a, PmPoly& b, Zn& zn) {
  while (b.deg > 0) {
    PmPoly t = PmNew(std::max(a.deg, b.deg), zn);
    if (!PmRemainder(t, a, b, zn)) {
      ZnAssign(g[0], t[0], zn);
      return 0;
    }
    a = std::move(b);
    b = std::move(t);
  }
  if (!PmIsZero(b)) {
    ZnSetInt(g[0], 1, zn);
    g.deg = 0;
    return 1;
  }
  // A is monic when it was the last divisor; made so here also when B started as zero.
  if (!PmIsZero(a) && !PmMakeMonic(a, zn)) {
    ZnAssign(g[0], a[0], zn);
    return 0;
  }
  PmCopy(g, a, zn);
  return 1;
}

// Degree from which the half-gcd is used for an N of k 32-bit digits.
static int GcdFastThreshold(int k) {
  const auto& t = settings.pm.gcdFast;
  for (int i = 1; i < 8; i++)
    if (t[i][0] > k) return t[i - 1][1];
  return t[7][1];
}

int PmGcd(PmPoly& g, const PmPoly& a, const PmPoly& b, Zn& zn) {
  const PmPoly& big = b.deg > a.deg ? b : a;
  const PmPoly& small = b.deg > a.deg ? a : b;
  PmPoly a1 = PmDup(big, zn), b1 = PmDup(small, zn);
  PmPoly res = PmNew(big.deg, zn);
  int st;
  if (settings.pm.useKaratsuba && a1.deg >= GcdFastThreshold(PmDigits(zn))) {
    st = PmGcdFast(res, a1, b1, zn);
  } else {
    st = PmGcdPlain(res, a1, b1, zn);
  }
  if (st) {
    PmCopy(g, res, zn);
  } else {
    ZnAssign(g[0], res[0], zn);
  }
  return st;
}

int PmExpMod(PmPoly& r, const PmPoly& a, const Digit* e, int el, PmPoly& m, Zn& zn) {
  PmCopy(r, a, zn);
  PmPoly base = PmDup(a, zn);
  Digit top = e[el - 1];
  if (top == 0) Fatal(kInternalErrorStatus, stderr, "Error, es is 0\n");
  int bits = kDigitBits - 1 - __builtin_clzll(top);  // bits below the leading 1
  for (int i = el - 1; i >= 0; i--) {
    if (settings.PmTrace > 0)
      OutPrintf("%% PmExpMod: el=%lu at %lf\n", static_cast<unsigned long>(i + 1), CpuSeconds());
    for (int b = bits - 1; b >= 0; b--) {
      if (settings.PmTrace > 0) {
        OutPrintf(".");
        OutFlush(stdout);
      }
      if (!PmSquareMod(r, r, m, zn)) return 0;
      if ((e[i] >> b) & 1) {
        if (!PmMultiplyMod(r, r, base, m, zn)) return 0;
      }
    }
    bits = kDigitBits;
  }
  return 1;
}

int PmExpModAuto(PmPoly& r, PmPoly& a, const Digit* e, int el, PmPoly& m, Zn& zn) {
  if (m.deg >= 40) {
    bool made = false;
    if (!m.recip) {
      PmPrecompute(m, zn);
      made = static_cast<bool>(m.recip);
    }
    int st = PmExpMod(r, a, e, el, m, zn);
    if (made && m.recip) {
      if (settings.PmVerbose >= 0) OutPrintf("%%W%% No precomputations done, freeing recip\n");
      m.recip.reset();
    }
    return st;
  }
  // Montgomery coefficients pay off for products taken coefficient by coefficient
  // (Karatsuba); Kronecker and schoolbook products reduce each sum once, where the Montgomery
  // form only adds a conversion. Skipped as well when M carries a reciprocal, which is not
  // converted.
  bool perCoefficient = settings.pm.useKaratsuba && !settings.pm.useKronecker;
  ZnMtyScope mode(zn);
  if (zn.mtyok && !m.recip && perCoefficient) mode.Set(1);
  if (!zn.mty) return PmExpMod(r, a, e, el, m, zn);
  PmToMty(m, zn);
  PmToMty(a, zn);
  int st = PmExpMod(r, a, e, el, m, zn);
  PmFromMty(m, zn);
  PmFromMty(a, zn);
  if (st) PmFromMty(r, zn);
  mode.Set(0);
  return st;
}

}  // namespace orpa
