// Multi-prime number-theoretic transforms for products of polynomials modulo N.
#include "core/poly/pm_fft.h"

#include <gmp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/bignum/word.h"
#include "core/common/output.h"
#include "core/common/settings.h"
#include "core/poly/pm_internal.h"

namespace orpa {

namespace {

// Multiplies polynomials modulo N by convolving their coefficients modulo several 32-bit primes
// and recombining the results. FftPolySetup has to run first: it gives the calling thread a
// context for this N and sets each prime's root of unity for the wanted length. A product then
// takes each prime in turn through FftReduce, the transforms and CrtAccumulator::AddPrime, and one
// Finish call writes the coefficients modulo N. The window products keep one operand's spectra in
// its PreFft record for reuse. A product that returns 0 does so before writing the result, so the
// caller can still use another method.
constexpr int kMaxLog = 20;  // transforms of at most 2^20 points

struct PrimeTables {
  std::vector<uint32_t> primes, roots;
};

// The least primitive root of p = k 2^20 + 1, from the prime factors of p - 1.
uint32_t LeastPrimitiveRoot(uint32_t p, uint32_t k) {
  std::vector<uint64_t> factors{2};
  for (uint32_t q = 3, x = k; x > 1; q += 2) {
    if (q * q > x) {
      factors.push_back(x);
      break;
    }
    if (x % q == 0) {
      factors.push_back(q);
      while (x % q == 0) x /= q;
    }
  }
  for (uint64_t g = 2;; g++) {
    bool primitive = true;
    for (uint64_t q : factors)
      if (WordPowMod64(g, (p - 1) / q, p) == 1) primitive = false;
    if (primitive) return static_cast<uint32_t>(g);
  }
}

// Built on the first call and shared afterwards. The search starts at k = 4095 because 4096 << 20
// no longer fits in 32 bits, and it runs downwards so that the largest primes come first and fewer
// of them reach a given bound.
const PrimeTables& Tables() {
  static const PrimeTables t = [] {
    PrimeTables r;
    for (uint32_t k = 4095; k >= 1; k--) {
      uint32_t p = (k << 20) + 1;
      if (!WordIsPrime(p)) continue;
      r.primes.push_back(p);
      // The root search tested the factor 2, so g^((p-1)/2) = (g^k)^(2^19) is not 1, which gives
      // g^k the exact order 2^20.
      r.roots.push_back(static_cast<uint32_t>(WordPowMod64(LeastPrimitiveRoot(p, k), k, p)));
    }
    return r;
  }();
  return t;
}

// Barrett reduction: pinv is rounded down, so q is floor(x / p) or one less, and a single
// subtraction finishes the job. The remainder can reach almost 2p, which may exceed 32 bits, hence
// the 64-bit r.
inline uint32_t MulModFast(uint32_t a, uint32_t b, const FftPrime& fp) {
  uint64_t x = static_cast<uint64_t>(a) * b;
  uint64_t q = static_cast<uint64_t>((static_cast<unsigned __int128>(x) * fp.pinv) >> 64);
  uint64_t r = x - q * fp.p;
  return static_cast<uint32_t>(r >= fp.p ? r - fp.p : r);
}

inline uint32_t AddModFast(uint32_t a, uint32_t b, uint32_t p) {
  uint32_t s = a + b;
  // p may lie close to 2^32, so the sum can wrap. The test s < a detects that, and subtracting p
  // modulo 2^32 still gives the right value.
  return (s < a || s >= p) ? s - p : s;
}

inline uint32_t SubModFast(uint32_t a, uint32_t b, uint32_t p) {
  return a >= b ? a - b : a + (p - b);
}

// w[i] = omega^i for i < 2^(L-1).
void RootPowers(std::vector<uint32_t>& w, int L, uint32_t omega, const FftPrime& fp) {
  size_t h = size_t(1) << (L - 1);
  w.resize(std::max<size_t>(h, 1));
  w[0] = 1;
  for (size_t i = 1; i < h; i++) w[i] = MulModFast(w[i - 1], omega, fp);
}

uint32_t BitReverse(uint32_t j, int bits) {
  uint32_t r = 0;
  for (int i = 0; i < bits; i++) r |= ((j >> i) & 1) << (bits - 1 - i);
  return r;
}

// Forward transform, pointwise step, inverse transform and scaling by 2^-L.
void NttFinish(uint32_t* x, int L, uint32_t omega, std::vector<uint32_t>& w, const FftPrime& fp) {
  RootPowers(w, L, SmallInverse(omega, fp.p), fp);
  NttInverse(x, L, w.data(), fp);
  uint32_t scale = SmallInverse(static_cast<uint32_t>((uint64_t(1) << L) % fp.p), fp.p);
  for (size_t i = 0; i < (size_t(1) << L); i++) x[i] = MulModFast(x[i], scale, fp);
}

std::unique_ptr<FftContext>& Context() {
  // One context per thread: setting up or releasing it affects only the calling thread.
  thread_local std::unique_ptr<FftContext> ctx;
  return ctx;
}

}  // namespace

const std::vector<uint32_t>& FftPrimes() {
  return Tables().primes;
}
const std::vector<uint32_t>& FftRoots() {
  return Tables().roots;
}

// Keeps r0 = s0*a and r1 = s1*a modulo m, so s0 is the inverse once r0 has come down to 1. For a =
// 3, m = 7 the loop ends with s0 = -2, returned as 5. Coprimality is not checked.
uint32_t SmallInverse(uint32_t a, uint32_t m) {
  int64_t r0 = m, r1 = a % m, s0 = 0, s1 = 1;
  while (r1 != 0) {
    int64_t q = r0 / r1, t = r0 - q * r1;
    r0 = r1;
    r1 = t;
    t = s0 - q * s1;
    s0 = s1;
    s1 = t;
  }
  if (s0 < 0) s0 += m;
  return static_cast<uint32_t>(s0);
}

FftPrime SmallPrimeInit(uint32_t p, int k) {
  FftPrime fp;
  fp.p = p;
  fp.pinv = static_cast<uint64_t>((static_cast<unsigned __int128>(1) << 64) / p);
  if (k >= 2) {
    fp.pow32.resize(k - 1);
    fp.pow32[0] = static_cast<uint32_t>((uint64_t(1) << 32) % p);
    for (int j = 1; j < k - 1; j++) fp.pow32[j] = MulModFast(fp.pow32[j - 1], fp.pow32[0], fp);
  }
  return fp;
}

// ---------------------------------------------------------------- transforms

void NttForward(uint32_t* x, int L, const uint32_t* w, const FftPrime& fp) {
  uint32_t p = fp.p;
  size_t h = size_t(1) << (L - 1), b = 1;
  for (int s = 0; s < L; s++) {
    for (size_t j = 0; j < b; j++) {
      uint32_t tw = w[BitReverse(static_cast<uint32_t>(j), L - 1)];
      uint32_t* x1 = x + j * 2 * h;
      uint32_t* x2 = x1 + h;
      for (size_t t = 0; t < h; t++) {
        uint32_t u = MulModFast(tw, x2[t], fp);
        x2[t] = SubModFast(x1[t], u, p);
        x1[t] = AddModFast(x1[t], u, p);
      }
    }
    h /= 2;
    b *= 2;
  }
}

// Merges blocks of doubling size, starting from neighbouring pairs. At stage s, w[j * h] steps
// through powers of a root of order 2^s, which undoes the forward order without a separate
// permutation pass.
void NttInverse(uint32_t* x, int L, const uint32_t* w, const FftPrime& fp) {
  uint32_t p = fp.p;
  size_t h = size_t(1) << (L - 1), b = 1;
  for (int s = 1; s <= L; s++) {
    for (size_t t = 0; t < h; t++) {
      uint32_t* base = x + (t << s);
      for (size_t j = 0; j < b; j++) {
        uint32_t u = MulModFast(w[j * h], base[j + b], fp);
        base[j + b] = SubModFast(base[j], u, p);
        base[j] = AddModFast(base[j], u, p);
      }
    }
    b *= 2;
    h /= 2;
  }
}

void NttMultiply(uint32_t* x, uint32_t* y, int L, uint32_t omega, const FftPrime& fp) {
  std::vector<uint32_t> w;
  RootPowers(w, L, omega, fp);
  NttForward(x, L, w.data(), fp);
  NttForward(y, L, w.data(), fp);
  for (size_t i = 0; i < (size_t(1) << L); i++) x[i] = MulModFast(x[i], y[i], fp);
  NttFinish(x, L, omega, w, fp);
}

void NttSquare(uint32_t* x, int L, uint32_t omega, const FftPrime& fp) {
  std::vector<uint32_t> w;
  RootPowers(w, L, omega, fp);
  NttForward(x, L, w.data(), fp);
  for (size_t i = 0; i < (size_t(1) << L); i++) x[i] = MulModFast(x[i], x[i], fp);
  NttFinish(x, L, omega, w, fp);
}

// y must come from NttForward with the same prime, L and omega, since the pointwise step pairs
// entries by position.
void NttMultiplyPre(uint32_t* x, const uint32_t* y, int L, uint32_t omega, const FftPrime& fp) {
  std::vector<uint32_t> w;
  RootPowers(w, L, omega, fp);
  NttForward(x, L, w.data(), fp);
  for (size_t i = 0; i < (size_t(1) << L); i++) x[i] = MulModFast(x[i], y[i], fp);
  NttFinish(x, L, omega, w, fp);
}

// ---------------------------------------------------------------- context

bool FftPolyInit(FftContext& ctx, int a) {
  if (a == ctx.current) return true;
  if (a + 1 > kMaxLog) return false;
  ctx.current = a;
  if (settings.PmVerbose >= 0) OutPrintf("%% Performing FftPolyInit: #primes=%d\n", ctx.nprimes);
  const auto& primes = FftPrimes();
  const auto& roots = FftRoots();
  for (int i = 0; i < ctx.nprimes; i++) {
    FftPrimeEntry& e = ctx.primes[i];
    size_t idx = std::find(primes.begin(), primes.end(), e.fp.p) - primes.begin();
    uint32_t w = roots[idx];
    for (int s = 0; s < kMaxLog - 1 - a; s++) w = MulModFast(w, w, e.fp);
    e.omega = w;
  }
  return true;
}

void FftPolyRelease() {
  auto& ctx = Context();
  if (!ctx) return;
  if (settings.PmVerbose >= 0) OutPrintf("%% Performing FftPolyClose\n");
  ctx.reset();
}

const FftContext* FftCurrentContext() {
  return Context().get();
}

// Builds the context for N: the fewest leading primes whose product reaches N^2 2^21.
static std::unique_ptr<FftContext> BuildContext(Zn& zn) {
  mpz_class n, bound, prod = 1;
  mpz_import(n.get_mpz_t(), zn.nl, -1, sizeof(Digit), 0, 0, zn.n.data());
  // A product coefficient sums at most 2^19 + 1 terms, each below N^2. The factor 2^21 therefore
  // keeps it near or below a quarter of P, the room Finish needs to round its quotient estimate.
  bound = n * n;
  bound <<= 21;
  const auto& primes = FftPrimes();
  size_t count = 0;
  while (prod < bound) {
    if (count == primes.size()) return nullptr;
    prod *= primes[count++];
  }
  auto ctx = std::make_unique<FftContext>();
  ctx->modulus.assign(zn.n.begin(), zn.n.begin() + zn.nl);
  ctx->nprimes = static_cast<int>(count);
  int k = 2 * zn.nl;  // both halves of every digit of a residue
  ctx->primes.resize(count);
  for (size_t i = 0; i < count; i++) {
    FftPrimeEntry& e = ctx->primes[i];
    e.fp = SmallPrimeInit(primes[i], k);
    mpz_class pi = prod / primes[i];
    mpz_class pm = pi % primes[i];
    e.c = SmallInverse(static_cast<uint32_t>(pm.get_ui()), primes[i]);
    e.pmodn = ZnNew(zn);
    ZnFromBigInt(e.pmodn, pi, zn);
  }
  ctx->pmodn = ZnNew(zn);
  ZnFromBigInt(ctx->pmodn, prod, zn);
  return ctx;
}

bool FftPolySetup(int a, Zn& zn) {
  auto& ctx = Context();
  bool same = ctx && ctx->modulus.size() == size_t(zn.nl) &&
              std::equal(ctx->modulus.begin(), ctx->modulus.end(), zn.n.begin());
  if (ctx && (!same || ctx->largest < a)) FftPolyRelease();
  if (!ctx) {
    if (a + 1 > kMaxLog) return false;
    ctx = BuildContext(zn);
    if (!ctx) return false;
    ctx->largest = a;
    ctx->current = -1;
  }
  return FftPolyInit(*ctx, a);
}

// ---------------------------------------------------------------- products

namespace {

// x[0..len) := the coefficients of A modulo p, zero-padded.
void FftReduce(std::vector<uint32_t>& x, size_t len, const PmPoly& a, const FftPrime& fp) {
  x.assign(len, 0);
  for (int i = 0; i <= a.deg; i++) {
    const Residue& c = a[i];
    unsigned __int128 acc = 0;
    for (int j = 0; j < c.len; j++) {
      Digit w = c.d[j];
      uint32_t lo = static_cast<uint32_t>(w), hi = static_cast<uint32_t>(w >> 32);
      // Digit j has weight 2^(64j) for its low half and 2^(64j+32) for its high half, found at 2j
      // - 1 and 2j in the shifted table.
      uint64_t plo = j == 0 ? 1 : fp.pow32[2 * j - 1];
      acc += static_cast<uint64_t>(lo) * plo;
      acc += static_cast<uint64_t>(hi) * fp.pow32[2 * j];
    }
    x[i] = static_cast<uint32_t>(acc % fp.p);
  }
}

// The explicit Chinese remainder reconstruction of `count` coefficients: for each prime the
// convolution entries y_j (times c_i) are added, as residue-times-word products, into wide
// accumulators together with the fractions y_j / p_i; the integer part of the fractions
// counts the multiples of P to remove.
class CrtAccumulator {
 public:
  CrtAccumulator(size_t count, Zn& zn)
      : zn_(zn), w_(zn.nl + 2), acc_(count * w_, 0), frac_(count, 0.0) {}
  void AddPrime(const uint32_t* z, size_t offset, const FftPrimeEntry& e) {
    const Residue& pm = e.pmodn;
    for (size_t j = 0; j < frac_.size(); j++) {
      // With y = z * c mod p, the sum of y * (P/p) equals the coefficient plus a multiple of P.
      // For primes 3 and 5 and the value 7, z = 1, 2 and c = 2, 2 give y = 2, 4. The sum 2*5 + 4*3
      // = 22 is 7 + 15, and the fractions 2/3 + 4/5 = 1.47 show the one multiple of 15 to remove.
      uint32_t y = MulModFast(z[offset + j], e.c, e.fp);
      if (y == 0) continue;
      Digit* a = acc_.data() + j * w_;
      Digit c = mpn_addmul_1(a, pm.data(), pm.len, y);
      // The carry must travel through the digits above pm.len; the two spare digits of w_ absorb
      // the growth over all primes.
      mpn_add_1(a + pm.len, a + pm.len, w_ - pm.len, c);
      frac_[j] += static_cast<double>(y) / e.fp.p;
    }
  }
  void Finish(PmPoly& r, const FftContext& ctx) {
    // acc - q (P mod N) is computed as acc + q (N - P mod N) to stay non-negative.
    std::vector<Digit> negp(zn_.nl, 0);
    mpn_sub(negp.data(), zn_.n.data(), zn_.nl, ctx.pmodn.data(), ctx.pmodn.len);
    Residue one = ZnNew(zn_);
    ZnSetInt(one, 1, zn_);
    std::vector<Digit> q(w_ + zn_.nl + 4);
    std::vector<Digit> t(w_ + 2);
    for (size_t j = 0; j < frac_.size(); j++) {
      Digit* a = acc_.data() + j * w_;
      // The true fraction sum is an integer plus coefficient / P, which stays near or below 1/4.
      // The offset 0.045 keeps a tiny coefficient from falling to the integer below through
      // rounding, and is too small to reach the next one.
      Digit mult = static_cast<Digit>(std::floor(frac_[j] + 0.045));
      std::copy_n(a, w_, t.begin());
      t[w_] = t[w_ + 1] = 0;
      if (mult) {
        Digit c = mpn_addmul_1(t.data(), negp.data(), zn_.nl, mult);
        mpn_add_1(t.data() + zn_.nl, t.data() + zn_.nl, w_ + 2 - zn_.nl, c);
      }
      ReduceWideDigits(r[j], t.data(), w_ + 2, one, q, zn_);
    }
  }

 private:
  Zn& zn_;
  // Must stay declared before acc_, whose size is computed from it.
  size_t w_;
  std::vector<Digit> acc_;
  std::vector<double> frac_;
};

// Finds the smallest power of two s >= deg and returns the log of 2s: deg 4 gives 3 (length 8),
// deg 5 gives 4 (length 16). The result is at least 1, as the transforms require.
int LogLength(int deg) {
  int s = 1, L = 0;
  while (s < deg) {
    s *= 2;
    L++;
  }
  return L + 1;  // 2^L = 2s
}

// Full product or square by transforms of length 2^L >= 2n.
int ProductFFT(PmPoly& r, const PmPoly& a, const PmPoly* b, Zn& zn) {
  int n = a.deg;
  int L = LogLength(n);
  if (!FftPolySetup(L - 1, zn)) return 0;
  const FftContext& ctx = *Context();
  size_t len = size_t(1) << L, count = std::min<size_t>(len, 2 * n + 1);
  CrtAccumulator crt(count, zn);
  std::vector<uint32_t> x, y;
  for (int i = 0; i < ctx.nprimes; i++) {
    const FftPrimeEntry& e = ctx.primes[i];
    FftReduce(x, len, a, e.fp);
    if (b) {
      FftReduce(y, len, *b, e.fp);
      NttMultiply(x.data(), y.data(), L, e.omega, e.fp);
    } else {
      NttSquare(x.data(), L, e.omega, e.fp);
    }
    crt.AddPrime(x.data(), 0, e);
  }
  crt.Finish(r, ctx);
  r.deg = 2 * n;
  if (len == size_t(2 * n)) {
    // The top coefficient wrapped around onto coefficient 0.
    const PmPoly& bb = b ? *b : a;
    ZnMult(r[0], a[0], bb[0], zn);
    ZnMult(r[2 * n], a[n], bb[n], zn);
  }
  return 1;
}

}  // namespace

int PmMultiplyFFT(PmPoly& r, const PmPoly& a, const PmPoly& b, Zn& zn) {
  return ProductFFT(r, a, &b, zn);
}

int PmSquareFFT(PmPoly& r, const PmPoly& a, Zn& zn) {
  return ProductFFT(r, a, nullptr, zn);
}

int PmMultiplyWindowPreFFT(PmPoly& r, const PmPoly& a, const PmPoly& b, int start, int end,
                           Zn& zn) {
  int L = LogLength(std::max(b.deg, 1));
  size_t len = size_t(1) << L;
  // Every coefficient of the window must come from one coefficient of the product alone.
  if (size_t(a.deg) >= len || size_t(end) >= len || size_t(start) + len <= size_t(a.deg + b.deg))
    return 0;
  if (!FftPolySetup(L - 1, zn)) return 0;
  const FftContext& ctx = *Context();
  PreFft& pre = *b.prefft;
  if (pre.nprimes != ctx.nprimes || pre.length != static_cast<int>(len)) {
    pre.nprimes = ctx.nprimes;
    pre.length = static_cast<int>(len);
    pre.spectra.assign(ctx.nprimes, {});
    for (int i = 0; i < ctx.nprimes; i++) {
      const FftPrimeEntry& e = ctx.primes[i];
      std::vector<uint32_t> w;
      RootPowers(w, L, e.omega, e.fp);
      FftReduce(pre.spectra[i], len, b, e.fp);
      NttForward(pre.spectra[i].data(), L, w.data(), e.fp);
    }
  }
  size_t count = end - start + 1;
  CrtAccumulator crt(count, zn);
  std::vector<uint32_t> x;
  for (int i = 0; i < ctx.nprimes; i++) {
    const FftPrimeEntry& e = ctx.primes[i];
    FftReduce(x, len, a, e.fp);
    NttMultiplyPre(x.data(), pre.spectra[i].data(), L, e.omega, e.fp);
    crt.AddPrime(x.data(), start, e);
  }
  crt.Finish(r, ctx);
  r.deg = end - start;
  return 1;
}

int PmMultiplyWithPreFFT(PmPoly& r, const PmPoly& a, const PmPoly& b, Zn& zn) {
  // At least one operand must carry a record, because the window product dereferences it. The
  // window here runs to the top coefficient, so the whole product must fit the length: a cached
  // degree of 60 gives 128 points and allows a partner of degree up to 67.
  const PmPoly& pre = b.prefft && !a.prefft ? b : a;
  const PmPoly& other = &pre == &a ? b : a;
  return PmMultiplyWindowPreFFT(r, other, pre, 0, a.deg + b.deg, zn);
}

int PmMultiplyHighWithPreFFT(PmPoly& r, const PmPoly& a, const PmPoly& b, int n, Zn& zn) {
  const PmPoly& pre = b.prefft && !a.prefft ? b : a;
  const PmPoly& other = &pre == &a ? b : a;
  if (!PmMultiplyWindowPreFFT(r, other, pre, n, a.deg + b.deg, zn)) return 0;
  // The top of a window can be zero modulo N, so the degree set from the window bounds may be too
  // high.
  PmNormalize(r);
  return 1;
}

int PmMultiplyLowWithPreFFT(PmPoly& r, const PmPoly& a, const PmPoly& b, int n, Zn& zn) {
  const PmPoly& pre = b.prefft && !a.prefft ? b : a;
  const PmPoly& other = &pre == &a ? b : a;
  // The window starts at 0, so the whole product must fit the transform even though only n
  // coefficients are wanted. For n = 0 the end becomes -1, which the range test turns into a
  // return of 0.
  if (!PmMultiplyWindowPreFFT(r, other, pre, 0, n - 1, zn)) return 0;
  PmNormalize(r);
  return 1;
}

}  // namespace orpa
