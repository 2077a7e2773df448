#include "core/bignum/bignat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "tests/bignum/gmp_oracle.h"

namespace orpa {
namespace {

using test::Contents;
using test::FileWith;
using test::Mpz;
using test::Nat;
using test::Rng;

// GMP writes the digits above 9 in lower case and NatToString in upper case, so expected texts
// pass through here. The lambda takes unsigned char because toupper is undefined for negative char
// values.
std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

TEST(NatFromString, EdgeCases) {
  BigNat x = NatFromString("   12345678901234567890", 10);
  EXPECT_EQ(Mpz(x), mpz_class("12345678901234567890"));
  // The value lies between 2^63 and 2^64, so it fills two 32-bit units but only one Digit.
  EXPECT_EQ(Units32(x), 2);
  EXPECT_EQ(x.len(), 1);

  BigNat z = NatFromString("", 10);
  EXPECT_TRUE(NatIsZero(z));
  // Zero is held as one digit, never as an empty array, and leading zeros in the text add no
  // length.
  EXPECT_EQ(z.len(), 1);
  EXPECT_EQ(NatFromString("0000", 10).len(), 1);
  EXPECT_TRUE(NatIsZero(NatFromString("   ", 10)));
  // Characters outside the hexadecimal digits count as 0; a digit at or above the base is
  // used at its value.
  EXPECT_EQ(Mpz(NatFromString("1x2", 10)), 102);
  EXPECT_EQ(Mpz(NatFromString("19", 8)), 8 + 9);
  EXPECT_EQ(Mpz(NatFromString("fF", 16)), 255);
}

TEST(NatFromString, MatchesGmpInEveryBase) {
  Rng rng(11);
  for (int base = 2; base <= 16; base++) {
    for (int limbs : {1, 2, 7, 60}) {
      mpz_class v = rng.Bits(64 * limbs);
      std::string text = v.get_str(base);
      EXPECT_EQ(Mpz(NatFromString(text.c_str(), base)), v) << base << " " << text;
      EXPECT_EQ(Mpz(NatFromString(Upper(text).c_str(), base)), v);
    }
  }
  // Digits at or above the base, as Horner's rule would take them.
  std::string text(3000, 'F');
  // Each F adds 15 in base 3, so a digit can be worth more than the base: "FF" gives 15 * 3 + 15 =
  // 60.
  mpz_class expect = 0;
  for (char c : text) expect = expect * 3 + (c == 'F' ? 15 : 0);
  EXPECT_EQ(Mpz(NatFromString(text.c_str(), 3)), expect);
}

TEST(NatToString, MatchesGmpAndEdgeCases) {
  Rng rng(12);
  std::string s;
  for (int base = 2; base <= 16; base++) {
    for (int limbs = 1; limbs <= 60; limbs += 7) {
      mpz_class v = rng.Sparse(64 * limbs);
      ASSERT_TRUE(NatToString(s, Nat(v), base));
      EXPECT_EQ(s, Upper(v.get_str(base))) << base;
    }
  }
  ASSERT_TRUE(NatToString(s, BigNat{}, 10));
  EXPECT_EQ(s, "0");
  // 2^32 is a 1 followed by eight hexadecimal zeros, which a conversion working in pieces must not
  // drop.
  ASSERT_TRUE(NatToString(s, Nat(mpz_class(1) << 32), 16));
  EXPECT_EQ(s, "100000000");
  s = "untouched";
  // Bases 17 and 1 are refused with false, and the output string must keep its old contents.
  EXPECT_FALSE(NatToString(s, Nat(mpz_class(5)), 17));
  EXPECT_FALSE(NatToString(s, Nat(mpz_class(5)), 1));
  EXPECT_EQ(s, "untouched");
}

TEST(NatToStringBuf, FitsTheAdvertisedSize) {
  struct Case {
    mpz_class v;
    int base;
    // Null where GMP's own conversion supplies the expected text.
    const char* text;
  };
  mpz_class big;
  mpz_ui_pow_ui(big.get_mpz_t(), 10, 300);
  for (const Case& c : {Case{0, 10, "0"}, Case{1000000000, 10, "1000000000"},
                        Case{mpz_class(1) << 64, 16, "10000000000000000"},
                        Case{mpz_class("18446744073709551615"), 2, nullptr}, Case{big, 10, nullptr},
                        Case{big - 1, 3, nullptr}}) {
    BigNat x = Nat(c.v);
    // Exactly the advertised size, so that the sanitizer build catches any overrun.
    std::vector<char> buf(NatToStringBufSize(x, c.base));
    const char* got = NatToStringBuf(buf.data(), x, c.base);
    // This has to be an ASSERT, since building a std::string from a null pointer below would be
    // undefined. The text is read through the returned pointer, with no assumption that it begins
    // at the start of buf.
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::string(got), c.text ? std::string(c.text) : Upper(c.v.get_str(c.base)));
  }
  char small[4];
  EXPECT_EQ(NatToStringBuf(small, BigNat{}, 17), nullptr);
}

// Prints x in decimal with "P" opening each line and a backslash as continuation mark, then
// returns all that was written.
std::string Lines(const BigNat& x, int width) {
  FILE* f = tmpfile();
  NatFprintLines(f, x, 10, width, "P", "\\");
  std::string s = Contents(f);
  fclose(f);
  return s;
}

TEST(NatFprintLines, BreaksAfterEveryWidthDigits) {
  std::string d70(70, '7'), d140 = d70 + std::string(70, '3');
  // 140 digits fill two lines exactly: the mark stands only between lines, and no empty third line
  // follows. A 141st digit opens a third line.
  EXPECT_EQ(Lines(NatFromString(d140.c_str(), 10), 70), "P" + d70 + "\\\nP" + std::string(70, '3'));
  EXPECT_EQ(Lines(NatFromString(d70.c_str(), 10), 70), "P" + d70);
  EXPECT_EQ(Lines(NatFromString((d140 + "9").c_str(), 10), 70),
            "P" + d70 + "\\\nP" + std::string(70, '3') + "\\\nP9");
  // Width 0 means one unbroken line, and unlike the last line at width 70 it does end with the
  // mark.
  EXPECT_EQ(Lines(NatFromString("123", 10), 0), "P123\\");
  EXPECT_EQ(Lines(BigNat{}, 70), "P0");
  // Longer than any fixed conversion buffer.
  std::string huge(12000, '1');
  EXPECT_EQ(Lines(NatFromString(huge.c_str(), 10), 0), "P" + huge + "\\");
}

struct ReadResult {
  // Length of the joined number, or kReadEof or kReadTooLong.
  int ret;
  std::string text;
  int next;  // the character left in the stream after the call
};

ReadResult Read(const std::string& input, int cap = 100) {
  FILE* f = FileWith(input);
  // The vector starts out zeroed, so text is a valid empty string even if the call stores nothing.
  std::vector<char> buf(cap);
  ReadResult r;
  r.ret = ReadContinued(buf.data(), cap, f);
  r.text = buf.data();
  r.next = getc(f);
  fclose(f);
  return r;
}

TEST(ReadContinued, JoinsPiecesAndStopsSafely) {
  ReadResult r = Read("123\\\n456\\\n789\nrest");
  EXPECT_EQ(r.ret, 9);
  EXPECT_EQ(r.text, "123456789");
  EXPECT_EQ(r.next, '\n');  // the delimiter stays in the stream

  // What follows a backslash is dropped up to the next blank, and the number goes on with the next
  // piece. The 5 has no backslash and ends it, so the 6 is not taken.
  r = Read("12\\ignored 34\\x 5 6");
  EXPECT_EQ(r.ret, 5);
  EXPECT_EQ(r.text, "12345");

  r = Read("  \n 42");
  EXPECT_EQ(r.ret, 2);
  EXPECT_EQ(r.text, "42");
  EXPECT_EQ(r.next, EOF);

  EXPECT_EQ(Read("").ret, kReadEof);
  EXPECT_EQ(Read("   \n").ret, kReadEof);
  // The last backslash promises another piece that never comes. The result is kReadEof although
  // the pieces read so far are in the buffer.
  r = Read("12\\\n34\\");
  EXPECT_EQ(r.ret, kReadEof);
  EXPECT_EQ(r.text, "1234");

  // A piece of 71 characters is fine; 72 is too long and is consumed.
  std::string p71(71, '5');
  EXPECT_EQ(Read(p71).ret, 71);
  r = Read(std::string(72, '5') + " 9");
  EXPECT_EQ(r.ret, kReadTooLong);
  EXPECT_EQ(r.next, ' ');

  // The joined number must fit the buffer: cap 10 holds 9 characters.
  EXPECT_EQ(Read("123\\ 456\\ 789", 10).ret, 9);
  EXPECT_EQ(Read("123\\ 456\\ 7890", 10).ret, kReadTooLong);
}

TEST(NatReadContinued, ReadsWrittenLines) {
  Rng rng(13);
  // 3000 bits make 903 or 904 decimal digits, hence 13 lines to be joined again.
  mpz_class v = rng.Exact(3000);
  FILE* f = tmpfile();
  NatFprintLines(f, Nat(v), 10, 70, "", "\\");
  fprintf(f, "\n");
  rewind(f);
  BigNat x;
  EXPECT_EQ(NatReadContinued(x, f), static_cast<int>(v.get_str().size()));
  EXPECT_EQ(Mpz(x), v);
  // At the end of the stream x must keep the number read before.
  EXPECT_EQ(NatReadContinued(x, f), kReadEof);
  EXPECT_EQ(Mpz(x), v);
  fclose(f);

  // 10000 digits do not fit in the 10000-character buffer; 9999 do.
  std::string lines;
  for (int i = 0; i < 10000; i += 70) lines += std::string(std::min(70, 10000 - i), '1') + "\\\n";
  // Removes the final backslash and newline. With them the number would still be waiting for a
  // piece and end in kReadEof instead of testing the length limit.
  lines.resize(lines.size() - 2);
  f = FileWith(lines.substr(1));  // 9999 digits
  EXPECT_EQ(NatReadContinued(x, f), 9999);
  fclose(f);
  f = FileWith(lines);
  EXPECT_EQ(NatReadContinued(x, f), kReadTooLong);
  fclose(f);
}

TEST(IntDivRem, IsEuclideanForEverySign) {
  struct Case {
    long a, b, q, r;
  };
  // The remainder is never negative, so -7 / 2 is -4 remainder 1, where C++ division would give -3
  // remainder -1.
  for (Case c : {Case{-7, 2, -4, 1}, Case{7, -2, -3, 1}, Case{-7, -2, 4, 1}, Case{7, 2, 3, 1},
                 Case{-6, 3, -2, 0}, Case{0, -5, 0, 0}}) {
    BigInt q, r;
    ASSERT_TRUE(IntDivRem(q, r, c.a, c.b));
    EXPECT_EQ(q, c.q) << c.a << "/" << c.b;
    EXPECT_EQ(r, c.r) << c.a << "/" << c.b;
  }
  BigInt q = 11, r = 12;
  EXPECT_FALSE(IntDivRem(q, r, 5, 0));
  Rng rng(14);
  for (int i = 0; i < 200; i++) {
    // The sign of a depends on i mod 2 and that of b on i mod 3, so all four sign pairs occur. The
    // 1 added to b before its sign keeps the divisor from being zero.
    BigInt a = rng.Bits(64 * (1 + i % 9)) * (i % 2 ? -1 : 1);
    BigInt b = (rng.Bits(64 * (1 + i % 4)) + 1) * (i % 3 ? -1 : 1);
    ASSERT_TRUE(IntDivRem(q, r, a, b));
    EXPECT_EQ(q * b + r, a);
    EXPECT_GE(r, 0);
    EXPECT_LT(r, abs(b));
  }
  // The results may be the operands themselves.
  BigInt a = -7, b = 2;
  // A quotient stored in a before the remainder is worked out would destroy the dividend.
  ASSERT_TRUE(IntDivRem(a, b, a, b));
  EXPECT_EQ(a, -4);
  EXPECT_EQ(b, 1);
}

TEST(BigNat, SizesAndComparison) {
  struct Case {
    mpz_class v;
    int bits, units32;
  };
  // Zero has 0 bits but still counts as one 32-bit unit.
  for (const Case& c : {Case{0, 0, 1}, Case{1, 1, 1}, Case{mpz_class(1) << 32, 33, 2},
                        Case{(mpz_class(1) << 64) - 1, 64, 2}, Case{mpz_class(1) << 64, 65, 3}}) {
    EXPECT_EQ(NatBits(Nat(c.v)), c.bits) << c.v;
    EXPECT_EQ(Units32(Nat(c.v)), c.units32) << c.v;
  }
  Digit raw[4] = {5, 0, 0, 0};
  EXPECT_EQ(NatNormLen(raw, 4), 1);
  EXPECT_EQ(Units32(raw, 4), 1);
  BigNat x = NatFromDigits(raw, 4);
  EXPECT_EQ(x.len(), 1);
  BigNat y;
  // Digits are stored lowest first, so this is 2 * 2^64 + 1 with two superfluous zeros on top.
  // Writing d directly bypasses the normalising done by the constructors' helpers.
  y.d = {1, 2, 0, 0};
  NatNormalise(y);
  EXPECT_EQ(y.len(), 2);
  EXPECT_EQ(NatCmp(y, x), 1);
  EXPECT_EQ(NatCmp(x, y), -1);
  EXPECT_EQ(NatCmp(x, NatFromUint(5)), 0);
  // The longer number has a zero low digit and the shorter one is all ones, so length must decide
  // before digits are compared.
  EXPECT_EQ(NatCmp(Nat(mpz_class(1) << 64), Nat((mpz_class(1) << 64) - 1)), 1);
}

}  // namespace
}  // namespace orpa
