#include "core/factor/quick_trial_division.h"

#include <gmp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/bignum/natops.h"
#include "core/common/output.h"

namespace orpa {

namespace {

// The odd primes of one prime-difference file, kept between calls: the prover divides every
// input number by the same primes, and the file is far longer than the part it needs.
struct QuickPrimes {
  std::string path;
  int bound = 0;  // the primes reach the first prime >= bound (or the end of the file)
  std::vector<int> primes;
};

// The cached primes for (path, bound), reading the file when the cache does not cover them.
// Returns nullptr when the file cannot be opened.
const std::vector<int>* PrimesUpTo(const std::string& path, int bound) {
  static QuickPrimes cache;
  if (!cache.path.empty() && cache.path == path && cache.bound >= bound) return &cache.primes;
  std::vector<int> primes;
  int status = ReadPrimeDiffs(primes, path, bound);
  if (status < 0) return nullptr;
  if (status == 0) OutPrintf("%%W%% Not enough primes <= %d in %s\n", bound, path.c_str());
  cache.path = path;
  cache.bound = bound;
  cache.primes = std::move(primes);
  return &cache.primes;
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
  const std::vector<int>* primes = PrimesUpTo(path, bound);
  if (primes == nullptr) return kQuickNoPrimeFile;
  uint64_t limit = static_cast<uint64_t>(bound > 0 ? bound : 0);
  if (nl == 1) limit = std::min(limit, WordSqrt(n[0]));
  for (int p : *primes) {
    if (static_cast<uint64_t>(p) > limit) break;
    if (mpn_mod_1(n, nl, static_cast<mp_limb_t>(p)) == 0) return p;
  }
  return 0;
}

}  // namespace orpa
