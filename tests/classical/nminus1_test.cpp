// Tests of the N - 1 proofs: Theorem3 and ConditionI.
#include "core/classical/nminus1.h"

#include <gtest/gtest.h>

#include <string>

#include "core/common/settings.h"
#include "tests/classical/classical_fixture.h"

namespace orpa {
namespace {

using namespace test;

// Restores the global verbosity after a test changes it.
struct Verbosity {
  int saved = settings.orpaverbose;
  explicit Verbosity(int v) { settings.orpaverbose = v; }
  ~Verbosity() { settings.orpaverbose = saved; }
};

// The tests must give the same answers whatever mode the caller's context is in, and leave
// that mode as it was.
TEST(Theorem3, WorkedExampleThirteen) {
  for (int mty : {0, 1}) {
    Zn zn = ZnOf(13);
    if (mty) ZnMtyInit(zn, zn.nl);
    int a = 0;
    EXPECT_EQ(Theorem3(a, zn, Nat(3)), kClassicalProved);
    EXPECT_EQ(a, 2);  // 2^2 = 4 != -1 and 2^6 = -1 modulo 13
    EXPECT_EQ(zn.mty, mty);
  }
}

TEST(Theorem3, RefusesWhatIsNotItsShape) {
  struct Case {
    const char* N;
    const char* q;
    ClassicalResult expect;
    const char* message;
  } cases[] = {
      {"13", "5", kClassicalNotDivisor, "%!% Error, p does not divide N-1\n"},
      // 2 | 6, but (N-1)/q = 3 is odd
      {"7", "2", kClassicalNotDivisor, "%!% Error, p does not divide N-1\n"},
      {"1", "3", kClassicalNotDivisor, "%!% Error, p does not divide N-1\n"},  // N - 1 = 0
      {"97", "3", kClassicalUndecided, "%!% Theorem3 needs (2q+1)^2 > N\n"},   // 7^2 < 97
  };
  for (const Case& c : cases) {
    Zn zn = ZnOf(mpz_class(c.N));
    int a = 0;
    CaptureStdout();
    EXPECT_EQ(Theorem3(a, zn, Nat(mpz_class(c.q))), c.expect) << c.N;
    EXPECT_EQ(GetCapturedStdout(), c.message) << c.N;
  }
}

// The last check of both classical tests (N - 1 and N + 1 print the same line).
TEST(FinalGcd, OnlyAProductPrimeToNPasses) {
  Zn zn = ZnCreate(NatFromUint(693));
  Residue P = ZnNew(zn);
  for (const auto& [value, gcd] :
       {std::pair<int, const char*>{20, nullptr}, {105, "21"}, {0, "693"}}) {
    ZnSetInt(P, value, zn);
    testing::internal::CaptureStdout();
    const bool one = FinalGcdIsOne(P, ZnModulus(zn));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(one, gcd == nullptr) << value;
    EXPECT_EQ(printed, gcd ? std::string("%!% Gcd nontrivial, please check\n") + gcd + "\n" : "")
        << value;
  }
}

TEST(ConditionI, WorkedExampleThirteen) {
  for (int mty : {0, 1}) {
    Zn zn = ZnOf(13);
    if (mty) ZnMtyInit(zn, zn.nl);
    FactorList factors = ListOf({2, 3}, 12);
    FactorList w;
    EXPECT_EQ(ConditionI(w, zn, factors.get()), kClassicalProved);
    EXPECT_EQ(Values(w.get()), (std::vector<uint64_t>{2, 2}));
    EXPECT_EQ(zn.mty, mty);
  }
}

TEST(ConditionI, RefusesListsThatAreNotTheFactorisation) {
  // 97 - 1 = 2^5 * 3: a list that misses a prime, or holds a non-divisor or 1, proves nothing.
  const std::vector<std::vector<mpz_class>> lists = {{2}, {3}, {2, 3, 5}, {2, 1, 3}, {}};
  for (const auto& l : lists) {
    Zn zn = ZnOf(97);
    FactorList factors = ListOf(l, 96);
    FactorList w;
    CaptureStdout();
    EXPECT_EQ(ConditionI(w, zn, factors.get()), kClassicalUndecided);
    EXPECT_EQ(GetCapturedStdout(), "%!% Error in ConditionI\n");
    EXPECT_EQ(w, nullptr);
  }
}

TEST(ConditionI, ReplacesAWitnessWhosePowerIsOne) {
  // 41 - 1 = 2^3 * 5: the least non-residue 3 serves the prime 2, but 3^8 = 1 (mod 41), so
  // the prime 5 takes the next non-residue, 6.
  ASSERT_EQ(PowMod(3, 8, 41), 1);
  for (int v : {0, 1}) {
    Verbosity verbose(v);
    Zn zn = ZnOf(41);
    FactorList factors = ListOf({2, 5}, 40);
    FactorList w;
    CaptureStdout();
    EXPECT_EQ(ConditionI(w, zn, factors.get()), kClassicalProved);
    std::string out = GetCapturedStdout();
    EXPECT_EQ(Values(w.get()), (std::vector<uint64_t>{3, 6}));
    EXPECT_TRUE(PocklingtonHolds(41, {2, 5}, Values(w.get())));
    EXPECT_EQ(out, v > 0 ? "% b=1\n% Nonresidue is 6\n" : "");
  }
}

// Primes of 64 to 1000 bits with N - 1 = 2 * (primes below 2^32): ConditionI proves each, and
// its witnesses satisfy Pocklington's conditions when checked on their own.
TEST(ConditionI, ProvesSmoothShapedPrimes) {
  Rng rng(1009);
  int twos = 1;
  for (int bits : {64, 65, 96, 128, 200, 256, 384, 512, 768, 1000}) {
    std::vector<mpz_class> primes;
    mpz_class N = SmoothShapedPrime(rng, bits, 1, primes, twos = 4 - twos);  // 3, 1, 3, ...
    Zn zn = ZnOf(N);
    FactorList factors = ListOf(primes, N - 1);
    FactorList w;
    ASSERT_EQ(ConditionI(w, zn, factors.get()), kClassicalProved) << N;
    EXPECT_TRUE(PocklingtonHolds(N, primes, Values(w.get()))) << N;
  }
}

// Primes N - 1 = 2*q*r where q is itself proved by ConditionI and is large enough for the
// size condition: Theorem3 proves N and its witness is checked on its own.
TEST(Theorem3, ProvesPrimesWithALargeProvenFactor) {
  Rng rng(2029);
  for (int bits : {64, 100, 128, 256, 512, 1000}) {
    std::vector<mpz_class> qprimes;
    mpz_class q = SmoothShapedPrime(rng, bits / 2 + 2, 1, qprimes);
    Zn zq = ZnOf(q);
    FactorList qfactors = ListOf(qprimes, q - 1);
    FactorList qw;
    ASSERT_EQ(ConditionI(qw, zq, qfactors.get()), kClassicalProved) << q;
    mpz_class N = LargeFactorShapedPrime(rng, q, bits, 1);
    ASSERT_EQ(LucasApplyTh3(Nat(N), Nat(q)), 1);
    Zn zn = ZnOf(N);
    int a = 0;
    ASSERT_EQ(Theorem3(a, zn, Nat(q)), kClassicalProved) << N;
    EXPECT_TRUE(Theorem3Holds(N, q, a)) << N;
  }
}

// Composites with complete factor lists of N - 1 and with the N - 1 = 2*q*r shape: Carmichael
// numbers (every a prime to N has a^(N-1) = 1), strong pseudoprimes and products of two primes.
class NMinus1Composites : public ::testing::Test {
 protected:
  static std::vector<mpz_class> Fixtures() {
    std::vector<mpz_class> v;
    for (const char* s :
         {"561", "1105", "1729", "2465", "2821", "6601", "8911", "41041", "825265", "321197185",
          "5394826801", "232250619601", "9746347772161",
          // Chernick numbers (6k+1)(12k+1)(18k+1) with k = 2^30 + 852 and 2^60 + 1940
          "1604374110513546959398301904529",
          "1986114220962201986953380400335152586462704422176038010769",
          // strong pseudoprimes to several bases
          "2047", "3215031751", "2152302898747", "3474749660383", "341550071728321",
          "3825123056546413051", "318665857834031151167461"})
      v.emplace_back(s);
    return v;
  }
  // A prime of N - 1 for the larger Chernick number (N - 1 = 36k(36k^2 + 11k + 1)) that the
  // test's factoring would find slowly.
  static std::vector<mpz_class> Known() { return {mpz_class("4279018039931")}; }
};

TEST_F(NMinus1Composites, FixturesAreWhatTheyClaim) {
  // Korselt's criterion for the Carmichael numbers, base-2 strong pseudoprimality for the rest.
  for (const mpz_class& N : Fixtures()) {
    ASSERT_FALSE(ProbablePrime(N)) << N;
    EXPECT_EQ(PowMod(2, N - 1, N), 1) << N;
  }
  const mpz_class k = (mpz_class(1) << 30) + 852;
  const mpz_class primes[] = {6 * k + 1, 12 * k + 1, 18 * k + 1};
  const mpz_class chernick = primes[0] * primes[1] * primes[2];
  EXPECT_EQ(chernick, Fixtures()[13]);
  for (const mpz_class& p : primes) {
    EXPECT_TRUE(ProbablePrime(p));
    EXPECT_EQ((chernick - 1) % (p - 1), 0);
  }
}

TEST_F(NMinus1Composites, ConditionINeverProvesThem) {
  for (const mpz_class& N : Fixtures()) {
    Zn zn = ZnOf(N);
    FactorList factors = ListOf(PrimesOf(N - 1, Known()), N - 1);
    FactorList w;
    EXPECT_NE(Quietly([&] { return ConditionI(w, zn, factors.get()); }), kClassicalProved) << N;
    EXPECT_EQ(w, nullptr) << N;
  }
}

TEST_F(NMinus1Composites, Theorem3NeverProvesThem) {
  // Every large prime of N - 1 that the step could use; the Chernick numbers have one by
  // construction ((36k^2 + 11k + 1)/s).
  int tried = 0;
  for (const mpz_class& N : Fixtures()) {
    for (const mpz_class& q : LargeStepPrimes(N, 1, Known())) {
      Zn zn = ZnOf(N);
      int a = 0;
      EXPECT_NE(Quietly([&] { return Theorem3(a, zn, Nat(q)); }), kClassicalProved)
          << N << " q=" << q;
      tried++;
    }
  }
  EXPECT_GE(tried, 6);
}

TEST(Theorem3, NeverProvesProductsOfTwoPrimesOfTheShape) {
  Rng rng(77);
  for (int k = 0; k < 25; k++) {
    mpz_class q;
    mpz_class N = TwoPrimeProductOfShape(rng, 32, 34, 1, q);
    Zn zn = ZnOf(N);
    int a = 0;
    EXPECT_EQ(Quietly([&] { return Theorem3(a, zn, Nat(q)); }), kClassicalComposite) << N;
  }
}

}  // namespace
}  // namespace orpa
