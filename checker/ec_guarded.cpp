// Guarded Jacobian scalar multiplication for the checker.
#include "checker/ec_guarded.h"

#include <gmp.h>

#include <vector>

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

// The digits of k >= 1 in width-w non-adjacent form, lowest first: each is 0 or odd with
// |d| < 2^(w-1), any w consecutive digits hold at most one that is not 0, the top one is
// positive, and k is the sum of d_i 2^i.
std::vector<int> WindowDigits(const BigNat& k, int w) {
  std::vector<int> digits;
  mpz_t e;
  mpz_init(e);
  NatToMpz(e, k);
  digits.reserve(mpz_sizeinbase(e, 2) + 1);
  const int full = 1 << w, half = full / 2;
  while (mpz_sgn(e) > 0) {
    int d = 0;
    if (mpz_odd_p(e)) {
      d = static_cast<int>(mpz_fdiv_ui(e, full));
      if (d >= half) d -= full;
      if (d > 0) {
        mpz_sub_ui(e, e, d);
      } else {
        mpz_add_ui(e, e, -d);
      }
    }
    digits.push_back(d);
    mpz_tdiv_q_2exp(e, e, 1);
  }
  mpz_clear(e);
  return digits;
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
      t7_(ZnNew(zn)),
      ny_(ZnNew(zn)),
      P4_{ZnNew(zn), ZnNew(zn), ZnNew(zn), ZnNew(zn)},
      Q4_{ZnNew(zn), ZnNew(zn), ZnNew(zn), ZnNew(zn)} {}

EcJacobian EcGuarded::NewPoint() const {
  return EcJacobian{ZnNew(zn_), ZnNew(zn_), ZnNew(zn_)};
}

void EcGuarded::Guard(const Residue& v) {
  if (!ZnIsZero(v)) ZnMult(acc_, acc_, v, zn_);
}

// Products that do not depend on each other go in pairs (ZnMultPair), which the vector kernel
// takes together for N of up to about 2900 bits.
void EcGuarded::DoubleSteps(const Residue& X, const Residue& Y) {
  ZnMultPair(t0_, X, X, t1_, Y, Y, zn_);        // X^2, Y^2
  ZnMultPair(t2_, X, t1_, t1_, t1_, t1_, zn_);  // X*Y^2, Y^4
  ZnDouble(t2_, 2, zn_);                        // S = 4*X*Y^2
  ZnDouble(t1_, 3, zn_);                        // U = 8*Y^4
  ZnAssign(t3_, t0_, zn_);
  ZnMultInt(t3_, 3, zn_);
}

void EcGuarded::Double(EcJacobian& P) {
  if (ZnIsZero(P.Z)) return;
  DoubleSteps(P.X, P.Y);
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

bool EcGuarded::AddSteps(const Residue& X, const Residue& Y, const Residue& Z, const Residue& x,
                         const Residue& y) {
  ZnSquare(t0_, Z, zn_);
  ZnMultPair(t1_, x, t0_, t4_, Z, t0_, zn_);  // U2 = x*Z^2, Z^3
  ZnSub(t1_, X, zn_);                         // H
  ZnMultPair(t2_, y, t4_, t4_, Z, t1_, zn_);  // S2 = y*Z^3, Z' = Z*H
  ZnSub(t2_, Y, zn_);                         // r
  if (ZnIsZero(t1_)) return false;
  ZnMultPair(t3_, t1_, t1_, t6_, t2_, t2_, zn_);  // H^2, r^2
  ZnMultPair(t7_, t1_, t3_, t5_, X, t3_, zn_);    // H^3, V = X*H^2
  ZnSub(t6_, t7_, zn_);
  ZnSub(t6_, t5_, zn_);
  ZnSub(t6_, t5_, zn_);  // X' = r^2 - H^3 - 2V
  ZnSub(t5_, t6_, zn_);
  ZnMultPair(t5_, t2_, t5_, t7_, Y, t7_, zn_);  // r*(V - X'), Y*H^3
  ZnSub(t5_, t7_, zn_);                         // Y' = r*(V - X') - Y*H^3
  return true;
}

void EcGuarded::AddAffine(EcJacobian& P, const Residue& x, const Residue& y) {
  if (ZnIsZero(P.Z)) {
    ZnAssign(P.X, x, zn_);
    ZnAssign(P.Y, y, zn_);
    SetMtyOne(P.Z, zn_);
    return;
  }
  if (!AddSteps(P.X, P.Y, P.Z, x, y)) {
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
  ZnAssign(P.X, t6_, zn_);
  ZnAssign(P.Y, t5_, zn_);
  ZnAssign(P.Z, t4_, zn_);
  Guard(P.Z);
}

int EcGuarded::MulPlain(EcJacobian& R, const Residue& x, const Residue& y, const BigNat& k) {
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

int EcGuarded::InverseMty(Residue& z, const Residue& x) {
  ZnFromMty(z, x, zn_);
  if (!ZnInverse(z, z, zn_)) return 0;
  ZnToMty(z, z, zn_);
  return 1;
}

void EcGuarded::SetAffine4(Point4& P, const Residue& x, const Residue& y) {
  ZnAssign(P.X, x, zn_);
  ZnAssign(P.Y, y, zn_);
  SetMtyOne(P.Z, zn_);
  ZnAssign(P.T, a_, zn_);
}

// 4 squarings and 4 products; T' = a*(2YZ)^4 = 2 * 8Y^4 * T.
void EcGuarded::Double4(Point4& P) {
  if (ZnIsZero(P.Z)) return;
  DoubleSteps(P.X, P.Y);
  if (!a_zero_) ZnAdd(t3_, P.T, zn_);             // M = 3*X^2 + a*Z^4
  ZnMultPair(t5_, t3_, t3_, t4_, P.Y, P.Z, zn_);  // M^2, Y*Z
  ZnDouble(t4_, 1, zn_);                          // Z' = 2*Y*Z
  // The run of non-zero Z ends here: Z must be a unit (then 2Y is 0 modulo N).
  if (ZnIsZero(t4_)) Guard(P.Z);
  ZnSub(t5_, t2_, zn_);
  ZnSub(t5_, t2_, zn_);  // X' = M^2 - 2S
  ZnSub(t2_, t5_, zn_);
  if (!a_zero_) {
    ZnMultPair(P.Y, t3_, t2_, P.T, P.T, t1_, zn_);  // M*(S - X'), T*U
    ZnDouble(P.T, 1, zn_);
  } else {
    ZnMult(P.Y, t3_, t2_, zn_);
  }
  ZnSub(P.Y, t1_, zn_);  // Y' = M*(S - X') - U
  ZnAssign(P.X, t5_, zn_);
  ZnAssign(P.Z, t4_, zn_);
}

// The 3 squarings and 8 products of AddSteps, and 3 more for T' = a*(Z*H)^4 when a is not 0.
void EcGuarded::AddAffine4(Point4& P, const Residue& x, const Residue& y) {
  if (ZnIsZero(P.Z)) return SetAffine4(P, x, y);
  if (!AddSteps(P.X, P.Y, P.Z, x, y)) {
    // Equal abscissae modulo N: 2P where the ordinates agree, O where they are opposite; r
    // must then be a unit, and the run of Z ends.
    if (ZnIsZero(t2_)) return Double4(P);
    Guard(t2_);
    Guard(P.Z);
    SetMtyOne(P.X, zn_);
    SetMtyOne(P.Y, zn_);
    ZnSetZero(P.Z, zn_);
    ZnSetZero(P.T, zn_);
    return;
  }
  // H passed the zero test, so Z' = 0 makes Z a zero divisor: the guard refuses it.
  if (ZnIsZero(t4_)) Guard(P.Z);
  if (!a_zero_) {
    ZnMult(t0_, t0_, t3_, zn_);  // Z'^2 = Z^2 * H^2
    ZnSquare(t0_, t0_, zn_);
    ZnMult(P.T, a_, t0_, zn_);
  }
  ZnAssign(P.X, t6_, zn_);
  ZnAssign(P.Y, t5_, zn_);
  ZnAssign(P.Z, t4_, zn_);
}

int EcGuarded::OddMultiples(const Residue& x, const Residue& y, int count) {
  while (static_cast<int>(wx_.size()) < count + 1) {
    wx_.push_back(ZnNew(zn_));
    wy_.push_back(ZnNew(zn_));
    wny_.push_back(ZnNew(zn_));
    wz_.push_back(ZnNew(zn_));
  }
  ZnAssign(wx_[0], x, zn_);
  ZnAssign(wy_[0], y, zn_);
  if (count > 1) {
    // D = 2P, affine, in the slot after the multiples.
    SetAffine4(Q4_, x, y);
    Double4(Q4_);
    if (ZnIsZero(Q4_.Z)) return -1;
    if (!InverseMty(t6_, Q4_.Z)) return 0;
    Residue& dx = wx_[count];
    Residue& dy = wy_[count];
    ZnSquare(t5_, t6_, zn_);
    ZnMult(dx, Q4_.X, t5_, zn_);
    ZnMult(t5_, t5_, t6_, zn_);
    ZnMult(dy, Q4_.Y, t5_, zn_);
    // (2i + 1)P = (2i - 1)P + D, Jacobian; wny_ holds the running products of their Z.
    SetAffine4(P4_, x, y);
    for (int i = 1; i < count; ++i) {
      AddAffine4(P4_, dx, dy);
      if (ZnIsZero(P4_.Z)) return -1;
      ZnAssign(wx_[i], P4_.X, zn_);
      ZnAssign(wy_[i], P4_.Y, zn_);
      ZnAssign(wz_[i], P4_.Z, zn_);
      if (i == 1) {
        ZnAssign(wny_[i], P4_.Z, zn_);
      } else {
        ZnMult(wny_[i], wny_[i - 1], P4_.Z, zn_);
      }
    }
    // One inversion for all: with inv = (Z_1...Z_i)^-1, Z_i^-1 = inv * Z_1...Z_(i-1).
    if (!InverseMty(t6_, wny_[count - 1])) return 0;
    for (int i = count - 1; i >= 1; --i) {
      if (i > 1) {
        ZnMult(t5_, t6_, wny_[i - 1], zn_);
        ZnMult(t6_, t6_, wz_[i], zn_);
      } else {
        ZnAssign(t5_, t6_, zn_);
      }
      ZnSquare(t4_, t5_, zn_);
      ZnMult(wx_[i], wx_[i], t4_, zn_);
      ZnMult(t4_, t4_, t5_, zn_);
      ZnMult(wy_[i], wy_[i], t4_, zn_);
    }
  }
  for (int i = 0; i < count; ++i) {
    ZnAssign(wny_[i], wy_[i], zn_);
    ZnNeg(wny_[i], zn_);
  }
  return 1;
}

int EcGuarded::Mul(EcJacobian& R, const Residue& x, const Residue& y, const BigNat& k) {
  const int bits = NatBits(k);
  if (bits <= 32) return MulPlain(R, x, y, k);
  const int w = bits <= 160 ? 4 : bits <= 600 ? 5 : bits <= 1600 ? 6 : 7;
  SetMtyOne(acc_, zn_);
  const int table = OddMultiples(x, y, 1 << (w - 2));
  if (table < 0) return MulPlain(R, x, y, k);
  if (table == 0) return 0;
  const std::vector<int> digits = WindowDigits(k, w);
  SetAffine4(P4_, wx_[(digits.back() - 1) / 2], wy_[(digits.back() - 1) / 2]);
  for (size_t i = digits.size() - 1; i-- > 0;) {
    Double4(P4_);
    const int d = digits[i];
    if (d > 0) AddAffine4(P4_, wx_[(d - 1) / 2], wy_[(d - 1) / 2]);
    if (d < 0) AddAffine4(P4_, wx_[(-d - 1) / 2], wny_[(-d - 1) / 2]);
  }
  ZnAssign(R.X, P4_.X, zn_);
  ZnAssign(R.Y, P4_.Y, zn_);
  ZnAssign(R.Z, P4_.Z, zn_);
  // The last run of Z ends with R.Z; it and the guarded values must all be units.
  Guard(R.Z);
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
