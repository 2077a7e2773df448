#include "core/prove/batch_sieve.h"

#include <gmp.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <map>
#include <mutex>

#include "core/bignum/word.h"
#include "core/common/parallel.h"

namespace orpa {

namespace {

using u128 = unsigned __int128;

// Calls fn(p) for every odd prime p with lo <= p <= hi, increasing: a sieve of the odd numbers
// in segments of kSegment, crossed off by the primes up to sqrt(hi).
template <class Fn>
void ForEachOddPrime(uint64_t lo, uint64_t hi, Fn fn) {
  lo = std::max<uint64_t>(lo, 3) | 1;
  if (hi > kSmoothBoundMax) hi = kSmoothBoundMax;
  if (lo > hi) return;
  uint64_t root = 1;
  while ((root + 1) * (root + 1) <= hi) ++root;
  // The odd primes up to root (at most 2^16), by a plain sieve.
  std::vector<uint32_t> base;
  {
    std::vector<uint8_t> odd(root / 2 + 1, 1);  // entry i stands for 2i + 1
    for (uint64_t i = 1; 2 * i + 1 <= root; ++i) {
      if (!odd[i]) continue;
      const uint64_t q = 2 * i + 1;
      base.push_back(static_cast<uint32_t>(q));
      for (uint64_t m = q * q; m <= root; m += 2 * q) odd[m / 2] = 0;
    }
  }
  constexpr uint64_t kSegment = uint64_t{1} << 17;  // odd numbers per segment
  std::vector<uint8_t> seg(kSegment);
  for (uint64_t start = lo; start <= hi; start += 2 * kSegment) {
    const uint64_t end = std::min(hi, start + 2 * (kSegment - 1));  // last odd number, inclusive
    std::fill(seg.begin(), seg.end(), 1);
    for (uint32_t q32 : base) {
      const uint64_t q = q32;
      if (q * q > end) break;
      // The first odd multiple of q at or above max(q^2, start).
      uint64_t m = std::max(q * q, (start + q - 1) / q * q);
      if (m % 2 == 0) m += q;
      for (; m <= end; m += 2 * q) seg[(m - start) / 2] = 0;
    }
    for (uint64_t n = start; n <= end; n += 2)
      if (seg[(n - start) / 2]) fn(n);
  }
}

// out := the product of the n words at w (n >= 1), balanced so that GMP multiplies numbers of
// like size.
void WordProduct(mpz_t out, const uint64_t* w, size_t n) {
  if (n <= 16) {
    mpz_set_ui(out, w[0]);
    for (size_t i = 1; i < n; ++i) mpz_mul_ui(out, out, w[i]);
    return;
  }
  mpz_t right;
  mpz_init(right);
  WordProduct(out, w, n / 2);
  WordProduct(right, w + n / 2, n - n / 2);
  mpz_mul(out, out, right);
  mpz_clear(right);
}

// fn(0) ... fn(count - 1), through ParallelFor when par.
void RunAll(bool par, int count, const std::function<void(int)>& fn) {
  if (par && count > 1) {
    ParallelFor(count, fn);
    return;
  }
  for (int i = 0; i < count; ++i) fn(i);
}

bool Parallel(int threads) {
  return threads > 1 && !InParallelWork();
}

// The product of the chunks [first, last) of table modulo X (X >= 1). A chunk as long as X is
// reduced before it is multiplied in; shorter ones are multiplied in as they are and the
// product is reduced once it is twice as long as X.
BigInt ChunkProductMod(const SmoothTable& table, size_t first, size_t last, const BigInt& X) {
  const size_t xbits = mpz_sizeinbase(X.get_mpz_t(), 2);
  BigInt acc = 1, t;
  for (size_t j = first; j < last; ++j) {
    const BigInt& c = table.chunks[j];
    if (mpz_sizeinbase(c.get_mpz_t(), 2) >= xbits) {
      mpz_tdiv_r(t.get_mpz_t(), c.get_mpz_t(), X.get_mpz_t());
      mpz_mul(acc.get_mpz_t(), acc.get_mpz_t(), t.get_mpz_t());
    } else {
      mpz_mul(acc.get_mpz_t(), acc.get_mpz_t(), c.get_mpz_t());
    }
    if (mpz_sizeinbase(acc.get_mpz_t(), 2) >= 2 * xbits)
      mpz_tdiv_r(acc.get_mpz_t(), acc.get_mpz_t(), X.get_mpz_t());
  }
  mpz_tdiv_r(acc.get_mpz_t(), acc.get_mpz_t(), X.get_mpz_t());
  return acc;
}

// P mod X for the product P of all the chunks, the chunks shared out in `groups` contiguous
// ranges.
BigInt TableProductMod(const SmoothTable& table, const BigInt& X, int groups, bool par) {
  const size_t c = table.chunks.size();
  groups = static_cast<int>(std::max<size_t>(1, std::min<size_t>(groups, c)));
  std::vector<BigInt> part(groups);
  RunAll(par, groups,
         [&](int g) { part[g] = ChunkProductMod(table, c * g / groups, c * (g + 1) / groups, X); });
  // The products modulo X, pairwise, the pairs of a round at the same time.
  for (int step = 1; step < groups; step *= 2) {
    RunAll(par, (groups + 2 * step - 1) / (2 * step), [&](int j) {
      const int a = 2 * step * j, b = a + step;
      if (b >= groups) return;
      mpz_mul(part[a].get_mpz_t(), part[a].get_mpz_t(), part[b].get_mpz_t());
      mpz_tdiv_r(part[a].get_mpz_t(), part[a].get_mpz_t(), X.get_mpz_t());
    });
  }
  return part[0];
}

}  // namespace

std::vector<uint32_t> OddPrimesBetween(uint64_t lo, uint64_t hi) {
  std::vector<uint32_t> out;
  ForEachOddPrime(lo, hi, [&](uint64_t p) { out.push_back(static_cast<uint32_t>(p)); });
  return out;
}

std::shared_ptr<const SmoothTable> MakeSmoothTable(uint64_t bound, size_t chunk_bits) {
  bound = std::min(bound, kSmoothBoundMax);
  auto t = std::make_shared<SmoothTable>();
  t->bound = bound;
  // The primes go into words (as many consecutive primes as a word holds), the words into
  // chunks of about chunk_bits bits, a word's size counted as its bit length.
  std::vector<uint64_t> words;
  std::vector<uint32_t> tops;  // the last prime of each word
  size_t total = 0;
  uint64_t w = 1, prev = 0;
  auto close_word = [&] {
    words.push_back(w);
    tops.push_back(static_cast<uint32_t>(prev));
    total += static_cast<size_t>(std::bit_width(w));
    w = 1;
  };
  ForEachOddPrime(3, bound, [&](uint64_t p) {
    if (w > UINT64_MAX / p) close_word();
    w *= p;
    prev = p;
    ++t->nprimes;
  });
  if (w > 1) close_word();
  if (chunk_bits == 0)
    chunk_bits = std::max(kSmoothMinChunkBits, (total + kSmoothChunks - 1) / kSmoothChunks);
  t->chunk_bits = chunk_bits = std::max<size_t>(chunk_bits, 64);
  std::vector<size_t> ends;  // one past the last word of each chunk
  size_t bits = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    bits += static_cast<size_t>(std::bit_width(words[i]));
    if (bits >= chunk_bits || i + 1 == words.size()) {
      ends.push_back(i + 1);
      t->last.push_back(tops[i]);
      bits = 0;
    }
  }
  t->chunks.resize(ends.size());
  RunAll(Parallel(ThreadCount()), static_cast<int>(ends.size()), [&](int j) {
    const size_t from = j == 0 ? 0 : ends[j - 1];
    WordProduct(t->chunks[j].get_mpz_t(), words.data() + from, ends[j] - from);
  });
  if (total <= kSmoothWholeBits) {
    t->whole = 1;
    for (const BigInt& c : t->chunks)
      mpz_mul(t->whole.get_mpz_t(), t->whole.get_mpz_t(), c.get_mpz_t());
  }
  return t;
}

std::shared_ptr<const SmoothTable> SmoothTableFor(uint64_t bound) {
  bound = std::min(bound, kSmoothBoundMax);
  static std::mutex registry_mutex;
  static std::map<uint64_t, std::shared_ptr<const SmoothTable>> registry;
  std::lock_guard<std::mutex> lock(registry_mutex);
  std::shared_ptr<const SmoothTable>& cur = registry[bound];
  if (!cur) cur = MakeSmoothTable(bound, 0);
  return cur;
}

void BatchSmoothParts(std::vector<BigInt>& parts, const std::vector<BigInt>& xs,
                      const SmoothTable& table, int threads) {
  const int k = static_cast<int>(xs.size());
  parts.assign(k, BigInt(0));
  if (k == 0) return;
  const bool par = Parallel(threads);
  // The leaves are the odd parts (1 for x = 0, whose part stays 0).
  std::vector<std::vector<BigInt>> tree(1, std::vector<BigInt>(k));
  std::vector<mp_bitcnt_t> twos(k, 0);
  RunAll(par, k, [&](int i) {
    mpz_srcptr x = xs[i].get_mpz_t();
    if (mpz_sgn(x) == 0) {
      tree[0][i] = 1;
      return;
    }
    twos[i] = mpz_scan1(x, 0);
    mpz_tdiv_q_2exp(tree[0][i].get_mpz_t(), x, twos[i]);
    mpz_abs(tree[0][i].get_mpz_t(), tree[0][i].get_mpz_t());
  });
  // The product tree: node j of a level is the product of nodes 2j and 2j + 1 below it (the
  // last node alone when the level below is odd). With P whole, it stops at the first level
  // whose nodes are all at least as long as P: their remainders are P itself.
  const size_t pbits = table.whole != 0 ? mpz_sizeinbase(table.whole.get_mpz_t(), 2) : SIZE_MAX;
  auto shorter = [pbits](const std::vector<BigInt>& level) {
    for (const BigInt& node : level)
      if (mpz_sizeinbase(node.get_mpz_t(), 2) < pbits) return true;
    return false;
  };
  while (tree.back().size() > 1 && shorter(tree.back())) {
    const size_t below = tree.back().size();
    std::vector<BigInt> up((below + 1) / 2);
    const std::vector<BigInt>& lo = tree.back();
    RunAll(par, static_cast<int>(up.size()), [&](int j) {
      if (2 * static_cast<size_t>(j) + 1 < below)
        mpz_mul(up[j].get_mpz_t(), lo[2 * j].get_mpz_t(), lo[2 * j + 1].get_mpz_t());
      else
        up[j] = lo[2 * j];
    });
    tree.push_back(std::move(up));
  }
  // The remainder tree, from P mod the top nodes down to P mod every leaf.
  const std::vector<BigInt>& top = tree.back();
  std::vector<BigInt> rem(top.size());
  if (top.size() == 1) {
    rem[0] = TableProductMod(table, top[0], std::max(threads, 1), par);
  } else {
    RunAll(par, static_cast<int>(top.size()), [&](int j) {
      mpz_tdiv_r(rem[j].get_mpz_t(), table.whole.get_mpz_t(), top[j].get_mpz_t());
    });
  }
  for (size_t level = tree.size() - 1; level-- > 0;) {
    const std::vector<BigInt>& nodes = tree[level];
    std::vector<BigInt> down(nodes.size());
    RunAll(par, static_cast<int>(nodes.size()), [&](int j) {
      const BigInt& r = rem[j / 2];
      // A node carried up alone has its parent's remainder already.
      const bool alone = j % 2 == 0 && static_cast<size_t>(j) + 1 == nodes.size();
      if (alone)
        down[j] = r;
      else
        mpz_tdiv_r(down[j].get_mpz_t(), r.get_mpz_t(), nodes[j].get_mpz_t());
    });
    rem = std::move(down);
    tree.resize(level + 1);
  }
  // For the odd part o, g = gcd(o, r) is the product of the odd primes <= bound that divide o,
  // once each. Then s = g, and s *= gcd(o / s, s) while that is > 1: each round doubles the
  // exponent that s holds of every such prime (up to its exponent in o), so that s ends as the
  // smooth part of o after about log2 of the largest exponent rounds, all but the first against
  // the small s.
  const std::vector<BigInt>& odd = tree[0];
  RunAll(par, k, [&](int i) {
    if (mpz_sgn(xs[i].get_mpz_t()) == 0) return;
    mpz_ptr s = parts[i].get_mpz_t();
    mpz_gcd(s, odd[i].get_mpz_t(), rem[i].get_mpz_t());
    if (mpz_cmp_ui(s, 1) > 0) {
      BigInt y, d;
      mpz_divexact(y.get_mpz_t(), odd[i].get_mpz_t(), s);
      for (;;) {
        mpz_gcd(d.get_mpz_t(), y.get_mpz_t(), s);
        if (mpz_cmp_ui(d.get_mpz_t(), 1) == 0) break;
        mpz_mul(s, s, d.get_mpz_t());
        mpz_divexact(y.get_mpz_t(), y.get_mpz_t(), d.get_mpz_t());
      }
    }
    if (table.bound >= 2) mpz_mul_2exp(s, s, twos[i]);
  });
}

namespace {

// The odd primes below 2^16 in consecutive runs whose product fits a word.
struct SmallBatch {
  uint64_t Q;
  int first, last;  // indices into the primes, [first, last)
};
struct SmallPrimes {
  std::vector<uint32_t> primes;
  std::vector<SmallBatch> batches;
};
constexpr uint64_t kTrialBound = 1 << 16;

const SmallPrimes& TrialPrimes() {
  static const SmallPrimes table = [] {
    SmallPrimes t;
    t.primes = OddPrimesBetween(3, kTrialBound);
    SmallBatch b{1, 0, 0};
    for (int i = 0; i < static_cast<int>(t.primes.size()); ++i) {
      if (b.Q > UINT64_MAX / t.primes[i]) {
        b.last = i;
        t.batches.push_back(b);
        b = SmallBatch{1, i, i};
      }
      b.Q *= t.primes[i];
    }
    b.last = static_cast<int>(t.primes.size());
    t.batches.push_back(b);
    return t;
  }();
  return table;
}

// Montgomery arithmetic modulo an odd word n.
struct WordMont {
  uint64_t n, inv;  // inv = n^-1 mod 2^64
  explicit WordMont(uint64_t modulus) : n(modulus), inv(modulus) {
    for (int i = 0; i < 5; ++i) inv *= 2 - n * inv;
  }
  // a * b / 2^64 mod n for a, b < n.
  uint64_t Mul(uint64_t a, uint64_t b) const {
    const u128 t = static_cast<u128>(a) * b;
    const uint64_t m = static_cast<uint64_t>(t) * inv;
    const uint64_t mh = static_cast<uint64_t>((static_cast<u128>(m) * n) >> 64);
    const uint64_t th = static_cast<uint64_t>(t >> 64);
    return th >= mh ? th - mh : th - mh + n;
  }
  uint64_t Add(uint64_t a, uint64_t b) const {
    const uint64_t s = a + b;
    return (s < a || s >= n) ? s - n : s;
  }
};

uint64_t Gcd64(uint64_t a, uint64_t b) {
  while (b != 0) {
    const uint64_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// A proper factor of the odd composite n (not a prime power of a prime above 2^32): Brent's
// rho on x^2 + c in Montgomery form, a gcd every 128 steps.
uint64_t WordRhoFactor(uint64_t n) {
  const WordMont mont(n);
  constexpr uint64_t kBlock = 128;
  for (uint64_t c = 1;; ++c) {
    auto f = [&](uint64_t x) { return mont.Add(mont.Mul(x, x), c % n); };
    uint64_t y = 2 % n, x = y, ys = y, q = 1 % n, g = 1;
    for (uint64_t r = 1; g == 1; r *= 2) {
      x = y;
      for (uint64_t i = 0; i < r; ++i) y = f(y);
      for (uint64_t k = 0; k < r && g == 1; k += kBlock) {
        ys = y;
        for (uint64_t i = 0; i < std::min(kBlock, r - k); ++i) {
          y = f(y);
          q = mont.Mul(q, x > y ? x - y : y - x);
        }
        g = Gcd64(q, n);
      }
    }
    if (g == n) {
      // The block overshot: step again one at a time from its start.
      do {
        ys = f(ys);
        g = Gcd64(x > ys ? x - ys : ys - x, n);
      } while (g == 1);
    }
    if (g != n) return g;
  }
}

// A proper factor of the odd composite n (no square), Brent's rho as WordRhoFactor.
BigInt RhoFactor(const BigInt& n) {
  constexpr long kBlock = 128;
  BigInt x, y, ys, q, g, d;
  for (unsigned long c = 1;; ++c) {
    auto f = [&](BigInt& v) {
      mpz_mul(v.get_mpz_t(), v.get_mpz_t(), v.get_mpz_t());
      mpz_add_ui(v.get_mpz_t(), v.get_mpz_t(), c);
      mpz_tdiv_r(v.get_mpz_t(), v.get_mpz_t(), n.get_mpz_t());
    };
    y = 2;
    q = 1;
    g = 1;
    for (long r = 1; g == 1; r *= 2) {
      x = y;
      for (long i = 0; i < r; ++i) f(y);
      for (long k = 0; k < r && g == 1; k += kBlock) {
        ys = y;
        for (long i = 0; i < std::min(kBlock, r - k); ++i) {
          f(y);
          mpz_sub(d.get_mpz_t(), x.get_mpz_t(), y.get_mpz_t());
          mpz_mul(q.get_mpz_t(), q.get_mpz_t(), d.get_mpz_t());
          mpz_tdiv_r(q.get_mpz_t(), q.get_mpz_t(), n.get_mpz_t());
        }
        mpz_gcd(g.get_mpz_t(), q.get_mpz_t(), n.get_mpz_t());
      }
    }
    if (g == n) {
      do {
        f(ys);
        mpz_sub(d.get_mpz_t(), x.get_mpz_t(), ys.get_mpz_t());
        mpz_gcd(g.get_mpz_t(), d.get_mpz_t(), n.get_mpz_t());
      } while (g == 1);
    }
    if (g != n) return g;
  }
}

// Appends the primes of z (odd, > 1, every prime factor above 2^16) to primes, with
// repetition; false when z has a prime factor above 2^64.
bool SplitLarge(std::vector<uint64_t>& primes, const BigInt& z) {
  std::vector<BigInt> todo{z};
  while (!todo.empty()) {
    BigInt y = std::move(todo.back());
    todo.pop_back();
    if (mpz_fits_ulong_p(y.get_mpz_t())) {
      const uint64_t w = mpz_get_ui(y.get_mpz_t());
      if (w < kTrialBound * kTrialBound || WordIsPrime(w)) {
        primes.push_back(w);
        continue;
      }
      const uint64_t d = WordRhoFactor(w);
      todo.emplace_back(static_cast<unsigned long>(d));
      todo.emplace_back(static_cast<unsigned long>(w / d));
      continue;
    }
    if (mpz_probab_prime_p(y.get_mpz_t(), 30) != 0) return false;
    BigInt d;
    if (mpz_perfect_square_p(y.get_mpz_t())) {
      mpz_sqrt(d.get_mpz_t(), y.get_mpz_t());
    } else {
      d = RhoFactor(y);
    }
    todo.push_back(d);
    todo.push_back(y / d);
  }
  return true;
}

}  // namespace

bool SmoothPartFactors(std::vector<PrimePower>& out, const BigInt& part, uint64_t bound) {
  out.clear();
  if (mpz_sgn(part.get_mpz_t()) <= 0) return false;
  std::vector<uint64_t> primes;  // with repetition
  BigInt y = part;
  const mp_bitcnt_t twos = mpz_scan1(y.get_mpz_t(), 0);
  mpz_tdiv_q_2exp(y.get_mpz_t(), y.get_mpz_t(), twos);
  primes.insert(primes.end(), twos, 2);
  const SmallPrimes& small = TrialPrimes();
  bool prime_left = false;  // y, when > 1, is known prime
  for (const SmallBatch& b : small.batches) {
    if (y == 1) break;
    const uint64_t p0 = small.primes[b.first];
    if (mpz_cmp_ui(y.get_mpz_t(), p0 * p0) < 0) {
      prime_left = true;
      break;
    }
    const uint64_t r = mpz_tdiv_ui(y.get_mpz_t(), b.Q);
    for (int i = b.first; i < b.last; ++i) {
      const uint32_t p = small.primes[i];
      if (r % p != 0) continue;
      do {
        mpz_divexact_ui(y.get_mpz_t(), y.get_mpz_t(), p);
        primes.push_back(p);
      } while (mpz_divisible_ui_p(y.get_mpz_t(), p));
    }
  }
  if (y > 1) {
    if (prime_left)
      primes.push_back(mpz_get_ui(y.get_mpz_t()));
    else if (!SplitLarge(primes, y))
      return false;
  }
  std::sort(primes.begin(), primes.end());
  if (!primes.empty() && primes.back() > bound) return false;
  for (uint64_t p : primes) {
    if (out.empty() || out.back().p != p)
      out.push_back(PrimePower{p, 1});
    else
      ++out.back().e;
  }
  return true;
}

void PushSmoothFactors(FactorList& list, const std::vector<PrimePower>& factors) {
  for (const PrimePower& f : factors) PushFactor(list, NatFromUint(f.p), 0, kFactorPrime);
}

bool FactorSmoothPart(FactorList& list, const BigInt& part, uint64_t bound) {
  std::vector<PrimePower> factors;
  if (!SmoothPartFactors(factors, part, bound)) return false;
  PushSmoothFactors(list, factors);
  return true;
}

}  // namespace orpa
