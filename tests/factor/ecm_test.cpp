// ECM: the Kubert curves, both stages, and recovery after a factor.
#include "core/factor/ecm.h"

#include <gtest/gtest.h>

#include <string>

#include "core/curves/ec_mul.h"
#include "core/factor/factor_check.h"
#include "core/factor/prime_table.h"
#include "tests/curves/curve_oracle.h"
#include "tests/factor/factor_test_util.h"

namespace orpa {
namespace {

using test::Find;
using test::PrimeFile;

struct EcmOutcome {
  FactorResult result;
  std::string printed;
  FactorList list;
  Zn out;
};

// Standard output is captured around the single Ecm call, so the trace holds that call alone. n
// becomes a fresh modular context; o.out receives the context of what is left after the factors in
// o.list are removed.
EcmOutcome RunEcm(const BigInt& n, long e1, long e2, int ncrv) {
  EcmOutcome o;
  testing::internal::CaptureStdout();
  o.result = Ecm(o.out, o.list, ZnCreate(NatFromInt(n)), e1, e2, ncrv, PrimeFile());
  o.printed = testing::internal::GetCapturedStdout();
  return o;
}

bool Has(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

// Both prime powers of 192, 64 and 3, are at most e1 = 100, so the stage 1 multiplier is a
// multiple of the order and sends the point to infinity modulo 10061. With e2 equal to e1, stage 2
// has no range and must not appear. The largest prime up to 100 is 97, hence the splitting line.
TEST(Ecm, StageOneSplitsWhenTheOrderIsSmooth) {
  // Modulo 10061 the first curve's point has order 192 = 2^6 3.
  EcmOutcome o = RunEcm(BigInt(10061) * 1000003, 100, 100, 1);
  EXPECT_EQ(o.result, kCofactorPrp) << o.printed;
  EXPECT_TRUE(Has(o.printed, "% Entering ECM Step 1 with e1=100 ncrv=1\n"));
  EXPECT_TRUE(Has(o.printed, "% Factor[ECM.I.end]=10061\n")) << o.printed;
  EXPECT_TRUE(Has(o.printed, "% splitting p <= 97\n"));
  EXPECT_TRUE(Has(o.printed, "% Time for Ecm.I is "));
  EXPECT_FALSE(Has(o.printed, "Step 2"));
  EXPECT_EQ(test::Modulus(o.out), 1000003);
  test::ExpectMultipliesBack(o.list.get(), o.out, BigInt(10061) * 1000003);
}

// The order is 4 * 5 * 7 * 179 = 25060. Stage 1 removes the factor 140, but 179 lies above e1 =
// 100 and below e2 = 1000, so only stage 2 can complete it.
TEST(Ecm, StageTwoFindsTheLargestPrimeOfTheOrder) {
  // Modulo 100183 the point has order 2^2 5 7 179: stage 2 meets it at 179.
  EcmOutcome o = RunEcm(BigInt(100183) * 1000003, 100, 1000, 1);
  EXPECT_EQ(o.result, kCofactorPrp) << o.printed;
  EXPECT_TRUE(Has(o.printed, "% ECM: entering Step 2 up to e2=1000 at "));
  EXPECT_TRUE(Has(o.printed, "% Factor[ECM.II]=100183\n")) << o.printed;
  EXPECT_TRUE(Has(o.printed, "% Time for Ecm.II is "));
  test::ExpectMultipliesBack(o.list.get(), o.out, BigInt(100183) * 1000003);
}

// A divisor that shares a factor with the modulus has no inverse, and the gcd is then the factor
// itself. The split leaves the prime 1000003, so the search ends before stage 1 starts.
TEST(Ecm, FactorMetWhileBuildingCurves) {
  // The first division of the first curve is by 12 - 9 = 3.
  EcmOutcome o = RunEcm(BigInt(3) * 1000003, 100, 1000, 4);
  EXPECT_EQ(o.result, kCofactorPrp);
  EXPECT_TRUE(Has(o.printed, "% Factor[ECM.Kubert16]=3\n")) << o.printed;
  EXPECT_FALSE(Has(o.printed, "Entering ECM Step 1"));
  test::ExpectMultipliesBack(o.list.get(), o.out, BigInt(3000009));
}

TEST(Ecm, GoesOnWithTheCofactorAfterEachFactor) {
  // Three primes of 20 to 24 bits and a large one: every small prime is split off in turn,
  // with the interrupted step repeated on the cofactor.
  const BigInt big("340282366920938463463374607431768211507");  // a prime above 2^128
  const BigInt n = BigInt(1000003) * 10000019 * 1048583 * big;
  EcmOutcome o = RunEcm(n, 2000, 100000, 16);
  EXPECT_EQ(o.result, kCofactorPrp) << o.printed;
  // Looking up each prime by value also shows that no two of them were recorded as one composite.
  EXPECT_NE(Find(o.list.get(), 1000003), nullptr) << o.printed;
  EXPECT_NE(Find(o.list.get(), 10000019), nullptr) << o.printed;
  EXPECT_NE(Find(o.list.get(), 1048583), nullptr) << o.printed;
  EXPECT_EQ(test::Modulus(o.out), big);
  test::ExpectMultipliesBack(o.list.get(), o.out, n);
}

TEST(Ecm, BoundsAndCurveCounts) {
  const BigInt n = BigInt(1000003) * 1000033;
  // e2 is capped.
  EcmOutcome capped = RunEcm(BigInt(2000029) * BigInt("10000000000000000051"), 3, 10000000, 1);
  EXPECT_TRUE(Has(capped.printed, "% ECM: entering Step 2 up to e2=4999000 at ")) << capped.printed;
  // e1 above e2 runs stage 1 to e1 all the same; no curves, or no bounds, do nothing.
  EcmOutcome high = RunEcm(BigInt(10061) * 1000003, 100, 0, 1);
  EXPECT_EQ(high.result, kCofactorPrp) << high.printed;
  EXPECT_TRUE(Has(high.printed, "% Factor[ECM.I.end]=10061\n"));
  for (auto [e1, e2, ncrv] : {std::tuple{100L, 100L, 0}, std::tuple{0L, 0L, 3}}) {
    EcmOutcome none = RunEcm(n, e1, e2, ncrv);
    EXPECT_EQ(none.result, kNothing);
    EXPECT_EQ(none.list, nullptr);
    EXPECT_EQ(test::Modulus(none.out), n);
    EXPECT_FALSE(Has(none.printed, "Step 1"));
  }
}

TEST(Ecm, KubertCurvesHaveOrdersDivisibleBySixteen) {
  for (long p : {1009L, 10007L, 65537L, 1000003L}) {
    Zn zn = ZnCreate(NatFromUint(static_cast<uint64_t>(p)));
    EcModCurve E0 = EcModCurveNew(zn), curve = EcModCurveNew(zn);
    EcModPoint P0 = EcModPointNew(zn), point = EcModPointNew(zn);
    EcmBaseCurve(E0, P0, zn);
    // Q starts as a copy of the base point and is handed to each KubertCurve call in the loop,
    // while P0 and E0 stay the fixed inputs.
    EcModPoint Q = EcModPointClone(P0);
    for (int i = 0; i < 6; ++i) {
      ASSERT_EQ(KubertCurve(curve, point, E0, Q, P0, zn), 1) << p << " curve " << i;
      const BigInt a = test::Val(curve.a), b = test::Val(curve.b);
      const BigInt x = test::Val(point.x), y = test::Val(point.y);
      // The point must satisfy y^2 = x^3 + ax + b modulo p; this is checked even for 1000003,
      // where counting the points is skipped.
      EXPECT_EQ(test::Mod(y * y - x * x * x - a * x - b, p), 0) << p << " curve " << i;
      if (p > 100000) continue;
      const long order = test::CountPoints(a.get_si(), b.get_si(), p);
      EXPECT_EQ(order % 16, 0) << p << " curve " << i;
      if (i == 0 && p == 1009) {
        // 1040 = 16 * 65, and 10096 below is 16 * 631; both pin the first curve exactly, beyond
        // the divisibility by 16.
        EXPECT_EQ(order, 1040);
      }
      if (i == 0 && p == 10007) {
        EXPECT_EQ(order, 10096);
      }
      EcModPoint R = EcModPointNew(zn);
      // A point times the order of its group is the point at infinity, so this ties the
      // independent count to the curve arithmetic.
      EcModMul(R, NatFromUint(static_cast<uint64_t>(order)), point, curve, zn);
      EXPECT_EQ(R.finite, 0) << p << " curve " << i;
    }
  }
}

// Since p divides n, the residue n - 8 becomes p - 8 modulo p, and 123456789012 becomes 418644.
// The 77 put in t2 must come out as zero, not reduced, while the point stays finite.
TEST(Ecm, ReduceCarriesCurvesAndPointsToADivisor) {
  const BigInt p = 1000003, n = p * 998244353;
  Zn big = ZnCreate(NatFromInt(n)), small = ZnCreate(NatFromInt(p));
  std::vector<EcModCurve> curves{test::ToCurve(n - 8, n - 32, big)};
  std::vector<EcModPoint> points{test::ToPoint(test::RefPoint{n - 5, 123456789012, false}, big)};
  ZnSetInt(curves[0].t2, 77, big);
  EcmReduce(curves, points, small);
  EXPECT_EQ(test::Val(curves[0].a), p - 8);
  EXPECT_EQ(test::Val(curves[0].b), p - 32);
  EXPECT_TRUE(ZnIsZero(curves[0].t2));
  EXPECT_EQ(test::Val(points[0].x), p - 5);
  EXPECT_EQ(test::Val(points[0].y), BigInt(123456789012) % p);
  EXPECT_EQ(points[0].finite, 1);
}

}  // namespace
}  // namespace orpa
