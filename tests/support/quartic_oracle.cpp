#include "tests/support/quartic_oracle.h"

#include <gtest/gtest.h>

namespace orpa::test {

namespace {

// (N^(1/4) + 1)^2 at the precision of out, every step rounded in direction rnd.
void Bound(mpfr_t out, const mpz_class& N, mpfr_rnd_t rnd) {
  mpfr_set_z(out, N.get_mpz_t(), rnd);
  mpfr_rootn_ui(out, out, 4, rnd);
  mpfr_add_ui(out, out, 1, rnd);
  mpfr_sqr(out, out, rnd);
}

}  // namespace

QuarticBoundOracle::QuarticBoundOracle(const mpz_class& N) : N_(N) {
  mpfr_init(lo_);
  mpfr_init(hi_);
  // Enough for N, its root and the square exactly when N is a fourth power.
  Enclose(static_cast<long>(mpz_sizeinbase(N.get_mpz_t(), 2)) + 64);
}

QuarticBoundOracle::~QuarticBoundOracle() {
  mpfr_clear(lo_);
  mpfr_clear(hi_);
}

void QuarticBoundOracle::Enclose(long precision) {
  precision_ = precision;
  mpfr_set_prec(lo_, precision);
  mpfr_set_prec(hi_, precision);
  Bound(lo_, N_, MPFR_RNDD);
  Bound(hi_, N_, MPFR_RNDU);
}

bool QuarticBoundOracle::Above(const mpz_class& q) {
  for (int widen = 0; widen < 8; ++widen) {
    if (mpfr_cmp_z(lo_, q.get_mpz_t()) >= 0) return false;  // q <= lo <= B
    if (mpfr_cmp_z(hi_, q.get_mpz_t()) < 0) return true;    // B <= hi < q
    Enclose(2 * precision_);
  }
  ADD_FAILURE() << "the enclosure of the bound did not separate q = " << q;
  return false;
}

mpz_class QuarticBoundOracle::LeastAbove() {
  mpz_class q;
  mpfr_get_z(q.get_mpz_t(), lo_, MPFR_RNDD);  // at most B
  while (!Above(q)) ++q;
  return q;
}

}  // namespace orpa::test
