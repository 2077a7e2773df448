// Curves from class-invariant records: every fixture record (Weber encoding over Q and over
// the genus field, tower and cyclic records) gives, on primes N with 4N = A^2 + D*B^2, a curve
// whose order is N + 1 - A or N + 1 + A, and exactly N + 1 - A points (or the twist has them)
// wherever a twist hint is given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/curves/class_invariant.h"
#include "core/curves/find_e.h"
#include "tests/curves/cm_oracle.h"

namespace orpa::test {
namespace {

enum HintRule {
  kAlways,        // a theorem fixes the twist for every N
  kNever,         // the curve comes from j alone
  kWhenNis1mod4,  // the 8 | D theorem (N = 3 mod 4 falls back to j)
  kWhenBis0mod4,  // the 8 | D theorem reached through 4 | B for D = 4 mod 8
};

struct Case {
  int D, h, g;
  HintRule rule;
};

// Runs FindE on `rounds` primes for each sign of A and checks the order against the hint.
// Returns how many curves came with a hint.
int CheckCase(const Case& c, int rounds, gmp_randclass& rng, const NormFilter& keep = nullptr) {
  int hinted = 0;
  for (int round = 0; round < rounds; round++) {
    NormPrime base = RandomNormPrime(c.D, 72 + 4 * round, rng, keep);
    for (int sign : {1, -1}) {
      NormPrime p{base.N, sign * base.A, sign * base.B};
      if (round % 2 == 1) p.B = -p.B;
      testing::internal::CaptureStderr();
      BuiltCurve e = BuildCurve(c.D, c.h, c.g, p, round % 3 != 0);
      std::string err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(e.status, 1) << "D=" << c.D << " N=" << p.N;
      int order = WhichOrder(e.a, e.b, p.N, p.N + 1 - p.A, rng);
      EXPECT_NE(order, 0) << "D=" << c.D << " N=" << p.N << " A=" << p.A << " B=" << p.B;
      if (e.hint != 0) {
        EXPECT_EQ(order, e.hint) << "D=" << c.D << " N=" << p.N << " A=" << p.A << " B=" << p.B;
        hinted++;
      }
      bool n1mod4 = p.N % 4 == 1, b0mod4 = Mod(p.B, BigInt(4)) == 0;
      switch (c.rule) {
        case kAlways:
          EXPECT_NE(e.hint, 0) << "D=" << c.D;
          break;
        case kNever:
          EXPECT_EQ(e.hint, 0) << "D=" << c.D;
          break;
        case kWhenNis1mod4:
          if (!n1mod4) {
            EXPECT_EQ(e.hint, 0) << "D=" << c.D;
          }
          break;
        case kWhenBis0mod4:
          if (!n1mod4 || !b0mod4) {
            EXPECT_EQ(e.hint, 0) << "D=" << c.D;
          }
          break;
      }
      if (e.hint == 0 && c.rule >= kWhenNis1mod4 && n1mod4 && (c.rule == kWhenNis1mod4 || b0mod4)) {
        EXPECT_NE(err.find("Not a square in D0mod8"), std::string::npos) << err;
      }
    }
  }
  return hinted;
}

const Case kFixtureCases[] = {
    // class number one: the stored j and the character rule
    {7, -1, 1, kAlways},
    {8, -1, 1, kAlways},
    {11, -1, 1, kAlways},
    {19, -1, 1, kAlways},
    {43, -1, 1, kAlways},
    {67, -1, 1, kAlways},
    {163, -1, 1, kAlways},
    // D odd, 3 not dividing D: gamma2 (code 1) and f/sqrt(2) (code 2), over Q and the genus field
    {23, 3, 1, kNever},
    {47, 5, 1, kNever},
    {71, 7, 1, kNever},
    {55, 4, 2, kNever},
    {455, 20, 4, kNever},
    // 3 | D: w3 over Q and over the genus field
    {15, 2, 2, kAlways},
    {39, 4, 2, kAlways},
    {87, 6, 2, kAlways},
    {84, 4, 4, kAlways},
    {120, 4, 4, kAlways},
    {195, 4, 4, kAlways},
    {1155, 8, 8, kAlways},
    // 8 | D: f1^2/sqrt(2) (code 3)
    {56, 4, 2, kWhenNis1mod4},
    {88, 2, 2, kWhenNis1mod4},
    {104, 6, 2, kWhenNis1mod4},
    {440, 12, 4, kWhenNis1mod4},
    // D = 4 mod 8: f^2/sqrt(2) (code 5), f^4 (code 4), and j itself (code 0)
    {68, 4, 2, kWhenBis0mod4},
    {116, 6, 2, kWhenBis0mod4},
    {148, 2, 2, kWhenBis0mod4},
    {260, 8, 4, kWhenBis0mod4},
    {340, 4, 4, kWhenBis0mod4},
    {20, 2, 2, kNever},
};

TEST(FindEInvariant, FixtureRecordsGiveTheRightOrderAndTwist) {
  DataPathScope scope(FixturePath());
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(2024);
  for (const Case& c : kFixtureCases) {
    int hinted = CheckCase(c, 8, rng);
    if (c.rule == kWhenBis0mod4) {
      // Make sure the theorem's own path ran: primes with 4 | B and N = 1 mod 4.
      hinted +=
          CheckCase(c, 4, rng, [](const NormPrime& p) { return p.B % 4 == 0 && p.N % 4 == 1; });
    }
    if (c.rule != kNever) {
      EXPECT_GT(hinted, 0) << "D=" << c.D;
    }
  }
}

// The records of the second fixture set: D = 55 as a tower over Q(sqrt 5), and cyclic records
// for D = 15, 23, 39 beside their .wwdx records.
TEST(FindEInvariant, TowerRecord) {
  DataPathScope scope(FixturePath("alt/"));
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(55);
  CheckCase({55, 4, 2, kNever}, 10, rng);
  // The tower's root is a root of the full polynomial x^4 - 2x^3 + x - 1.
  NormPrime p = RandomNormPrime(55, 90, rng);
  Zn zn = ZnCreate(NatFromInt(p.N));
  Residue u = ZnNew(zn);
  int code = -1;
  ASSERT_EQ(GetInvariant(u, 55, 4, code, InvariantFilePath(4, 2, "wwdx"), zn), 1);
  EXPECT_EQ(code, kInvWeberF);
  BigInt x = Val(u);
  EXPECT_EQ(Mod(x * x * x * x - 2 * x * x * x + x - 1, p.N), 0);
}

// Stark's codes: gamma2 over Q (code 11, D = 35 = 3 mod 8 and D = 23) and from f/sqrt(2) (code 12,
// D = 47), with gamma3 from the records' extra data; the curve comes with its twist.
TEST(FindEInvariant, StarkRecords) {
  DataPathScope scope(FixturePath("stark/"));
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(2347);
  for (const Case& c : {Case{35, 2, 2, kAlways}, Case{23, 3, 1, kAlways}, Case{47, 5, 1, kAlways}})
    EXPECT_GT(CheckCase(c, 10, rng), 0);
}

BigInt EvalPoly(const std::vector<long>& coefs, const BigInt& x, const BigInt& n) {
  BigInt r = 0;
  for (long c : coefs) r = Mod(r * x + c, n);
  return r;
}

TEST(FindEInvariant, CyclicRecords) {
  DataPathScope scope(FixturePath("alt/"));
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(1539);
  struct Cyclic {
    int D, h, g;
    std::vector<long> poly;
  };
  const Cyclic cases[] = {{15, 2, 2, {1, 81, 729}},
                          {23, 3, 1, {1, 0, -1, -1}},
                          {39, 4, 2, {1, 729, 18225, 531441, 531441}}};
  for (const Cyclic& c : cases) {
    int used = 0, unused = 0, not_fourth_power = 0;
    for (int round = 0; round < 24; round++) {
      NormPrime p = RandomNormPrime(c.D, 70 + 2 * round, rng);
      Zn zn = ZnCreate(NatFromInt(p.N));
      Residue root = Res(Mod(p.A * Inverse(p.B, p.N), p.N), zn), u = ZnNew(zn);
      int code = -1;
      int st = GetInvariantCyclic(u, c.D, root, code, InvariantFilePath(c.h, c.g, "cwdx"), zn);
      bool divides = (p.N - 1) % c.h == 0;
      EXPECT_EQ(st, divides ? 1 : 0) << "D=" << c.D << " N=" << p.N;
      if (st == 1) {
        used++;
        EXPECT_EQ(EvalPoly(c.poly, Val(u), p.N), 0) << "D=" << c.D << " N=" << p.N;
        // With 2 a square but not a fourth power, 2^((N-1)/4) = -1 is no primitive fourth
        // root of unity: count that such N were met.
        if (c.h == 4 && mpz_legendre(BigInt(2).get_mpz_t(), p.N.get_mpz_t()) == 1) {
          BigInt e = (p.N - 1) / 4, r;
          mpz_powm(r.get_mpz_t(), BigInt(2).get_mpz_t(), e.get_mpz_t(), p.N.get_mpz_t());
          not_fourth_power += r != 1;
        }
      } else {
        unused++;
      }
      // Through FindJ the cyclic record is used when it applies and the .wwdx one otherwise.
      Residue j = ZnNew(zn), w = ZnNew(zn);
      ASSERT_EQ(FindJ(j, w, code, c.D, c.h, c.g, root, 1, zn), 1);
      EcModCurve curve = EcModCurveNew(zn);
      ASSERT_EQ(CurveFromJ(curve, j, zn), 1);
      EXPECT_NE(WhichOrder(Val(curve.a), Val(curve.b), p.N, p.N + 1 - p.A, rng), 0)
          << "D=" << c.D << " N=" << p.N;
    }
    EXPECT_GT(used, 0) << c.D;
    if (c.h > 2) {  // 2 always divides N - 1
      EXPECT_GT(unused, 0) << c.D;
    }
    if (c.h == 4) {
      EXPECT_GT(not_fourth_power, 0);
    }
  }
  // FindE on the cyclic D divisible by 3 keeps its twist rule.
  CheckCase({15, 2, 2, kAlways}, 6, rng);
  CheckCase({39, 4, 2, kAlways}, 6, rng, [](const NormPrime& p) { return p.N % 4 == 1; });
}

}  // namespace
}  // namespace orpa::test
