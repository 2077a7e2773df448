// core/prove/batch_sieve.h — the smooth parts of many candidate orders at once.
//
// For a batch x_1 ... x_k and a bound B, the B-smooth part of every x_i (the product of the
// prime powers p^v_p(x_i) over the primes p <= B) comes from one product tree of the odd parts
// of the x_i, the product P of the odd primes up to B reduced modulo its root, and a remainder
// tree down to r_i = P mod x_i. Then gcd(x_i, r_i) is the product of the odd primes <= B that
// divide x_i, and a few gcds against it give their powers; the powers of 2 are counted
// directly. The reduction of P costs about bits(P) / bits(root) divisions of the root's size,
// the trees a few products of that size per level, against one word division per prime and
// candidate for the per-prime sieve (sieve.h): bench_batch_sieve measures where each wins. P
// is held as chunks (products of consecutive primes), made once per bound and shared
// read-only by every thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/bignum/bignat.h"
#include "core/factorlist/factor_list.h"

namespace orpa {

// The product of the odd primes up to `bound` as chunks: chunk j is the product of the primes
// in (last[j - 1], last[j]] (from 3 for j = 0), each of about chunk_bits bits but the last.
// No chunk for bound < 3.
struct SmoothTable {
  uint64_t bound = 0;
  size_t chunk_bits = 0;
  std::vector<BigInt> chunks;
  std::vector<uint32_t> last;  // the largest prime of each chunk
  uint64_t nprimes = 0;        // the odd primes <= bound
  BigInt whole;                // their product when it has at most kSmoothWholeBits bits, else 0
};

// The largest bound a table is made for (the primes are kept in 32 bits).
constexpr uint64_t kSmoothBoundMax = (uint64_t{1} << 32) - 1;
// The shared tables split the primorial into kSmoothChunks chunks of like size, but none
// below kSmoothMinChunkBits bits: few chunks make the reduction of P modulo a batch cheapest
// (each chunk costs one more product modulo the batch), and the chunks of a batch are reduced
// on as many threads.
constexpr int kSmoothChunks = 8;
constexpr size_t kSmoothMinChunkBits = size_t{1} << 20;
// Up to this size (bounds to about 1.16e7) a table also holds P whole: a batch longer than P
// then needs no product tree above the nodes as long as P.
constexpr size_t kSmoothWholeBits = size_t{1} << 24;

// The shared table of bound (a larger bound is taken as kSmoothBoundMax), chunked as above:
// made on the first call for that bound (under a lock, other callers wait), then only read.
std::shared_ptr<const SmoothTable> SmoothTableFor(uint64_t bound);
// A table of its own for bound with chunks of about chunk_bits bits (at least 64; 0 chunks it
// as the shared tables), not cached.
std::shared_ptr<const SmoothTable> MakeSmoothTable(uint64_t bound, size_t chunk_bits);

// The odd primes p with lo <= p <= hi (hi <= kSmoothBoundMax), increasing, by a segmented sieve.
std::vector<uint32_t> OddPrimesBetween(uint64_t lo, uint64_t hi);

// parts[i] := the table.bound-smooth part of |xs[i]| (2 included; 0 for xs[i] = 0). With
// threads > 1 the work goes through ParallelFor (parallel.h: the pool's threads, or the
// calling thread alone inside another loop): the chunks of P in min(threads, chunks) groups,
// the nodes of each tree level and the candidates one index each. The parts do not depend on
// threads.
void BatchSmoothParts(std::vector<BigInt>& parts, const std::vector<BigInt>& xs,
                      const SmoothTable& table, int threads = 1);

// A prime with its exponent.
struct PrimePower {
  uint64_t p = 0;
  int e = 0;
};

// The primes of part (>= 1) with their exponents, increasing; false (out emptied) when part
// has a prime factor above bound or is not positive. Trial division to 2^16, then Pollard rho.
bool SmoothPartFactors(std::vector<PrimePower>& out, const BigInt& part, uint64_t bound);

// Pushes the primes of factors onto list as the sieve does (sieve.h): exponent 0, status [P],
// in the order of factors, so that for increasing factors the largest is the head and 2 the
// tail. FactorOrder takes such a list as the sieve list of a candidate.
void PushSmoothFactors(FactorList& list, const std::vector<PrimePower>& factors);

// SmoothPartFactors then PushSmoothFactors; false (list untouched) as SmoothPartFactors.
bool FactorSmoothPart(FactorList& list, const BigInt& part, uint64_t bound);

}  // namespace orpa
