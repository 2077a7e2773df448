// The checker's scalar multiplication against the affine oracle, and its refusal of zero
// divisors modulo a composite.
#include "checker/ec_guarded.h"

#include <gtest/gtest.h>

#include <string>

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

// k*P by the guarded multiplication (the windowed one, or the plain one), as an affine point.
test::RefPoint GuardedMul(const test::RefPoint& P, const mpz_class& k, const mpz_class& a,
                          MtyContext& ctx, int& sound, bool plain = false) {
  Residue A = ctx.Of(a), x = ctx.Of(P.x), y = ctx.Of(P.y);
  EcGuarded ec(A, ctx.zn);
  EcJacobian R = ec.NewPoint();
  sound = plain ? ec.MulPlain(R, x, y, NatFromInt(k)) : ec.Mul(R, x, y, NatFromInt(k));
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

void ExpectSamePoint(const test::RefPoint& R, const test::RefPoint& O, const std::string& what) {
  EXPECT_EQ(R.inf, O.inf) << what;
  if (!O.inf && !R.inf) {
    EXPECT_EQ(R.x, O.x) << what;
    EXPECT_EQ(R.y, O.y) << what;
  }
}

// The windowed multiplication against the plain one and the oracle on random points and
// scalars whose sizes select every window width (4 up to 160 bits, 5 up to 600, 6 up to
// 1600, 7 beyond) and the plain path (32 bits or less), with a = 0 and a random a.
TEST(EcGuarded, WindowedAgreesWithPlainAndOracleModuloPrimes) {
  gmp_randclass rnd(gmp_randinit_default);
  rnd.seed(16);
  for (int bits : {61, 192, 1100}) {
    mpz_class p = rnd.get_z_bits(bits);
    mpz_nextprime(p.get_mpz_t(), p.get_mpz_t());
    MtyContext ctx(p);
    for (int trial = 0; trial < 4; ++trial) {
      const mpz_class a = trial % 2 ? mpz_class(rnd.get_z_range(p)) : mpz_class(0);
      const test::RefPoint P{rnd.get_z_range(p), rnd.get_z_range(p), false};
      for (int kbits : {32, 33, 160, 161, 600, 601, 1600, 1601, 4500}) {
        if (bits > 200 && kbits > 1700) continue;  // the oracle is slow there
        mpz_class k = rnd.get_z_bits(kbits);
        mpz_setbit(k.get_mpz_t(), kbits - 1);
        const std::string what = std::to_string(bits) + "/" + std::to_string(kbits);
        int sound = 0, plain_sound = 0;
        const test::RefPoint R = GuardedMul(P, k, a, ctx, sound);
        const test::RefPoint Q = GuardedMul(P, k, a, ctx, plain_sound, true);
        EXPECT_EQ(sound, 1) << what;
        EXPECT_EQ(plain_sound, 1) << what;
        ExpectSamePoint(R, Q, what);
        ExpectSamePoint(R, test::RefMul(k, P, a, p), what);
      }
    }
  }
}

// Points of small order: a multiple in the window's table is the point at infinity (the
// multiplication falls back to the plain one), or the sum meets it on the way.
TEST(EcGuarded, WindowedHandlesPointsOfSmallOrder) {
  gmp_randclass rnd(gmp_randinit_default);
  rnd.seed(3);
  for (unsigned ell : {3u, 5u, 7u, 11u, 13u, 17u, 31u}) {
    long p2, b2;
    test::RefPoint P;
    TorsionPoint(ell, 0, 1000, p2, b2, P);
    MtyContext ctx(p2);
    for (int trial = 0; trial < 6; ++trial) {
      mpz_class k = rnd.get_z_bits(80);
      mpz_setbit(k.get_mpz_t(), 79);
      if (trial % 2) k -= k % ell;  // a multiple of the order
      int sound = 0;
      const test::RefPoint R = GuardedMul(P, k, 0, ctx, sound);
      EXPECT_EQ(sound, 1) << ell << " " << k;
      EXPECT_EQ(R.inf, k % ell == 0) << ell << " " << k;
      ExpectSamePoint(R, test::RefMul(k, P, 0, mpz_class(p2)), std::to_string(ell));
    }
  }
}

// Modulo N = p1 * p2: whenever the windowed multiplication calls its result sound, it is k*P
// modulo each prime factor. A point of order 7 modulo p2 makes it refuse large multiples, in
// the table and on the way.
TEST(EcGuarded, WindowedResultHoldsModuloEachPrimeFactor) {
  gmp_randclass rnd(gmp_randinit_default);
  rnd.seed(5);
  mpz_class p1 = rnd.get_z_bits(100), p2 = rnd.get_z_bits(90);
  mpz_nextprime(p1.get_mpz_t(), p1.get_mpz_t());
  mpz_nextprime(p2.get_mpz_t(), p2.get_mpz_t());
  const mpz_class n = p1 * p2;
  MtyContext ctx(n);
  int accepted = 0;
  for (int trial = 0; trial < 20; ++trial) {
    const mpz_class a = rnd.get_z_range(n);
    const test::RefPoint P{rnd.get_z_range(n), rnd.get_z_range(n), false};
    mpz_class k = rnd.get_z_bits(40 + 20 * trial);
    mpz_setbit(k.get_mpz_t(), 39 + 20 * trial);
    int sound = 0;
    const test::RefPoint R = GuardedMul(P, k, a, ctx, sound);
    if (!sound) continue;
    ++accepted;
    for (const mpz_class& p : {p1, p2}) {
      const test::RefPoint O = test::RefMul(k, test::RefPoint{P.x % p, P.y % p, false}, a % p, p);
      EXPECT_EQ(R.inf, O.inf) << trial;
      if (!R.inf && !O.inf) {
        EXPECT_EQ(R.x % p, O.x) << trial;
        EXPECT_EQ(R.y % p, O.y) << trial;
      }
    }
  }
  EXPECT_GE(accepted, 18);

  long q2, b2;
  test::RefPoint T2;
  TorsionPoint(7, 0, 100, q2, b2, T2);
  const mpz_class q1("1000000000000000000000000000057");
  const test::RefPoint T1{3, 11, false};
  MtyContext mixed(q1 * q2);
  const test::RefPoint T{Crt(T1.x, q1, T2.x, q2), Crt(T1.y, q1, T2.y, q2), false};
  for (const char* k : {"7000000000007", "123456789012345678901", "98765432109876543210987"}) {
    int sound = 1;
    GuardedMul(T, mpz_class(k), 0, mixed, sound);
    EXPECT_EQ(sound, 0) << k;
  }
}

// Modulo N = p1 * p2 with a point of small order modulo each factor, the sums of the windowed
// multiplication meet points whose abscissae agree modulo N while they are equal modulo one
// factor and opposite modulo the other, and Z that vanish modulo one factor only. Whatever it
// calls sound must be k*P modulo each factor.
TEST(EcGuarded, WindowedNeverAcceptsAWrongResultModuloACompositeOfSmallOrders) {
  gmp_randclass rnd(gmp_randinit_default);
  rnd.seed(11);
  int accepted = 0, refused = 0;
  for (const auto& [ell1, ell2] : {std::pair{17u, 19u},
                                   {23u, 29u},
                                   {17u, 31u},
                                   {5u, 7u},
                                   {17u, 38u},
                                   {19u, 34u},
                                   {38u, 29u}}) {
    long p1, b1, p2, b2;
    test::RefPoint P1, P2;
    TorsionPoint(ell1, 0, 1000, p1, b1, P1);
    TorsionPoint(ell2, 0, 2000, p2, b2, P2);
    const mpz_class q1(p1), q2(p2);
    MtyContext ctx(q1 * q2);
    const test::RefPoint P{Crt(P1.x, q1, P2.x, q2), Crt(P1.y, q1, P2.y, q2), false};
    for (int trial = 0; trial < 300; ++trial) {
      mpz_class k = rnd.get_z_bits(33 + trial % 40);
      mpz_setbit(k.get_mpz_t(), 32 + trial % 40);
      int sound = 0;
      const test::RefPoint R = GuardedMul(P, k, 0, ctx, sound);
      if (!sound) {
        ++refused;
        continue;
      }
      ++accepted;
      for (const auto& [q, Pq] : {std::pair{q1, P1}, {q2, P2}}) {
        const test::RefPoint O = test::RefMul(k, Pq, 0, q);
        EXPECT_EQ(R.inf, O.inf) << ell1 << " " << ell2 << " " << k;
        if (!R.inf && !O.inf) {
          EXPECT_EQ(R.x % q, O.x) << ell1 << " " << ell2 << " " << k;
          EXPECT_EQ(R.y % q, O.y) << ell1 << " " << ell2 << " " << k;
        }
      }
    }
  }
  // Both outcomes occur: k a multiple of both orders (or of neither, met on the way) is
  // accepted, most others are refused.
  EXPECT_GT(accepted, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace orpa::test
