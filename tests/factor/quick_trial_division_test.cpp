#include "core/factor/quick_trial_division.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace orpa {
namespace {

const std::string kPrimeFile = std::string(ORPA_SOURCE_DIR) + "/Data/difnp5e6.data";

int Quick(const BigInt& n, const std::string& path = kPrimeFile, int bound = 10000) {
  BigNat x = NatFromInt(n);
  return QuickTrialDivision(x.data(), x.len(), path, bound);
}

BigInt Big(const char* decimal) {
  return BigInt(decimal);
}

TEST(QuickTrialDivision, FirstPrimeFactorUpToTheBound) {
  const BigInt two64 = BigInt(1) << 64;  // 2^64 + 1 = 274177 * 67280421310721
  struct Case {
    BigInt n;
    int bound;
    int expect;
  };
  const std::vector<Case> cases = {
      {1, 10000, 1},
      {2, 10000, 0},
      {3, 10000, 0},
      {4, 10000, 2},
      {9, 10000, 3},
      {25, 10000, 5},
      {10403, 10000, 101},  // 101 * 103
      {10403, 101, 101},    // the bound itself is tried
      {10403, 100, 0},
      {9973, 10000, 0},  // a prime below the bound is not its own factor
      {9973 * 9973, 10000, 9973},
      {100000007, 10000, 0},  // prime above 10^8
      {two64 + 1, 10000, 0},  // two digits, no factor below 10^4
      {(two64 + 1) * 9973, 10000, 9973},
      {(two64 + 1) * 10007, 10000, 0},
      {(two64 + 1) * 7 * 3, 10000, 3},
      {two64 * 6, 10000, 2},
      {Big("1000000000000000000000000000057"), 10000, 0},
      {Big("6323547512449"), 10000, 0},  // 10177 * 20353 * 30529
      {Big("6323547512449"), 10177, 10177},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Quick(c.n, kPrimeFile, c.bound), c.expect) << c.n.get_str() << " " << c.bound;
  }
}

TEST(QuickTrialDivision, PrimeFileIsReadOnceForEveryBound) {
  std::string dir = testing::TempDir() + "/qtd_cache";
  std::filesystem::create_directories(dir);
  std::string path = dir + "/diffs.data";
  // Differences d with p := p + 2d from 1: 3 5 7 11 13 17 19 23 29 31 37 41 43 47.
  std::ofstream(path) << "1 1 1 2 1 2 1 2 3 1 3 2 1 2\n";
  EXPECT_EQ(Quick(29 * 31, path, 40), 29);
  std::filesystem::remove(path);
  // The whole file was read: smaller and larger bounds are answered without it.
  EXPECT_EQ(Quick(31 * 37, path, 40), 31);
  EXPECT_EQ(Quick(7 * 43, path, 10), 7);
  EXPECT_EQ(Quick(43 * 47, path, 50), 43);
  EXPECT_EQ(Quick(43 * 47, path, 42), 0);  // the bound still stops the walk
  // Evenness needs no primes at all.
  EXPECT_EQ(Quick(1000, path, 50), 2);
  // A file never read before must exist.
  EXPECT_EQ(Quick(43 * 47, dir + "/other.data", 50), kQuickNoPrimeFile);
  std::filesystem::remove_all(dir);
}

TEST(QuickTrialDivision, ShortFileWarnsAndUsesItsPrimes) {
  std::string dir = testing::TempDir() + "/qtd_short";
  std::filesystem::create_directories(dir);
  std::string path = dir + "/short.data";
  std::ofstream(path) << "1 1 1 2\n";  // 3 5 7 11
  testing::internal::CaptureStdout();
  EXPECT_EQ(Quick(11 * 101, path, 1000), 11);
  EXPECT_EQ(Quick(13 * 101, path, 1000), 0);
  // A smaller bound says nothing more; a larger one says it again.
  EXPECT_EQ(Quick(13 * 101, path, 500), 0);
  EXPECT_EQ(Quick(7 * 101, path, 2000), 7);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "%W% Not enough primes <= 1000 in " + path +
                     "\n%W% Not enough primes <= 2000 in " + path + "\n");
  std::filesystem::remove_all(dir);
}

TEST(QuickTrialDivision, MissingFile) {
  EXPECT_EQ(Quick(1009, "/nonexistent/diffs.data"), kQuickNoPrimeFile);
}

}  // namespace
}  // namespace orpa
