// The checker's scalar multiplication against the affine oracle, and its refusal of zero
// divisors modulo a composite.
#include "checker/ec_guarded.h"

#include <gtest/gtest.h>

#include "tests/checker/cert_builder.h"

namespace orpa::test {
namespace {

// The context of n in Montgomery mode, and residues in its form.
struct MtyContext {
  explicit MtyContext(const mpz_class& n) : zn(ZnCreate(NatFromInt(n))) { ZnMtyInit(zn, zn.nl); }
  Residue Of(const mpz_class& v) {
    Residue r = ZnNew(zn);
    ZnSetNat(r, NatFromInt(v), zn);
    ZnToMty(r, r, zn);
    return r;
  }
  mpz_class Plain(const Residue& r) {
    Residue t = ZnNew(zn);
    ZnFromMty(t, r, zn);
    return IntFromNat(ZnToNat(t));
  }
  Zn zn;
};

// k*P by the guarded multiplication, as an affine point.
test::RefPoint GuardedMul(const test::RefPoint& P, const mpz_class& k, const mpz_class& a,
                          MtyContext& ctx, int& sound) {
  Residue A = ctx.Of(a), x = ctx.Of(P.x), y = ctx.Of(P.y);
  EcGuarded ec(A, ctx.zn);
  EcJacobian R = ec.NewPoint();
  sound = ec.Mul(R, x, y, NatFromInt(k));
  if (!sound) return test::RefPoint{};
  if (ZnIsZero(R.Z)) return test::RefPoint{0, 1, true};
  EXPECT_EQ(ec.ToAffine(x, y, R), 1);
  return test::RefPoint{ctx.Plain(x), ctx.Plain(y), false};
}

TEST(EcGuarded, AgreesWithTheOracleModuloPrimes) {
  gmp_randclass rnd(gmp_randinit_default);
  rnd.seed(7);
  for (int bits : {64, 200, 521}) {
    mpz_class p = rnd.get_z_bits(bits);
    mpz_nextprime(p.get_mpz_t(), p.get_mpz_t());
    MtyContext ctx(p);
    for (int trial = 0; trial < 6; ++trial) {
      // a = 0 on every other curve: the doubling has a shortcut for it.
      mpz_class a = trial % 2 ? mpz_class(rnd.get_z_range(p)) : mpz_class(0);
      test::RefPoint P{rnd.get_z_range(p), rnd.get_z_range(p), false};
      for (const mpz_class& k :
           {mpz_class(1), mpz_class(2), mpz_class(3), mpz_class(rnd.get_z_bits(bits + 5))}) {
        int sound = 0;
        test::RefPoint R = GuardedMul(P, k, a, ctx, sound);
        test::RefPoint O = test::RefMul(k, P, a, p);
        EXPECT_EQ(sound, 1);
        EXPECT_EQ(R.inf, O.inf);
        if (!O.inf) {
          EXPECT_EQ(R.x, O.x) << bits << " " << k;
          EXPECT_EQ(R.y, O.y) << bits << " " << k;
        }
      }
    }
  }
}

// A point of order 2 (y = 0), and the order of a point of a curve whose order is known.
TEST(EcGuarded, PointsOfKnownOrder) {
  mpz_class p("1000000000000000000000000000057");
  ASSERT_GT(mpz_probab_prime_p(p.get_mpz_t(), 30), 0);
  MtyContext ctx(p);
  const test::RefPoint T{5, 0, false};  // on y^2 = x^3 + 3x - 140
  int sound;
  EXPECT_TRUE(GuardedMul(T, 2, 3, ctx, sound).inf);
  EXPECT_EQ(GuardedMul(T, 3, 3, ctx, sound).x, 5);
  EXPECT_TRUE(GuardedMul(T, 1000, 3, ctx, sound).inf);
  long p2, b2;
  test::RefPoint P;
  TorsionPoint(101, 0, 3000, p2, b2, P);
  MtyContext small(p2);
  for (long k : {101, 202, 303}) EXPECT_TRUE(GuardedMul(P, k, 0, small, sound).inf) << k;
  for (long k : {1, 100, 102, 5051}) EXPECT_FALSE(GuardedMul(P, k, 0, small, sound).inf) << k;
}

// Modulo N = p1 * p2 with a point of order 7 modulo p2: 7P is infinity modulo p2 only.
TEST(EcGuarded, RefusesAZeroDivisor) {
  long p2, b2;
  test::RefPoint P2;
  TorsionPoint(7, 0, 100, p2, b2, P2);
  mpz_class p1("1000000000000000000000000000057");
  test::RefPoint P1{3, 11, false};
  MtyContext ctx(p1 * p2);
  test::RefPoint P{Crt(P1.x, p1, P2.x, p2), Crt(P1.y, p1, P2.y, p2), false};
  int sound = 1;
  GuardedMul(P, 7, 0, ctx, sound);
  EXPECT_EQ(sound, 0);
  GuardedMul(P, 7 * 1000 + 1, 0, ctx, sound);
  EXPECT_EQ(sound, 0);
  GuardedMul(P, 5, 0, ctx, sound);
  EXPECT_EQ(sound, 1);
}

}  // namespace
}  // namespace orpa::test
