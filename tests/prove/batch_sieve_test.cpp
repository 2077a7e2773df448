// The batch sieve: its prime tables against GMP, the smooth parts against trial division and
// against the per-prime sieve, the same parts for every thread count, and the factoring of a
// smooth part into a sieve list.
#include "core/prove/batch_sieve.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/common/parallel.h"
#include "core/factor/prime_table.h"
#include "core/prove/sieve.h"
#include "tests/prove/prove_test_util.h"

namespace orpa::test {
namespace {

// The bound-smooth part of |x| by trial division with GMP's primes (0 for x = 0).
mpz_class SmoothOracle(const mpz_class& x, unsigned long bound) {
  if (x == 0) return 0;
  mpz_class rest = abs(x), part = 1, p = 2;
  for (; p <= bound && rest > 1; mpz_nextprime(p.get_mpz_t(), p.get_mpz_t())) {
    while (mpz_divisible_p(rest.get_mpz_t(), p.get_mpz_t())) {
      rest /= p;
      part *= p;
    }
  }
  return part;
}

mpz_class NextPrime(const mpz_class& n) {
  mpz_class p;
  mpz_nextprime(p.get_mpz_t(), n.get_mpz_t());
  return p;
}

mpz_class PrevPrime(mpz_class n) {
  do --n;
  while (mpz_probab_prime_p(n.get_mpz_t(), 30) == 0);
  return n;
}

// A product of random primes <= bound (random exponents, 2 among them) and of primes above it.
mpz_class Planted(gmp_randclass& rng, unsigned long bound, int smooth, int rough) {
  mpz_class x = 1;
  for (int i = 0; i < smooth; ++i) {
    mpz_class p = PrevPrime(rng.get_z_range(bound - 1) + 3);
    mpz_class pe;
    mpz_pow_ui(pe.get_mpz_t(), p.get_mpz_t(), 1 + mpz_class(rng.get_z_range(4)).get_ui());
    x *= pe;
  }
  for (int i = 0; i < rough; ++i) x *= NextPrime(bound + rng.get_z_range(bound));
  return x;
}

std::vector<mpz_class> Parts(const std::vector<mpz_class>& xs, const SmoothTable& table,
                             int threads = 1) {
  std::vector<BigInt> parts;
  BatchSmoothParts(parts, xs, table, threads);
  return parts;
}

// Sets the pool's thread count for a scope.
struct PoolThreads {
  explicit PoolThreads(int n) { SetThreadCount(n); }
  ~PoolThreads() { SetThreadCount(1); }
};

std::vector<long> Values(const Factor* list) {
  std::vector<long> v;
  for (const Factor* f = list; f; f = f->next.get()) v.push_back(Mpz(f->f).get_si());
  return v;
}

TEST(BatchSieve, PrimesMatchThePrimeFileAndGmp) {
  const PrimeFileTable& file = PrimeTableOf(std::string(ORPA_SOURCE_DIR) + "/Data/difnp5e6.data");
  const std::vector<int>& want = file.primes();
  const std::vector<uint32_t> got = OddPrimesBetween(0, static_cast<uint64_t>(want.back()));
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(static_cast<int>(got[i]), want[i]) << i;
  // Ranges that start and end inside a segment and across segment edges, and the top of the
  // 32-bit range.
  for (auto [lo, hi] :
       std::vector<std::pair<uint64_t, uint64_t>>{{0, 2},
                                                  {3, 3},
                                                  {4, 4},
                                                  {262140, 262160},
                                                  {999983, 1000003},
                                                  {123456789, 123556789},
                                                  {kSmoothBoundMax - 3000, kSmoothBoundMax}}) {
    std::vector<uint32_t> expect;
    for (mpz_class p = NextPrime(lo == 0 ? 0 : lo - 1); p <= hi; p = NextPrime(p))
      if (p > 2) expect.push_back(static_cast<uint32_t>(p.get_ui()));
    EXPECT_EQ(OddPrimesBetween(lo, hi), expect) << lo << ".." << hi;
  }
}

// The chunks multiply to the odd primorial, each holds the primes between its neighbours'
// last primes, every chunk but the last has about chunk_bits bits, and the shared tables'
// choice splits P in at most kSmoothChunks chunks.
TEST(BatchSieve, ChunksCoverTheOddPrimesOnce) {
  for (auto [bound, chunk] : std::vector<std::pair<uint64_t, size_t>>{{0, 64},
                                                                      {2, 64},
                                                                      {3, 64},
                                                                      {1000, 64},
                                                                      {99991, 4096},
                                                                      {100000, 1 << 20},
                                                                      {5000000, 1 << 22}}) {
    auto t = MakeSmoothTable(bound, chunk);
    ASSERT_EQ(t->chunks.size(), t->last.size());
    if (chunk == 0) {
      EXPECT_GE(t->chunk_bits, kSmoothMinChunkBits);
      EXPECT_LE(t->chunks.size(), static_cast<size_t>(kSmoothChunks));
      EXPECT_GT(t->chunks.size(), 1u);
    } else {
      EXPECT_EQ(t->chunk_bits, std::max<size_t>(chunk, 64));
    }
    mpz_class primorial;
    mpz_primorial_ui(primorial.get_mpz_t(), bound);
    mpz_class all = 1;
    uint64_t count = 0, lo = 3;
    for (size_t j = 0; j < t->chunks.size(); ++j) {
      mpz_class want, below;
      mpz_primorial_ui(want.get_mpz_t(), t->last[j]);
      mpz_primorial_ui(below.get_mpz_t(), lo - 1);
      want /= below;
      count += OddPrimesBetween(lo, t->last[j]).size();
      ASSERT_EQ(t->chunks[j], want) << "bound " << bound << " chunk " << j;
      if (j + 1 < t->chunks.size()) {
        EXPECT_GE(mpz_sizeinbase(want.get_mpz_t(), 2), t->chunk_bits - t->chunk_bits / 8);
        EXPECT_LE(mpz_sizeinbase(want.get_mpz_t(), 2), t->chunk_bits + 64);
      }
      all *= want;
      lo = t->last[j] + 1;
    }
    EXPECT_EQ(bound >= 2 ? 2 * all : all, primorial) << bound;
    EXPECT_EQ(t->whole, all) << bound;
    EXPECT_EQ(t->nprimes, count);
    if (bound >= 3) {
      EXPECT_EQ(t->last.back(), PrevPrime(bound + 1).get_ui());
    }
  }
}

TEST(BatchSieve, SharedTableMadeOnceForAllThreads) {
  std::vector<std::shared_ptr<const SmoothTable>> seen(6);
  std::vector<std::thread> threads;
  for (int i = 0; i < 6; ++i) threads.emplace_back([&, i] { seen[i] = SmoothTableFor(777777); });
  for (auto& t : threads) t.join();
  for (const auto& t : seen) EXPECT_EQ(t.get(), seen[0].get());
  EXPECT_EQ(seen[0]->bound, 777777u);
  EXPECT_NE(SmoothTableFor(777778).get(), seen[0].get());
}

// The edge cases against trial division, for a table of one chunk and one of many small ones
// whose bound is itself a chunk's last prime.
TEST(BatchSieve, EdgeCasesAgreeWithTrialDivision) {
  const unsigned long bound = 30011;  // prime
  auto many = MakeSmoothTable(bound, 512);
  ASSERT_GT(many->chunks.size(), 20u);
  for (auto table : {SmoothTableFor(bound), many, MakeSmoothTable(many->last[3], 512)}) {
    const unsigned long B = table->bound;
    const mpz_class below = PrevPrime(B + 1), above = NextPrime(B);
    mpz_class primorial;
    mpz_primorial_ui(primorial.get_mpz_t(), B);
    std::vector<mpz_class> xs = {1,
                                 0,
                                 2,
                                 mpz_class(1) << 1000,
                                 -12,
                                 3,
                                 below,
                                 above,
                                 below * above,
                                 below * below * below * 8,
                                 above * above,
                                 primorial,
                                 primorial * primorial * above,
                                 mpz_class(1) << 64,
                                 (mpz_class(1) << 127) - 1,
                                 mpz_class(3) * 3 * 3 * 3 * 3 * 3 * 3 * 3 * 3 * 3 * 3 * 3};
    // The primes on both sides of every chunk edge, alone and with a rough cofactor.
    for (uint32_t edge : many->last) {
      const mpz_class e = edge, n = NextPrime(e);
      xs.push_back(e * n);
      xs.push_back(e * e * above);
      xs.push_back(n * PrevPrime(e) * 1024);
    }
    const std::vector<mpz_class> parts = Parts(xs, *table);
    ASSERT_EQ(parts.size(), xs.size());
    for (size_t i = 0; i < xs.size(); ++i)
      EXPECT_EQ(parts[i], SmoothOracle(xs[i], B)) << "x=" << xs[i] << " B=" << B;
  }
  // A bound below 3 leaves the powers of 2 only, and none below 2.
  for (unsigned long B : {0ul, 1ul, 2ul}) {
    const std::vector<mpz_class> parts = Parts({24, 7, 1}, *MakeSmoothTable(B, 64));
    EXPECT_EQ(parts, (std::vector<mpz_class>{B >= 2 ? 8 : 1, 1, 1})) << B;
  }
  EXPECT_TRUE(Parts({}, *many).empty());
}

// Random and planted batches of mixed sizes against trial division, and the same parts for
// every split over the pool's threads.
TEST(BatchSieve, RandomBatchesAgreeWithTrialDivisionOnEveryThreadCount) {
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(2027);
  PoolThreads pool(4);
  for (unsigned long bound : {97ul, 20000ul, 65537ul}) {
    auto table = MakeSmoothTable(bound, 1024);
    for (int batch : {1, 2, 7, 64}) {
      std::vector<mpz_class> xs;
      for (int i = 0; i < batch; ++i) {
        const int kind = static_cast<int>(mpz_class(rng.get_z_range(3)).get_ui());
        const unsigned long bits = 1 + mpz_class(rng.get_z_range(2000)).get_ui();
        if (kind == 0)
          xs.push_back(rng.get_z_bits(bits));
        else
          xs.push_back(Planted(rng, bound, 1 + i % 12, kind == 1 ? 0 : 1 + i % 3) *
                       (mpz_class(1) << (i % 5)));
      }
      const std::vector<mpz_class> one = Parts(xs, *table, 1);
      for (size_t i = 0; i < xs.size(); ++i)
        ASSERT_EQ(one[i], SmoothOracle(xs[i], bound)) << "x=" << xs[i] << " B=" << bound;
      for (int threads : {2, 3, 4, 9}) EXPECT_EQ(Parts(xs, *table, threads), one) << threads;
    }
  }
}

// Candidate orders of random norms: the primes of the batch sieve's parts are exactly the
// primes the per-prime sieve lists with all = 1, in the sieve's order.
TEST(BatchSieve, ListsMatchThePerPrimeSieve) {
  SettingsGuard guard;
  settings.orpaverbose = 0;
  settings.force = 0;
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(606);
  const std::string file = std::string(ORPA_SOURCE_DIR) + "/Data/difnp5e6.data";
  PoolThreads pool(3);
  for (int bound : {3000, 200000, 4900000}) {
    auto table = SmoothTableFor(static_cast<uint64_t>(bound));
    std::vector<mpz_class> xs;
    std::vector<std::vector<long>> want;
    for (int D : {3, 4, 7, 8, 15, 20, 84, 1555, 40003}) {
      const int bits = bound == 4900000 ? 600 : 100 + 97 * (D % 5);
      const mpz_class n = NormPrime(rng, D, bits);
      BigInt A, B;
      std::vector<Candidate> cands = NormCandidates(n, D, A, B);
      SieveTables t;
      PreSieveWithTabCompactMax(t, Nat(n), file, bound);
      const size_t batch = D == 3 ? 6 : 2;
      for (size_t first = 0; first < cands.size(); first += batch) {
        FactorList slots[6];
        if (D == 3)
          SieveD3(t, slots, bound, cands[first].A, cands[first].B, 1);
        else
          SieveD(t, slots[1], slots[0], bound, D, cands[first].A, 1);
        for (size_t e = 0; e < batch; ++e) {
          xs.push_back(Mpz(cands[first + e].m));
          want.push_back(Values(slots[e].get()));
        }
      }
      FactorList plus, minus;
      SievePMWithTab(t, plus, minus, bound);
      xs.push_back(n + 1);
      want.push_back(Values(plus.get()));
      xs.push_back(n - 1);
      want.push_back(Values(minus.get()));
    }
    const std::vector<mpz_class> parts = Parts(xs, *table, 3);
    for (size_t i = 0; i < xs.size(); ++i) {
      FactorList list;
      ASSERT_TRUE(FactorSmoothPart(list, parts[i], table->bound)) << parts[i];
      EXPECT_EQ(Values(list.get()), want[i]) << "m=" << xs[i] << " bound " << bound;
    }
  }
}

// Smooth parts with large primes (one, two in a word, three or more past a word, squares and
// cubes of primes above 2^16) factor into exactly their primes; a part with a prime above the
// bound does not.
TEST(BatchSieve, SmoothPartsFactorIntoTheirPrimes) {
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(4711);
  const uint64_t bound = uint64_t{1} << 28;
  const mpz_class top = PrevPrime(bound), big = PrevPrime(mpz_class(1) << 20);
  std::vector<mpz_class> cases = {1,
                                  2,
                                  mpz_class(1) << 70,
                                  65521,
                                  65537,
                                  top,
                                  top * top,
                                  top * top * top,
                                  big * big * big * big * 9,
                                  top * PrevPrime(top) * big * 3 * 5 * 5};
  for (int i = 0; i < 40; ++i)
    cases.push_back(Planted(rng, static_cast<unsigned long>(bound), 1 + i % 9, 0) << (i % 3));
  for (const mpz_class& part : cases) {
    std::vector<PrimePower> f;
    ASSERT_TRUE(SmoothPartFactors(f, part, bound)) << part;
    mpz_class product = 1;
    for (size_t j = 0; j < f.size(); ++j) {
      EXPECT_NE(mpz_probab_prime_p(mpz_class(std::to_string(f[j].p)).get_mpz_t(), 30), 0);
      if (j > 0) {
        EXPECT_LT(f[j - 1].p, f[j].p);
      }
      mpz_class pe;
      mpz_ui_pow_ui(pe.get_mpz_t(), f[j].p, static_cast<unsigned long>(f[j].e));
      product *= pe;
    }
    EXPECT_EQ(product, part);
    // The list: exponent 0, [P], largest first, and it divides the part down to 1.
    FactorList list;
    ASSERT_TRUE(FactorSmoothPart(list, part, bound));
    int count = 0;
    for (const Factor* g = list.get(); g; g = g->next.get()) ++count;
    ASSERT_EQ(count, static_cast<int>(f.size()));
    const Factor* node = list.get();
    for (size_t j = f.size(); j-- > 0; node = node->next.get()) {
      EXPECT_EQ(Mpz(node->f), mpz_class(std::to_string(f[j].p)));
      EXPECT_EQ(node->e, 0);
      EXPECT_EQ(node->status, kFactorPrime);
    }
    BigNat m = Nat(part);
    DivideMax(m, list.get());
    EXPECT_TRUE(NatIsOne(m)) << part;
  }
  const mpz_class rough = NextPrime(bound);
  for (const mpz_class& part :
       std::vector<mpz_class>{rough, rough * 6, rough * rough * top,
                              NextPrime(mpz_class(1) << 80) * 3, mpz_class(0), mpz_class(-6)}) {
    std::vector<PrimePower> f{{3, 1}};
    EXPECT_FALSE(SmoothPartFactors(f, part, bound)) << part;
    EXPECT_TRUE(f.empty());
    FactorList list;
    EXPECT_FALSE(FactorSmoothPart(list, part, bound));
    EXPECT_EQ(list, nullptr);
  }
  // The bound applies to small primes too.
  std::vector<PrimePower> f;
  EXPECT_FALSE(SmoothPartFactors(f, 7 * 11, 10));
  EXPECT_TRUE(SmoothPartFactors(f, 7 * 8, 7));
}

}  // namespace
}  // namespace orpa::test
