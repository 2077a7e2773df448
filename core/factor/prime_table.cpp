#include "core/factor/prime_table.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "core/bignum/natops.h"
#include "core/common/diagnostics.h"
#include "core/common/output.h"
#include "core/common/settings.h"

namespace orpa {

PrimeSpan PrimeFileTable::UpTo(int bound) const {
  const int* first = primes_.data();
  const int* last = first + primes_.size();
  const int* end = std::lower_bound(first, last, bound);
  // The range includes the first prime >= bound: with 3, 5, 7, 11 a bound of 6 gives 3, 5, 7. When
  // there is no such prime, end + 1 would pass the end of the array.
  return PrimeSpan{first, end == last ? last : end + 1};
}

bool PrimeFileTable::Grow(Reporter who, int bound, int reach) const {
  std::atomic<int>& r = reach_[who];
  int seen = r.load(std::memory_order_relaxed);
  for (;;) {
    if (seen > 0 && seen >= bound) return false;
    // A failed exchange reloads seen, so the test is repeated against the newer record; max keeps
    // the record from falling.
    if (r.compare_exchange_weak(seen, std::max(seen, reach), std::memory_order_relaxed))
      return true;
  }
}

const PrimeFileTable* FindPrimeTable(const std::string& path) {
  // Tables are never removed, so a pointer handed out stays valid; the lock is taken once per
  // call, by callers that then walk thousands of primes.
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<const PrimeFileTable>> tables;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = tables.find(path);
  if (it != tables.end()) return it->second.get();
  std::vector<int> primes;
  if (ReadPrimeDiffs(primes, path, INT_MAX) == PrimeDiffRead::kCannotOpen) return nullptr;
  auto table = std::make_unique<const PrimeFileTable>(path, std::move(primes));
  const PrimeFileTable* p = table.get();
  tables.emplace(path, std::move(table));
  return p;
}

const PrimeFileTable& PrimeTableOf(const std::string& path) {
  const PrimeFileTable* t = FindPrimeTable(path);
  if (t == nullptr) Fatal(1, stdout, "%%!%% Cannot open the prime file %s\n", path.c_str());
  return *t;
}

PrimeSpan FactoringPrimes(const std::string& path, int bound) {
  const PrimeFileTable& t = PrimeTableOf(path);
  const PrimeSpan primes = t.UpTo(bound);
  const int reach = primes.empty() ? 0 : primes.back();
  if (!t.Grow(PrimeFileTable::kFactoring, bound, reach)) return primes;
  if (settings.tdverbose > 1) OutPrintf("%% Building new prime tables: ");
  const int ntpth = PrimeCountEstimate(bound < 3 ? 3 : bound);
  const int ntp = static_cast<int>(primes.size());
  if (!t.Reaches(bound)) OutPrintf("%%W%% Not enough primes <= %d in file?\n", bound);
  if (settings.tdverbose > 1) OutPrintf(" ntpth=%d <-> ntp=%d\n", ntpth, ntp);
  if (ntp > ntpth) OutPrintf("%%!%% ntp=%d > ntpth=%d\n", ntp, ntpth);
  return primes;
}

long LargestPowerAtMost(long p, long bound) {
  // Comparing with bound / p avoids overflow in q * p. For p = 3 and bound = 100 the limit is 33,
  // so q goes 3, 9, 27, 81 and stops.
  long q = p;
  while (q <= bound / p) q *= p;
  return q;
}

}  // namespace orpa
