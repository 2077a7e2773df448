// Polynomial storage, elementary operations and the unreduced accumulators.
#include "core/poly/pm_poly.h"

#include <gmp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/common/assert.h"
#include "core/common/output.h"
#include "core/modular/zn_ifma.h"
#include "core/modular/zn_kernel.h"
#include "core/poly/pm_fft.h"
#include "core/poly/pm_internal.h"

namespace orpa {

// PreFft is only declared in pm_poly.h, so the delete sits here, where pm_fft.h is included and
// the type is complete.
void PreFftDeleter::operator()(PreFft* p) const {
  delete p;
}

int PmDigits(const Zn& zn) {
  return Units32(zn.n.data(), zn.nl);
}

// ---------------------------------------------------------------- storage

PmPoly PmNew(int d, const Zn& zn) {
  PmPoly p;
  p.size = d;
  p.store.reserve(d + 1);
  for (int i = 0; i <= d; i++) p.store.push_back(ZnNew(zn));
  // Taken once the vector has stopped growing. Moving a PmPoly hands over the same buffer, so coef
  // stays valid in the new owner.
  p.coef = p.store.data();
  return p;
}

// Writes through the view change p: with offset 3 and deg 2, v[0..2] are p[3..5].
PmPoly PmView(PmPoly& p, int offset, int deg) {
  PmPoly v;
  v.coef = p.coef + offset;
  v.deg = deg;
  v.size = deg;
  return v;
}

PmPoly PmDup(const PmPoly& s, const Zn& zn) {
  PmPoly d = PmNew(std::max(s.size, s.deg), zn);
  for (int i = 0; i <= s.deg; i++) ZnAssign(d[i], s[i], zn);
  d.deg = s.deg;
  return d;
}

// Clears up to d whatever the old degree was, so a caller can add into coefficients above deg and
// set deg afterwards, as PmMultiplyUnbalanced does.
void PmZero(PmPoly& p, int d, const Zn& zn) {
  for (int i = 0; i <= d; i++) ZnSetZero(p[i], zn);
  p.deg = 0;
}

void PmDropAttachments(PmPoly& p) {
  p.recip.reset();
  p.prefft.reset();
}

void PmCopy(PmPoly& d, const PmPoly& s, const Zn& zn) {
  if (&d == &s) return;
  if (d.coef != s.coef) {
    ORPA_ASSERT(d.size >= s.deg);
    for (int i = 0; i <= s.deg; i++) ZnAssign(d[i], s[i], zn);
  }
  d.deg = s.deg;
  PmDropAttachments(d);
}

// Stops at degree 0, so the zero polynomial keeps one stored zero coefficient, the form PmIsZero
// tests for.
void PmNormalize(PmPoly& p) {
  while (p.deg > 0 && ZnIsZero(p[p.deg])) p.deg--;
}

int PmIsZero(const PmPoly& p) {
  return p.deg == 0 && ZnIsZero(p[0]);
}

void PmPrint(const PmPoly& p) {
  ZnPrint(p[p.deg]);
  if (p.deg == 0) return;
  OutPrintf("*X^%d", p.deg);
  for (int i = p.deg - 1; i >= 1; i--) {
    if (ZnIsZero(p[i])) continue;
    OutPrintf("+");
    ZnPrint(p[i]);
    OutPrintf("*X^%d", i);
  }
  OutPrintf("+");
  ZnPrint(p[0]);
}

void PmToMty(PmPoly& p, Zn& zn) {
  for (int i = 0; i <= p.deg; i++) ZnToMty(p[i], p[i], zn);
}

void PmFromMty(PmPoly& p, Zn& zn) {
  for (int i = 0; i <= p.deg; i++) ZnFromMty(p[i], p[i], zn);
}

// ---------------------------------------------------------------- elementary arithmetic

void PmEval(Residue& r, const Residue& x, const PmPoly& p, Zn& zn) {
  // Accumulating in t lets r be x itself or a coefficient of p. For degree 2 the loop and the
  // final addition give (p[2]*x + p[1])*x + p[0].
  Residue t = ZnNew(zn);
  for (int i = p.deg; i >= 1; i--) {
    ZnAdd(t, p[i], zn);
    ZnMult(t, t, x, zn);
  }
  ZnAdd(t, p[0], zn);
  ZnAssign(r, t, zn);
}

// A := A + B or A - B: the common coefficients combined, the higher ones of B copied
// (negated for the difference).
static void AddOrSub(PmPoly& a, const PmPoly& b, bool sub, Zn& zn) {
  int common = std::min(a.deg, b.deg);
  for (int i = 0; i <= common; i++) {
    if (sub) {
      ZnSub(a[i], b[i], zn);
    } else {
      ZnAdd(a[i], b[i], zn);
    }
  }
  // Coefficients of A above its degree may hold stale values, so they are assigned, not added to.
  // A therefore needs capacity for B's degree.
  for (int i = common + 1; i <= b.deg; i++) {
    ZnAssign(a[i], b[i], zn);
    if (sub) ZnNeg(a[i], zn);
  }
  a.deg = std::max(a.deg, b.deg);
  PmNormalize(a);
}

void PmAdd(PmPoly& a, const PmPoly& b, Zn& zn) {
  AddOrSub(a, b, false, zn);
}
void PmSub(PmPoly& a, const PmPoly& b, Zn& zn) {
  AddOrSub(a, b, true, zn);
}

void PmScale(PmPoly& p, const Residue& u, Zn& zn) {
  for (int i = 0; i <= p.deg; i++) ZnMult(p[i], p[i], u, zn);
  // With composite N a product of non-zero residues can vanish, as 3*5 does modulo 15, so the
  // degree may drop.
  PmNormalize(p);
}

// ---------------------------------------------------------------- private helpers

void ResSetDigits(Residue& x, const Digit* p, int k, const Zn& zn) {
  k = NatNormLen(p, k);
  std::memcpy(x.d.data(), p, k * sizeof(Digit));
  // Clears the digits above the value up to index nl, so nothing of the old residue remains there.
  std::fill(x.d.begin() + k, x.d.begin() + zn.nl + 1, Digit(0));
  x.len = k;
}

// Tries the vector reduction first, then falls back to a plain copy for values below N or to a
// long division. q is scratch and needs at least l + 1 digits.
void ReduceWideDigits(Residue& out, Digit* p, int l, Residue& one, std::vector<Digit>& q, Zn& zn) {
  int nl = zn.nl;
  l = NatNormLen(p, l);
  if (!zn.mty && l > nl) {
    if (const IfmaModulus* km = VectorModulus(zn, true)) {
      if (IfmaReduceWide(q.data(), p, l, *km)) {
        ResSetDigits(out, q.data(), nl, zn);
        return;
      }
    }
  }
  if (l < nl || (l == nl && mpn_cmp(p, zn.n.data(), nl) < 0)) {
    ResSetDigits(out, p, l, zn);
  } else {
    // The quotient takes l - nl + 1 digits and the remainder goes right behind it: for l = 6 and
    // nl = 2, q[0..4] and q[5..6].
    Digit* r = q.data() + (l - nl + 1);
    mpn_tdiv_qr(q.data(), r, 0, p, l, zn.n.data(), nl);
    ResSetDigits(out, r, nl, zn);
  }
  // A sum of products of Montgomery residues carries the factor R twice, a residue only once; this
  // multiplication takes the surplus factor off.
  if (zn.mty) ZnMult(out, out, one, zn);
}

// Each row has 2*nl + 2 digits: a product of two residues fills at most 2*nl, and the other two
// collect the carries of the sum.
WideAcc::WideAcc(int count, Zn& zn)
    : zn_(zn),
      nl_(zn.nl),
      w_(2 * zn.nl + 2),
      acc_(size_t(count) * w_, 0),
      tmp_(w_, 0),
      q_(w_ + zn.nl + 2, 0),
      one_(ZnNew(zn)) {
  ZnSetInt(one_, 1, zn);
}

void WideAcc::Clear(int k) {
  std::fill_n(acc_.begin() + size_t(k) * w_, w_, Digit(0));
}

// The carry out of the top digit is not kept, so the whole sum must fit the row, and l must not
// exceed w_.
void WideAcc::AddDigits(int k, const Digit* p, int l) {
  Digit* a = acc_.data() + size_t(k) * w_;
  mpn_add(a, a, w_, p, l);
}

void WideAcc::AddRes(int k, const Residue& x) {
  if (ZnIsZero(x)) return;
  if (zn_.mty) {
    // The sum is kept times R: x enters shifted by nl digits.
    Digit* a = acc_.data() + size_t(k) * w_ + nl_;
    mpn_add(a, a, w_ - nl_, x.data(), x.len);
  } else {
    AddDigits(k, x.data(), x.len);
  }
}

// mpn_mul wants non-empty operands with the longer one first, hence the early return for zero and
// the swap.
void WideAcc::AddMul(int k, const Residue& x, const Residue& y) {
  if (ZnIsZero(x) || ZnIsZero(y)) return;
  if (x.len >= y.len) {
    mpn_mul(tmp_.data(), x.data(), x.len, y.data(), y.len);
  } else {
    mpn_mul(tmp_.data(), y.data(), y.len, x.data(), x.len);
  }
  AddDigits(k, tmp_.data(), x.len + y.len);
}

void WideAcc::AddMul2(int k, const Residue& x, const Residue& y) {
  if (ZnIsZero(x) || ZnIsZero(y)) return;
  int l = x.len + y.len;
  if (x.len >= y.len) {
    mpn_mul(tmp_.data(), x.data(), x.len, y.data(), y.len);
  } else {
    mpn_mul(tmp_.data(), y.data(), y.len, x.data(), x.len);
  }
  // The bit shifted out becomes an extra top digit, so the doubled product has at most 2*nl + 1
  // digits and still fits tmp_.
  tmp_[l] = mpn_lshift(tmp_.data(), tmp_.data(), l, 1);
  AddDigits(k, tmp_.data(), l + 1);
}

// The row is not reset here; Clear has to run before it collects a new sum.
void WideAcc::Reduce(Residue& out, int k) {
  ReduceWideDigits(out, acc_.data() + size_t(k) * w_, w_, one_, q_, zn_);
}

// ---------------------------------------------------------------- small natural helpers

Digit NatDivWord(BigNat& x, Digit v) {
  // Divides in place and keeps the remainder: x = 17 and v = 5 leave x = 3 and return 2. v must
  // not be zero.
  Digit r = mpn_divrem_1(x.data(), 0, x.data(), x.len(), v);
  NatNormalise(x);
  return r;
}

void NatMulWord(BigNat& x, Digit v) {
  Digit c = mpn_mul_1(x.data(), x.data(), x.len(), v);
  // A non-zero carry becomes the new top digit, so x grows by at most one digit.
  if (c) x.d.push_back(c);
  NatNormalise(x);
}

}  // namespace orpa
