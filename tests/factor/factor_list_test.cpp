// Factor lists, the prime table, trial division, FactorCheck, FactorGcd and the driver.
#include "core/factorlist/factor_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/bignum/natops.h"
#include "core/common/diagnostics.h"
#include "core/common/settings.h"
#include "core/factor/factor_check.h"
#include "core/factor/factor_driver.h"
#include "core/factor/prime_table.h"
#include "core/factor/trial_division.h"
#include "core/modular/zn_prime.h"
#include "core/prove/history.h"
#include "tests/factor/factor_test_util.h"
#include "tests/support/settings_guard.h"

namespace orpa {
namespace {

using test::Nat;
using test::PrimeFile;

// Checks the bookkeeping under the factoring methods, from the linked list of factors and the
// shared prime tables up to the driver that chains the methods. Entries flattens a list from its
// head into pairs of factor and exponent, so tests can compare order and content at once. The
// table tests write small files of their own or copy the shipped one under a new name, because a
// table stays in memory once its path has been read. The remaining tests feed numbers of known
// factorization and compare return codes, recorded factors and cofactors.
std::vector<std::pair<BigInt, int>> Entries(const Factor* f) {
  std::vector<std::pair<BigInt, int>> v;
  for (; f; f = f->next.get()) v.emplace_back(IntFromNat(f->f), f->e);
  return v;
}

TEST(FactorList, PushAppendPrintAndRelease) {
  FactorList list;
  EXPECT_EQ(PushFactor(list, NatFromUint(3), 1, kFactorProbablePrime), nullptr);
  Factor* old = list.get();
  EXPECT_EQ(PushFactor(list, NatFromUint(2), 3, kFactorPrime), old);
  AppendFactor(list, Nat("123456789012345678901234567890"), 2, kFactorComposite);
  FactorList other;
  AppendFactor(other, NatFromUint(7), 1, 9);  // sets the head of an empty list
  EXPECT_EQ(HistoryFactorLines(list.get()) + HistoryFactorLines(other.get()),
            "% Factor [P]=2^3\n% Factor [p]=3^1\n"
            "% Factor [C]=123456789012345678901234567890^2\n% Factor =7^1\n");
  // A long list is released without deep recursion.
  for (int i = 0; i < 200000; ++i) PushFactor(list, NatFromUint(5), 1, kFactorPrime);
  int nodes = 0;
  for (const Factor* f = list.get(); f; f = f->next.get()) ++nodes;
  EXPECT_EQ(nodes, 200003);
  FreeFactors(list);
  EXPECT_EQ(list, nullptr);
}

TEST(PrimeTable, ReadsTheFileOnceAndServesEveryBound) {
  const std::string path = std::string(ORPA_BINARY_DIR) + "/read_once_primes.data";
  FILE* f = fopen(path.c_str(), "w");
  fputs("1 1 1 2 1 2 1 2 3\n", f);  // 3 5 7 11 13 17 19 23 29
  fclose(f);
  const PrimeFileTable* t = FindPrimeTable(path);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->primes(), (std::vector<int>{3, 5, 7, 11, 13, 17, 19, 23, 29}));
  // The file is not needed again: the same table answers, whatever the bound.
  std::remove(path.c_str());
  EXPECT_EQ(FindPrimeTable(path), t);
  EXPECT_EQ(&PrimeTableOf(path), t);
  struct Case {
    int bound;
    std::vector<int> primes;  // up to the first prime >= bound, or the whole file
  };
  for (const Case& c : std::vector<Case>{{0, {3}},
                                         {3, {3}},
                                         {4, {3, 5}},
                                         {13, {3, 5, 7, 11, 13}},
                                         {14, {3, 5, 7, 11, 13, 17}},
                                         {29, {3, 5, 7, 11, 13, 17, 19, 23, 29}},
                                         {1000, {3, 5, 7, 11, 13, 17, 19, 23, 29}}}) {
    const PrimeSpan span = t->UpTo(c.bound);
    EXPECT_EQ(std::vector<int>(span.begin(), span.end()), c.primes) << c.bound;
    EXPECT_EQ(t->Reaches(c.bound), c.bound <= 29) << c.bound;
  }
  // The shipped file: its spans are those a read up to the bound gives.
  const PrimeFileTable& shipped = PrimeTableOf(PrimeFile());
  for (int bound : {2, 1000, 1009, 1010, 350000, 4999999}) {
    std::vector<int> read;
    ASSERT_EQ(ReadPrimeDiffs(read, PrimeFile(), bound), PrimeDiffRead::kReachedBound);
    const PrimeSpan span = shipped.UpTo(bound);
    EXPECT_EQ(std::vector<int>(span.begin(), span.end()), read) << bound;
  }
  EXPECT_EQ(shipped.UpTo(1000).back(), 1009);  // the first prime at or above the bound
  EXPECT_EQ(shipped.UpTo(1000).size(), 168u);
}

TEST(PrimeTable, MissingFileIsFatalAndNotKept) {
  const std::string path = std::string(ORPA_BINARY_DIR) + "/appears_later.data";
  // A file left behind by an earlier run would defeat the first lookup.
  std::remove(path.c_str());
  // A failed lookup gives null here, while FactoringPrimes turns the same failure into a
  // FatalError bound for stdout.
  EXPECT_EQ(FindPrimeTable(path), nullptr);
  try {
    FactoringPrimes(path, 100);
    ADD_FAILURE() << "no FatalError";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.stream, stdout);
    EXPECT_EQ(e.message, "%!% Cannot open the prime file " + path + "\n");
  }
  FILE* f = fopen(path.c_str(), "w");
  fputs("1 1\n", f);  // 3 5
  fclose(f);
  // The earlier failure must not be remembered: once the file exists, the same path has to load.
  ASSERT_NE(FindPrimeTable(path), nullptr);
  EXPECT_EQ(FindPrimeTable(path)->primes(), (std::vector<int>{3, 5}));
  std::remove(path.c_str());
}

TEST(PrimeTable, FactoringPrimesWarnWhenAskedBeyondAShortFile) {
  test::SettingsGuard guard;
  const std::string shortfile = std::string(ORPA_BINARY_DIR) + "/short_primes.data";
  FILE* f = fopen(shortfile.c_str(), "w");
  fputs("1 1 1 2 1 2\n", f);  // 3 5 7 11 13 17
  fclose(f);
  testing::internal::CaptureStdout();
  // The file ends at 17, far below the bound, so the caller gets the whole file along with the
  // warning.
  PrimeSpan span = FactoringPrimes(shortfile, 4999999);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "%W% Not enough primes <= 4999999 in file?\n");
  EXPECT_EQ(std::vector<int>(span.begin(), span.end()), (std::vector<int>{3, 5, 7, 11, 13, 17}));
  // Every call that the file cannot serve says so; one it can serve is silent.
  testing::internal::CaptureStdout();
  FactoringPrimes(shortfile, 100);
  // Bound 15 is covered by 17, so this second call adds nothing to the output.
  span = FactoringPrimes(shortfile, 15);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "%W% Not enough primes <= 100 in file?\n");
  EXPECT_EQ(span.back(), 17);
  // At the trial-division level above 1 the table reports how far it grows, when it grows (a
  // copy of the shipped file, which no other test has asked for).
  const std::string copy = std::string(ORPA_BINARY_DIR) + "/grown_primes.data";
  std::filesystem::copy_file(PrimeFile(), copy, std::filesystem::copy_options::overwrite_existing);
  settings.tdverbose = 2;
  testing::internal::CaptureStdout();
  // Bound 1000 needs 168 primes up to 1009. Bounds 500 and 1009 fit in those and print nothing;
  // 2000 grows the table to 303 primes, ending in 2003. Four calls thus give two lines.
  FactoringPrimes(copy, 1000);
  FactoringPrimes(copy, 500);
  FactoringPrimes(copy, 1009);
  FactoringPrimes(copy, 2000);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "% Building new prime tables:  ntpth=176 <-> ntp=168\n"
            "% Building new prime tables:  ntpth=315 <-> ntp=303\n");
  std::remove(shortfile.c_str());
  std::remove(copy.c_str());
}

// Threads that ask for a table nobody has read yet all get the same one, read once.
TEST(PrimeTable, ThreadsShareOneTable) {
  // A path of its own guarantees that the threads compete for a table that is not loaded yet.
  const std::string path = std::string(ORPA_BINARY_DIR) + "/threads_primes.data";
  std::filesystem::copy_file(PrimeFile(), path, std::filesystem::copy_options::overwrite_existing);
  constexpr int kThreads = 8;
  std::vector<const PrimeFileTable*> seen(kThreads, nullptr);
  std::vector<long long> sums(kThreads, 0);
  {
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
      threads.emplace_back([&, i] {
        // Each thread writes only its own slots of seen and sums, so no lock is needed; the slots
        // are read after the joins.
        seen[i] = FindPrimeTable(path);
        // The bounds run from 100000 to 800000, so the spans differ in length. Summing stops at
        // 100000 to make the results comparable.
        for (int p : FactoringPrimes(path, 100000 * (i + 1))) {
          if (p > 100000) break;
          sums[i] += p;
        }
      });
    for (std::thread& t : threads) t.join();
  }
  std::remove(path.c_str());
  long long want = 0;
  // The span ends with the first prime at or above 100000, which must be left out of the reference
  // sum.
  for (int p : PrimeTableOf(PrimeFile()).UpTo(100000))
    if (p <= 100000) want += p;
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(seen[i], seen[0]) << i;
    EXPECT_EQ(sums[i], want) << i;
  }
  ASSERT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0]->primes(), PrimeTableOf(PrimeFile()).primes());
}

TEST(TrialDivision, Cases) {
  struct Case {
    const char* n;
    uint32_t bound;
    int result;
    // Primes are pushed at the head as they are found, in rising order, so the expected lists
    // start with the largest: 360 gives 5, 3^2, 2^3.
    std::vector<std::pair<BigInt, int>> list;  // from the head
    const char* left;
  };
  // With bound 100 the first prime past it is 101. A cofactor below 101^2 = 10201 that has no
  // divisor up to 100 must be prime, so 10007 is recorded. 101^4 exceeds that limit and stays in n
  // with result 0. Result 1 means nothing but 1 is left. The factor 2 needs its own handling,
  // since the prime table starts at 3.
  const std::vector<Case> cases = {
      {"360", 10, 1, {{5, 1}, {3, 2}, {2, 3}}, "1"},
      {"20014", 100, 1, {{10007, 1}, {2, 1}}, "1"},  // 10007 < 101^2 is prime
      {"1030301", 101, 1, {{101, 3}}, "1"},          // 101^3 with the bound on the prime itself
      {"2", 10, 1, {{2, 1}}, "1"},
      {"1", 10, 1, {}, "1"},
      // A cofactor above the square of the first prime past the bound is left alone.
      {"104060401", 100, 0, {}, "104060401"},  // 101^4
      {"340282366920938463463374607431768211457",
       1000,
       0,
       {},
       "340282366920938463463374607431768211457"},
      {"6227020800", 13, 1, {{13, 1}, {11, 1}, {7, 1}, {5, 2}, {3, 5}, {2, 10}}, "1"},  // 13!
  };
  for (const Case& c : cases) {
    FactorList list;
    BigNat n = Nat(c.n);
    // Starting at -1 shows that the count is written even when no factor is found. It counts
    // distinct primes, not multiplicities.
    int count = -1;
    EXPECT_EQ(TrialDivision(n, PrimeFile(), list, c.bound, count), c.result) << c.n;
    EXPECT_EQ(Entries(list.get()), c.list) << c.n;
    EXPECT_EQ(count, static_cast<int>(c.list.size())) << c.n;
    EXPECT_EQ(IntFromNat(n), BigInt(c.left)) << c.n;
    for (const Factor* f = list.get(); f; f = f->next.get()) EXPECT_EQ(f->status, kFactorPrime);
  }
}

TEST(FactorCheck, RecordsFactorAndCofactor) {
  // q = N: recorded undecided, cofactor 1.
  {
    Zn zn = test::ZnOf("1000003"), out;
    FactorList list;
    BigNat q = Nat("1000003");
    testing::internal::CaptureStdout();
    // When the gcd is N itself nothing was split, yet the number goes into the list, and the
    // undecided status marks that its primality is still open.
    EXPECT_EQ(FactorCheck(out, zn, q, list, "T"), kFactored);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "% Factor[T]=1000003\n%W% gcd is N\n");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->status, kFactorUndecided);
    EXPECT_EQ(IntFromNat(list->f), 1000003);
    EXPECT_EQ(test::Modulus(out), 1);
  }
  // 3 in 3^2*7*11: exponent 2, cofactor 77 (composite).
  {
    Zn zn = test::ZnOf("693"), out;
    FactorList list;
    BigNat q = NatFromUint(3);
    testing::internal::CaptureStdout();
    // The 3 is divided out as often as it goes, 693 / 9 = 77. The return value describes the
    // cofactor: 77 is composite, so there is nothing final to report although a factor was
    // recorded.
    EXPECT_EQ(FactorCheck(out, zn, q, list, "X"), kNothing);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "% Factor[X]=3\n% Multiple factor found -> 2\n");
    EXPECT_EQ(Entries(list.get()), (std::vector<std::pair<BigInt, int>>{{3, 2}}));
    EXPECT_EQ(list->status, kFactorProbablePrime);
    EXPECT_EQ(test::Modulus(out), 77);
  }
  // The larger factor given: the smaller one is recorded, the cofactor is a probable prime.
  {
    Zn zn = test::ZnOf("10061030183"), out;
    FactorList list;
    BigNat q = NatFromUint(1000003);
    // 10061030183 = 10061 * 1000003. Given the larger part, the function records its codivisor, so
    // the list gets 10061 and the search would go on with 1000003.
    EXPECT_EQ(FactorCheck(out, zn, q, list, "Y"), kCofactorPrp);
    EXPECT_EQ(IntFromNat(list->f), 10061);
    EXPECT_EQ(test::Modulus(out), 1000003);
  }
  // A composite factor is recorded as such.
  {
    const BigInt n =
        BigInt("1000036000099") * BigInt("10000000000000000051");  // (1000003 * 1000033) * p
    Zn zn = ZnCreate(NatFromInt(n)), out;
    FactorList list;
    BigNat q = Nat("10000000000000000051");
    // The same exchange puts the smaller part, 1000003 * 1000033, in the list; there it is tested
    // and marked composite.
    EXPECT_EQ(FactorCheck(out, zn, q, list, "Z"), kCofactorPrp);
    EXPECT_EQ(IntFromNat(list->f), BigInt("1000036000099"));
    EXPECT_EQ(list->status, kFactorComposite);
    test::ExpectMultipliesBack(list.get(), out, n);
  }
  // Not a divisor: -1, nothing recorded.
  {
    Zn zn = test::ZnOf("693"), out;
    FactorList list;
    BigNat q = NatFromUint(5);
    testing::internal::CaptureStdout();
    EXPECT_EQ(FactorCheck(out, zn, q, list, "W"), kNotDivisor);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "%!% Error in FactorCheck: not a divisor\n");
    EXPECT_EQ(list, nullptr);
  }
}

TEST(MoveToCofactor, KeepsTheModeAndCarriesOnlyWhileComposite) {
  // 3 * 7 * 10000000000000000051 split by 3: the cofactor is composite, so the residue is
  // carried over, and the cofactor computes in Montgomery form exactly when the old context did.
  const BigInt n = BigInt(21) * BigInt("10000000000000000051");
  for (int mty : {0, 1}) {
    Zn cur = ZnCreate(NatFromInt(n));
    ZnIsProbablePrime(cur);
    cur.mty = mty;
    Residue x = ZnNew(cur);
    ZnSetNat(x, NatFromUint(1000), cur);
    if (mty) ZnToMty(x, x, cur);
    FactorList list;
    BigNat g = NatFromUint(3);
    int carried = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(MoveToCofactor(cur, g, list, "M",
                             [&](Zn& from, Zn& to) {
                               ++carried;
                               CarryResidue(x, from, to);
                             }),
              kNothing);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(carried, 1);
    EXPECT_EQ(test::Modulus(cur), n / 3);
    EXPECT_EQ(cur.mty, mty);
    if (cur.mty) ZnFromMty(x, x, cur);
    EXPECT_EQ(ZnToBigInt(x), 1000);
  }
  // Split by 7 after that, the cofactor is a probable prime: nothing is carried.
  Zn cur = ZnCreate(NatFromInt(BigInt(7) * BigInt("10000000000000000051")));
  FactorList list;
  BigNat g = NatFromUint(7);
  int carried = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(MoveToCofactor(cur, g, list, "M", [&](Zn&, Zn&) { ++carried; }), kCofactorPrp);
  // Not a divisor: the context stays.
  g = NatFromUint(5);
  EXPECT_EQ(MoveToCofactor(cur, g, list, "M", [&](Zn&, Zn&) { ++carried; }), kNotDivisor);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(carried, 0);
  EXPECT_EQ(test::Modulus(cur), BigInt("10000000000000000051"));
}

TEST(FactorGcd, ProperFactorOnly) {
  BigNat g;
  const BigNat n = NatFromUint(693);
  EXPECT_EQ(FactorGcd(g, NatFromUint(21 * 5), n), GcdResult::kProperFactor);
  EXPECT_EQ(NatToUint64(g), 21u);
  EXPECT_EQ(FactorGcd(g, NatFromUint(10), n), GcdResult::kTrivialGcd);
  EXPECT_EQ(FactorGcd(g, NatFromUint(0), n), GcdResult::kTrivialGcd);
  EXPECT_EQ(FactorGcd(g, NatFromUint(1386), n), GcdResult::kTrivialGcd);
}

TEST(FactorDriver, TrialDivisionPrpAndMethods) {
  FactorParams params;
  params.primefile = PrimeFile();
  struct Case {
    const char* n;
    int tdbound, rhoit, pm1B1, ecmB1;
    FactorResult result;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"6227020800", 20, 0, 0, 0, kFactored,
       "% Factorization completed using trial division only\n"},
      {"4000006", 10, 0, 0, 0, kCofactorPrp,
       "% Cofactor after trial division is a probable prime\n"},
      {"10090000000000000051459", 0, 200, 0, 0, kCofactorPrp,
       "% Factorization completed using Rho\n"},
      {"232793259377683", 0, 0, 20, 0, kCofactorPrp, "% Factorization completed using p-1\n"},
      {"100183300549", 0, 0, 0, 100, kCofactorPrp, "% Factorization completed using ECM\n"},
  };
  for (const Case& c : cases) {
    params.tdbound = c.tdbound;
    params.rhoit = c.rhoit;
    params.pm1B1 = params.pm1B2 = c.pm1B1;
    params.ecmB1 = c.ecmB1;
    params.ecmB2 = 1000;
    params.ecmcurves = 1;
    FactorList list;
    Zn out;
    testing::internal::CaptureStdout();
    const auto r = FactorDriver(out, list, Nat(c.n), params);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, c.result) << c.n;
    EXPECT_NE(printed.find(c.line), std::string::npos) << c.n << ":\n" << printed;
    test::ExpectMultipliesBack(list.get(), out, BigInt(c.n));
  }
}

}  // namespace
}  // namespace orpa
