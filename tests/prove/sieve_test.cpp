// The sieve of candidate orders against trial division of every candidate, the Jacobi table,
// and the division of an order by its sieve list.
#include "core/prove/sieve.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "core/common/settings.h"
#include "core/prove/dlist.h"
#include "core/prove/factor_order.h"
#include "tests/prove/prove_test_util.h"

namespace orpa::test {
namespace {

const std::string PrimeFile() {
  return std::string(ORPA_SOURCE_DIR) + "/Data/difnp5e6.data";
}

std::vector<long> Values(const Factor* list) {
  std::vector<long> v;
  for (const Factor* f = list; f; f = f->next.get()) v.push_back(Mpz(f->f).get_si());
  return v;
}

// The list the sieve must give for m: the primes p <= bound dividing m that `used` keeps, the
// largest first, 2 last.
std::vector<long> Expected(const mpz_class& m, long bound, const std::function<bool(long)>& used) {
  std::vector<long> v;
  mpz_class p = 2;
  for (; p <= bound; mpz_nextprime(p.get_mpz_t(), p.get_mpz_t()))
    if ((p == 2 || used(p.get_si())) && m % p == 0) v.insert(v.begin(), p.get_si());
  return v;
}

TEST(Sieve, ClassicalPairOf1009) {
  SettingsGuard guard;
  settings.orpaverbose = 0;
  SieveTables t;
  PreSieveWithTabCompactMax(t, NatFromUint(1009), PrimeFile(), 200);
  FactorList plus, minus;
  SievePMWithTab(t, plus, minus, 200);
  EXPECT_EQ(Values(minus.get()), (std::vector<long>{7, 3, 2}));
  EXPECT_EQ(Values(plus.get()), (std::vector<long>{101, 5, 2}));
  BigNat m = NatFromUint(1008);
  DivideMax(m, minus.get());
  std::vector<int> exps;
  for (const Factor* f = minus.get(); f; f = f->next.get()) exps.push_back(f->e);
  EXPECT_EQ(exps, (std::vector<int>{1, 2, 4}));
  EXPECT_TRUE(NatIsOne(m));
}

// Every candidate of random norms, sieved with all = 0 and all = 1, against trial division.
TEST(Sieve, CandidateListsAgreeWithTrialDivision) {
  SettingsGuard guard;
  settings.orpaverbose = 0;
  settings.force = 0;
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(99);
  const int bound = 3000;
  for (int D : {3, 4, 7, 8, 15, 20, 24, 40, 84, 520, 1555, 40003}) {
    for (int trial = 0; trial < 4; ++trial) {
      mpz_class n = NormPrime(rng, D, 80 + 60 * trial);
      BigInt A, B;
      std::vector<Candidate> cands = NormCandidates(n, D, A, B);
      SieveTables t;
      PreSieveWithTabCompactMax(t, Nat(n), PrimeFile(), bound);
      for (int all : {0, 1}) {
        auto used = [&](long p) {
          if (all) return true;
          return D == 3 ? p % 3 != 2 : JacobiWord(-D, p) != -1;
        };
        // One sieve run per batch: the six orders of D = 3, else each pair N + 1 -/+ a.
        size_t batch = D == 3 ? 6 : 2;
        for (size_t first = 0; first < cands.size(); first += batch) {
          FactorList slots[6];
          const Candidate& c = cands[first];
          if (D == 3)
            SieveD3(t, slots, bound, c.A, c.B, all);
          else
            SieveD(t, slots[1], slots[0], bound, D, c.A, all);
          for (size_t e = 0; e < batch; ++e)
            EXPECT_EQ(Values(slots[e].get()), Expected(Mpz(cands[first + e].m), bound, used))
                << "D=" << D << " all=" << all << " slot " << e << " n=" << n;
        }
      }
    }
  }
}

// The batches cover the primes in order, each product below 2^60, and reduce any number as
// GMP's division does (digits of all ones included).
TEST(Sieve, BatchesReduceAsGmpDoes) {
  SettingsGuard guard;
  settings.orpaverbose = 0;
  SieveTables t;
  PreSieveWithTabCompactMax(t, NatFromUint(1000003), PrimeFile(), 4900000);
  const int count = static_cast<int>(t.res.size());
  ASSERT_TRUE(t.batches);
  const std::vector<SieveBatch>& bs = t.batches->batches;
  ASSERT_EQ(t.batches->count, count);
  int next = 0;
  for (const SieveBatch& b : bs) {
    ASSERT_EQ(b.first, next);
    ASSERT_GT(b.last, b.first);
    mpz_class P = 1;
    for (int i = b.first; i < b.last; ++i) P *= t.primes[i];
    ASSERT_EQ(P, mpz_class(std::to_string(b.P))) << b.first;
    ASSERT_LT(b.P, uint64_t{1} << 60);
    next = b.last;
  }
  EXPECT_EQ(next, count);
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(31);
  for (int trial = 0; trial < 3000; ++trial) {
    const SieveBatch& b = trial < 2 ? (trial == 0 ? bs.front() : bs.back())
                                    : bs[mpz_class(rng.get_z_range(bs.size())).get_ui()];
    const int n = 1 + trial % 60;
    mpz_class x =
        trial % 7 == 0 ? (mpz_class(1) << (64 * n)) - 1 : mpz_class(rng.get_z_bits(64 * n));
    if (x == 0) x = 1;
    const size_t size = mpz_size(x.get_mpz_t());
    const uint64_t* d = reinterpret_cast<const uint64_t*>(mpz_limbs_read(x.get_mpz_t()));
    EXPECT_EQ(ModBatch(d, size, b), mpn_mod_1(mpz_limbs_read(x.get_mpz_t()), size, b.P))
        << x << " mod " << b.P;
  }
}

TEST(Sieve, ForcedBoundDoublesButStaysWithinThePresieve) {
  SettingsGuard guard;
  settings.orpaverbose = 0;
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(5);
  const int D = 7;
  mpz_class n = NormPrime(rng, D, 200);
  BigInt A, B;
  ASSERT_EQ(NormCandidates(n, D, A, B).size(), 2u);
  mpz_class lo = n + 1 - A, hi = n + 1 + A;
  auto used = [&](long p) { return JacobiWord(-D, p) != -1; };
  settings.force = 1;
  for (int presieve : {2000, 1000}) {
    SieveTables t;
    PreSieveWithTabCompactMax(t, Nat(n), PrimeFile(), presieve);
    FactorList plus, minus;
    SieveD(t, plus, minus, 1000, D, A, 0);  // walks to 2000, never past the presieved primes
    EXPECT_EQ(Values(minus.get()), Expected(lo, presieve, used)) << presieve;
    EXPECT_EQ(Values(plus.get()), Expected(hi, presieve, used)) << presieve;
  }
}

// Tables are values: two numbers presieved side by side keep their own residues, a presieve
// done in index ranges gives the residues of one call, and a search given tables for another
// number (or none) sieves with a presieve of its own.
TEST(Sieve, TablesOfSeveralNumbersAndSplitPresieves) {
  SettingsGuard guard;
  settings.orpaverbose = 0;
  settings.force = 0;
  settings.datapath = std::string(ORPA_SOURCE_DIR) + "/";
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(17);
  const int D = 7, bound = 5000;
  mpz_class n1 = NormPrime(rng, D, 150), n2 = NormPrime(rng, D, 180);
  BigInt A1, B1, A2, B2;
  std::vector<Candidate> c1 = NormCandidates(n1, D, A1, B1), c2 = NormCandidates(n2, D, A2, B2);
  ASSERT_EQ(c1.size(), 2u);
  ASSERT_EQ(c2.size(), 2u);
  SieveTables t1, t2;
  PreSieveWithTabCompactMax(t1, Nat(n1), PrimeFile(), bound, 20000);
  PreSieveWithTabCompactMax(t2, Nat(n2), PrimeFile(), bound, 20000);
  EXPECT_EQ(t1.nprimes, 2262);      // the view reaches 20011, the first prime >= 20000 ...
  EXPECT_EQ(t1.res.size(), 668u);   // ... the residues stop at 5000 (668 odd primes)
  EXPECT_EQ(t2.primes, t1.primes);  // one shared table, no copy
  auto used = [&](long p) { return JacobiWord(-D, p) != -1; };
  for (int round = 0; round < 2; ++round) {
    FactorList plus1, minus1, plus2, minus2;
    SieveD(t1, plus1, minus1, bound, D, A1, 0);
    SieveD(t2, plus2, minus2, bound, D, A2, 0);
    EXPECT_EQ(Values(minus1.get()), Expected(n1 + 1 - A1, bound, used));
    EXPECT_EQ(Values(plus1.get()), Expected(n1 + 1 + A1, bound, used));
    EXPECT_EQ(Values(minus2.get()), Expected(n2 + 1 - A2, bound, used));
    EXPECT_EQ(Values(plus2.get()), Expected(n2 + 1 + A2, bound, used));
  }
  // SieveCandidates: the step's tables, tables of another number, and a spare.
  auto sieve = [&](const SieveTables* tables, SieveTables* spare) {
    FactorList slots[6];
    SieveCandidates(Nat(n1), bound, D, A1, B1, slots, tables, spare);
    return std::vector<std::vector<long>>{Values(slots[0].get()), Values(slots[1].get())};
  };
  const std::vector<std::vector<long>> want = {Expected(n1 + 1 - A1, bound, used),
                                               Expected(n1 + 1 + A1, bound, used)};
  EXPECT_EQ(sieve(&t1, nullptr), want);
  EXPECT_EQ(sieve(&t2, nullptr), want);
  EXPECT_EQ(sieve(nullptr, nullptr), want);
  SieveTables spare;
  EXPECT_EQ(sieve(&t2, &spare), want);
  EXPECT_EQ(Mpz(spare.resN), n1);  // presieved for n1 ...
  EXPECT_EQ(spare.res, t1.res);
  EXPECT_EQ(Mpz(t2.resN), n2);  // ... and the tables given are untouched
  SieveTables small;
  PreSieveWithTabCompactMax(small, Nat(n1), PrimeFile(), 1000);  // a smaller bound does not fit
  EXPECT_EQ(sieve(&small, nullptr), want);
}

// One presieve read by several threads at once, each sieving its own pair N + 1 -/+ A (the
// sieve of a pair needs no norm equation: any A gives the primes of N + 1 -/+ A).
TEST(Sieve, ThreadsReadOneTable) {
  SettingsGuard guard;
  settings.orpaverbose = 0;
  settings.force = 0;
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(23);
  const int bound = 20000;
  const mpz_class n = NormPrime(rng, 7, 200);
  SieveTables t;
  PreSieveWithTabCompactMax(t, Nat(n), PrimeFile(), bound);
  const SieveTables& shared = t;
  const std::vector<int> discriminants = {4, 7, 8, 11, 15, 19, 20, 24, 35, 40, 51, 1555};
  std::vector<BigInt> As;
  for (size_t i = 0; i < discriminants.size(); ++i) As.push_back(BigInt(rng.get_z_bits(100)));
  std::vector<std::vector<long>> minus(discriminants.size()), plus(discriminants.size());
  {
    std::vector<std::thread> threads;
    for (size_t i = 0; i < discriminants.size(); ++i)
      threads.emplace_back([&, i] {
        FactorList p, m;
        SieveD(shared, p, m, bound, discriminants[i], As[i], 0);
        minus[i] = Values(m.get());
        plus[i] = Values(p.get());
      });
    for (std::thread& th : threads) th.join();
  }
  for (size_t i = 0; i < discriminants.size(); ++i) {
    const int D = discriminants[i];
    auto used = [D](long p) { return JacobiWord(-D, p) != -1; };
    const mpz_class a = Mpz(NatFromInt(As[i]));
    EXPECT_EQ(minus[i], Expected(n + 1 - a, bound, used)) << "D=" << D;
    EXPECT_EQ(plus[i], Expected(n + 1 + a, bound, used)) << "D=" << D;
  }
}

// At verbosity 2 a presieve says how far the prime table reaches when it asks for more than
// every presieve before (a copy of the shipped file, which no other test has used).
TEST(Sieve, PresieveReportsTheTableWhenItGrows) {
  SettingsGuard guard;
  const std::string copy = std::string(ORPA_BINARY_DIR) + "/sieve_grown_primes.data";
  std::filesystem::copy_file(PrimeFile(), copy, std::filesystem::copy_options::overwrite_existing);
  settings.orpaverbose = 2;
  SieveTables t;
  ::testing::internal::CaptureStdout();
  PreSieveWithTabCompactMax(t, NatFromUint(1009), copy, 100, 1000);
  PreSieveWithTabCompactMax(t, NatFromUint(1013), copy, 500);
  PreSieveWithTabCompactMax(t, NatFromUint(1019), copy, 2000);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "% Entering PreSieveWithTabCompactMax\n"
            "% Building new prime tables:  ntpth=176 <-> ntp=168\n"
            "% Entering PreSieveWithTabCompactMax\n"
            "% Entering PreSieveWithTabCompactMax\n"
            "% Building new prime tables:  ntpth=315 <-> ntp=303\n");
  EXPECT_EQ(t.resbound, 2000);
  EXPECT_EQ(Mpz(t.resN), 1019);
  std::remove(copy.c_str());
}

TEST(DivideMax, ReportsAPrimeThatDoesNotDivide) {
  SettingsGuard guard;
  settings.orpaverbose = -1;
  FactorList list;
  PushFactor(list, NatFromUint(5), 0, kFactorPrime);
  PushFactor(list, NatFromUint(3), 0, kFactorPrime);
  BigNat n = NatFromUint(63);
  ::testing::internal::CaptureStdout();
  DivideMax(n, list.get());
  EXPECT_FALSE(NatIsOne(n));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "%!% Error in DivideMax?\n%!% n=7\n%!% p=5\n");
  EXPECT_EQ(Mpz(n), 7);
  EXPECT_EQ(list->e, 2);
  EXPECT_EQ(list->next->e, 0);
}

TEST(DivideOut, CountsEveryPower) {
  BigNat n = Nat(mpz_class("1237940039285380274899124224") * 7);  // 2^90 * 7
  EXPECT_EQ(DivideOut(n, NatFromUint(2)), 90);
  EXPECT_EQ(Mpz(n), 7);
  EXPECT_EQ(DivideOut(n, NatFromUint(3)), 0);
  EXPECT_EQ(DivideOut(n, NatFromUint(7)), 1);
  EXPECT_TRUE(NatIsOne(n));
}

}  // namespace
}  // namespace orpa::test
