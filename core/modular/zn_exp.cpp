#include "core/modular/zn_exp.h"

#include <cstring>
#include <vector>

#include "core/common/diagnostics.h"
#include "core/modular/exp_window.h"
#include "core/modular/zn_ifma.h"
#include "core/modular/zn_kernel.h"

namespace orpa {

namespace {

// Bits of the top digit from its leading 1 inclusive (the exponent's top digit must be set).
int TopBits(const Digit* e, int el, const char* what) {
  if (el < 1 || e[el - 1] == 0) Fatal(kInternalErrorStatus, stderr, "Error, %s is 0\n", what);
  return kDigitBits - __builtin_clzll(e[el - 1]);
}

// The m bits of e starting at bit pos (m <= 7).
unsigned Bits(const Digit* e, int el, long pos, int m) {
  long li = pos / kDigitBits;
  int sh = pos % kDigitBits;
  Digit w = e[li] >> sh;
  if (sh + m > kDigitBits && li + 1 < el) w |= e[li + 1] << (kDigitBits - sh);
  return static_cast<unsigned>(w & ((Digit(1) << m) - 1));
}

void Store(Residue& z, const Digit* s, Zn& zn) {
  if (static_cast<int>(z.d.size()) < zn.nl + 1) z.d.assign(zn.nl + 1, 0);
  std::memcpy(z.d.data(), s, zn.nl * sizeof(Digit));
  z.d[zn.nl] = 0;
  z.len = NatNormLen(z.d.data(), zn.nl);
}

const Digit* Operand(const Residue& x, const Zn& zn) {
  if (static_cast<int>(x.d.size()) < zn.nl + 1)
    Fatal(kInternalErrorStatus, stderr, "%%!%% residue too short for its modulus\n");
  return x.data();
}

}  // namespace

void ZnExpBinary(Residue& z, const Residue& x, const Digit* e, int el, Zn& zn) {
  int es = TopBits(e, el, "es");
  const Digit* xv = Operand(x, zn);
  std::vector<Digit> s(xv, xv + zn.nl);
  long nbits = es + static_cast<long>(kDigitBits) * (el - 1);
  for (long pos = nbits - 2; pos >= 0; pos--) {
    KernSqr(s.data(), s.data(), zn);
    if (DigitBit(e, pos)) KernMul(s.data(), s.data(), xv, zn);
  }
  Store(z, s.data(), zn);
}

void ZnExpBlock(Residue& z, const Residue& x, const Digit* e, int el, int m, Zn& zn) {
  if (m < 1 || m > 7) return ZnExpBinary(z, x, e, el, zn);
  int es = TopBits(e, el, "nbits");
  int nl = zn.nl;
  const Digit* xv = Operand(x, zn);
  // Odd powers x, x^3, ..., x^(2^m - 1), then the running value s, in one block.
  int entries = 1 << (m - 1);
  std::vector<Digit> work(static_cast<size_t>(entries + 2) * nl);
  Digit* table = work.data();
  Digit* sq = table + static_cast<size_t>(entries) * nl;
  Digit* s = sq + nl;
  std::memcpy(table, xv, nl * sizeof(Digit));
  if (entries > 1) {
    KernSqr(sq, xv, zn);
    for (int i = 1; i < entries; i++) KernMul(table + i * nl, sq, table + (i - 1) * nl, zn);
  }
  long nbits = es + static_cast<long>(kDigitBits) * (el - 1);
  long qs = nbits / m;
  int rs = static_cast<int>(nbits % m);
  if (rs == 0) {
    qs--;
    rs = m;
  }
  long pos = qs * m;  // low bit of the leading window
  unsigned w0 = Bits(e, el, pos, rs);
  std::memcpy(s, table + static_cast<size_t>(kExpWindow.odd[w0]) * nl, nl * sizeof(Digit));
  for (int i = 0; i < kExpWindow.shift[w0]; i++) KernSqr(s, s, zn);
  for (long j = 0; j < qs; j++) {
    pos -= m;
    unsigned w = Bits(e, el, pos, m);
    int t = w ? kExpWindow.shift[w] : 0;
    for (int i = 0; i < m - t; i++) KernSqr(s, s, zn);
    if (w) {
      KernMul(s, s, table + static_cast<size_t>(kExpWindow.odd[w]) * nl, zn);
      for (int i = 0; i < t; i++) KernSqr(s, s, zn);
    }
  }
  Store(z, s, zn);
}

void ZnExpSmallBase(Residue& z, const Residue& x, const Digit* e, int el, Zn& zn) {
  int es = TopBits(e, el, "es");
  int nl = zn.nl;
  const Digit* xv = Operand(x, zn);
  if (x.len > 1 || !zn.mtyok || (zn.n[0] & 1) == 0) {
    // Outside the method's conditions: a plain power, then into Montgomery form.
    Residue y = ZnNew(zn);
    {
      ZnMtyScope plain(zn, 0);
      ZnExp(y, x, 0, e, el, zn);
    }
    ZnToMty(z, y, zn);
    return;
  }
  Digit d = xv[0];
  Digit* T = zn.Mtybuf.data();  // 2 (nl + 1) limbs
  long nbits = es + static_cast<long>(kDigitBits) * (el - 1);
  // When d * n <= R, s^2 * d stays below n * R and the powers stay in Montgomery form on nl
  // digits: one reduction per bit absorbs the multiplication by the base.
  const unsigned __int128 top = zn.n[nl - 1];
  if ((top + 1) * d <= static_cast<unsigned __int128>(1) << kDigitBits) {
    Digit* s = T + 2 * nl;  // nl limbs
    std::memset(T, 0, nl * sizeof(Digit));
    T[nl] = d;
    mpn_tdiv_qr(zn.tbuf.data(), s, 0, T, nl + 1, zn.n.data(), nl);
    for (long pos = nbits - 2; pos >= 0; pos--) {
      mpn_sqr(T, s, nl);
      if (DigitBit(e, pos) && d != 1) mpn_mul_1(T, T, 2 * nl, d);
      KernRedcN(s, T, zn.n.data(), nl, zn.V);
    }
    Store(z, s, zn);
    return;
  }
  // Otherwise work in the form y * R' mod n with R' = 2^(64 (nl + 1)): then s^2 * d stays below
  // n * R' for any digit d.
  int k = nl + 1;
  Digit* np = T + 2 * k;  // n padded to k limbs
  Digit* s = np + k;      // k limbs
  std::memcpy(np, zn.n.data(), nl * sizeof(Digit));
  np[nl] = 0;
  std::memset(T, 0, (nl + 2) * sizeof(Digit));
  T[nl + 1] = d;
  mpn_tdiv_qr(zn.tbuf.data(), s, 0, T, nl + 2, zn.n.data(), nl);
  s[nl] = 0;
  for (long pos = nbits - 2; pos >= 0; pos--) {
    mpn_sqr(T, s, k);
    if (DigitBit(e, pos) && d != 1) mpn_mul_1(T, T, 2 * k, d);
    KernRedcN(s, T, np, k, zn.V);
  }
  Store(z, s, zn);
  ZnHalve(z, kDigitBits, zn);  // y * R' / 2^64 = y * R
}

void ZnExpGmp(Residue& z, const Residue& x, int small, const Digit* e, int el, Zn& zn) {
  if (el < 1 || e[el - 1] == 0)
    Fatal(kInternalErrorStatus, stderr, "Error, %s is 0\n", (small || el <= 1) ? "es" : "nbits");
  const Digit* xv = Operand(x, zn);
  // The base as a plain value: a small base is one already, and so is x outside Montgomery mode.
  const bool from_mty = !small && zn.mty;
  Residue plain = ZnNew(zn);
  if (from_mty)
    ZnFromMty(plain, x, zn);
  else
    Store(plain, xv, zn);
  mpz_t base, ex, mod, r;
  mpz_init2(r, 64 * (zn.nl + 1));
  mpz_powm(r, mpz_roinit_n(base, plain.data(), plain.len), mpz_roinit_n(ex, e, el),
           mpz_roinit_n(mod, zn.n.data(), zn.nl));
  // r < n: its digits go in place, zero-padded to nl.
  const int rl = static_cast<int>(mpz_size(r));
  std::memset(plain.data(), 0, (zn.nl + 1) * sizeof(Digit));
  if (rl > 0) std::memcpy(plain.data(), mpz_limbs_read(r), rl * sizeof(Digit));
  plain.len = NatNormLen(plain.data(), zn.nl);
  mpz_clear(r);
  // A small base gives the Montgomery form whatever mty is; otherwise the form of x.
  if (small || zn.mty)
    ZnToMty(z, plain, zn);
  else
    ZnAssign(z, plain, zn);
}

bool ZnExpUsesGmp(int small, int nl) {
  if (!small)
    return !(nl >= kZnExpBlockOwnMinLimbs && nl <= kZnExpBlockOwnMaxLimbs &&
             nl >= kIfmaMontMinLimbs && IfmaAvailable());
  return nl < kZnExpSmallOwnMinLimbs || nl > kZnExpSmallOwnMaxLimbs;
}

int ZnExpSmallBaseIfma(Residue& z, const Residue& x, const Digit* e, int el, Zn& zn) {
  const Digit* xv = Operand(x, zn);
  if (x.len > 1 || !zn.mtyok) return 0;
  Digit* y = zn.Mbuf.data();  // nl digits
  if (!IfmaExpSmallBase(y, xv[0], e, el, zn.n.data(), zn.nl)) return 0;
  Store(z, y, zn);
  ZnToMty(z, z, zn);
  return 1;
}

void ZnExp(Residue& z, const Residue& x, int small, const Digit* e, int el, Zn& zn) {
  if (el < 1 || e[el - 1] == 0)
    Fatal(kInternalErrorStatus, stderr, "Error, %s is 0\n", (small || el <= 1) ? "es" : "nbits");
  if (small && zn.nl >= kZnExpIfmaMinLimbs && ZnExpSmallBaseIfma(z, x, e, el, zn)) return;
  if (ZnExpUsesGmp(small, zn.nl)) return ZnExpGmp(z, x, small, e, el, zn);
  if (small) return ZnExpSmallBase(z, x, e, el, zn);
  int m = ZnExpWindow(e, el);
  if (m == 0)
    ZnExpBinary(z, x, e, el, zn);
  else
    ZnExpBlock(z, x, e, el, m, zn);
}

int ZnExpWindow(const Digit* e, int el) {
  int b = 32 * Units32(e, el);
  if (b <= 64) return 0;
  if (b <= 320) return 4;
  if (b <= 512) return 5;
  return 6;
}

}  // namespace orpa
