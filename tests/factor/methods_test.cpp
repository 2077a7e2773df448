// Rho, P-1 and P+1 on numbers built to be split by each method.
#include <gtest/gtest.h>

#include <string>

#include "core/common/settings.h"
#include "core/factor/factor_check.h"
#include "core/factor/pminus1.h"
#include "core/factor/pplus1.h"
#include "core/factor/rho.h"
#include "core/modular/zn_prime.h"
#include "tests/factor/factor_test_util.h"
#include "tests/support/settings_guard.h"

namespace orpa {
namespace {

using test::Find;
using test::PrimeFile;
using test::ZnOf;

// The context as the cascade hands it over: with Montgomery data set up (mty off), or plain.
Zn Context(const char* n, bool mty) {
  Zn zn = ZnOf(n);
  if (mty) ZnIsProbablePrime(zn);
  return zn;
}

TEST(Rho, SplitsWithBothMapsAndContexts) {
  for (bool mty : {false, true}) {
    Zn out;
    FactorList list;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Rho(out, list, Context("8051", mty), 2, 100, 1), kCofactorPrp);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("% Entering RHO2 with itmax=100 cmax=1\n"), std::string::npos);
    EXPECT_NE(printed.find("% Factor[RHO2]="), std::string::npos) << printed;
    EXPECT_NE(printed.find("% Time for rho is "), std::string::npos);
    test::ExpectMultipliesBack(list.get(), out, 8051);
  }
  // The trace shows the walk: 97 appears at the fourth step.
  {
    test::SettingsGuard keep;
    settings.rhoverbose = 1;
    Zn out;
    FactorList list;
    testing::internal::CaptureStdout();
    Rho(out, list, Context("8051", false), 2, 100, 1);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("accu[4]:=1455;\n% Factor[RHO2]=97\n"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("accu[5]"), std::string::npos);
  }
  // With one gcd at the end, both primes of 8051 have collided: the gcd is 8051 itself.
  {
    Zn out;
    FactorList list;
    EXPECT_EQ(Rho(out, list, Context("8051", false), 2, 100, 100), kNothing);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(test::Modulus(out), 8051);
  }
  // Degree 4, three primes: the walk goes on with the cofactor after the first split.
  for (bool mty : {false, true}) {
    const BigInt n = BigInt(1009) * 2003 * BigInt("10000000000000000051");
    Zn zn = ZnCreate(NatFromInt(n)), out;
    if (mty) ZnIsProbablePrime(zn);
    FactorList list;
    testing::internal::CaptureStdout();
    const auto r = Rho(out, list, zn, 4, 3000, 10);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, kCofactorPrp) << printed;
    EXPECT_NE(Find(list.get(), 1009), nullptr);
    EXPECT_NE(Find(list.get(), 2003), nullptr);
    EXPECT_NE(printed.find("% Factor[RHO4]="), std::string::npos);
    test::ExpectMultipliesBack(list.get(), out, n);
  }
  // itmax 0: nothing at all.
  Zn out;
  FactorList list;
  testing::internal::CaptureStdout();
  EXPECT_EQ(Rho(out, list, Context("8051", false), 2, 0, 0), kNothing);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(test::Modulus(out), 8051);
}

struct Pm1Case {
  const char* n;
  long b1, b2;
  FactorResult result;
  const char* found;   // the factor line printed
  const char* stage2;  // a line of stage 2, or null when it must not run
};

TEST(Pminus1, BothStages) {
  const Pm1Case cases[] = {
      // 232792560 = 2^4 3^2 5 7 11 13 17 19 is the whole stage-1 exponent for b1 = 20.
      {"232793259377683", 20, 20, kCofactorPrp, "% Factor[P-1.I]=232792561\n", nullptr},
      // 1041289 - 1 = 2^3 3 43 1009: stage 2 finds it at 1009.
      {"1041292123867", 50, 2000, kCofactorPrp, "% Factor[P-1.II]=1041289\n",
       "% P-1: entering Step 2 up to b2=2000 at "},
      // Stage 2 runs to the cap when asked for more, and reaches 166667 of 1000003 - 1.
      {"1041292123867", 10, 10000000, kCofactorPrp, "% Factor[P-1.II]=1000003\n",
       "% P-1: entering Step 2 up to b2=4999000 at "},
      {"1041292123867", 10, 100, kNothing, nullptr, "% P-1: entering Step 2 up to b2=100 at "},
  };
  for (bool mty : {false, true})
    for (const Pm1Case& c : cases) {
      Zn out;
      FactorList list;
      testing::internal::CaptureStdout();
      const auto r = Pminus1(out, list, Context(c.n, mty), c.b1, c.b2, c.b1, c.b2, PrimeFile());
      const std::string printed = testing::internal::GetCapturedStdout();
      EXPECT_EQ(r, c.result) << c.n << " " << c.b2 << "\n" << printed;
      if (c.found) {
        EXPECT_NE(printed.find(c.found), std::string::npos) << printed;
      }
      if (c.stage2) {
        EXPECT_NE(printed.find(c.stage2), std::string::npos) << printed;
      }
      EXPECT_NE(printed.find("% Time for P-1.I is "), std::string::npos);
      test::ExpectMultipliesBack(list.get(), out, BigInt(c.n));
    }
}

TEST(Pminus1, SecondStageBoundZeroRunsStageOneOnly) {
  Zn out;
  FactorList list;
  testing::internal::CaptureStdout();
  EXPECT_EQ(Pminus1(out, list, Context("1041292123867", true), 50, 0, 50, 0, PrimeFile()),
            kNothing);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed.find("Step 2"), std::string::npos) << printed;
  EXPECT_EQ(list, nullptr);
}

TEST(Pplus1, ChooseAndLucasSequence) {
  // (5/n) = -1 for n = 1000003 (n = 3 mod 5), so 3 is the first value; 2 never qualifies.
  Zn zn = ZnOf("1000003");
  EXPECT_EQ(Pplus1Choose(1, zn), 3);
  EXPECT_EQ(Pplus1Choose(0, ZnOf("1000033")), Pplus1Choose(1, ZnOf("1000033")));
  EXPECT_NE(Pplus1Choose(1, ZnOf("1000033")), 2);

  // V_e against the recurrence V_{k+1} = P V_k - V_{k-1}.
  const BigInt n("1000000000000000000000007");
  Zn big = ZnCreate(NatFromInt(n));
  Residue P = ZnNew(big), V = ZnNew(big);
  ZnSetNat(P, NatFromUint(7), big);
  BigInt prev = 2, cur = 7;
  for (uint64_t e = 1; e <= 300; ++e) {
    const Digit d = e;
    LucasV(V, P, &d, 1, big);
    ASSERT_EQ(ZnToBigInt(V), cur) << e;
    const BigInt next = (7 * cur - prev) % n;
    prev = cur;
    cur = next < 0 ? next + n : next;
  }
}

TEST(Pplus1, FindsFactorWithSmoothPPlusOne) {
  // 10000451 + 1 = 2^2 3 7 11 79 137, while 10000451 - 1 has the factor 200009; the cofactor
  // 2000029 has large factors on both sides. The starting values 5, 9, ..., 23 give a square
  // discriminant modulo 10000451; the ninth, 26, does not.
  const BigInt n = BigInt(10000451) * 2000029;
  Zn out;
  FactorList list;
  testing::internal::CaptureStdout();
  const auto r = Pplus1(out, list, ZnCreate(NatFromInt(n)), 300, 0, 300, PrimeFile(), 12);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r, kCofactorPrp) << printed;
  EXPECT_NE(printed.find("% Factor[P+1.I]="), std::string::npos) << printed;
  EXPECT_NE(printed.find("%P+1% 1-th trial with P="), std::string::npos);
  EXPECT_NE(printed.find("%P+1% 9-th trial with P=26\n"), std::string::npos);
  EXPECT_NE(printed.find("% Factorization completed after 9 trial(s)\n"), std::string::npos);
  test::ExpectMultipliesBack(list.get(), out, n);
}

TEST(Pplus1, GoesOnWithTheCofactorInEitherContext) {
  // (5/p) = -1 for the three primes, so P = 3 works on their p + 1: 1187 + 1 = 2^2 3^3 11 splits
  // at the first gcd, 100333 + 1 = 2 13 17 227 at a later one, on the cofactor, which the run
  // carries on in Montgomery form when it began so (as rho and P-1 do); the last prime has
  // large factors on both sides. Both contexts split alike.
  const BigInt n = BigInt(1187) * 100333 * BigInt("1000000000000273");
  for (bool mty : {false, true}) {
    Zn zn = ZnCreate(NatFromInt(n)), out;
    if (mty) ZnIsProbablePrime(zn);
    FactorList list;
    testing::internal::CaptureStdout();
    const auto r = Pplus1(out, list, zn, 300, 0, 10, PrimeFile(), 1);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, kCofactorPrp) << printed;
    EXPECT_NE(printed.find("% Factor[P+1.I]=1187\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("% Factor[P+1.I]=100333\n"), std::string::npos) << printed;
    EXPECT_EQ(out.mty, 0);
    test::ExpectMultipliesBack(list.get(), out, n);
    EXPECT_EQ(test::Modulus(out), BigInt("1000000000000273"));
  }
}

}  // namespace
}  // namespace orpa
