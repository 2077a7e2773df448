// Tests of the N + 1 proofs: ConditionIII with ProveByConditionIII, and CLTheorem15.
#include "core/classical/nplus1.h"

#include <gtest/gtest.h>

#include <string>

#include "core/classical/nminus1.h"
#include "tests/classical/classical_fixture.h"

namespace orpa {
namespace {

using namespace test;

TEST(ProveByConditionIII, SmallPrimes) {
  struct Case {
    int N;
    std::vector<mpz_class> primes;
  } cases[] = {{7, {2}}, {13, {2, 7}}, {13, {7, 2}}, {101, {2, 3, 17}}, {97, {2, 7}}};
  for (const Case& c : cases) {
    for (int mty : {0, 1}) {  // whatever mode the caller left the context in
      Zn zn = ZnOf(c.N);
      if (mty) ZnMtyInit(zn, zn.nl);
      FactorList factors = ListOf(c.primes, c.N + 1);
      FactorList w;
      ASSERT_EQ(ProveByConditionIII(w, zn, factors.get()), kClassicalProved) << c.N;
      EXPECT_TRUE(LucasHolds(c.N, c.primes, Values(w.get()))) << c.N;
      EXPECT_EQ(zn.mty, mty);
    }
  }
}

TEST(ConditionIII, RefusesListsThatAreNotTheFactorisation) {
  // 101 + 1 = 2 * 3 * 17.
  const std::vector<std::vector<mpz_class>> lists = {{2, 3}, {2, 3, 17, 5}, {}, {2, 1, 3, 17}};
  for (const auto& l : lists) {
    Zn zn = ZnOf(101);
    QuadAlgebra alg;
    ASSERT_EQ(QuadAlgebraChoose(alg, zn), kClassicalProved);
    FactorList factors = ListOf(l, 102);
    FactorList w;
    CaptureStdout();
    EXPECT_EQ(ConditionIII(w, zn, factors.get(), alg), kClassicalUndecided);
    EXPECT_EQ(GetCapturedStdout(), "%!% Error in ConditionIII: not a divisor\n");
    EXPECT_EQ(w, nullptr);
  }
}

// Primes of 64 to 1000 bits with N + 1 = 2 * (primes below 2^32), of both kinds.
TEST(ProveByConditionIII, ProvesSmoothShapedPrimes) {
  Rng rng(4099);
  int kinds[4] = {0, 0, 0, 0};
  int twos = 1;
  for (int bits : {64, 65, 96, 128, 200, 256, 384, 512, 768, 1000, 130, 300}) {
    std::vector<mpz_class> primes;
    mpz_class N = SmoothShapedPrime(rng, bits, -1, primes, twos = 3 - twos);
    kinds[mpz_class(N % 4).get_ui()]++;
    Zn zn = ZnOf(N);
    FactorList factors = ListOf(primes, N + 1);
    FactorList w;
    ASSERT_EQ(ProveByConditionIII(w, zn, factors.get()), kClassicalProved) << N;
    EXPECT_TRUE(LucasHolds(N, primes, Values(w.get()))) << N;
  }
  EXPECT_GT(kinds[1], 0);
  EXPECT_GT(kinds[3], 0);
}

// Primes N + 1 = 2*q*r with q proved by ConditionI and large enough for the size condition.
TEST(CLTheorem15, ProvesPrimesWithALargeProvenFactor) {
  Rng rng(8191);
  int kinds[4] = {0, 0, 0, 0};
  for (int bits : {64, 100, 128, 256, 512, 1000, 66, 200}) {
    std::vector<mpz_class> qprimes;
    mpz_class q = SmoothShapedPrime(rng, bits / 2 + 2, 1, qprimes);
    Zn zq = ZnOf(q);
    FactorList qfactors = ListOf(qprimes, q - 1);
    FactorList qw;
    ASSERT_EQ(ConditionI(qw, zq, qfactors.get()), kClassicalProved) << q;
    mpz_class N = LargeFactorShapedPrime(rng, q, bits, -1);
    kinds[mpz_class(N % 4).get_ui()]++;
    ASSERT_EQ(NPlusOneSizeTest(Nat(N), Nat(q)), 1);
    Zn zn = ZnOf(N);
    const int mty = bits % 3 == 0;  // some contexts come in Montgomery mode
    if (mty) ZnMtyInit(zn, zn.nl);
    FactorList w;
    ASSERT_EQ(CLTheorem15(w, zn, Nat(q)), kClassicalProved) << N;
    EXPECT_TRUE(Lucas15Holds(N, q, Values(w.get()))) << N;
    EXPECT_EQ(zn.mty, mty);
  }
  EXPECT_GT(kinds[1], 0);
  EXPECT_GT(kinds[3], 0);
}

TEST(CLTheorem15, RefusesWhatIsNotItsShape) {
  struct Case {
    const char* N;
    const char* q;
    ClassicalResult expect;
    const char* message;
  } cases[] = {
      // 3 does not divide 7
      {"13", "3", kClassicalUndecided, "%!% Error in CLTheorem15: not a divisor\n"},
      {"13", "0", kClassicalUndecided, "%!% Error in CLTheorem15: not a divisor\n"},
      // 84 = 2*3*14, 5^2 < 83
      {"83", "3", kClassicalUndecided, "%!% CLTheorem15 needs (2q-1)^2 > N\n"},
      {"45", "23", kClassicalComposite, "%!% 2**((N-1)/2) <> +/-1\n%!% N is composite\n"},
  };
  for (const Case& c : cases) {
    Zn zn = ZnOf(mpz_class(c.N));
    FactorList w;
    CaptureStdout();
    EXPECT_EQ(CLTheorem15(w, zn, Nat(mpz_class(c.q))), c.expect) << c.N;
    EXPECT_EQ(GetCapturedStdout(), c.message) << c.N;
    EXPECT_EQ(w, nullptr);
  }
}

// Composites with complete factor lists of N + 1: Lucas-Carmichael numbers (p + 1 | N + 1 for
// every prime p of N, so norm-one elements modulo each p have orders dividing N + 1), strong
// Lucas pseudoprimes, Carmichael numbers and strong pseudoprimes.
const std::vector<mpz_class>& NPlus1Composites() {
  static const std::vector<mpz_class> v = [] {
    std::vector<mpz_class> m;
    for (const char* s : {"399",
                          "935",
                          "2015",
                          "2915",
                          "4991",
                          "5719",
                          "7055",
                          "8855",
                          "12719",
                          "18095",
                          "20705",
                          "20999",
                          "22847",
                          "29315",
                          "31535",
                          "46079",
                          "51359",
                          "60059",
                          "63503",
                          "67199",
                          "73535",
                          "76751",
                          "80189",
                          "81719",
                          "88559",
                          "90287",
                          "5459",
                          "5777",
                          "10877",
                          "16109",
                          "18971",
                          "22499",
                          "24569",
                          "25199",
                          "40309",
                          "58519",
                          "75077",
                          "97439",
                          "561",
                          "1105",
                          "1729",
                          "8911",
                          "41041",
                          "5394826801",
                          "9746347772161",
                          "2047",
                          "3215031751",
                          "2152302898747",
                          "3474749660383",
                          "341550071728321",
                          "3825123056546413051",
                          "318665857834031151167461"})
      m.emplace_back(s);
    return m;
  }();
  return v;
}

TEST(NPlus1Composites, LucasCarmichaelFixturesAreWhatTheyClaim) {
  for (int i = 0; i < 26; i++) {
    const mpz_class& N = NPlus1Composites()[i];
    mpz_class rest = N;
    for (const mpz_class& p : PrimesOf(N)) {
      EXPECT_EQ((N + 1) % (p + 1), 0) << N << " " << p;
      rest /= p;
    }
    EXPECT_EQ(rest, 1) << N << " is square-free";
    EXPECT_GE(PrimesOf(N).size(), 2u) << N;
  }
}

// ProveByConditionIII and CLTheorem15 on N with every large prime of N + 1 the latter could
// use: neither proves N, and neither touches the witness list.
void ExpectNPlus1Unproved(const mpz_class& N, int& tried15) {
  Zn zn = ZnOf(N);
  FactorList factors = ListOf(PrimesOf(N + 1), N + 1);
  FactorList w;
  EXPECT_NE(Quietly([&] { return ProveByConditionIII(w, zn, factors.get()); }), kClassicalProved)
      << N;
  for (const mpz_class& q : LargeStepPrimes(N, -1)) {
    EXPECT_NE(Quietly([&] { return CLTheorem15(w, zn, Nat(q)); }), kClassicalProved)
        << N << " q=" << q;
    tried15++;
  }
  EXPECT_EQ(w, nullptr) << N;
}

TEST(NPlus1Composites, NeverProved) {
  int tried15 = 0;
  for (const mpz_class& N : NPlus1Composites()) ExpectNPlus1Unproved(N, tried15);
  EXPECT_GE(tried15, 5);
}

// Composites that pass the algebra choice, so that the tests themselves must refuse them:
// Euler-Jacobi pseudoprimes to the least base b with (b/N) = -1 (N = 1 mod 4), and N = 3
// (mod 4) with (1 + aT)^((N+1)/2) = -1.
TEST(NPlus1Composites, PastTheAlgebraChoiceNeverProved) {
  int tried15 = 0;
  for (const char* s : {"3277", "3281", "14089", "29341", "172369", "195313", "1373653", "119",
                        "27971", "31631", "100127", "169511", "231703", "966779"}) {
    mpz_class N(s);
    ASSERT_FALSE(ProbablePrime(N));
    Zn zn = ZnOf(N);
    QuadAlgebra alg;
    ASSERT_EQ(QuadAlgebraChoose(alg, zn), kClassicalProved) << N;
    ExpectNPlus1Unproved(N, tried15);
  }
  EXPECT_GE(tried15, 10);
}

TEST(NPlus1Composites, ConditionIIIOnLucasCarmichaelNumbers) {
  // The algebra choice already refuses these; ConditionIII must refuse them on its own too,
  // in the algebra the definition would choose.
  for (int i = 0; i < 26; i++) {
    const mpz_class& N = NPlus1Composites()[i];
    unsigned long param = N % 4 == 1 ? 2 : 1;
    while (mpz_jacobi(mpz_class(N % 4 == 1 ? param : param * param + 4).get_mpz_t(),
                      N.get_mpz_t()) != -1)
      param++;
    Zn zn = ZnOf(N);
    QuadAlgebra alg;
    QuadAlgebraFromParam(alg, param, zn);
    FactorList factors = ListOf(PrimesOf(N + 1), N + 1);
    FactorList w;
    EXPECT_NE(Quietly([&] { return ConditionIII(w, zn, factors.get(), alg); }), kClassicalProved)
        << N;
    EXPECT_EQ(w, nullptr) << N;
  }
}

TEST(CLTheorem15, NeverProvesProductsOfTwoPrimesOfTheShape) {
  // Both residues modulo 4, so that both kinds of algebra are met.
  Rng rng(99);
  int found[4] = {0, 0, 0, 0};
  while (found[1] < 12 || found[3] < 12) {
    mpz_class q;
    mpz_class N = TwoPrimeProductOfShape(rng, 30, 36, -1, q);
    int kind = mpz_class(N % 4).get_si();
    if (found[kind]++ >= 12) continue;
    Zn zn = ZnOf(N);
    FactorList w;
    EXPECT_EQ(Quietly([&] { return CLTheorem15(w, zn, Nat(q)); }), kClassicalComposite) << N;
  }
}

}  // namespace
}  // namespace orpa
