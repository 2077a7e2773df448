#include "core/factor/quick_trial_division.h"

#include <gmp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/bignum/natops.h"
#include "core/common/output.h"
#include "core/factor/prime_table.h"

namespace orpa {

namespace {

// The primes of the file at path up to the first prime >= bound; nullptr when the file cannot
// be opened. A file that ends before the bound is reported the first time a bound beyond
// those asked for before is met.
const PrimeFileTable* PrimesUpTo(PrimeSpan& primes, const std::string& path, int bound) {
  const PrimeFileTable* table = FindPrimeTable(path);
  if (table == nullptr) return nullptr;
  primes = table->UpTo(bound);
  if (table->Grow(PrimeFileTable::kQuickDivision, bound, bound) && !table->Reaches(bound))
    OutPrintf("%%W%% Not enough primes <= %d in %s\n", bound, path.c_str());
  return table;
}

// floor(sqrt(v)) for any 64-bit v.
uint64_t WordSqrt(uint64_t v) {
  uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(v)));
  while (r > 0 && (r > v / r)) r--;  // r*r > v, written without overflow
  while ((r + 1) <= v / (r + 1)) r++;
  return r;
}

}  // namespace

int QuickTrialDivision(const Digit* n, int nl, const std::string& path, int bound) {
  if (nl == 1 && n[0] == 1) return 1;
  if ((n[0] & 1) == 0) return (nl == 1 && n[0] == 2) ? 0 : 2;
  PrimeSpan primes;
  if (PrimesUpTo(primes, path, bound) == nullptr) return kQuickNoPrimeFile;
  uint64_t limit = static_cast<uint64_t>(bound > 0 ? bound : 0);
  if (nl == 1) limit = std::min(limit, WordSqrt(n[0]));
  for (int p : primes) {
    if (static_cast<uint64_t>(p) > limit) break;
    if (mpn_mod_1(n, nl, static_cast<mp_limb_t>(p)) == 0) return p;
  }
  return 0;
}

}  // namespace orpa
