#include "core/prove/sieve.h"

#include <gmp.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>

#include "core/bignum/natops.h"
#include "core/common/diagnostics.h"
#include "core/common/output.h"
#include "core/common/settings.h"
#include "core/factor/prime_table.h"
#include "core/modular/zn_prime.h"

namespace orpa {

namespace {

uint64_t MulModWord(uint64_t a, uint64_t b, uint64_t m) {
  return static_cast<uint64_t>(static_cast<unsigned __int128>(a) * b % m);
}

// x = -y (mod p) for residues x, y in [0, p).
bool IsMinus(int x, int y, int p) {
  return (y == 0 && x == 0) || x == p - y;
}

// A batch product P with the means to reduce a number modulo P: the powers of a batch of
// the table when there is one, otherwise GMP's division.
struct BatchModulus {
  uint64_t P;
  const SieveBatch* batch;  // null for a batch made on the way
  uint64_t Mod(const BigInt& x) const {
    const size_t size = mpz_size(x.get_mpz_t());
    if (size == 0) return 0;
    const uint64_t* d = reinterpret_cast<const uint64_t*>(mpz_limbs_read(x.get_mpz_t()));
    if (batch != nullptr) return ModBatch(d, size, *batch);
    return mpn_mod_1(mpz_limbs_read(x.get_mpz_t()), size, P);
  }
};

// Walks the table primes p <= bound whose residues are current, in batches whose product
// P fits in a word; `batch` sees each batch's first and one-past-last table index and its
// BatchModulus. The walk starts at table index `from` and stops before index `to`; the
// batches of the batch table are taken where they lie wholly inside, the primes before and
// after them are batched on the way.
template <class Batch>
void WalkBatches(const SieveTables& tables, int bound, Batch batch, int from = 0,
                 int to = INT_MAX) {
  bound = std::min(bound, tables.resbound);
  to = std::min(to, static_cast<int>(tables.res.size()));
  // The end of the walk: the first index at or after from whose prime exceeds bound.
  const int* end = std::upper_bound(tables.primes + std::min(from, to), tables.primes + to, bound);
  const int stop = static_cast<int>(end - tables.primes);
  auto plain = [&](int lo, int hi) {
    uint64_t P = 1;
    int first = lo;
    for (int i = lo; i < hi; ++i) {
      uint64_t p = static_cast<uint64_t>(tables.primes[i]);
      if (P > UINT64_MAX / p) {
        batch(first, i, BatchModulus{P, nullptr});
        P = 1;
        first = i;
      }
      P *= p;
    }
    if (P > 1) batch(first, hi, BatchModulus{P, nullptr});
  };
  int i = from;
  const SieveBatchTable* bt = tables.batches.get();
  if (bt != nullptr && i < stop) {
    const std::vector<SieveBatch>& bs = bt->batches;
    auto it = std::lower_bound(bs.begin(), bs.end(), i,
                               [](const SieveBatch& b, int x) { return b.first < x; });
    if (it != bs.end() && it->last <= stop) {
      plain(i, it->first);
      for (; it != bs.end() && it->last <= stop; ++it)
        batch(it->first, it->last, BatchModulus{it->P, &*it});
      i = it == bs.end() ? bt->count : it->first;
      i = std::min(i, stop);
    }
  }
  if (i < stop) plain(i, stop);
}

void Push(FactorList& list, int p) {
  PushFactor(list, NatFromUint(static_cast<uint64_t>(p)), 0, kFactorPrime);
}

}  // namespace

uint64_t ModBatch(const uint64_t* x, size_t n, const SieveBatch& b) {
  using u128 = unsigned __int128;
  // v is congruent to the digits read so far and stays below 2^127: with P < 2^60 each of the
  // six terms is below 2^124.
  u128 v = 0;
  size_t i = n;
  while (i >= 4) {
    i -= 4;
    const uint64_t rh = static_cast<uint64_t>(v >> 64), rl = static_cast<uint64_t>(v);
    v = static_cast<u128>(rh) * b.pw[4] + static_cast<u128>(rl) * b.pw[3] +
        static_cast<u128>(x[i + 3]) * b.pw[2] + static_cast<u128>(x[i + 2]) * b.pw[1] +
        static_cast<u128>(x[i + 1]) * b.pw[0] + x[i];
  }
  while (i > 0) {
    --i;
    const uint64_t rh = static_cast<uint64_t>(v >> 64), rl = static_cast<uint64_t>(v);
    v = static_cast<u128>(rh) * b.pw[1] + static_cast<u128>(rl) * b.pw[0] + x[i];
  }
  return static_cast<uint64_t>(v % b.P);
}

namespace {

constexpr uint64_t kBatchLimit = uint64_t{1} << 60;

std::shared_ptr<const SieveBatchTable> MakeBatchTable(const int* primes, int count) {
  using u128 = unsigned __int128;
  auto t = std::make_shared<SieveBatchTable>();
  t->count = count;
  SieveBatch b;
  auto close = [&](int last) {
    b.last = last;
    const uint64_t P = b.P;
    b.pw[0] = (0 - P) % P;  // 2^64 mod P
    for (int k = 1; k < 5; ++k)
      b.pw[k] = static_cast<uint64_t>(static_cast<u128>(b.pw[k - 1]) * b.pw[0] % P);
    t->batches.push_back(b);
    b = SieveBatch{};
    b.first = last;
  };
  for (int i = 0; i < count; ++i) {
    const uint64_t p = static_cast<uint64_t>(primes[i]);
    if (b.P > (kBatchLimit - 1) / p) close(i);
    b.P *= p;
  }
  if (b.P > 1) close(count);
  return t;
}

}  // namespace

std::shared_ptr<const SieveBatchTable> BatchTableFor(const int* primes, int count) {
  static std::mutex registry_mutex;
  static std::map<const int*, std::shared_ptr<const SieveBatchTable>> registry;
  std::lock_guard<std::mutex> lock(registry_mutex);
  std::shared_ptr<const SieveBatchTable>& cur = registry[primes];
  // A table for more primes serves every smaller count: the walk stops at its bound.
  if (!cur || cur->count < count) cur = MakeBatchTable(primes, count);
  return cur;
}

namespace {

// The presieve in two halves: the tables made ready for n (the number of residues to compute
// returned), then the residues of the table indices [first, last).
int PreSieveSetUp(SieveTables& t, const BigNat& n, const std::string& path, int bound,
                  int tablemin) {
  if (settings.orpaverbose > 0) OutPrintf("%% Entering PreSieveWithTabCompactMax\n");
  const PrimeFileTable& table = PrimeTableOf(path);
  const int reach = std::max(bound, tablemin);
  const PrimeSpan primes = table.UpTo(reach);
  const int ntp = static_cast<int>(primes.size());
  if (table.Grow(PrimeFileTable::kSieve, reach, reach)) {
    // The first presieve, or one beyond every bound before: the tables grow.
    if (settings.orpaverbose > 1) OutPrintf("%% Building new prime tables: ");
    const int ntpth = PrimeCountEstimate(reach);
    if (settings.orpaverbose > 1) OutPrintf(" ntpth=%d <-> ntp=%d\n", ntpth, ntp);
    if (ntp > ntpth) OutPrintf("%%!%% ntp=%d > ntpth=%d\n", ntp, ntpth);
  }
  t.primes = primes.begin();
  t.nprimes = ntp;
  t.bound = reach;
  // Residues are needed for the primes up to bound only.
  const int nres =
      static_cast<int>(std::upper_bound(primes.begin(), primes.end(), bound) - primes.begin());
  t.res.assign(nres, 0);
  t.resbound = bound;
  t.resN = n;
  t.M = IntFromNat(n) + 1;
  t.batches = BatchTableFor(t.primes, nres);
  return nres;
}

void PreSieveRange(SieveTables& t, int first, int last) {
  WalkBatches(
      t, t.resbound,
      [&](int from, int to, const BatchModulus& P) {
        uint64_t r = P.Mod(t.M);
        for (int j = from; j < to; ++j) t.res[j] = static_cast<int>(r % t.primes[j]);
      },
      first, last);
}

}  // namespace

void PreSieveWithTabCompactMax(SieveTables& t, const BigNat& n, const std::string& path, int bound,
                               int tablemin) {
  const int count = PreSieveSetUp(t, n, path, bound, tablemin);
  PreSieveRange(t, 0, count);
}

void SievePMWithTab(const SieveTables& tables, FactorList& plus, FactorList& minus, int bound) {
  if (settings.orpaverbose > 0) OutPrintf("%% Entering SievePMWithTab\n");
  Push(plus, 2);
  Push(minus, 2);
  bound = std::min(bound, tables.resbound);
  const int nres = static_cast<int>(tables.res.size());
  for (int i = 0; i < nres && tables.primes[i] <= bound; ++i) {
    if (tables.res[i] == 2) Push(minus, tables.primes[i]);
    if (tables.res[i] == 0) Push(plus, tables.primes[i]);
  }
}

void SieveD3(const SieveTables& tables, FactorList slots[6], int bound, const BigInt& A,
             const BigInt& B, int all) {
  BigInt a = abs(A), b = abs(B), b3 = 3 * abs(B);
  if (mpz_even_p(a.get_mpz_t())) {
    Push(slots[0], 2);
    Push(slots[1], 2);
  }
  if (mpz_congruent_2exp_p(a.get_mpz_t(), b3.get_mpz_t(), 2)) {
    Push(slots[4], 2);
    Push(slots[5], 2);
  }
  if (mpz_tdiv_ui(BigInt(a + b3).get_mpz_t(), 4) == 0) {
    Push(slots[2], 2);
    Push(slots[3], 2);
  }
  // Whether a prime is used matters only for the few primes that divide a candidate.
  auto used = [all](int p) { return all || p % 3 != 2; };
  WalkBatches(tables, bound, [&](int first, int last, const BatchModulus& P) {
    uint64_t aP = P.Mod(a), wP = MulModWord(P.Mod(b), 3, P.P);
    for (int j = first; j < last; ++j) {
      int p = tables.primes[j];
      int av = static_cast<int>(aP % p), w = static_cast<int>(wP % p), r = tables.res[j];
      int e = static_cast<int>((2LL * r - av + p) % p);
      int f = static_cast<int>((2LL * r + av) % p);
      bool hit[6] = {r == av,          IsMinus(r, av, p), w == e,
                     IsMinus(f, w, p), IsMinus(e, w, p),  w == f};
      if (!(hit[0] || hit[1] || hit[2] || hit[3] || hit[4] || hit[5]) || !used(p)) continue;
      for (int slot = 0; slot < 6; ++slot)
        if (hit[slot]) Push(slots[slot], p);
    }
  });
  if (a < b3) std::swap(slots[4], slots[5]);
}

void SieveDWithTab(const SieveTables& tables, FactorList& plus, FactorList& minus, int bound, int D,
                   const BigInt& A, int all) {
  BigInt a = abs(A);
  if (mpz_even_p(a.get_mpz_t())) {
    Push(plus, 2);
    Push(minus, 2);
  }
  // Whether a prime is used matters only for the few primes that divide a candidate.
  auto used = [=](int p) { return all || JacobiWord(-static_cast<long>(D), p) != -1; };
  WalkBatches(tables, bound, [&](int first, int last, const BatchModulus& P) {
    uint64_t aP = P.Mod(a);
    for (int j = first; j < last; ++j) {
      int p = tables.primes[j];
      int av = static_cast<int>(aP % p), r = tables.res[j];
      bool minus_hit = r == av, plus_hit = IsMinus(r, av, p);
      if (!(minus_hit || plus_hit) || !used(p)) continue;
      if (minus_hit) Push(minus, p);
      if (plus_hit) Push(plus, p);
    }
  });
}

void SieveD(const SieveTables& tables, FactorList& plus, FactorList& minus, int bound, int D,
            const BigInt& A, int all) {
  if (settings.force && D > 4) bound *= 2;
  // Only the few primes that divide a candidate need (-D/p): a Jacobi symbol each costs far
  // less than a table of (-D/p) by residue class.
  SieveDWithTab(tables, plus, minus, bound, D, A, all);
}

int DivideOut(BigNat& n, const BigNat& p) {
  if (NatCmp(p, NatFromUint(1)) <= 0) return 0;
  BigInt x = IntFromNat(n), q = IntFromNat(p);
  int count = static_cast<int>(mpz_remove(x.get_mpz_t(), x.get_mpz_t(), q.get_mpz_t()));
  if (count > 0) n = NatFromInt(x);
  return count;
}

void DivideMax(BigNat& n, Factor* list) {
  for (Factor* f = list; f; f = f->next.get()) {
    int count = DivideOut(n, f->f);
    if (count > 0) {
      f->e = count;
      continue;
    }
    OutPrintf("%%!%% Error in DivideMax?\n%%!%% n=");
    NatPrint(n);
    OutPrintf("\n%%!%% p=");
    NatPrint(f->f);
    OutPrintf("\n");
  }
}

}  // namespace orpa
