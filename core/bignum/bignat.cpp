#include "core/bignum/bignat.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "core/common/diagnostics.h"
#include "core/common/output.h"
#include "core/common/token_reader.h"

namespace orpa {

namespace {

constexpr char kDigitChars[] = "0123456789ABCDEF";

int CharValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// Characters one limb can need in `base`, rounded up: ceil(64 / log2(base)).
int CharsPerLimb(int base) {
  int chars = 0;
  // Counts the powers of base up to the largest limb: for base 10 these are 10^0 to 10^19, hence
  // 20 characters.
  for (long double v = 1; v <= 18446744073709551615.0L; v *= base) chars++;
  return chars;
}

}  // namespace

// Stops at one digit without looking at p[0], so a result of 1 covers zero too and callers must
// test p[0] themselves.
int NatNormLen(const Digit* p, int k) {
  while (k > 1 && p[k - 1] == 0) k--;
  return k < 1 ? 1 : k;
}

void NatNormalise(BigNat& x) {
  if (x.d.empty()) {
    x.d.push_back(0);
    return;
  }
  x.d.resize(NatNormLen(x.d.data(), x.len()));
}

// p must not point into x.d, because assign may not be given a range of the vector itself.
void NatSetDigits(BigNat& x, const Digit* p, int k) {
  if (k < 1) {
    x.d.assign(1, 0);
    return;
  }
  k = NatNormLen(p, k);
  x.d.assign(p, p + k);
}

BigNat NatFromDigits(const Digit* p, int k) {
  BigNat x;
  NatSetDigits(x, p, k);
  return x;
}

BigNat NatFromUint(uint64_t v) {
  BigNat x;
  x.d[0] = v;
  return x;
}

uint64_t NatToUint64(const BigNat& x) {
  return x.d.empty() ? 0 : x.d[0];
}

bool NatIsZero(const BigNat& x) {
  return NatNormLen(x.data(), x.len()) == 1 && x.d[0] == 0;
}

bool NatIsOne(const BigNat& x) {
  return NatNormLen(x.data(), x.len()) == 1 && x.d[0] == 1;
}

int NatBits(const BigNat& x) {
  int k = NatNormLen(x.data(), x.len());
  // __builtin_clzll is undefined for 0, so zero leaves here. Two digits with a top digit of 1 give
  // 64 + (64 - 63) = 65 bits.
  if (x.d[k - 1] == 0) return 0;
  return (k - 1) * kDigitBits + (kDigitBits - __builtin_clzll(x.d[k - 1]));
}

int Units32(const Digit* p, int k) {
  k = NatNormLen(p, k);
  if (p[k - 1] == 0) return 1;
  int bits = (k - 1) * kDigitBits + (kDigitBits - __builtin_clzll(p[k - 1]));
  return (bits + 31) / 32;
}

int Units32(const BigNat& x) {
  return Units32(x.data(), x.len());
}

int NatCmp(const BigNat& a, const BigNat& b) {
  int al = NatNormLen(a.data(), a.len()), bl = NatNormLen(b.data(), b.len());
  // Without high zeros the longer number is the larger, and mpn_cmp needs equal lengths.
  if (al != bl) return al > bl ? 1 : -1;
  int c = mpn_cmp(a.data(), b.data(), al);
  return c > 0 ? 1 : (c < 0 ? -1 : 0);
}

void NatToMpz(mpz_t z, const BigNat& x) {
  int k = NatNormLen(x.data(), x.len());
  Digit* w = mpz_limbs_write(z, k);
  std::memcpy(w, x.data(), k * sizeof(Digit));
  mpz_limbs_finish(z, k);
}

BigNat NatFromMpz(const mpz_t z) {
  BigNat x;
  size_t k = mpz_size(z);
  // mpz_size counts the limbs of |z|, so the sign is lost. Zero has none, and the default x
  // already holds its single digit 0.
  if (k == 0) return x;
  const Digit* p = mpz_limbs_read(z);
  x.d.assign(p, p + k);
  return x;
}

mpz_srcptr NatView(mpz_t tmp, const BigNat& x) {
  int k = NatNormLen(x.data(), x.len());
  // GMP represents zero with no limbs at all. The view borrows the digits of x, so it must not be
  // written to or passed to mpz_clear.
  return mpz_roinit_n(tmp, x.data(), (k == 1 && x.d[0] == 0) ? 0 : k);
}

BigInt IntFromNat(const BigNat& x) {
  BigInt z;
  NatToMpz(z.get_mpz_t(), x);
  return z;
}

BigNat NatFromInt(const BigInt& z) {
  return NatFromMpz(z.get_mpz_t());
}

BigNat NatFromString(const char* text, int base) {
  BigNat x;
  if (base < 2 || base > 16) base = 10;
  while (*text == ' ') text++;
  size_t L = std::strlen(text);
  // Horner's rule on chunks of characters: every chunk value stays below 16 * base^(k-1)
  // even when a character is at or above the base, so k characters fit one limb.
  int chunk = 1;
  Digit scale = base;
  // Grows the chunk while 16 * base^chunk stays below 2^64: 18 characters for base 10, 14 for base
  // 16. The product needs 128 bits because the test itself can pass 2^64.
  while ((unsigned __int128)scale * base * 16 < ((unsigned __int128)1 << 64)) {
    scale *= base;
    chunk++;
  }
  // A chunk lengthens the number by at most one digit, and there are at most L / chunk + 1 chunks
  // besides the starting digit.
  std::vector<Digit> acc(L / chunk + 2, 0);
  int used = 1;
  size_t i = 0;
  while (i < L) {
    int take = static_cast<int>(std::min<size_t>(chunk, L - i));
    // mul ends as base^take, which is smaller for a short last chunk: 20 decimal characters are
    // taken as 18 and 2, and the second step multiplies by 100.
    Digit mul = 1, val = 0;
    for (int j = 0; j < take; j++, i++) {
      mul *= base;
      val = val * base + CharValue(static_cast<unsigned char>(text[i]));
    }
    Digit carry = mpn_mul_1(acc.data(), acc.data(), used, mul);
    // The carry of the product is at most mul - 1, so adding this one cannot overflow.
    carry += mpn_add_1(acc.data(), acc.data(), used, val);
    if (carry) acc[used++] = carry;
  }
  NatSetDigits(x, acc.data(), used);
  return x;
}

bool NatToString(std::string& out, const BigNat& x, int base) {
  if (base < 2 || base > 16) return false;
  std::vector<char> buf(NatToStringBufSize(x, base));
  out = NatToStringBuf(buf.data(), x, base);
  return true;
}

size_t NatToStringBufSize(const BigNat& x, int base) {
  if (base < 2 || base > 16) return 2;
  int l = NatNormLen(x.data(), x.len());
  return static_cast<size_t>(l) * CharsPerLimb(base) + 32 + 1;
}

char* NatToStringBuf(char* buf, const BigNat& x, int base) {
  if (base < 2 || base > 16) return nullptr;
  int l = NatNormLen(x.data(), x.len());
  if (l == 1 && x.d[0] == 0) {
    buf[0] = '0';
    buf[1] = '\0';
    return buf;
  }
  // GMP converts by chunks of the largest power of the base that fits a limb (and
  // sub-quadratically for long numbers); it clobbers its input, so it gets a copy.
  std::vector<Digit> work(x.data(), x.data() + l);
  work.push_back(0);
  // mpn_get_str writes digit values, not characters, and they are translated in place below. It
  // requires a non-zero top limb, hence the normalised length l.
  auto* digits = reinterpret_cast<unsigned char*>(buf);
  size_t n = mpn_get_str(digits, base, work.data(), l);
  size_t lead = 0;
  while (lead + 1 < n && digits[lead] == 0) lead++;
  for (size_t i = 0; i < n; i++) buf[i] = kDigitChars[digits[i]];
  buf[n] = '\0';
  // Leading zeros are skipped by moving the start, so the text need not begin at buf.
  return buf + lead;
}

int NatPrint(const BigNat& x, int base) {
  return NatFprint(stdout, x, base);
}

int NatFprint(FILE* stream, const BigNat& x, int base) {
  std::string s;
  if (!NatToString(s, x, base)) return 0;
  return OutFprintf(stream, "%s", s.c_str());
}

void NatFprintLines(FILE* stream, const BigNat& x, int base, int width, const char* prefix,
                    const char* suffix) {
  std::vector<char> buf(NatToStringBufSize(x, base));
  const char* s = NatToStringBuf(buf.data(), x, base);
  // With a base outside 2..16 not even the prefix is printed.
  if (s == nullptr) return;
  if (width <= 0) {
    OutFprintf(stream, "%s%s%s", prefix, s, suffix);
    return;
  }
  size_t len = std::strlen(s);
  OutFprintf(stream, "%s", prefix);
  // With width 2, 12345 goes out as 12, 34 and 5, and the separator follows the first two.
  for (size_t at = 0; at < len; at += width) {
    size_t piece = std::min<size_t>(width, len - at);
    OutWrite(stream, s + at, piece);
    if (at + piece < len) OutFprintf(stream, "%s\n%s", suffix, prefix);
  }
}

int ReadContinued(char* buf, int cap, FILE* stream) {
  if (cap < 1) return kReadTooLong;
  int len = 0;
  buf[0] = '\0';
  std::string piece;
  for (;;) {
    // One piece: at most kReadPieceMax characters up to the next white space; a longer one is
    // read to its end.
    const TokenRead r = ReadBoundedToken(stream, piece, kReadPieceMax, LongToken::kSkipRest);
    if (r != TokenRead::kToken) return r == TokenRead::kEnd ? kReadEof : kReadTooLong;
    const size_t bs = piece.find('\\');
    const int keep = static_cast<int>(bs == std::string::npos ? piece.size() : bs);
    if (len + keep > cap - 1) return kReadTooLong;
    std::memcpy(buf + len, piece.data(), keep);
    len += keep;
    buf[len] = '\0';
    if (bs == std::string::npos) return len;
  }
}

int NatReadContinued(BigNat& x, FILE* stream) {
  char buf[kNatReadBufSize];
  int len = ReadContinued(buf, kNatReadBufSize, stream);
  if (len < 0) return len;
  x = NatFromString(buf, 10);
  return len;
}

void IntPrint(const BigInt& z) {
  OutPrintf("%s", z.get_str(10).c_str());
}

BigInt IntMod(const BigInt& a, const BigInt& n) {
  BigInt r;
  // The floor remainder takes the sign of n, so -7 mod 3 is 2. n must not be 0.
  mpz_fdiv_r(r.get_mpz_t(), a.get_mpz_t(), n.get_mpz_t());
  return r;
}

bool IntDivRem(BigInt& q, BigInt& r, const BigInt& a, const BigInt& b) {
  if (sgn(b) == 0) return false;
  // Temporaries let q or r be the same object as a or b, since b is still needed for the
  // correction.
  mpz_class qq, rr;
  mpz_tdiv_qr(qq.get_mpz_t(), rr.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
  // Truncation leaves a remainder with the sign of a. For -7 and 3 it gives q = -2, r = -1,
  // corrected to -3 and 2; for -7 and -3, 2 and -1 become 3 and 2.
  if (sgn(rr) < 0) {
    if (sgn(b) > 0) {
      qq -= 1;
      rr += b;
    } else {
      qq += 1;
      rr -= b;
    }
  }
  q = qq;
  r = rr;
  return true;
}

}  // namespace orpa
