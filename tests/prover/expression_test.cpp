// The evaluator of the input's expressions against values computed with GMP's own functions,
// its refusals, and the bound on the work: sizes are refused before anything is computed.
#include "prover/expression.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

namespace orpa::test {
namespace {

mpz_class Pow(unsigned long b, unsigned long e) {
  mpz_class v;
  mpz_ui_pow_ui(v.get_mpz_t(), b, e);
  return v;
}

mpz_class Fac(unsigned long n) {
  mpz_class v;
  mpz_fac_ui(v.get_mpz_t(), n);
  return v;
}

mpz_class Primorial(unsigned long n) {
  mpz_class v;
  mpz_primorial_ui(v.get_mpz_t(), n);
  return v;
}

ExpressionStatus Eval(const std::string& text, mpz_class& out, std::string& why) {
  BigNat v;
  const ExpressionStatus s =
      EvaluateExpression(text.data(), static_cast<int>(text.size()), &v, why);
  if (s == kExpressionValue) out = IntFromNat(v);
  return s;
}

TEST(Expression, ValuesMatchGmp) {
  const struct {
    const char* text;
    mpz_class value;
  } cases[] = {
      {"2^127-1", Pow(2, 127) - 1},
      {"(10^23-1)/9", (Pow(10, 23) - 1) / 9},
      {"3*2^189+1", 3 * Pow(2, 189) + 1},
      {"100!+1", Fac(100) + 1},
      {"1000#-1", Primorial(1000) - 1},
      {"0#", 1},
      {"1#", 1},
      {"2#", 2},
      {"30#", Primorial(30)},
      {"0!", 1},
      {"3!!", Fac(6)},  // (3!)!: every postfix applies to the value before it
      {"2^3!", 64},     // the postfix binds tighter than ^
      {"3!^2", 36},
      {"2^3^2", 512},  // ^ is right-associative
      {"(2^3)^2", 64},
      {"2*3^2", 18},
      {"2+3*4", 14},
      {"(2+3)*4", 20},
      {"20-5-3", 12},  // - and / are left-associative
      {"64/4/2", 8},
      {"2*6/4", 3},  // exact left to right: 12/4
      {"1-2+3", 2},  // a negative value on the way is allowed
      {"(1-3)^2", 4},
      {"(0-1)^3+1", 0},
      {"(0-2)^3+9", 1},
      {"0^0", 1},
      {"0^5", 0},
      {"1^99999999999999999999", 1},
      {"(0-1)^99999999999999999999+2", 1},
      {"0x1F", 31},
      {"0XfF+0x0", 255},
      {"0x10^2", 256},
      {"007+1", 8},                      // decimal literals keep their leading zeros' value
      {"10^3000-1", Pow(10, 3000) - 1},  // the largest value of the input
      {"(10^5998-1)/(10^2999+1)", Pow(10, 2999) - 1},  // 5998 digits on the way
  };
  for (const auto& c : cases) {
    mpz_class got;
    std::string why;
    ASSERT_EQ(Eval(c.text, got, why), kExpressionValue) << c.text << ": " << why;
    EXPECT_EQ(got, c.value) << c.text;
  }
}

// Random sums, products, powers and quotients of random operands, against mpz_class.
TEST(Expression, RandomExpressionsMatchGmp) {
  std::mt19937_64 rng(25);
  gmp_randclass gr(gmp_randinit_default);
  gr.seed(25);
  for (int i = 0; i < 300; ++i) {
    const mpz_class a = gr.get_z_bits(1 + rng() % 400) + 1, b = gr.get_z_bits(1 + rng() % 400) + 1;
    const unsigned long e = rng() % 20;
    const std::string sa = a.get_str(), sb = b.get_str(), hb = b.get_str(16);
    const std::pair<std::string, mpz_class> cases[] = {
        {sa + "+" + sb, mpz_class(a + b)},
        {sa + "*0x" + hb + "-" + sb, mpz_class(a * b - b)},
        {"(" + sa + "*" + sb + ")/" + sb, a},
        {"(" + sa + ")^" + std::to_string(e) + "+" + sb,
         [&] {
           mpz_class p;
           mpz_pow_ui(p.get_mpz_t(), a.get_mpz_t(), e);
           return mpz_class(p + b);
         }()},
    };
    for (const auto& [text, value] : cases) {
      mpz_class got;
      std::string why;
      ASSERT_EQ(Eval(text, got, why), kExpressionValue) << text << ": " << why;
      EXPECT_EQ(got, value) << text;
    }
  }
}

TEST(Expression, NotAnExpression) {
  for (const char* text : {"", "-12", "+5", "12a", "2^", "(2", "2)", "()", "2**3", "0x", "0xg",
                           "2 +3", "1e5", "7/2a", "9^9^9^9a", "--1", "2!3", "x", "\x01"}) {
    mpz_class got;
    std::string why;
    EXPECT_EQ(Eval(text, got, why), kExpressionSyntax) << text;
  }
}

TEST(Expression, RefusedWithTheReason) {
  const std::string way = "a value on the way has more than 6000 digits";
  const std::string result = "the value has more than 3000 digits";
  const struct {
    const char* text;
    std::string why;
  } cases[] = {
      {"7/2", "the division is not exact"},
      {"(10^23-2)/9", "the division is not exact"},
      {"1/0", "division by zero"},
      {"2-3", "the value is negative"},
      {"(0-2)^3", "the value is negative"},
      {"2^(1-2)", "a negative exponent"},
      {"(1-2)!", "the factorial of a negative number"},
      {"(1-2)#", "the primorial of a negative number"},
      {"10^3000", result},
      {"10^2999*10", result},
      {"9^9^9^9", way},
      {"10^10^10", way},
      {"100000!", way},
      {"100000#", way},
      {"99999999999999999999999!", way},
      {"2^99999999999999999999999", way},
      {"10^6000", way},
      {"10^5999*10", way},
      {"10^3001/10", result},
  };
  for (const auto& c : cases) {
    mpz_class got;
    std::string why;
    EXPECT_EQ(Eval(c.text, got, why), kExpressionError) << c.text;
    EXPECT_EQ(why, c.why) << c.text;
  }
}

// Sizes are bounded from the operands before anything is computed: computed, any of these
// would take hours or all the memory.
TEST(Expression, HugeValuesAreRefusedBeforeTheyAreComputed) {
  for (const char* text : {"9^9^9^9", "10^10^10", "100000!", "1000000#", "(2^9999)^(2^9999)",
                           "1200!!", "16000##", "((10^5999)*(10^5999))*(10^5999)"}) {
    mpz_class got;
    std::string why;
    EXPECT_EQ(Eval(text, got, why), kExpressionError) << text;
  }
}

TEST(Expression, TokenValueReadsDecimalsAsBefore) {
  for (const char* text : {"007", "0", "12345678901234567890123"}) {
    const std::string s = text;
    EXPECT_EQ(IntFromNat(TokenValue(text, static_cast<int>(s.size()))), mpz_class(s)) << text;
  }
  EXPECT_EQ(IntFromNat(TokenValue("2^64+1", 6)), Pow(2, 64) + 1);
}

}  // namespace
}  // namespace orpa::test
