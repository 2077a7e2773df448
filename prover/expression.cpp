#include "prover/expression.h"

#include <gmp.h>

#include <cctype>
#include <cmath>
#include <string>

#include "prover/front_io.h"

namespace orpa {

namespace {

// A value on the way to the result may have up to twice the digits of the input limit (so that
// 10^3000-1 is read), the result no more than the limit.
constexpr int kWayDigits = 2 * kExpressionDigits;
// Bits that every value stays within before its exact test against 10^kWayDigits:
// log2(10^6000) = 19931.6, and a bound a few bits above it keeps the estimates on the safe side.
const double kLimitBits = kWayDigits * std::log2(10.0) + 2;
// The largest n whose n! or n# could stay within the bound: 2200! has 6300 digits, and the
// primorial of n has about n / ln(10) digits (16000# about 6900).
constexpr unsigned long kFactorialMax = 2200;
constexpr unsigned long kPrimorialMax = 16000;

// Why a well-formed expression has no value; kSyntax: the token is not an expression.
enum Refusal {
  kSyntax,
  kTooLarge,
  kResultTooLarge,
  kDivisionByZero,
  kNotExact,
  kNegativeExponent,
  kNegativeFactorial,
  kNegativePrimorial
};

const mpz_class& WayLimit() {
  static const mpz_class limit = [] {
    mpz_class l;
    mpz_ui_pow_ui(l.get_mpz_t(), 10, kWayDigits);
    return l;
  }();
  return limit;
}

// Refuses a value of kWayDigits + 1 digits or more (either sign).
void CheckSize(const mpz_class& v) {
  if (mpz_cmpabs(v.get_mpz_t(), WayLimit().get_mpz_t()) >= 0) throw kTooLarge;
}

// log2 |v| (v != 0) from the leading bits.
double Log2Abs(const mpz_class& v) {
  long exp = 0;
  const double m = mpz_get_d_2exp(&exp, v.get_mpz_t());
  return std::log2(std::fabs(m)) + static_cast<double>(exp);
}

// Recursive descent over the grammar of expression.h. With evaluate false it only checks the
// syntax (every value is 0), so that a token that is no expression is never refused for a
// value met before its fault.
class Parser {
 public:
  Parser(const char* text, int len, bool evaluate)
      : p_(text), end_(text + len), evaluate_(evaluate) {}

  mpz_class Parse() {
    mpz_class v = Sum();
    if (p_ != end_) throw kSyntax;
    return v;
  }

 private:
  bool Take(char c) {
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }

  mpz_class Sum() {
    mpz_class v = Product();
    for (;;) {
      const bool plus = Take('+');
      if (!plus && !Take('-')) return v;
      const mpz_class b = Product();
      if (!evaluate_) continue;
      if (plus)
        v += b;
      else
        v -= b;
      CheckSize(v);  // one bit more than the larger operand at most
    }
  }

  mpz_class Product() {
    mpz_class v = Power();
    for (;;) {
      const bool times = Take('*');
      if (!times && !Take('/')) return v;
      const mpz_class b = Power();
      if (!evaluate_) continue;
      if (times) {
        if (mpz_sizeinbase(v.get_mpz_t(), 2) + mpz_sizeinbase(b.get_mpz_t(), 2) > kLimitBits + 1)
          throw kTooLarge;
        v *= b;
        CheckSize(v);
      } else {
        if (b == 0) throw kDivisionByZero;
        if (!mpz_divisible_p(v.get_mpz_t(), b.get_mpz_t())) throw kNotExact;
        mpz_divexact(v.get_mpz_t(), v.get_mpz_t(), b.get_mpz_t());
      }
    }
  }

  mpz_class Power() {
    const mpz_class base = Postfix();
    if (!Take('^')) return base;
    const mpz_class e = Power();
    mpz_class v;
    if (!evaluate_) return v;
    if (e < 0) throw kNegativeExponent;
    if (mpz_cmpabs_ui(base.get_mpz_t(), 1) <= 0) {
      // 0, 1 and -1 stay small whatever the exponent.
      if (base == 0)
        v = e == 0 ? 1 : 0;
      else
        v = base == 1 || mpz_even_p(e.get_mpz_t()) ? 1 : -1;
      return v;
    }
    // The size of the power, bounded before it is computed.
    if (!mpz_fits_ulong_p(e.get_mpz_t()) || e.get_d() * Log2Abs(base) > kLimitBits) throw kTooLarge;
    mpz_pow_ui(v.get_mpz_t(), base.get_mpz_t(), e.get_ui());
    CheckSize(v);
    return v;
  }

  mpz_class Postfix() {
    mpz_class v = Primary();
    for (;;) {
      const bool factorial = Take('!');
      if (!factorial && !Take('#')) return v;
      if (!evaluate_) continue;
      if (v < 0) throw factorial ? kNegativeFactorial : kNegativePrimorial;
      if (!mpz_fits_ulong_p(v.get_mpz_t()) ||
          v.get_ui() > (factorial ? kFactorialMax : kPrimorialMax))
        throw kTooLarge;
      const unsigned long n = v.get_ui();
      if (factorial)
        mpz_fac_ui(v.get_mpz_t(), n);
      else
        mpz_primorial_ui(v.get_mpz_t(), n);
      CheckSize(v);
    }
  }

  mpz_class Primary() {
    if (Take('(')) {
      mpz_class v = Sum();
      if (!Take(')')) throw kSyntax;
      return v;
    }
    int base = 10;
    if (end_ - p_ > 2 && p_[0] == '0' && (p_[1] == 'x' || p_[1] == 'X') &&
        isxdigit(static_cast<unsigned char>(p_[2]))) {
      base = 16;
      p_ += 2;
    }
    const char* start = p_;
    while (p_ != end_ && (base == 16 ? isxdigit(static_cast<unsigned char>(*p_))
                                     : isdigit(static_cast<unsigned char>(*p_))))
      ++p_;
    if (p_ == start) throw kSyntax;
    mpz_class v;
    if (!evaluate_) return v;
    mpz_set_str(v.get_mpz_t(), std::string(start, p_).c_str(), base);
    CheckSize(v);
    return v;
  }

  const char* p_;
  const char* end_;
  const bool evaluate_;
};

std::string Reason(Refusal r) {
  switch (r) {
    case kTooLarge:
      return "a value on the way has more than " + std::to_string(kWayDigits) + " digits";
    case kResultTooLarge:
      return "the value has more than " + std::to_string(kExpressionDigits) + " digits";
    case kDivisionByZero:
      return "division by zero";
    case kNotExact:
      return "the division is not exact";
    case kNegativeExponent:
      return "a negative exponent";
    case kNegativeFactorial:
      return "the factorial of a negative number";
    case kNegativePrimorial:
      return "the primorial of a negative number";
    case kSyntax:
      break;
  }
  return "";
}

}  // namespace

ExpressionStatus EvaluateExpression(const char* text, int len, BigNat* value, std::string& why) {
  mpz_class v;
  try {
    Parser(text, len, false).Parse();
  } catch (Refusal) {
    return kExpressionSyntax;
  }
  try {
    v = Parser(text, len, true).Parse();
  } catch (Refusal r) {
    why = Reason(r);
    return kExpressionError;
  }
  if (v < 0) {
    why = "the value is negative";
    return kExpressionError;
  }
  if (mpz_sizeinbase(v.get_mpz_t(), 10) >= static_cast<size_t>(kExpressionDigits)) {
    // sizeinbase may count one digit too many: the exact test.
    mpz_class limit;
    mpz_ui_pow_ui(limit.get_mpz_t(), 10, kExpressionDigits);
    if (v >= limit) {
      why = Reason(kResultTooLarge);
      return kExpressionError;
    }
  }
  if (value) *value = NatFromMpz(v.get_mpz_t());
  return kExpressionValue;
}

BigNat TokenValue(const char* token, int len) {
  BigNat v;
  std::string why;
  if (IsDecimalString(token, len) != 0) return NatFromString(token, 10);
  EvaluateExpression(token, len, &v, why);
  return v;
}

}  // namespace orpa
