// tests/support/quartic_oracle.h — the bound (N^(1/4) + 1)^2 in interval arithmetic, an oracle
// that shares no algebra with the integer tests of the bound.
#pragma once

#include <gmpxx.h>
#include <mpfr.h>

namespace orpa::test {

// Encloses B = (N^(1/4) + 1)^2 (N >= 0) between two binary floating-point numbers: each bound
// is computed with MPFR's correctly rounded root, sum and square, all rounded down for the
// lower and all up for the upper end (the three steps are increasing, so lo <= B <= hi).
// Above(q) is false when q <= lo, true when q > hi, and otherwise widens the precision. When N
// is a fourth power, B is an integer, which the enclosure holds exactly (lo = hi = B) from the
// first precision on; otherwise B is irrational (x^4 - N is then irreducible, or N is a square
// and 2 N^(1/4) is irrational), so every q is eventually separated from it.
class QuarticBoundOracle {
 public:
  explicit QuarticBoundOracle(const mpz_class& N);
  ~QuarticBoundOracle();
  QuarticBoundOracle(const QuarticBoundOracle&) = delete;
  QuarticBoundOracle& operator=(const QuarticBoundOracle&) = delete;

  // Whether q > B.
  bool Above(const mpz_class& q);
  // The least integer above B.
  mpz_class LeastAbove();

 private:
  void Enclose(long precision);

  mpz_class N_;
  long precision_ = 0;
  mpfr_t lo_, hi_;
};

}  // namespace orpa::test
