#include "core/modular/zn_ifma.h"

// The vector kernel is x86-64 code (AVX-512 intrinsics, target attributes, the processor
// check); elsewhere only the stubs at the end of this file are built, and the portable
// arithmetic is the only path.
#if defined(__x86_64__)

// GCC 12 reports its own intrinsics' undefined pass-through operands as maybe uninitialized.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#include <gmpxx.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "core/modular/kernel.h"
#include "core/modular/zn_kernel.h"

namespace orpa {

namespace {

// Numbers are held in radix 2^52, eight digits to a vector. The Montgomery radix of the kernel
// is R52 = 2^(52 K) with K digits chosen so that 2^68 n < R52: then the product of two values
// below 2^33 n, reduced, is below 2n, and a value below 2n times d < 2^32 stays below 2^33 n.
constexpr int kMaxVectors = 33;  // K <= 264 digits: 13312 bits + 68
constexpr int kMaxDigits52 = kMaxVectors * 8;
constexpr uint64_t kMask52 = (uint64_t(1) << 52) - 1;
constexpr int kMaxLimbsWork = kMaxDigits52 * 52 / 64 + 2;

struct Ifma {
  int K = 0, V = 0;  // digits of R52, vectors
  uint64_t k0 = 0;   // -n^-1 mod 2^52
  alignas(64) uint64_t n[kMaxDigits52];
  alignas(64) uint64_t nsh[kMaxDigits52];  // the digits of n one place up (nsh[j] = n[j - 1])
};

// Sixteen radix-2^52 digits are exactly thirteen limbs: whole blocks are converted by
// straight-line code (the shifts known at compile time), the rest digit by digit.
constexpr int kBlockDigits = 16, kBlockLimbs = 13;

template <int k>
inline uint64_t BlockDigit(const Digit* s) {
  constexpr int b = 52 * k, q = b / 64, sh = b % 64;
  if constexpr (sh > 12)
    return ((s[q] >> sh) | (s[q + 1] << (64 - sh))) & kMask52;
  else
    return (s[q] >> sh) & kMask52;
}

template <int l>
inline Digit BlockLimb(const uint64_t* d) {
  constexpr int b = 64 * l, j = b / 52, a = b % 52;
  if constexpr (a > 40)
    return (d[j] >> a) | (d[j + 1] << (52 - a)) | (d[j + 2] << (104 - a));
  else
    return (d[j] >> a) | (d[j + 1] << (52 - a));
}

template <int... k>
inline void DigitsOfBlock(uint64_t* out, const Digit* s, std::integer_sequence<int, k...>) {
  ((out[k] = BlockDigit<k>(s)), ...);
}

template <int... l>
inline void LimbsOfBlock(Digit* out, const uint64_t* d, std::integer_sequence<int, l...>) {
  ((out[l] = BlockLimb<l>(d)), ...);
}

// The value of the digits x[0..xl) (below 2^(52 K)) as radix-2^52 digits out[0..K).
void ToRadix52(uint64_t* out, int K, const Digit* x, int xl) {
  int j = 0;
  for (int li = 0; j + kBlockDigits <= K && li + kBlockLimbs <= xl;
       j += kBlockDigits, li += kBlockLimbs)
    DigitsOfBlock(out + j, x + li, std::make_integer_sequence<int, kBlockDigits>());
  for (; j < K; j++) {
    const long bit = 52L * j;
    const long li = bit / 64;
    const int sh = static_cast<int>(bit % 64);
    uint64_t w = li < xl ? x[li] >> sh : 0;
    if (sh > 12 && li + 1 < xl) w |= x[li + 1] << (64 - sh);
    out[j] = w & kMask52;
  }
}

// The value of the normalised digits x[0..K) as limbs out[0..ol).
void FromRadix52(Digit* out, int ol, const uint64_t* x, int K) {
  int j = 0, l = 0;
  for (; j + kBlockDigits <= K && l + kBlockLimbs <= ol; j += kBlockDigits, l += kBlockLimbs)
    LimbsOfBlock(out + l, x + j, std::make_integer_sequence<int, kBlockLimbs>());
  std::memset(out + l, 0, (ol - l) * sizeof(Digit));
  for (; j < K; j++) {
    const long bit = 52L * j;
    const long li = bit / 64;
    const int sh = static_cast<int>(bit % 64);
    if (li < ol) out[li] |= x[j] << sh;
    if (sh > 12 && li + 1 < ol) out[li + 1] |= x[j] >> (64 - sh);
  }
}

// x[0..count) := the same value with every digit below 2^52 (the carries moved up; the top
// digit's carry must be 0).
inline void Normalise(uint64_t* x, int count) {
  uint64_t cy = 0;
  for (int j = 0; j < count; j++) {
    const uint64_t s = x[j] + cy;
    x[j] = s & kMask52;
    cy = s >> 52;
  }
}

// out := the value of the V sums acc (lanes of unnormalised digits) as normalised digits.
template <int V>
__attribute__((target("avx512f"))) inline void StoreNormalised(uint64_t* out, const __m512i* acc) {
  for (int v = 0; v < V; v++) _mm512_storeu_si512(out + 8 * v, acc[v]);
  Normalise(out, 8 * V);
}

// out := a * b / R52 mod n, almost reduced: a, b < 2^33 n (normalised digits) give out < 2n.
// out may alias a or b. Word-serial Montgomery product on V vectors: the lanes keep unnormalised
// sums (at most 4 K products of 52 bits each, below 2^63) and are normalised once at the end.
// The products by b[i] do not depend on the running sum, so only those by m lie on the chain
// from one digit to the next. The loops over the vectors are unrolled so that the sums stay in
// registers (a loop over V kept in memory costs three times as much).
template <int V>
__attribute__((target("avx512f,avx512ifma"))) void Amm(uint64_t* out, const uint64_t* a,
                                                       const uint64_t* b, const Ifma& c) {
  __m512i acc[V], av[V], nv[V];
  const __m512i zero = _mm512_setzero_si512();
#pragma GCC unroll 40
  for (int v = 0; v < V; v++) {
    acc[v] = zero;
    av[v] = _mm512_load_si512(a + 8 * v);
    nv[v] = _mm512_load_si512(c.n + 8 * v);
  }
  for (int i = 0; i < c.K; i++) {
    const __m512i bi = _mm512_set1_epi64(static_cast<long long>(b[i]));
    __m512i plo[V], phi[V];
#pragma GCC unroll 40
    for (int v = 0; v < V; v++) {
      plo[v] = _mm512_madd52lo_epu64(zero, av[v], bi);
      phi[v] = _mm512_madd52hi_epu64(zero, av[v], bi);
    }
#pragma GCC unroll 40
    for (int v = 0; v < V; v++) acc[v] = _mm512_add_epi64(acc[v], plo[v]);
    const uint64_t a0 = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm512_castsi512_si128(acc[0])));
    const uint64_t m = (a0 * c.k0) & kMask52;
    // Lane 0 becomes a multiple of 2^52; its upper part moves on with the shift below.
    const uint64_t carry = (a0 + ((m * c.n[0]) & kMask52)) >> 52;
    const __m512i mv = _mm512_set1_epi64(static_cast<long long>(m));
#pragma GCC unroll 40
    for (int v = 0; v < V; v++) acc[v] = _mm512_madd52lo_epu64(acc[v], nv[v], mv);
#pragma GCC unroll 40
    for (int v = 0; v + 1 < V; v++) acc[v] = _mm512_alignr_epi64(acc[v + 1], acc[v], 1);
    acc[V - 1] = _mm512_alignr_epi64(zero, acc[V - 1], 1);
    acc[0] = _mm512_add_epi64(acc[0], _mm512_maskz_set1_epi64(1, static_cast<long long>(carry)));
    // The high halves belong one digit up, which after the shift is the same lane.
#pragma GCC unroll 40
    for (int v = 0; v < V; v++)
      acc[v] = _mm512_madd52hi_epu64(_mm512_add_epi64(acc[v], phi[v]), nv[v], mv);
  }
  StoreNormalised<V>(out, acc);
}

// Amm with every product added straight into the sums: the high halves, which belong one digit
// up, are taken against the digits of a and n moved up one place beforehand (nsh[j] = n[j-1]
// at lane j), so no products are held apart and only the V sums stay in registers; for larger V
// that beats Amm, whose 3V registers of sums, a and n no longer fit. The high half of the top
// lane would leave the sums: K < 8V is required (a and n then have a zero top lane).
template <int V>
__attribute__((target("avx512f,avx512ifma"))) void AmmDirect(uint64_t* out, const uint64_t* a,
                                                             const uint64_t* b, const Ifma& c) {
  alignas(64) uint64_t ash[8 * V];
  ash[0] = 0;
  for (int j = 1; j < 8 * V; j++) ash[j] = a[j - 1];
  __m512i acc[V];
  const __m512i zero = _mm512_setzero_si512();
#pragma GCC unroll 40
  for (int v = 0; v < V; v++) acc[v] = zero;
  for (int i = 0; i < c.K; i++) {
    const __m512i bi = _mm512_set1_epi64(static_cast<long long>(b[i]));
#pragma GCC unroll 40
    for (int v = 0; v < V; v++)
      acc[v] = _mm512_madd52lo_epu64(acc[v], _mm512_load_si512(a + 8 * v), bi);
    const uint64_t a0 = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm512_castsi512_si128(acc[0])));
    const uint64_t m = (a0 * c.k0) & kMask52;
    const uint64_t carry = (a0 + ((m * c.n[0]) & kMask52)) >> 52;
    const __m512i mv = _mm512_set1_epi64(static_cast<long long>(m));
    // Lane 0's high half of a adds nothing (ash[0] = 0): it waits behind the chain through m.
#pragma GCC unroll 40
    for (int v = 1; v < V; v++)
      acc[v] = _mm512_madd52hi_epu64(acc[v], _mm512_load_si512(ash + 8 * v), bi);
#pragma GCC unroll 40
    for (int v = 0; v < V; v++)
      acc[v] = _mm512_madd52lo_epu64(acc[v], _mm512_load_si512(c.n + 8 * v), mv);
    acc[0] = _mm512_madd52hi_epu64(acc[0], _mm512_load_si512(ash), bi);
#pragma GCC unroll 40
    for (int v = 0; v < V; v++)
      acc[v] = _mm512_madd52hi_epu64(acc[v], _mm512_load_si512(c.nsh + 8 * v), mv);
#pragma GCC unroll 40
    for (int v = 0; v + 1 < V; v++) acc[v] = _mm512_alignr_epi64(acc[v + 1], acc[v], 1);
    acc[V - 1] = _mm512_alignr_epi64(zero, acc[V - 1], 1);
    acc[0] = _mm512_add_epi64(acc[0], _mm512_maskz_set1_epi64(1, static_cast<long long>(carry)));
  }
  StoreNormalised<V>(out, acc);
}

using AmmFn = void (*)(uint64_t*, const uint64_t*, const uint64_t*, const Ifma&);

// Two products on the same modulus at once, in AmmDirect's form: for small V one product is
// bound by the chain from a sum's low lane through m to the next digit, and the second
// product's work fills the wait (two products cost 1.3 to 1.5 of one up to 5 vectors).
template <int V>
__attribute__((target("avx512f,avx512ifma"))) void AmmPair(uint64_t* out1, const uint64_t* a1,
                                                           const uint64_t* b1, uint64_t* out2,
                                                           const uint64_t* a2, const uint64_t* b2,
                                                           const Ifma& c) {
  alignas(64) uint64_t sh1[8 * V], sh2[8 * V];
  sh1[0] = sh2[0] = 0;
  for (int j = 1; j < 8 * V; j++) {
    sh1[j] = a1[j - 1];
    sh2[j] = a2[j - 1];
  }
  __m512i x[V], y[V];
  const __m512i zero = _mm512_setzero_si512();
#pragma GCC unroll 40
  for (int v = 0; v < V; v++) x[v] = y[v] = zero;
  for (int i = 0; i < c.K; i++) {
    const __m512i f1 = _mm512_set1_epi64(static_cast<long long>(b1[i]));
    const __m512i f2 = _mm512_set1_epi64(static_cast<long long>(b2[i]));
    x[0] = _mm512_madd52lo_epu64(x[0], _mm512_load_si512(a1), f1);
    y[0] = _mm512_madd52lo_epu64(y[0], _mm512_load_si512(a2), f2);
    const uint64_t p0 = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm512_castsi512_si128(x[0])));
    const uint64_t q0 = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm512_castsi512_si128(y[0])));
#pragma GCC unroll 40
    for (int v = 1; v < V; v++) {
      x[v] = _mm512_madd52lo_epu64(x[v], _mm512_load_si512(a1 + 8 * v), f1);
      y[v] = _mm512_madd52lo_epu64(y[v], _mm512_load_si512(a2 + 8 * v), f2);
    }
    const uint64_t m1 = (p0 * c.k0) & kMask52, m2 = (q0 * c.k0) & kMask52;
    const uint64_t carry1 = (p0 + ((m1 * c.n[0]) & kMask52)) >> 52;
    const uint64_t carry2 = (q0 + ((m2 * c.n[0]) & kMask52)) >> 52;
    const __m512i mv1 = _mm512_set1_epi64(static_cast<long long>(m1));
    const __m512i mv2 = _mm512_set1_epi64(static_cast<long long>(m2));
#pragma GCC unroll 40
    for (int v = 1; v < V; v++) {
      x[v] = _mm512_madd52hi_epu64(x[v], _mm512_load_si512(sh1 + 8 * v), f1);
      y[v] = _mm512_madd52hi_epu64(y[v], _mm512_load_si512(sh2 + 8 * v), f2);
    }
#pragma GCC unroll 40
    for (int v = 0; v < V; v++) {
      const __m512i nv = _mm512_load_si512(c.n + 8 * v);
      x[v] = _mm512_madd52lo_epu64(x[v], nv, mv1);
      y[v] = _mm512_madd52lo_epu64(y[v], nv, mv2);
    }
    x[0] = _mm512_madd52hi_epu64(x[0], _mm512_load_si512(sh1), f1);
    y[0] = _mm512_madd52hi_epu64(y[0], _mm512_load_si512(sh2), f2);
#pragma GCC unroll 40
    for (int v = 0; v < V; v++) {
      const __m512i nv = _mm512_load_si512(c.nsh + 8 * v);
      x[v] = _mm512_madd52hi_epu64(x[v], nv, mv1);
      y[v] = _mm512_madd52hi_epu64(y[v], nv, mv2);
    }
#pragma GCC unroll 40
    for (int v = 0; v + 1 < V; v++) {
      x[v] = _mm512_alignr_epi64(x[v + 1], x[v], 1);
      y[v] = _mm512_alignr_epi64(y[v + 1], y[v], 1);
    }
    x[V - 1] = _mm512_alignr_epi64(zero, x[V - 1], 1);
    y[V - 1] = _mm512_alignr_epi64(zero, y[V - 1], 1);
    x[0] = _mm512_add_epi64(x[0], _mm512_maskz_set1_epi64(1, static_cast<long long>(carry1)));
    y[0] = _mm512_add_epi64(y[0], _mm512_maskz_set1_epi64(1, static_cast<long long>(carry2)));
  }
  StoreNormalised<V>(out1, x);
  StoreNormalised<V>(out2, y);
}

using AmmPairFn = void (*)(uint64_t*, const uint64_t*, const uint64_t*, uint64_t*, const uint64_t*,
                           const uint64_t*, const Ifma&);
// Pairs pay up to this many vectors (measured: 0.6 to 0.8 of two products up to 6 vectors,
// 0.9 at 7, 0.96 at 8).
constexpr int kPairMaxVectors = 7;
template <int... I>
constexpr std::array<AmmPairFn, sizeof...(I)> AmmPairTable(std::integer_sequence<int, I...>) {
  return {&AmmPair<I + 1>...};
}
constexpr std::array<AmmPairFn, kPairMaxVectors> kAmmPair =
    AmmPairTable(std::make_integer_sequence<int, kPairMaxVectors>());

// AmmDirect from this many vectors on (when K < 8V), Amm below: measured per size on full
// powers, Amm is ahead by up to 10% at 12 to 26 digits, equal at 52, and AmmDirect ahead by 10%
// at 64 digits, 30% at 80 and 40% from 104 digits on.
constexpr int kDirectMinVectors = 7;

template <int... I>
constexpr std::array<AmmFn, sizeof...(I)> AmmTable(std::integer_sequence<int, I...>) {
  return {&Amm<I + 1>...};
}
template <int... I>
constexpr std::array<AmmFn, sizeof...(I)> AmmDirectTable(std::integer_sequence<int, I...>) {
  return {(I + 1 >= kDirectMinVectors ? &AmmDirect<I + 1> : &Amm<I + 1>)...};
}
// Amm<V> for V = 1 .. kMaxVectors, and the choice for K < 8V.
constexpr std::array<AmmFn, kMaxVectors> kAmmFull =
    AmmTable(std::make_integer_sequence<int, kMaxVectors>());
constexpr std::array<AmmFn, kMaxVectors> kAmmShort =
    AmmDirectTable(std::make_integer_sequence<int, kMaxVectors>());

// The product for the modulus of c.
inline AmmFn AmmFor(const Ifma& c) {
  return c.K < 8 * c.V ? kAmmShort[c.V - 1] : kAmmFull[c.V - 1];
}

// c := the kernel's form of the odd nl-digit modulus n (top digit non-zero); false when n has
// too many digits.
bool SetModulus(Ifma& c, const Digit* n, int nl) {
  const long nbits = 64L * nl - __builtin_clzll(n[nl - 1]);
  c.K = static_cast<int>((nbits + 68 + 51) / 52);
  c.V = (c.K + 7) / 8;
  if (c.V > kMaxVectors) return false;
  std::memset(c.n, 0, sizeof c.n);
  ToRadix52(c.n, c.K, n, nl);
  c.nsh[0] = 0;
  for (int j = 1; j < kMaxDigits52; j++) c.nsh[j] = c.n[j - 1];
  c.k0 = NegInverseLimb(n[0]) & kMask52;
  return true;
}

// x := x * d for the normalised digits x (d < 2^32; the product fits K digits).
void MulSmall(uint64_t* x, uint64_t d, int K) {
  unsigned __int128 cy = 0;
  for (int j = 0; j < K; j++) {
    const unsigned __int128 p = static_cast<unsigned __int128>(x[j]) * d + cy;
    x[j] = static_cast<uint64_t>(p) & kMask52;
    cy = p >> 52;
  }
}

}  // namespace

struct IfmaModulus {
  Ifma c;
  int nl = 0;
  std::vector<Digit> n;
  // R52^2 mod n: a second product by it turns x*y/R52 into x*y.
  alignas(64) uint64_t plain[kMaxDigits52];
  // R R52 mod n: the product of x by it is x*R mod n.
  alignas(64) uint64_t wide[kMaxDigits52];
};

namespace {

// 2^(104 K) * 2^(-64 r) mod n as radix-2^52 digits.
void SetConstant(uint64_t* out, const Ifma& c, const mpz_class& n, long r_bits) {
  mpz_class v = mpz_class(1) << (104L * c.K), inv;
  if (r_bits > 0) {
    mpz_class r = mpz_class(1) << r_bits;
    mpz_invert(inv.get_mpz_t(), r.get_mpz_t(), n.get_mpz_t());
    v *= inv;
  }
  v %= n;
  std::memset(out, 0, kMaxDigits52 * sizeof(uint64_t));
  ToRadix52(out, c.K, mpz_limbs_read(v.get_mpz_t()), static_cast<int>(mpz_size(v.get_mpz_t())));
}

}  // namespace

std::shared_ptr<const IfmaModulus> IfmaPrepare(const Digit* n, int nl) {
  if (!IfmaAvailable() || nl < 1 || nl > kIfmaMaxLimbs || (n[0] & 1) == 0 || n[nl - 1] == 0)
    return nullptr;
  auto m = std::make_shared<IfmaModulus>();
  if (!SetModulus(m->c, n, nl)) return nullptr;
  m->nl = nl;
  m->n.assign(n, n + nl);
  mpz_t tn;
  const mpz_class nz(mpz_roinit_n(tn, n, nl));
  SetConstant(m->plain, m->c, nz, 0);
  SetConstant(m->wide, m->c, nz, 52L * m->c.K - 64L * nl);
  return m;
}

namespace {

// out := the residue x (nl digits, below n) as the kernel's operand of a Montgomery product to
// R: x*y/R = (x 2^h)(y 2^h)/R52 with 2h = j = 52 K - 64 nl (j is even, and 6 <= j <= 118
// since n has more than 64 (nl - 1) bits and 52 K is below nbits + 120). The shifted operands
// stay below R52, and their product is below n^2 2^j = n (n / R) R52 < n R52, so the kernel's
// result is below 2n.
void LoadShifted(uint64_t* out, const Digit* x, const IfmaModulus& m) {
  const int h = (52 * m.c.K - 64 * m.nl) / 2;
  Digit t[kIfmaMaxLimbs + 1];
  std::memset(out, 0, 8 * m.c.V * sizeof(uint64_t));
  t[m.nl] = mpn_lshift(t, x, m.nl, h);
  ToRadix52(out, m.c.K, t, m.nl + 1);
}

// z (nl digits) := the kernel's value a, below 2n, reduced: one subtraction of n at most.
void StoreReduced(Digit* z, const uint64_t* a, const IfmaModulus& m) {
  Digit t[kIfmaMaxLimbs + 1];
  FromRadix52(t, m.nl + 1, a, m.c.K);
  if (t[m.nl] != 0 || mpn_cmp(t, m.n.data(), m.nl) >= 0) mpn_sub_n(t, t, m.n.data(), m.nl);
  std::memcpy(z, t, m.nl * sizeof(Digit));
}

}  // namespace

void IfmaMulMod(Digit* z, const Digit* x, const Digit* y, int mty, const IfmaModulus& m) {
  const Ifma& c = m.c;
  alignas(64) uint64_t a[kMaxDigits52], b[kMaxDigits52];
  const AmmFn amm = AmmFor(c);
  if (mty) {
    LoadShifted(a, x, m);
    if (x == y) {
      amm(a, a, a, c);
    } else {
      LoadShifted(b, y, m);
      amm(a, a, b, c);
    }
    StoreReduced(z, a, m);
    return;
  }
  std::memset(a, 0, 8 * c.V * sizeof(uint64_t));
  ToRadix52(a, c.K, x, m.nl);
  if (x == y) {
    amm(a, a, a, c);
  } else {
    std::memset(b, 0, 8 * c.V * sizeof(uint64_t));
    ToRadix52(b, c.K, y, m.nl);
    amm(a, a, b, c);
  }
  // a = x*y/R52 < 2n; times the constant (below n) it gives less than n + 2n^2/R52 < (1 +
  // 2^-67) n, which may take one digit more than n.
  amm(a, a, m.plain, c);
  StoreReduced(z, a, m);
}

int IfmaReduceWide(Digit* r, const Digit* w, int wl, const IfmaModulus& m) {
  const int nl = m.nl;
  while (wl > 0 && w[wl - 1] == 0) wl--;
  if (wl <= nl) {
    if (wl < nl || mpn_cmp(w, m.n.data(), nl) < 0) {
      std::memcpy(r, w, wl * sizeof(Digit));
      std::memset(r + wl, 0, (nl - wl) * sizeof(Digit));
    } else {
      Digit q[2];
      mpn_tdiv_qr(q, r, 0, w, nl, m.n.data(), nl);
    }
    return 1;
  }
  // The high part h = w / R must stay below 2^32 n for the kernel's product: h has fewer
  // bits than n plus 32.
  const int hl = wl - nl;
  const long nbits = 64L * nl - __builtin_clzll(m.n[nl - 1]);
  const long hbits = 64L * (hl - 1) + (64 - __builtin_clzll(w[wl - 1]));
  if (hbits > nbits + 31) return 0;
  const Ifma& c = m.c;
  alignas(64) uint64_t a[kMaxDigits52];
  std::memset(a, 0, 8 * c.V * sizeof(uint64_t));
  ToRadix52(a, c.K, w + nl, hl);
  // h * (R R52) / R52 = h R mod n, below 2n; with the low part below R the sum has nl + 1
  // digits and a quotient of at most two.
  AmmFor(c)(a, a, m.wide, c);
  Digit t[kIfmaMaxLimbs + 2], q[4];
  FromRadix52(t, nl + 1, a, c.K);
  t[nl] += mpn_add_n(t, t, w, nl);
  mpn_tdiv_qr(q, r, 0, t, nl + 1, m.n.data(), nl);
  return 1;
}

IfmaRow::IfmaRow(const IfmaModulus& m, int factors, int sums) : m_(m), stride_(8 * m.c.V) {
  // One row more than needed, so that the first can start on a 64-byte boundary.
  const size_t rows = static_cast<size_t>(factors) + sums + 3;
  store_.assign(rows * stride_ + 8, 0);
  uint64_t* base = store_.data();
  while (reinterpret_cast<uintptr_t>(base) % 64 != 0) base++;
  factors_ = base;
  mult_ = factors_ + static_cast<size_t>(factors) * stride_;
  sums_ = mult_ + stride_;
  scratch_ = sums_ + static_cast<size_t>(sums) * stride_;
}

void IfmaRow::SetFactor(int j, const Digit* y) {
  // y R52 mod n (below 2n), so that the kernel's product by x gives x*y mod n.
  uint64_t* f = factors_ + static_cast<size_t>(j) * stride_;
  std::memset(f, 0, stride_ * sizeof(uint64_t));
  ToRadix52(f, m_.c.K, y, m_.nl);
  AmmFor(m_.c)(f, f, m_.plain, m_.c);
}

void IfmaRow::SetMultiplier(const Digit* x) {
  std::memset(mult_, 0, stride_ * sizeof(uint64_t));
  ToRadix52(mult_, m_.c.K, x, m_.nl);
}

__attribute__((target("avx512f"))) void IfmaRow::AddProduct(int k, int j) {
  AmmFor(m_.c)(scratch_, mult_, factors_ + static_cast<size_t>(j) * stride_, m_.c);
  uint64_t* s = sums_ + static_cast<size_t>(k) * stride_;
  for (int v = 0; v < stride_; v += 8)
    _mm512_store_si512(s + v,
                       _mm512_add_epi64(_mm512_load_si512(s + v), _mm512_load_si512(scratch_ + v)));
}

void IfmaRow::TakeSum(Digit* out, int k) {
  uint64_t* s = sums_ + static_cast<size_t>(k) * stride_;
  // The sum is below 2n kMaxTerms < 2^12 R52: no carry leaves the top digit.
  Normalise(s, stride_);
  FromRadix52(out, m_.nl + 1, s, m_.c.K);
  std::memset(s, 0, stride_ * sizeof(uint64_t));
}

void IfmaMontMulPair(Digit* z1, const Digit* x1, const Digit* y1, Digit* z2, const Digit* x2,
                     const Digit* y2, const IfmaModulus& m) {
  const Ifma& c = m.c;
  if (c.V > kPairMaxVectors || c.K >= 8 * c.V) {
    // Outside the pair's sizes: one product after the other (z1 may be an operand of the second).
    alignas(64) Digit t[kIfmaMaxLimbs];
    IfmaMulMod(t, x1, y1, 1, m);
    IfmaMulMod(z2, x2, y2, 1, m);
    std::memcpy(z1, t, m.nl * sizeof(Digit));
    return;
  }
  // The operands as in IfmaMulMod; one that comes twice (a square, a value in both products)
  // is converted once.
  alignas(64) uint64_t conv[4][kMaxDigits52], out1[kMaxDigits52], out2[kMaxDigits52];
  const Digit* in[4] = {x1, y1, x2, y2};
  const uint64_t* op[4];
  for (int i = 0; i < 4; i++) {
    op[i] = nullptr;
    for (int k = 0; k < i; k++)
      if (in[k] == in[i]) op[i] = op[k];
    if (op[i]) continue;
    LoadShifted(conv[i], in[i], m);
    op[i] = conv[i];
  }
  kAmmPair[c.V - 1](out1, op[0], op[1], out2, op[2], op[3], c);
  StoreReduced(z1, out1, m);
  StoreReduced(z2, out2, m);
}

int IfmaAvailable() {
  static const int ok =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512ifma") ? 1 : 0;
  // ORPA_KERNEL=portable and the tests' override keep the portable path (core/modular/kernel.h).
  return ok && VectorKernelAllowed() ? 1 : 0;
}

int IfmaExpSmallBase(Digit* y, Digit d, const Digit* e, int el, const Digit* n, int nl) {
  if (!IfmaAvailable() || nl < 1 || nl > kIfmaMaxLimbs || (n[0] & 1) == 0 || d >> 32 != 0 ||
      el < 1 || e[el - 1] == 0 || n[nl - 1] == 0)
    return 0;
  Ifma c;
  if (!SetModulus(c, n, nl)) return 0;

  // s := d * R52 mod n, the start of the chain in the kernel's Montgomery form.
  const int shift_limbs = static_cast<int>(52L * c.K / 64),
            shift_bits = static_cast<int>(52L * c.K % 64);
  Digit num[kMaxLimbsWork + 2], q[kMaxLimbsWork + 2], r[kIfmaMaxLimbs];
  const int numl = shift_limbs + 2;
  std::memset(num, 0, numl * sizeof(Digit));
  const unsigned __int128 top = static_cast<unsigned __int128>(d) << shift_bits;
  num[shift_limbs] = static_cast<Digit>(top);
  num[shift_limbs + 1] = static_cast<Digit>(top >> 64);
  if (numl < nl) {
    std::memcpy(r, num, numl * sizeof(Digit));
    std::memset(r + numl, 0, (nl - numl) * sizeof(Digit));
  } else {
    mpn_tdiv_qr(q, r, 0, num, numl, n, nl);
  }
  alignas(64) uint64_t s[kMaxDigits52];
  std::memset(s, 0, sizeof s);
  ToRadix52(s, c.K, r, nl);

  const long ebits = 64L * (el - 1) + (64 - __builtin_clzll(e[el - 1]));
  const AmmFn amm = AmmFor(c);
  for (long pos = ebits - 2; pos >= 0; pos--) {
    amm(s, s, s, c);
    if (DigitBit(e, pos) && d != 1) MulSmall(s, d, c.K);
  }
  // Out of the Montgomery form: s / R52 is at most n, and n only for a multiple of n.
  alignas(64) uint64_t one[kMaxDigits52];
  std::memset(one, 0, sizeof one);
  one[0] = 1;
  amm(s, s, one, c);
  FromRadix52(y, nl, s, c.K);
  if (mpn_cmp(y, n, nl) >= 0) mpn_sub_n(y, y, n, nl);
  return 1;
}

}  // namespace orpa

#else  // not x86-64

#include <cstdlib>

namespace orpa {

struct IfmaModulus {};

int IfmaAvailable() {
  return 0;
}

int IfmaExpSmallBase(Digit*, Digit, const Digit*, int, const Digit*, int) {
  return 0;
}

std::shared_ptr<const IfmaModulus> IfmaPrepare(const Digit*, int) {
  return nullptr;
}

// No modulus is prepared here, so nothing below is ever called.
void IfmaMulMod(Digit*, const Digit*, const Digit*, int, const IfmaModulus&) {
  std::abort();
}
int IfmaReduceWide(Digit*, const Digit*, int, const IfmaModulus&) {
  std::abort();
}
void IfmaMontMulPair(Digit*, const Digit*, const Digit*, Digit*, const Digit*, const Digit*,
                     const IfmaModulus&) {
  std::abort();
}
IfmaRow::IfmaRow(const IfmaModulus& m, int, int)
    : m_(m), stride_(0), factors_(nullptr), mult_(nullptr), sums_(nullptr), scratch_(nullptr) {
  std::abort();
}
void IfmaRow::SetFactor(int, const Digit*) {
  std::abort();
}
void IfmaRow::SetMultiplier(const Digit*) {
  std::abort();
}
void IfmaRow::AddProduct(int, int) {
  std::abort();
}
void IfmaRow::TakeSum(Digit*, int) {
  std::abort();
}

}  // namespace orpa

#endif  // defined(__x86_64__)
