// The curves for D = 3 and D = 4, built from A and B alone, and the quartic-character helper:
// exact point counts for every solution of 4N = A^2 + D*B^2 over small primes, and random
// points times the order for large ones.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "core/curves/find_e.h"
#include "core/modular/zn_exp.h"
#include "tests/curves/cm_oracle.h"

namespace orpa::test {
namespace {

// Every (A, B), both signs, with A^2 + D*B^2 = 4N.
std::vector<NormPrime> AllSolutions(long N, int D) {
  std::vector<NormPrime> out;
  for (long B = 1; D * B * B < 4 * N; B++) {
    long r = 4 * N - D * B * B;
    long A = static_cast<long>(std::llround(std::sqrt(static_cast<double>(r))));
    if (A * A != r) continue;
    for (long sa : {1L, -1L})
      for (long sb : {1L, -1L}) {
        if (A == 0 && sa < 0) continue;
        out.push_back({BigInt(N), BigInt(sa * A), BigInt(sb * B)});
      }
  }
  return out;
}

bool IsPrime(long n) {
  return mpz_probab_prime_p(BigInt(n).get_mpz_t(), 30) != 0;
}

// Exact counts: D = 3 gives y^2 = x^3 + b, D = 4 gives y^2 = x^3 + a x, with N + 1 - A points
// for every solution, and hint 1.
TEST(FindESpecial, SmallPrimesHaveExactOrderForEverySolution) {
  for (int D : {3, 4}) {
    int checked = 0;
    for (long N = 233; N < 2500; N++) {
      if (N % D != 1 || !IsPrime(N)) continue;
      for (const NormPrime& p : AllSolutions(N, D)) {
        BuiltCurve c = BuildCurve(D, 1, 1, p, checked % 2 == 0);
        ASSERT_EQ(c.status, 1);
        EXPECT_EQ(c.hint, 1);
        if (D == 3) {
          EXPECT_EQ(c.a, 0);
        }
        if (D == 4) {
          EXPECT_EQ(c.b, 0);
        }
        long a = c.a.get_si(), b = c.b.get_si();
        EXPECT_EQ(CountPoints(a, b, N), N + 1 - p.A.get_si())
            << "D=" << D << " N=" << N << " A=" << p.A << " B=" << p.B;
        checked++;
      }
    }
    EXPECT_GT(checked, 400);
  }
}

// The worked example: N = 7, A = 5, B = 1 gives y^2 = x^3 + 4 with 3 points; and N = 577 with
// (A, B) = (48, 1), where the quartic character has to be adjusted without a square root.
TEST(FindESpecial, WorkedExamples) {
  BuiltCurve c = BuildCurve(3, 1, 1, {7, 5, 1});
  EXPECT_EQ(c.b, 4);
  EXPECT_EQ(c.a, 0);
  EXPECT_EQ(CountPoints(0, 4, 7), 3);
  for (bool primed : {false, true}) {
    c = BuildCurve(4, 1, 1, {577, 48, 1}, primed);
    EXPECT_EQ(CountPoints(c.a.get_si(), 0, 577), 577 + 1 - 48);
  }
}

// Large primes: all six (D = 3) or four (D = 4) candidate orders of one N, each with its own
// sign of B, and every branch of the D = 3 construction reached (read from its trace lines).
TEST(FindESpecial, LargePrimesAllCandidates) {
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(31337);
  int saved = settings.orpaverbose;
  settings.orpaverbose = 2;
  std::map<std::string, int> cases;
  std::set<BigInt> a_values;
  for (int D : {3, 4}) {
    for (int round = 0; round < 40; round++) {
      NormPrime base = RandomNormPrime(D, 96 + round, rng);
      std::vector<std::pair<BigInt, BigInt>> pairs;
      if (D == 3) {
        const BigInt &A = base.A, &B = base.B;
        pairs = {{A, B},
                 {(A + 3 * B) / 2, BigInt(A > B ? -1 : 1) * abs(A - B) / 2},
                 {abs(A - 3 * B) / 2, BigInt(3 * B > A ? 1 : -1) * (A + B) / 2}};
      } else {
        pairs = {{2 * base.B, base.A / 2}, {base.A, base.B}};
      }
      for (auto& [a, b] : pairs)
        for (int sign : {1, -1}) {
          NormPrime p{base.N, sign * a, sign * b};
          ASSERT_EQ(p.A * p.A + D * p.B * p.B, 4 * p.N);
          testing::internal::CaptureStdout();
          BuiltCurve c = BuildCurve(D, 1, 1, p, round % 2 == 0);
          std::string out = testing::internal::GetCapturedStdout();
          for (const char* tag : {"case A = L", "case A = -L", "hopeless", "2 is not a cube",
                                  "2 is a cube, but not 3"})
            if (out.find(tag) != std::string::npos) cases[tag]++;
          EXPECT_EQ(out.find("%%!%%"), std::string::npos) << out;
          EXPECT_EQ(c.hint, 1);
          if (D == 4) a_values.insert(c.a);
          EXPECT_EQ(WhichOrder(c.a, c.b, p.N, p.N + 1 - p.A, rng), 1)
              << "D=" << D << " N=" << p.N << " A=" << p.A << " B=" << p.B;
        }
    }
  }
  settings.orpaverbose = saved;
  EXPECT_EQ(cases.size(), 5u);
  // D = 4 reached the fixed coefficients and the computed ones (square roots, characters).
  int small = 0;
  for (const BigInt& a : a_values) small += a < 10;
  EXPECT_GE(small, 4);
  EXPECT_GT(a_values.size() - small, 10u);
}

// p^((N-1)/4) = w for each fourth root of unity w, with and without the cached non-residue
// power, for N = 1 and 5 (mod 8).
TEST(QuarticCharSolve, MatchesEveryFourthRoot) {
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(4242);
  int cases[2] = {0, 0};
  while (cases[0] < 6 || cases[1] < 6) {
    BigInt N = RandomPrime(80, rng);
    if (N % 4 != 1) continue;
    int cls = N % 8 == 1 ? 0 : 1;
    cases[cls]++;
    Zn zn = ZnCreate(NatFromInt(N));
    if (cases[cls] % 2 == 0) ZnIsProbablePrime(zn);
    // i = g^((N-1)/4) for a non-residue g.
    BigInt g = 2;
    while (mpz_legendre(g.get_mpz_t(), N.get_mpz_t()) != -1) g++;
    BigInt e = (N - 1) / 4, i;
    mpz_powm(i.get_mpz_t(), g.get_mpz_t(), e.get_mpz_t(), N.get_mpz_t());
    for (const BigInt& w : {BigInt(1), BigInt(N - 1), i, BigInt(N - i)}) {
      Residue out = ZnNew(zn), wr = Res(w, zn);
      QuarticCharSolve(out, wr, 1, zn);
      BigInt r, v = Val(out);
      mpz_powm(r.get_mpz_t(), v.get_mpz_t(), e.get_mpz_t(), N.get_mpz_t());
      EXPECT_EQ(r, w) << "N=" << N << " w=" << w;
    }
  }
}

// Case3WithSqrt's success paths are covered by the D = 4 orders above; when neither root fits
// it reports the mismatch and leaves a alone.
TEST(Case3WithSqrt, ReportsAMismatch) {
  Zn zn = ZnCreate(NatFromUint(73));  // sqrt(2)^18 = 2^9 = 1 modulo 73: neither +-beta
  Residue a = ZnNew(zn);
  ZnSetInt(a, 5, zn);
  testing::internal::CaptureStderr();
  Case3WithSqrt(a, BigInt(1), BigInt(4), 2, zn);  // 1 is not +-8 i
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Gasp in Case3WithSqrt"),
            std::string::npos);
  EXPECT_EQ(Val(a), 5);
}

}  // namespace
}  // namespace orpa::test
