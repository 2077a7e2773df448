// Guarded Jacobian scalar multiplication for the checker.
#include "checker/ec_guarded.h"

#include <gmp.h>

namespace orpa {

namespace {

void SetMtyOne(Residue& x, Zn& zn) {
  ZnSetInt(x, 1, zn);
  ZnToMty(x, x, zn);
}

void SetInfinity(EcJacobian& P, Zn& zn) {
  SetMtyOne(P.X, zn);
  SetMtyOne(P.Y, zn);
  ZnSetZero(P.Z, zn);
}

}  // namespace

EcGuarded::EcGuarded(const Residue& a, Zn& zn)
    : zn_(zn),
      a_(ZnDup(a)),
      a_zero_(ZnIsZero(a) != 0),
      acc_(ZnNew(zn)),
      t0_(ZnNew(zn)),
      t1_(ZnNew(zn)),
      t2_(ZnNew(zn)),
      t3_(ZnNew(zn)),
      t4_(ZnNew(zn)),
      t5_(ZnNew(zn)),
      t6_(ZnNew(zn)),
      ny_(ZnNew(zn)) {}

EcJacobian EcGuarded::NewPoint() const {
  return EcJacobian{ZnNew(zn_), ZnNew(zn_), ZnNew(zn_)};
}

void EcGuarded::Guard(const Residue& v) {
  if (!ZnIsZero(v)) ZnMult(acc_, acc_, v, zn_);
}

void EcGuarded::Double(EcJacobian& P) {
  if (ZnIsZero(P.Z)) return;
  ZnSquare(t0_, P.X, zn_);  // X^2
  ZnSquare(t1_, P.Y, zn_);  // Y^2
  ZnMult(t2_, P.X, t1_, zn_);
  ZnDouble(t2_, 2, zn_);  // S = 4*X*Y^2
  ZnSquare(t1_, t1_, zn_);
  ZnDouble(t1_, 3, zn_);  // 8*Y^4
  ZnAssign(t3_, t0_, zn_);
  ZnMultInt(t3_, 3, zn_);
  if (!a_zero_) {
    ZnSquare(t4_, P.Z, zn_);
    ZnSquare(t4_, t4_, zn_);
    ZnMult(t4_, t4_, a_, zn_);
    ZnAdd(t3_, t4_, zn_);  // M = 3*X^2 + a*Z^4
  }
  ZnMult(P.Z, P.Y, P.Z, zn_);
  ZnDouble(P.Z, 1, zn_);  // Z' = 2*Y*Z
  ZnSquare(t5_, t3_, zn_);
  ZnSub(t5_, t2_, zn_);
  ZnSub(t5_, t2_, zn_);  // X' = M^2 - 2S
  ZnSub(t2_, t5_, zn_);
  ZnMult(P.Y, t3_, t2_, zn_);
  ZnSub(P.Y, t1_, zn_);  // Y' = M*(S - X') - 8*Y^4
  ZnAssign(P.X, t5_, zn_);
  Guard(P.Z);
}

void EcGuarded::AddAffine(EcJacobian& P, const Residue& x, const Residue& y) {
  if (ZnIsZero(P.Z)) {
    ZnAssign(P.X, x, zn_);
    ZnAssign(P.Y, y, zn_);
    SetMtyOne(P.Z, zn_);
    return;
  }
  ZnSquare(t0_, P.Z, zn_);
  ZnMult(t1_, x, t0_, zn_);  // U2 = x*Z^2
  ZnMult(t2_, P.Z, t0_, zn_);
  ZnMult(t2_, y, t2_, zn_);  // S2 = y*Z^3
  ZnSub(t1_, P.X, zn_);      // H
  ZnSub(t2_, P.Y, zn_);      // r
  if (ZnIsZero(t1_)) {
    // Equal abscissae modulo N: the sum is 2P where the ordinates agree and O where they are
    // opposite, so r must be 0 or a unit for one answer to hold modulo every prime factor.
    if (ZnIsZero(t2_)) {
      Double(P);
      return;
    }
    Guard(t2_);
    SetInfinity(P, zn_);
    return;
  }
  ZnSquare(t3_, t1_, zn_);     // H^2
  ZnMult(t4_, t1_, t3_, zn_);  // H^3
  ZnMult(t5_, P.X, t3_, zn_);  // V = X*H^2
  ZnSquare(t6_, t2_, zn_);
  ZnSub(t6_, t4_, zn_);
  ZnSub(t6_, t5_, zn_);
  ZnSub(t6_, t5_, zn_);  // X' = r^2 - H^3 - 2V
  ZnSub(t5_, t6_, zn_);
  ZnMult(t5_, t2_, t5_, zn_);
  ZnMult(t4_, P.Y, t4_, zn_);
  ZnSub(t5_, t4_, zn_);        // Y' = r*(V - X') - Y*H^3
  ZnMult(P.Z, P.Z, t1_, zn_);  // Z' = Z*H
  ZnAssign(P.X, t6_, zn_);
  ZnAssign(P.Y, t5_, zn_);
  Guard(P.Z);
}

int EcGuarded::Mul(EcJacobian& R, const Residue& x, const Residue& y, const BigNat& k) {
  SetMtyOne(acc_, zn_);
  ZnAssign(ny_, y, zn_);
  ZnNeg(ny_, zn_);
  // Signed binary digits from h = 3k: a digit +1 where h has a bit and k has none, -1 where
  // k has one and h has none.
  mpz_t kz, hz;
  mpz_init(kz);
  mpz_init(hz);
  NatToMpz(kz, k);
  mpz_mul_ui(hz, kz, 3);
  ZnAssign(R.X, x, zn_);
  ZnAssign(R.Y, y, zn_);
  SetMtyOne(R.Z, zn_);
  for (long i = static_cast<long>(mpz_sizeinbase(hz, 2)) - 2; i >= 1; --i) {
    Double(R);
    int hb = mpz_tstbit(hz, i), kb = mpz_tstbit(kz, i);
    if (hb && !kb) AddAffine(R, x, y);
    if (!hb && kb) AddAffine(R, x, ny_);
  }
  mpz_clear(kz);
  mpz_clear(hz);
  return ZnInverse(t0_, acc_, zn_);
}

int EcGuarded::ToAffine(Residue& x, Residue& y, const EcJacobian& R) {
  if (ZnIsZero(R.Z)) return 0;
  ZnFromMty(t0_, R.Z, zn_);
  if (!ZnInverse(t0_, t0_, zn_)) return 0;
  ZnToMty(t0_, t0_, zn_);
  ZnSquare(t1_, t0_, zn_);
  ZnMult(x, R.X, t1_, zn_);
  ZnMult(t1_, t1_, t0_, zn_);
  ZnMult(y, R.Y, t1_, zn_);
  return 1;
}

}  // namespace orpa
