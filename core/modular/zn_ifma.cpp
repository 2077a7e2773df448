#include "core/modular/zn_ifma.h"

// GCC 12 reports its own intrinsics' undefined pass-through operands as maybe uninitialized.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#include <gmpxx.h>

#include <array>
#include <cstring>
#include <utility>
#include <vector>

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
  alignas(64) uint64_t t[8 * V];
  for (int v = 0; v < V; v++) _mm512_store_si512(t + 8 * v, acc[v]);
  uint64_t cy = 0;
  for (int j = 0; j < 8 * V; j++) {
    const uint64_t s = t[j] + cy;
    out[j] = s & kMask52;
    cy = s >> 52;
  }
}

using AmmFn = void (*)(uint64_t*, const uint64_t*, const uint64_t*, const Ifma&);

template <int... I>
constexpr std::array<AmmFn, sizeof...(I)> AmmTable(std::integer_sequence<int, I...>) {
  return {&Amm<I + 1>...};
}
// Amm<V> for V = 1 .. kMaxVectors.
constexpr std::array<AmmFn, kMaxVectors> kAmm =
    AmmTable(std::make_integer_sequence<int, kMaxVectors>());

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
  const long nbits = 64L * nl - __builtin_clzll(n[nl - 1]);
  m->c.K = static_cast<int>((nbits + 68 + 51) / 52);
  m->c.V = (m->c.K + 7) / 8;
  if (m->c.V > kMaxVectors) return nullptr;
  std::memset(m->c.n, 0, sizeof m->c.n);
  ToRadix52(m->c.n, m->c.K, n, nl);
  m->c.k0 = NegInverseLimb(n[0]) & kMask52;
  m->nl = nl;
  m->n.assign(n, n + nl);
  mpz_t tn;
  const mpz_class nz(mpz_roinit_n(tn, n, nl));
  SetConstant(m->plain, m->c, nz, 0);
  return m;
}

void IfmaMulMod(Digit* z, const Digit* x, const Digit* y, int mty, const IfmaModulus& m) {
  const Ifma& c = m.c;
  alignas(64) uint64_t a[kMaxDigits52], b[kMaxDigits52];
  std::memset(a, 0, 8 * c.V * sizeof(uint64_t));
  ToRadix52(a, c.K, x, m.nl);
  const AmmFn amm = kAmm[c.V - 1];
  if (x == y) {
    amm(a, a, a, c);
  } else {
    std::memset(b, 0, 8 * c.V * sizeof(uint64_t));
    ToRadix52(b, c.K, y, m.nl);
    amm(a, a, b, c);
  }
  Digit t[kIfmaMaxLimbs + 4];
  if (mty) {
    // x*y/R = (x*y/R52) * 2^j with j = 52 K - 64 nl (5 to 119, since n has more than
    // 64 (nl - 1) bits and 52 K is below nbits + 120): a shift and a division with a quotient
    // of at most four digits, far cheaper than a second product.
    FromRadix52(t, m.nl + 1, a, c.K);
    const int j = 52 * c.K - 64 * m.nl, limbs = j / 64, bits = j % 64;
    Digit w[kIfmaMaxLimbs + 6], q[8];
    std::memset(w, 0, limbs * sizeof(Digit));
    const int tl = m.nl + 1;
    w[limbs + tl] = bits ? mpn_lshift(w + limbs, t, tl, bits) : 0;
    if (!bits) std::memcpy(w + limbs, t, tl * sizeof(Digit));
    const int wl = limbs + tl + 1;
    mpn_tdiv_qr(q, z, 0, w, wl, m.n.data(), m.nl);
    return;
  }
  // a = x*y/R52 < 2n; times the constant (below n) it gives less than n + 2n^2/R52 < (1 +
  // 2^-67) n, which may take one digit more than n: one subtraction of n at most.
  amm(a, a, m.plain, c);
  FromRadix52(t, m.nl + 1, a, c.K);
  if (t[m.nl] != 0 || mpn_cmp(t, m.n.data(), m.nl) >= 0) mpn_sub_n(t, t, m.n.data(), m.nl);
  std::memcpy(z, t, m.nl * sizeof(Digit));
}

int IfmaAvailable() {
  static const int ok =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512ifma") ? 1 : 0;
  return ok;
}

int IfmaExpSmallBase(Digit* y, Digit d, const Digit* e, int el, const Digit* n, int nl) {
  if (!IfmaAvailable() || nl < 1 || nl > kIfmaMaxLimbs || (n[0] & 1) == 0 || d >> 32 != 0 ||
      el < 1 || e[el - 1] == 0 || n[nl - 1] == 0)
    return 0;
  const long nbits = 64L * nl - __builtin_clzll(n[nl - 1]);
  Ifma c;
  c.K = static_cast<int>((nbits + 68 + 51) / 52);
  c.V = (c.K + 7) / 8;
  if (c.V > kMaxVectors) return 0;
  std::memset(c.n, 0, sizeof c.n);
  ToRadix52(c.n, c.K, n, nl);
  c.k0 = NegInverseLimb(n[0]) & kMask52;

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
  const AmmFn amm = kAmm[c.V - 1];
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
