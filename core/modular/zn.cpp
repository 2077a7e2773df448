#include "core/modular/zn.h"

#include <cctype>
#include <cstring>

#include "core/bignum/natops.h"
#include "core/common/assert.h"
#include "core/common/diagnostics.h"
#include "core/common/token_reader.h"
#include "core/modular/zn_ifma.h"
#include "core/modular/zn_kernel.h"

namespace orpa {

namespace {

void ZeroLimbs(Digit* p, int k) {
  if (k > 0) std::memset(p, 0, k * sizeof(Digit));
}
void CopyLimbs(Digit* dst, const Digit* src, int k) {
  if (k > 0 && dst != src) std::memmove(dst, src, k * sizeof(Digit));
}

// A residue handed to an operation of zn must have room for nl + 1 digits; an output that
// has none yet (a default-constructed Residue) gets it.
Digit* Out(Residue& z, const Zn& zn) {
  if (static_cast<int>(z.d.size()) < zn.nl + 1) {
    z.d.assign(zn.nl + 1, 0);
    z.len = 1;
  }
  return z.d.data();
}
// The invariant of a residue of zn (zn.h): its value is below n, len is its normalised
// length, and the digits from len up to index nl are 0.
[[maybe_unused]] bool IsCanonical(const Residue& x, const Zn& zn) {
  const Digit* p = x.d.data();
  if (x.len < 1 || x.len > zn.nl || x.len != NatNormLen(p, x.len)) return false;
  for (int i = x.len; i <= zn.nl; ++i)
    if (p[i] != 0) return false;
  return mpn_cmp(p, zn.n.data(), zn.nl) < 0;
}

const Digit* In(const Residue& x, const Zn& zn) {
  if (static_cast<int>(x.d.size()) < zn.nl + 1)
    Fatal(kInternalErrorStatus, stderr,
          "%%!%% residue too short for its modulus (%zu digits for %d)\n", x.d.size(), zn.nl);
  ORPA_ASSERT(IsCanonical(x, zn));
  return x.d.data();
}

void SetLen(Residue& z, const Zn& zn) {
  z.len = NatNormLen(z.d.data(), zn.nl);
}

// z := the nl-limb value at src (below n), with the length set.
void Finish(Residue& z, const Digit* src, const Zn& zn) {
  CopyLimbs(z.d.data(), src, zn.nl);
  z.d[zn.nl] = 0;
  SetLen(z, zn);
}

void NeedOdd(const Zn& zn) {
  if ((zn.n[0] & 1) == 0)
    Fatal(kInternalErrorStatus, stderr, "%%!%% Montgomery arithmetic needs an odd modulus\n");
}

// Mbuf takes a product of 2*nl digits. Mtybuf is twice as large because ZnExpSmallBase also keeps
// a padded modulus and its running value there: 2*(nl + 1) + (nl + 1) + (nl + 1) = 4*nl + 4.
void AllocScratch(Zn& zn) {
  int nl = zn.nl;
  zn.bufl = 2 * nl + 1;
  zn.Mbuf.assign(2 * nl + 2, 0);
  zn.tbuf.assign(2 * nl + 4, 0);
  zn.Mtybuf.assign(4 * nl + 4, 0);
}

}  // namespace

// ---- kernels ----

// The carries of the k passes are parked in the limbs that each pass clears and are added
// once at the end.
void KernRedcN(Digit* z, Digit* T, const Digit* np, int k, Digit V) {
  // m makes T[i] + m*np[0] a multiple of 2^64, so limb i becomes zero and can hold the carry,
  // whose true place is limb i + k. The passes take m from limbs below k, where no pending carry
  // belongs.
  for (int i = 0; i < k; i++) {
    Digit m = T[i] * V;
    T[i] = mpn_addmul_1(T + i, np, k, m);
  }
  Digit cy = mpn_add_n(z, T + k, T, k);
  // For T < np * 2^(64k) the sum is below 2*np, so one subtraction is enough; cy is the bit that
  // did not fit in k limbs.
  if (cy || mpn_cmp(z, np, k) >= 0) mpn_sub_n(z, z, np, k);
}

Digit NegInverseLimb(Digit n0) {
  Digit inv = n0;  // correct to 3 bits for odd n0; each step doubles the precision
  // The precision runs 3, 6, 12, 24, 48, 96 bits, so five steps cover 64. For n0 = 3 the start is
  // right because 3 * 3 = 9 leaves 1 modulo 8.
  for (int i = 0; i < 5; i++) inv *= 2 - n0 * inv;
  return -inv;
}

void KernRedc(Digit* z, Digit* T, const Zn& zn) {
  KernRedcN(z, T, zn.n.data(), zn.nl, zn.V);
}

// The vector kernel's form of n when products of this size (Montgomery products when mty is
// set, else plain ones) go there, else null.
const IfmaModulus* VectorModulus(Zn& zn, bool mty) {
  if (zn.nl < (mty ? kIfmaMontMinLimbs : kIfmaMulMinLimbs)) return nullptr;
  // ifmaTried also records a failed attempt, so a null result is not prepared again for each
  // product.
  if (!zn.ifmaTried) {
    zn.ifma = IfmaPrepare(zn.n.data(), zn.nl);
    zn.ifmaTried = 1;
  }
  return zn.ifma.get();
}

void KernMontMul(Digit* z, const Digit* x, const Digit* y, Zn& zn) {
  NeedOdd(zn);
  if (const IfmaModulus* m = VectorModulus(zn, true)) return IfmaMulMod(z, x, y, 1, *m);
  Digit* T = zn.Mtybuf.data();
  if (x == y)
    mpn_sqr(T, x, zn.nl);
  else
    mpn_mul_n(T, x, y, zn.nl);
  KernRedc(z, T, zn);
}

void KernMontSqr(Digit* z, const Digit* x, Zn& zn) {
  NeedOdd(zn);
  if (const IfmaModulus* m = VectorModulus(zn, true)) return IfmaMulMod(z, x, x, 1, *m);
  Digit* T = zn.Mtybuf.data();
  mpn_sqr(T, x, zn.nl);
  KernRedc(z, T, zn);
}

void KernReduce(Digit* z, const Digit* T, int k, Zn& zn) {
  int nl = zn.nl;
  k = NatNormLen(T, k);
  // A value already below n is copied and padded to nl limbs. This also keeps a dividend shorter
  // than its divisor away from mpn_tdiv_qr, which does not accept one.
  if (k < nl || (k == nl && mpn_cmp(T, zn.n.data(), nl) < 0)) {
    CopyLimbs(z, T, k);
    ZeroLimbs(z + k, nl - k);
    return;
  }
  int ql = k - nl + 1;
  // tbuf has 2*nl + 4 limbs and the quotient needs k - nl + 1, so inputs of up to 3*nl + 3 limbs
  // avoid an allocation: for nl = 2, up to 9.
  if (ql <= static_cast<int>(zn.tbuf.size())) {
    mpn_tdiv_qr(zn.tbuf.data(), z, 0, T, k, zn.n.data(), nl);
  } else {
    std::vector<Digit> q(ql);
    mpn_tdiv_qr(q.data(), z, 0, T, k, zn.n.data(), nl);
  }
}

void KernPlainMul(Digit* z, const Digit* x, const Digit* y, Zn& zn) {
  if (x == y) return KernPlainSqr(z, x, zn);
  if (const IfmaModulus* m = VectorModulus(zn, false)) return IfmaMulMod(z, x, y, 0, *m);
  int xl = NatNormLen(x, zn.nl), yl = NatNormLen(y, zn.nl);
  Digit* T = zn.Mbuf.data();
  if (xl >= yl)
    mpn_mul(T, x, xl, y, yl);
  else
    mpn_mul(T, y, yl, x, xl);
  KernReduce(z, T, xl + yl, zn);
}

void KernPlainSqr(Digit* z, const Digit* x, Zn& zn) {
  if (const IfmaModulus* m = VectorModulus(zn, false)) return IfmaMulMod(z, x, x, 0, *m);
  int xl = NatNormLen(x, zn.nl);
  Digit* T = zn.Mbuf.data();
  mpn_sqr(T, x, xl);
  KernReduce(z, T, 2 * xl, zn);
}

// ---- context ----

Zn::Zn(const Zn& o)
    : n(o.n),
      nl(o.nl),
      V(o.V),
      Vl(o.Vl),
      mty(o.mty),
      mtyl(o.mtyl),
      mtyok(o.mtyok),
      nonResQ(o.nonResQ ? std::make_unique<Residue>(*o.nonResQ) : nullptr),
      ifma(o.ifma),
      ifmaTried(o.ifmaTried) {
  AllocScratch(*this);
}

Zn& Zn::operator=(const Zn& o) {
  // Zn(o) is a temporary, so this picks the move assignment and does not call itself.
  if (this != &o) *this = Zn(o);
  return *this;
}

Zn ZnCreate(const Digit* n, int nl) {
  Zn zn;
  nl = NatNormLen(n, nl);
  if (nl == 1 && n[0] == 0) Fatal(kInternalErrorStatus, stderr, "%%!%% modulus 0\n");
  zn.n.assign(n, n + nl);
  zn.nl = nl;
  AllocScratch(zn);
  // The constant depends on the lowest digit only; ZnMtyInit makes it official.
  if (n[0] & 1) zn.V = NegInverseLimb(n[0]);
  return zn;
}

Zn ZnCreate(const BigNat& n) {
  return ZnCreate(n.data(), n.len());
}

Zn ZnCopy(const Zn& zn) {
  return Zn(zn);
}

bool ZnMtyInit(Zn& zn, int k) {
  (void)k;  // the reduction always removes nl digits
  if ((zn.n[0] & 1) == 0) return false;
  zn.V = NegInverseLimb(zn.n[0]);
  zn.Vl = 1;
  zn.mtyl = zn.nl;
  zn.mty = 1;
  zn.mtyok = 1;
  return true;
}

BigNat ZnModulus(const Zn& zn) {
  return NatFromDigits(zn.n.data(), zn.nl);
}

// ---- residues ----

Residue ZnNew(const Zn& zn) {
  Residue x;
  x.d.assign(zn.nl + 1, 0);
  return x;
}

Residue ZnDup(const Residue& x) {
  return x;
}

void ZnAssign(Residue& dst, const Residue& src, const Zn& zn) {
  if (&dst == &src) return;
  const Digit* s = In(src, zn);
  Out(dst, zn);
  Finish(dst, s, zn);
}

void ZnSetZero(Residue& x, const Zn& zn) {
  ZeroLimbs(Out(x, zn), zn.nl + 1);
  x.len = 1;
}

void ZnSetInt(Residue& x, Digit v, const Zn& zn) {
  Digit* p = Out(x, zn);
  // Only a one-digit modulus can be at or below a digit; keep the residue canonical.
  if (zn.nl == 1 && v >= zn.n[0]) v %= zn.n[0];
  ZeroLimbs(p, zn.nl + 1);
  p[0] = v;
  x.len = 1;
}

void ZnSetDigits(Residue& x, const Digit* v, int k, Zn& zn) {
  Digit* p = Out(x, zn);
  if (k < 1) {
    ZnSetZero(x, zn);
    return;
  }
  k = NatNormLen(v, k);
  if (v == p) {  // reducing a residue's own digits: work on a copy
    std::vector<Digit> copy(v, v + k);
    KernReduce(p, copy.data(), k, zn);
  } else {
    KernReduce(p, v, k, zn);
  }
  p[zn.nl] = 0;
  SetLen(x, zn);
}

void ZnSetNat(Residue& x, const BigNat& v, Zn& zn) {
  ZnSetDigits(x, v.data(), v.len(), zn);
}

void ZnFromBigInt(Residue& x, const BigInt& z, Zn& zn) {
  mpz_srcptr m = z.get_mpz_t();
  size_t k = mpz_size(m);
  if (k == 0) {
    ZnSetZero(x, zn);
    return;
  }
  // The limbs give the magnitude and the sign is applied afterwards, so -3 modulo 10 becomes 3 and
  // then 7.
  ZnSetDigits(x, mpz_limbs_read(m), static_cast<int>(k), zn);
  if (mpz_sgn(m) < 0) ZnNeg(x, zn);
}

BigNat ZnToNat(const Residue& x) {
  return NatFromDigits(x.data(), x.len);
}

BigInt ZnToBigInt(const Residue& x) {
  return IntFromNat(ZnToNat(x));
}

int ZnRead(Residue& x, FILE* stream, Zn& zn) {
  constexpr size_t kTokenMax = 3100;
  std::string tok;
  if (ReadBoundedToken(stream, tok, kTokenMax, LongToken::kSkipRest) != TokenRead::kToken) return 0;
  std::string num = tok;
  if (!tok.empty() && tok[0] == '#') {
    size_t open = tok.find('{');
    size_t close = open == std::string::npos ? open : tok.find('}', open + 1);
    if (close == std::string::npos) return 0;
    num = tok.substr(open + 1, close - open - 1);
  }
  size_t at = 0;
  if (at < num.size() && (num[at] == '+' || num[at] == '-')) at++;
  if (at == num.size()) return 0;
  for (size_t i = at; i < num.size(); i++)
    if (!isdigit(static_cast<unsigned char>(num[i]))) return 0;
  BigInt z;
  if (z.set_str(num[0] == '+' ? num.substr(1) : num, 10) != 0) return 0;
  ZnFromBigInt(x, z, zn);
  return 1;
}

int ZnPrint(const Residue& x) {
  return ZnFprint(stdout, x);
}

int ZnFprint(FILE* stream, const Residue& x) {
  return NatFprint(stream, ZnToNat(x), 10);
}

int ZnIsZero(const Residue& x) {
  return x.len == 1 && x.d[0] == 0;
}

int ZnIsOne(const Residue& x) {
  return x.len == 1 && x.d[0] == 1;
}

BigNat ZnModulusMinusOne(const Zn& zn) {
  BigNat x = ZnModulus(zn);
  mpn_sub_1(x.data(), x.data(), x.len(), 1);
  NatNormalise(x);
  return x;
}

int ZnIsMinusOne(const Residue& x, const Zn& zn) {
  // x + 1 = n, digit by digit.
  Digit carry = 1;
  for (int i = 0; i < zn.nl; ++i) {
    const Digit xi = i < x.len ? x.d[i] : 0;
    const Digit s = xi + carry;
    // s < xi holds exactly when the addition wrapped. For n = 2^64 and x = 2^64 - 1, digit 0 gives
    // 0 with carry 1 and digit 1 gives 0 + 1 = 1, both equal to n.
    carry = s < xi;
    if (s != zn.n[i]) return 0;
  }
  return carry == 0 && x.len <= zn.nl;
}

int ZnJacobi(const Residue& x, const Zn& zn) {
  ORPA_ASSERT((zn.n[0] & 1) == 1);
  mpz_t tx, tn;
  return mpz_jacobi(mpz_roinit_n(tx, x.data(), x.len), mpz_roinit_n(tn, zn.n.data(), zn.nl));
}

int ZnEqual(const Residue& x, const Residue& y) {
  return x.len == y.len && mpn_cmp(x.data(), y.data(), x.len) == 0;
}

void ZnAdd(Residue& x, const Residue& y, Zn& zn) {
  Digit* p = Out(x, zn);
  const Digit* q = In(y, zn);
  int nl = zn.nl;
  Digit cy = mpn_add_n(p, p, q, nl);
  // Both operands are below n, so the sum is below 2n. A carry is the missing top bit, and the
  // borrow of the subtraction cancels it.
  if (cy || mpn_cmp(p, zn.n.data(), nl) >= 0) mpn_sub_n(p, p, zn.n.data(), nl);
  SetLen(x, zn);
}

void ZnAddInt(Residue& x, Digit v, Zn& zn) {
  Digit* p = Out(x, zn);
  int nl = zn.nl;
  if (nl == 1 && v >= zn.n[0]) v %= zn.n[0];  // so that x + v < 2n always holds
  Digit cy = mpn_add_1(p, p, nl, v);
  if (cy || mpn_cmp(p, zn.n.data(), nl) >= 0) mpn_sub_n(p, p, zn.n.data(), nl);
  SetLen(x, zn);
}

void ZnSub(Residue& x, const Residue& y, Zn& zn) {
  Digit* p = Out(x, zn);
  const Digit* q = In(y, zn);
  int nl = zn.nl;
  // A borrow means x < y; adding n once corrects the wrapped difference, and the carry out cancels
  // the borrow.
  if (mpn_sub_n(p, p, q, nl)) mpn_add_n(p, p, zn.n.data(), nl);
  SetLen(x, zn);
}

void ZnSubInt(Residue& x, Digit v, Zn& zn) {
  Digit* p = Out(x, zn);
  int nl = zn.nl;
  if (nl == 1 && v >= zn.n[0]) v %= zn.n[0];
  if (mpn_sub_1(p, p, nl, v)) mpn_add_n(p, p, zn.n.data(), nl);
  SetLen(x, zn);
}

void ZnNeg(Residue& x, Zn& zn) {
  Digit* p = Out(x, zn);
  // n - 0 would store n itself, which is not canonical.
  if (ZnIsZero(x)) return;
  mpn_sub_n(p, zn.n.data(), p, zn.nl);
  SetLen(x, zn);
}

void ZnMult(Residue& z, const Residue& x, const Residue& y, Zn& zn) {
  ORPA_ASSERT(!zn.mty || zn.mtyok);
  const Digit* a = In(x, zn);
  const Digit* b = In(y, zn);
  KernMul(Out(z, zn), a, b, zn);
  SetLen(z, zn);
}

void ZnSquare(Residue& z, const Residue& x, Zn& zn) {
  ORPA_ASSERT(!zn.mty || zn.mtyok);
  const Digit* a = In(x, zn);
  KernSqr(Out(z, zn), a, zn);
  SetLen(z, zn);
}

void ZnMultPair(Residue& z1, const Residue& x1, const Residue& y1, Residue& z2, const Residue& x2,
                const Residue& y2, Zn& zn) {
  ORPA_ASSERT(&z1 != &z2 && &z1 != &x2 && &z1 != &y2);
  if (zn.mty) {
    if (const IfmaModulus* m = VectorModulus(zn, true)) {
      NeedOdd(zn);
      const Digit *a1 = In(x1, zn), *b1 = In(y1, zn), *a2 = In(x2, zn), *b2 = In(y2, zn);
      IfmaMontMulPair(Out(z1, zn), a1, b1, Out(z2, zn), a2, b2, *m);
      SetLen(z1, zn);
      SetLen(z2, zn);
      return;
    }
  }
  ZnMult(z1, x1, y1, zn);
  ZnMult(z2, x2, y2, zn);
}

void ZnMultInt(Residue& x, Digit v, Zn& zn) {
  Digit* p = Out(x, zn);
  Digit* T = zn.Mbuf.data();
  // The multiple has at most nl + 1 digits. Scaling is linear, so (x*R)*v reduces to (x*v)*R and
  // either form is kept.
  T[zn.nl] = mpn_mul_1(T, p, zn.nl, v);
  KernReduce(p, T, zn.nl + 1, zn);
  SetLen(x, zn);
}

int ZnInverse(Residue& z, const Residue& x, Zn& zn) {
  const Digit* a = In(x, zn);
  Digit* out = Out(z, zn);
  mpz_t tx, tn;
  mpz_srcptr mx = mpz_roinit_n(tx, a, ZnIsZero(x) ? 0 : x.len);
  mpz_srcptr mn = mpz_roinit_n(tn, zn.n.data(), zn.nl);
  mpz_class g, s;
  mpz_gcdext(g.get_mpz_t(), s.get_mpz_t(), nullptr, mx, mn);
  int ok = mpz_cmp_ui(g.get_mpz_t(), 1) == 0;
  mpz_class& r = ok ? s : g;
  // s may be negative: for x = 3 and n = 10, 3*(-3) + 10 = 1 gives s = -3, which mpz_mod turns
  // into 7.
  if (ok) mpz_mod(r.get_mpz_t(), r.get_mpz_t(), mn);
  // The result sits in g or s by now, so z may be x and can be cleared. For x = 0 the gcd is n,
  // which fits nl digits but is not a canonical residue.
  ZeroLimbs(out, zn.nl + 1);
  size_t k = mpz_size(r.get_mpz_t());
  CopyLimbs(out, mpz_limbs_read(r.get_mpz_t()), static_cast<int>(k));
  SetLen(z, zn);
  return ok;
}

int ZnDivide(Residue& z, const Residue& x, const Residue& y, Zn& zn) {
  Residue inv = ZnNew(zn);
  if (!ZnInverse(inv, y, zn)) {
    ZnAssign(z, inv, zn);
    return 0;
  }
  ZnMult(z, inv, x, zn);
  return 1;
}

void ZnHalve(Residue& x, int k, Zn& zn) {
  Digit* p = Out(x, zn);
  int nl = zn.nl;
  const Digit* n = zn.n.data();
  if ((n[0] & 1) == 0) {
    // Outside the contract (n even): halve bit by bit as (x + n*[x odd]) / 2, in bounds.
    for (; k > 0; k--) {
      if (p[0] & 1) p[nl] = mpn_add_n(p, p, n, nl);
      mpn_rshift(p, p, nl + 1, 1);
    }
    SetLen(x, zn);
    return;
  }
  // Up to 63 halvings at once: add the multiple of n that clears the low s bits, then shift.
  Digit ninv = NegInverseLimb(n[0]);
  while (k > 0) {
    // mpn_rshift takes at most 63, and shifting a Digit by 64 would be undefined.
    int s = k < 63 ? k : 63;
    // m = -x/n modulo 2^s makes x + m*n divisible by 2^s. For n = 7, x = 3, s = 2: m = 3 and (3 +
    // 21)/4 = 6. Since m <= 2^s - 1, the quotient is below n and needs no final subtraction.
    Digit m = (p[0] * ninv) & ((Digit(1) << s) - 1);
    p[nl] = mpn_addmul_1(p, n, nl, m);
    mpn_rshift(p, p, nl + 1, s);
    k -= s;
  }
  SetLen(x, zn);
}

void ZnDouble(Residue& x, int k, Zn& zn) {
  Digit* p = Out(x, zn);
  int nl = zn.nl;
  Digit* T = zn.Mbuf.data();
  while (k > 0) {
    int s = k < 63 ? k : 63;
    // The bits shifted out become digit nl. Reducing in every round keeps the next input below n,
    // so T never needs more than nl + 1 digits.
    T[nl] = mpn_lshift(T, p, nl, s);
    KernReduce(p, T, nl + 1, zn);
    k -= s;
  }
  SetLen(x, zn);
}

void ZnToMty(Residue& dst, const Residue& src, Zn& zn) {
  const Digit* s = In(src, zn);
  int nl = zn.nl;
  Digit* T = zn.Mtybuf.data();
  // With zeros below it, src in the upper half stands for src * 2^(64*nl). The remainder comes
  // from division and not from V, so even n works too, as the fallback of ZnExpSmallBase needs.
  ZeroLimbs(T, nl);
  CopyLimbs(T + nl, s, nl);
  Digit* d = Out(dst, zn);
  mpn_tdiv_qr(zn.tbuf.data(), d, 0, T, 2 * nl, zn.n.data(), nl);
  SetLen(dst, zn);
}

void ZnFromMty(Residue& dst, const Residue& src, Zn& zn) {
  NeedOdd(zn);
  const Digit* s = In(src, zn);
  int nl = zn.nl;
  Digit* T = zn.Mtybuf.data();
  CopyLimbs(T, s, nl);
  // Reduction divides by R, and src alone in the low half is already below n*R, so one pass yields
  // the canonical src/R.
  ZeroLimbs(T + nl, nl);
  KernRedc(Out(dst, zn), T, zn);
  SetLen(dst, zn);
}

}  // namespace orpa
