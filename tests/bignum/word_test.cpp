#include "core/bignum/word.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/bignum/gmp_oracle.h"

namespace orpa {
namespace {

using test::Rng;

// Crossing out starts at p * p because smaller multiples have a smaller prime factor and are
// already gone. The limit must be at least 1, as entries 0 and 1 are written.
std::vector<bool> Sieve(int limit) {
  std::vector<bool> prime(limit + 1, true);
  prime[0] = prime[1] = false;
  for (int p = 2; p * p <= limit; p++)
    if (prime[p])
      for (int q = p * p; q <= limit; q += p) prime[q] = false;
  return prime;
}

TEST(WordRoutines, PowMod) {
  for (int m : {2, 3, 97, 1000, 46341}) {
    for (int a : {0, 1, 2, m - 1}) {
      for (int e : {0, 1, 2, 3, 1000, 46340}) {
        EXPECT_EQ(static_cast<uint64_t>(WordPowMod(a % m, e, m)), WordPowMod64(a % m, e, m))
            << a << "^" << e << " mod " << m;
      }
    }
  }
  EXPECT_EQ(WordMulMod64(~0ULL, ~0ULL, ~0ULL - 1), 1u);
}

TEST(WordRoutines, SmallPrimeFactors) {
  struct Case {
    int a;
    std::vector<int> factors;
  };
  for (const Case& c :
       {Case{90090, {2, 3, 5, 7, 11, 13}}, Case{3, {3}}, Case{2, {2}}, Case{1, {1}},
        Case{1024, {2}}, Case{4 * 167, {2, 167}}, Case{2 * 3 * 5 * 7 * 11, {2, 3, 5, 7, 11}}}) {
    // Six entries suffice for values below 510510, the product of the first seven primes. The
    // count starts at -1 to show that the call sets it.
    int list[6], count = -1;
    SmallPrimeFactors(c.a, list, count);
    EXPECT_EQ(std::vector<int>(list, list + count), c.factors) << c.a;
  }
}

TEST(WordRoutines, PrimitiveRootMatchesBruteForce) {
  std::vector<bool> prime = Sieve(170);
  for (int p = 3; p < 170; p++) {
    if (!prime[p]) continue;
    int list[6], count, g = 0;
    SmallPrimeFactors(p - 1, list, count);
    ASSERT_EQ(PrimitiveRoot(g, p, list, count), 1) << p;
    // Finds the order by repeated multiplication. It ends only if a is a unit mod p, which holds
    // for 1 <= a < p with p prime.
    auto order = [p](int a) {
      int k = 1;
      for (long x = a; x != 1; x = x * a % p) k++;
      return k;
    };
    EXPECT_EQ(order(g), p - 1) << p;
    // The root returned must be the smallest one, so each smaller candidate has to have a lower
    // order.
    for (int smaller = 2; smaller < g; smaller++) EXPECT_LT(order(smaller), p - 1) << p;
  }
  // No primitive root below 100 for a modulus whose every unit has small order.
  int list[1] = {2}, g = 0;
  EXPECT_EQ(PrimitiveRoot(g, 3, list, 0), 1);  // no condition at all: 2 is taken
  EXPECT_EQ(g, 2);
  // 2^(4/2) = 4 is not 1 mod 5, so 2 is accepted.
  EXPECT_EQ(PrimitiveRoot(g, 5, list, 1), 1);
  EXPECT_EQ(g, 2);
  int none[1] = {1};  // (p - 1) / 1 = p - 1: every g passes Fermat, so none is accepted
  EXPECT_EQ(PrimitiveRoot(g, 101, none, 1), 0);
  // A failed search leaves the last candidate, 100, in g, so only the return value tells failure.
  EXPECT_EQ(g, 100);
}

TEST(WordIsPrime, MatchesSieveBelowTwoMillion) {
  const int limit = 2000000;
  std::vector<bool> prime = Sieve(limit);
  // ASSERT stops at the first mismatch instead of printing up to two million.
  for (int n = 0; n <= limit; n++) ASSERT_EQ(WordIsPrime(n), prime[n]) << n;
}

TEST(WordIsPrime, LargeKnownCases) {
  struct Case {
    uint64_t n;
    bool prime;
  };
  // Among the small entries, 561, 41041 and 825265 are Carmichael numbers, which pass a plain
  // Fermat test for every base prime to them. 2305843009213693951 is the prime 2^61 - 1.
  for (Case c :
       {Case{3215031751ULL, false},  // strong pseudoprime to 2, 3, 5, 7
        Case{2152302898747ULL, false}, Case{3474749660383ULL, false},
        Case{341550071728321ULL, false}, Case{3825123056546413051ULL, false},
        Case{18446744073709551557ULL, true},  // 2^64 - 59
        Case{18446744073709551615ULL, false}, Case{2305843009213693951ULL, true},
        Case{4294967291ULL * 4294967279ULL, false}, Case{561, false}, Case{41041, false},
        Case{825265, false}, Case{321197185, false}, Case{5394826801ULL, false},
        Case{232250619601ULL, false}, Case{9746347772161ULL, false}, Case{1795265022ULL, false}}) {
    EXPECT_EQ(WordIsPrime(c.n), c.prime) << c.n;
  }
}

// Every divisor of a base meets that base as a multiple of itself.
TEST(WordIsPrime, DivisorsOfTheBases) {
  for (uint64_t base : {325ULL, 9375ULL, 28178ULL, 450775ULL, 9780504ULL, 1795265022ULL}) {
    for (uint64_t d = 2; d * d <= base; d++) {
      if (base % d) continue;
      // Divisors come in pairs, so trying d up to the square root covers both. For n = 13 the base
      // 325 = 25 * 13 is 0 mod n, which must not make the prime look composite.
      for (uint64_t n : {d, base / d}) {
        mpz_class z(static_cast<unsigned long>(n));
        EXPECT_EQ(WordIsPrime(n), mpz_probab_prime_p(z.get_mpz_t(), 30) != 0) << n;
      }
    }
  }
}

TEST(WordIsPrime, MatchesGmpOnRandomWords) {
  Rng rng(31);
  for (int i = 0; i < 20000; i++) {
    // The shift of 0 to 39 spreads the sizes from 64 bits down to about 25.
    uint64_t n = rng.Word() >> (i % 40);
    if (i % 3 == 0) {  // products of two primes near the square root
      // Both factors are odd and below 2^31, so the product stays below 2^62 and cannot wrap.
      uint64_t a = (rng.Word() >> 33) | 1, b = (rng.Word() >> 33) | 1;
      n = a * b;
    }
    mpz_class z(std::to_string(n));
    ASSERT_EQ(WordIsPrime(n), mpz_probab_prime_p(z.get_mpz_t(), 30) != 0) << n;
  }
}

}  // namespace
}  // namespace orpa
