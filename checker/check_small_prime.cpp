// The primitive-root certificate of the final small prime, and the primes a record relies on.
#include <cstdio>

#include "checker/checks.h"
#include "core/bignum/word.h"
#include "core/common/output.h"

namespace orpa {

namespace {

using ull = unsigned long long;

// Checks the tree that starts at v[pos] and moves pos past it; p receives its prime.
bool SmallPrimeTree(const std::vector<uint64_t>& v, size_t& pos, uint64_t& p) {
  if (pos + 2 > v.size()) {
    OutPrintf("%%!%% The primitive-root certificate is incomplete\n");
    return false;
  }
  p = v[pos];
  uint64_t g = v[pos + 1];
  pos += 2;
  if (p == 2) return true;
  if (p < 2 || p % 2 == 0) {
    OutPrintf("%%!%% %llu is not an odd prime\n", static_cast<ull>(p));
    return false;
  }
  if (pos >= v.size()) {
    OutPrintf("%%!%% The primitive-root certificate is incomplete\n");
    return false;
  }
  uint64_t k = v[pos++];
  if (k > static_cast<uint64_t>(kSmallCertMax)) {
    OutPrintf("%%!%% More than %d primes of p-1 for p=%llu\n", kSmallCertMax, static_cast<ull>(p));
    return false;
  }
  std::vector<uint64_t> primes(k);
  for (uint64_t i = 0; i < k; ++i) {
    if (!SmallPrimeTree(v, pos, primes[i])) return false;
  }
  if (WordPowMod64(g % p, p - 1, p) != 1) {
    OutPrintf("%%!%% %llu^(p-1) != 1 mod %llu\n", static_cast<ull>(g), static_cast<ull>(p));
    return false;
  }
  // Every prime of p - 1 needs its witness condition, so the listed primes must cover p - 1.
  uint64_t rest = p - 1;
  for (uint64_t q : primes) {
    if ((p - 1) % q != 0) {
      OutPrintf("%%!%% %llu != 0 mod %llu\n", static_cast<ull>(p - 1), static_cast<ull>(q));
      return false;
    }
    if (WordPowMod64(g % p, (p - 1) / q, p) == 1) {
      OutPrintf("%%!%% %llu^%llu != 1 mod %llu\n", static_cast<ull>(g),
                static_cast<ull>((p - 1) / q), static_cast<ull>(p));
      return false;
    }
    while (rest % q == 0) rest /= q;
  }
  if (rest != 1) {
    OutPrintf("%%!%% The primes listed for p=%llu leave %llu of p-1\n", static_cast<ull>(p),
              static_cast<ull>(rest));
    return false;
  }
  return true;
}

}  // namespace

bool WitnessValue(const BigNat& w, uint64_t& v) {
  if (w.len() > 1 || NatToUint64(w) >> 32) {
    OutPrintf("%%!%% A witness is not a one-digit number\n");
    return false;
  }
  v = NatToUint64(w);
  return true;
}

int CheckSmallPrime(const std::vector<BigNat>& values, const BigNat& N) {
  std::vector<uint64_t> v;
  for (const BigNat& x : values) {
    uint64_t w;
    if (!WitnessValue(x, w)) return 0;
    v.push_back(w);
  }
  size_t pos = 0;
  uint64_t p = 0;
  if (!SmallPrimeTree(v, pos, p)) return 0;
  if (N.len() > 1 || NatToUint64(N) != p) {
    OutPrintf("%%!%% The primitive-root certificate is for %llu, not for N\n", static_cast<ull>(p));
    return 0;
  }
  // The tree must use up the whole list.
  if (pos != v.size()) {
    OutPrintf("%%!%% Values follow the primitive-root certificate\n");
    return 0;
  }
  return 1;
}

bool RelyOnPrime(const BigNat& p, RecordOutcome& out) {
  if (p.len() == 1) {
    if (WordIsPrime(NatToUint64(p))) return true;
    OutPrintf("%%!%% %llu is not prime\n", static_cast<ull>(NatToUint64(p)));
    return false;
  }
  // The same large prime may be relied on repeatedly; a different one is refused, since the next
  // record proves a single N.
  if (out.has_left && NatCmp(out.left, p) == 0) return true;
  if (out.has_left) {
    OutPrintf("%%!%% More than one prime is left to the next record\n");
    return false;
  }
  out.has_left = true;
  out.left = p;
  return true;
}

}  // namespace orpa
