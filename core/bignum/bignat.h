// core/bignum/bignat.h — natural numbers (BigNat) and signed integers (BigInt) over GMP.
//
// Digits are GMP limbs (64 bits here). Every size threshold that is stated in 32-bit
// digits is applied to Units32(x) = ceil(bits(x) / 32).
#pragma once

#include <gmp.h>
#include <gmpxx.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace orpa {

using Digit = mp_limb_t;
constexpr int kDigitBits = GMP_NUMB_BITS;

// A natural number, least significant digit first. Invariant: d.size() >= 1 and the size is
// normalised (the top digit is non-zero, except for zero, which is the single digit 0).
struct BigNat {
  std::vector<Digit> d{0};

  int len() const { return static_cast<int>(d.size()); }
  const Digit* data() const { return d.data(); }
  Digit* data() { return d.data(); }
};

// The signed integer of the kit: GMP's integer with its C++ wrapper.
using BigInt = mpz_class;

// Normalised count of the k-digit number at p (1 for zero).
int NatNormLen(const Digit* p, int k);
// Drops high zero digits of x (keeps one digit for zero).
void NatNormalise(BigNat& x);
// x := the k digits at p (any k >= 1, normalised on return).
void NatSetDigits(BigNat& x, const Digit* p, int k);
BigNat NatFromDigits(const Digit* p, int k);
BigNat NatFromUint(uint64_t v);
// Low 64 bits of x.
uint64_t NatToUint64(const BigNat& x);
bool NatIsZero(const BigNat& x);
bool NatIsOne(const BigNat& x);
// Number of significant bits (0 for zero).
int NatBits(const BigNat& x);
// Bit i of the digit vector p (bit 0 is the lowest of p[0]); i must lie within the digits.
inline int DigitBit(const Digit* p, long i) {
  return static_cast<int>((p[i / kDigitBits] >> (i % kDigitBits)) & 1);
}
// ceil(bits / 32): the size in the 32-bit digits that the thresholds are stated in (1 for zero).
int Units32(const BigNat& x);
int Units32(const Digit* p, int k);
// 1, 0 or -1.
int NatCmp(const BigNat& a, const BigNat& b);

// Conversions with GMP integers.
void NatToMpz(mpz_t z, const BigNat& x);
BigNat NatFromMpz(const mpz_t z);  // |z|
BigInt IntFromNat(const BigNat& x);
// A read-only GMP integer over the digits of x (no copy; valid while x is unchanged). tmp is
// the caller's storage for it.
mpz_srcptr NatView(mpz_t tmp, const BigNat& x);
BigNat NatFromInt(const BigInt& z);  // |z|

// The value of `text` read in `base` (2..16; any other base reads as 10): leading spaces are
// skipped, then every character up to the end of the text is one digit, worth 0-9 for '0'-'9',
// 10-15 for 'a'-'f' and 'A'-'F' and 0 for any other character, with no check against the base
// (in base 10, "1g" gives 10 and "f" gives 15). An empty text gives zero.
BigNat NatFromString(const char* text, int base);

// The text of x in `base`; false (out untouched) when the base is outside 2..16.
// No leading zeros and no sign; zero gives "0".
bool NatToString(std::string& out, const BigNat& x, int base);
// Bytes NatToStringBuf needs for x in base (including the terminating NUL).
size_t NatToStringBufSize(const BigNat& x, int base);
// Chunked conversion into buf (at least NatToStringBufSize bytes); returns a pointer into buf
// at the first character of the text. Base outside 2..16 returns nullptr.
char* NatToStringBuf(char* buf, const BigNat& x, int base);

// NatToString printed with "%s" on stdout / stream; returns characters written.
int NatPrint(const BigNat& x, int base = 10);
int NatFprint(FILE* stream, const BigNat& x, int base = 10);

// The number in lines: width 0 prints prefix, digits, suffix. Width w > 0 prints the prefix,
// then the digits; after every w digits, when more remain, suffix + "\n" + prefix. Nothing
// follows the last digit.
void NatFprintLines(FILE* stream, const BigNat& x, int base, int width, const char* prefix,
                    const char* suffix);

// Reads the text of one number whose pieces may be cut by backslashes: whitespace-delimited
// pieces of at most kReadPieceMax characters; a piece with a backslash contributes the
// characters before its first backslash and the next piece is read. Writes at most cap - 1
// characters and a NUL into buf. Returns the length of the text read; kReadEof when the
// input ended before a piece without backslash was read (buf holds what was read);
// kReadTooLong when a piece is longer than kReadPieceMax or the number does not fit in
// cap - 1 characters (the rest of the offending piece is consumed, nothing more).
constexpr int kReadPieceMax = 71;
constexpr int kReadEof = -1;
constexpr int kReadTooLong = -2;
int ReadContinued(char* buf, int cap, FILE* stream);

// ReadContinued into a buffer of 10000 characters (so at most 9999 digits), then
// NatFromString in base 10. Returns the text length, or kReadEof / kReadTooLong (x untouched).
constexpr int kNatReadBufSize = 10000;
int NatReadContinued(BigNat& x, FILE* stream);

// The decimal text of z printed with "%s" on stdout.
void IntPrint(const BigInt& z);

// Euclidean division a = q*b + r with 0 <= r < |b| for every sign; false when b == 0.
bool IntDivRem(BigInt& q, BigInt& r, const BigInt& a, const BigInt& b);
// a mod n in [0, n) for n > 0 and any sign of a.
BigInt IntMod(const BigInt& a, const BigInt& n);

}  // namespace orpa
