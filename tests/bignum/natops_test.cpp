#include "core/bignum/natops.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "core/bignum/word.h"
#include "tests/bignum/gmp_oracle.h"

namespace orpa {
namespace {

using test::FileWith;
using test::Mpz;
using test::Nat;
using test::Rng;

TEST(NatGcd, MatchesGmp) {
  BigNat g;
  NatGcd(g, Nat(mpz_class(1) << 64), Nat(mpz_class(3) << 32));
  EXPECT_EQ(Mpz(g), mpz_class(1) << 32);
  NatGcd(g, BigNat{}, NatFromUint(5));
  EXPECT_EQ(Mpz(g), 5);
  NatGcd(g, NatFromUint(5), BigNat{});
  EXPECT_EQ(Mpz(g), 5);
  Rng rng(21);
  for (int i = 0; i < 300; i++) {
    mpz_class common = rng.Bits(64 * (i % 5)) + 1;
    mpz_class u = rng.Sparse(64 * (1 + i % 60)) * common, v = rng.Bits(64 * (1 + i % 23)) * common;
    mpz_class expect;
    mpz_gcd(expect.get_mpz_t(), u.get_mpz_t(), v.get_mpz_t());
    BigNat bu = Nat(u), bv = Nat(v);
    NatGcd(g, bu, bv);
    EXPECT_EQ(Mpz(g), expect);
    EXPECT_EQ(Mpz(bu), u);  // operands unchanged
  }
}

TEST(NatInvert, GivesCofactorAndGcd) {
  BigNat g, y;
  EXPECT_TRUE(NatInvert(g, y, NatFromUint(3), NatFromUint(7)));
  EXPECT_EQ(Mpz(y), 5);
  EXPECT_FALSE(NatInvert(g, y, NatFromUint(6), NatFromUint(9)));
  EXPECT_EQ(Mpz(g), 3);
  EXPECT_FALSE(NatInvert(g, y, BigNat{}, NatFromUint(9)));
  EXPECT_EQ(Mpz(g), 9);
  Rng rng(22);
  for (int i = 0; i < 300; i++) {
    mpz_class m = rng.Exact(64 * (1 + i % 60)) | (i % 3 ? 1 : 0);
    mpz_class x = rng.Below(m);
    if (i % 7 == 0) x = x * 6 % m;
    const bool inverted = NatInvert(g, y, Nat(x), Nat(m));
    mpz_class gg;
    mpz_gcd(gg.get_mpz_t(), x.get_mpz_t(), m.get_mpz_t());
    EXPECT_EQ(Mpz(g), gg);
    EXPECT_EQ(inverted, gg == 1);
    EXPECT_LT(Mpz(y), m);
    EXPECT_EQ(mpz_class(Mpz(y) * x % m), gg % m);
  }
}

TEST(NatIsSquare, FilterThenRoot) {
  BigNat r;
  EXPECT_EQ(NatIsSquare(r, NatFromUint(49)), 1);
  EXPECT_EQ(Mpz(r), 7);
  EXPECT_EQ(NatIsSquare(r, NatFromUint(48)), 0);
  EXPECT_EQ(Mpz(r), 6);  // 48 passes the filter, so the root was taken
  for (uint64_t n : {2ULL, 0x12ULL, 0xfff2ULL, 3ULL, 7ULL}) {
    r = NatFromUint(777);
    EXPECT_EQ(NatIsSquare(r, NatFromUint(n)), 0) << n;
    EXPECT_EQ(Mpz(r), 777) << n;  // rejected by the filter: root untouched
  }
  EXPECT_EQ(NatIsSquare(r, BigNat{}), 1);
  Rng rng(24);
  for (int i = 0; i < 100; i++) {
    mpz_class s = rng.Bits(32 * (1 + i % 40)) + 2;
    EXPECT_EQ(NatIsSquare(r, Nat(s * s)), 1);
    EXPECT_EQ(Mpz(r), s);
    EXPECT_EQ(NatIsSquare(r, Nat(s * s + 16 * (i + 1) * s)), 0);  // keeps the residue mod 16
  }
}

TEST(PrimeCountEstimate, KnownValues) {
  // The expected values equal x / ln x * (1 + 3 / (2 ln x)) rounded down, and lie above the true
  // counts: 28 against 25 primes up to 100.
  EXPECT_EQ(PrimeCountEstimate(100), 28);
  EXPECT_EQ(PrimeCountEstimate(10000), 1262);
  EXPECT_EQ(PrimeCountEstimate(1000000), 80241);
}

TEST(ReadPrimeDiffs, ReadsHalvedGaps) {
  char path[] = "/tmp/orpa_diffsXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE* f = fdopen(fd, "w");
  fputs("1 1 1 2 1 2 1 2 3\n", f);
  fclose(f);
  std::vector<int> primes;
  EXPECT_EQ(ReadPrimeDiffs(primes, path, 10), PrimeDiffRead::kReachedBound);
  EXPECT_EQ(primes, (std::vector<int>{3, 5, 7, 11}));
  EXPECT_EQ(ReadPrimeDiffs(primes, path, 29), PrimeDiffRead::kReachedBound);
  EXPECT_EQ(primes.back(), 29);
  EXPECT_EQ(ReadPrimeDiffs(primes, path, 1000), PrimeDiffRead::kFileEnded);
  EXPECT_EQ(primes.size(), 9u);
  unlink(path);
  EXPECT_EQ(ReadPrimeDiffs(primes, path, 10), PrimeDiffRead::kCannotOpen);
  EXPECT_TRUE(primes.empty());
}

// The numbers are read as fscanf("%lld") reads them; the first that is not a positive
// difference (or not a number) ends the table.
TEST(ReadPrimeDiffs, TextThatEndsTheTable) {
  struct Case {
    const char* text;
    std::vector<int> primes;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"   \n", {}},
      {"1\t\n\r\v\f 1", {3, 5}},
      {"+1 +2", {3, 7}},
      {"1 -1 1", {3}},
      {"1 0 1", {3}},
      {"1 2abc 1", {3, 7}},
      {"1 1,1", {3, 5}},
      {"1 - 1", {3}},
      {"1 99999999999999999999999 1", {3}},
      {"1 1073741822 1", {3, 2147483647}},  // the last int prime is kept ...
      {"1 1073741823", {3}},                // ... a larger value is not
  };
  char path[] = "/tmp/orpa_diffsXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  for (const Case& c : cases) {
    FILE* f = fopen(path, "w");
    fputs(c.text, f);
    fclose(f);
    std::vector<int> primes;
    const bool reached = !c.primes.empty() && c.primes.back() == 2147483647;
    EXPECT_EQ(ReadPrimeDiffs(primes, path, 2147483647),
              reached ? PrimeDiffRead::kReachedBound : PrimeDiffRead::kFileEnded)
        << c.text;
    EXPECT_EQ(primes, c.primes) << c.text;
  }
  unlink(path);
}

TEST(ReadPrimeDiffs, ShippedFileListsConsecutivePrimes) {
  std::vector<int> primes;
  ASSERT_EQ(ReadPrimeDiffs(primes, "Data/difnp5e6.data", 1000000), PrimeDiffRead::kReachedBound);
  EXPECT_EQ(primes.front(), 3);
  EXPECT_EQ(primes.back(), 1000003);
  EXPECT_EQ(primes.size(), 78498u);  // the odd primes below 10^6, and 1000003
  for (size_t i = 1; i < primes.size(); i++) {
    for (int c = primes[i - 1] + 2; c < primes[i]; c += 2) ASSERT_FALSE(WordIsPrime(c)) << c;
    ASSERT_TRUE(WordIsPrime(primes[i])) << primes[i];
  }
}

}  // namespace
}  // namespace orpa
