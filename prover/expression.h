// prover/expression.h — the numbers of the input written as expressions: 2^127-1,
// (10^23-1)/9, 3*2^189+1, 100!+1, 1000#-1, 0xFFFF.
//
// Grammar (no blanks: the input splits tokens at white space):
//   sum     := product (('+' | '-') product)*
//   product := power (('*' | '/') power)*
//   power   := postfix ('^' power)?          ^ is right-associative: 2^3^2 = 2^9
//   postfix := primary ('!' | '#')*           n! factorial, n# the product of the primes <= n
//   primary := decimal | 0x hex | 0X hex | '(' sum ')'
// There is no unary sign (a token such as -12 or +5 is not an expression). Division must be
// exact. Every value met on the way, not only the result, has at most kExpressionDigits
// digits (negative values on the way are allowed; the result may not be negative); the size
// of every value is bounded from its operands' sizes before it is computed, so that 9^9^9^9 or
// 100000! is refused at once.
#pragma once

#include <string>

#include "core/bignum/bignat.h"
#include "core/common/settings.h"
#include "prover/front_io.h"

namespace orpa {

// The input limit: a decimal token has at most ORPASTRMAX digits, and so has every value of an
// expression.
constexpr int kExpressionDigits = ORPASTRMAX;

enum ExpressionStatus {
  kExpressionValue,   // the value is in `value`
  kExpressionSyntax,  // not an expression: the caller reports an invalid token
  kExpressionError,   // a well-formed expression without an acceptable value: `why` says why
};

// Evaluates the len characters of text. On kExpressionValue, value (when not null) holds the
// result; on kExpressionError, why holds the reason ("the division is not exact", ...).
ExpressionStatus EvaluateExpression(const char* text, int len, BigNat* value, std::string& why);

// The value of an input token that NextNumber accepted: a decimal string or an expression.
BigNat TokenValue(const char* token, int len);

}  // namespace orpa
