// The checker's test of q > (N^(1/4) + 1)^2 against interval arithmetic.
#include "checker/quartic_bound.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/quartic_oracle.h"

namespace orpa::test {
namespace {

// AboveQuarticBound(q, N) for every q in [least - 3, least + 2], least being the oracle's
// least integer above the bound, and for the extra values.
void ExpectAgreesAroundTheBound(const mpz_class& N, const std::vector<mpz_class>& extra = {}) {
  QuarticBoundOracle oracle(N);
  const mpz_class least = oracle.LeastAbove();
  for (int d = -3; d <= 2; ++d) {
    const mpz_class q = least + d;
    EXPECT_EQ(AboveQuarticBound(q, N), d >= 0) << "N = " << N << ", q = least + " << d;
  }
  for (const mpz_class& q : extra) {
    EXPECT_EQ(AboveQuarticBound(q, N), oracle.Above(q)) << "N = " << N << ", q = " << q;
  }
}

TEST(CheckerQuarticBound, EverySmallCase) {
  for (long n = 0; n <= 5000; ++n) {
    const mpz_class N = n;
    QuarticBoundOracle oracle(N);
    const long top = 2 * mpz_class(sqrt(N)).get_si() + 12;
    for (long q = -3; q <= top; ++q) {
      ASSERT_EQ(AboveQuarticBound(q, N), oracle.Above(q)) << "N = " << n << ", q = " << q;
    }
  }
}

// At a fourth power N = k^4 the bound is the integer (k + 1)^2 itself, which is not above it;
// just below and above k^4 it moves to either side of that integer. Squares that are no fourth
// powers put sqrt(N) on an integer with an irrational N^(1/4).
TEST(CheckerQuarticBound, FourthPowersAndSquares) {
  gmp_randclass rnd(gmp_randinit_default);
  rnd.seed(24);
  std::vector<mpz_class> ks = {1, 2, 3, 4, 5, 10, 1000, 65535, 65536, 65537};
  for (int bits : {32, 64, 100, 1000, 54000}) {
    const mpz_class p = mpz_class(1) << bits;
    ks.insert(ks.end(), {p - 1, p, p + 1, rnd.get_z_bits(bits) + 2});
  }
  for (const mpz_class& k : ks) {
    const mpz_class k4 = k * k * k * k, s = (k + 1) * (k + 1);
    EXPECT_FALSE(AboveQuarticBound(s, k4)) << "k = " << k;
    EXPECT_TRUE(AboveQuarticBound(s + 1, k4)) << "k = " << k;
    const std::vector<mpz_class> near_s = {s - 2, s - 1, s, s + 1, s + 2};
    for (const mpz_class& N : std::vector<mpz_class>{k4 - 1, k4, k4 + 1})
      ExpectAgreesAroundTheBound(N, near_s);
    const mpz_class m = k * k + 1;  // m^2 lies strictly between two fourth powers
    for (const mpz_class& N : std::vector<mpz_class>{m * m - 1, m * m, m * m + 1})
      ExpectAgreesAroundTheBound(N);
  }
}

TEST(CheckerQuarticBound, RandomSizesUpTo65000Digits) {
  gmp_randclass rnd(gmp_randinit_default);
  rnd.seed(65000);
  for (int digits : {1, 2, 3, 5, 10, 20, 39, 40, 100, 300, 1000, 3000, 10000, 30000, 65000}) {
    mpz_class ten;
    mpz_ui_pow_ui(ten.get_mpz_t(), 10, digits - 1);
    for (int i = 0; i < (digits <= 1000 ? 4 : 1); ++i) {
      const mpz_class N = ten + rnd.get_z_range(9 * ten);  // exactly `digits` digits
      // Random q from well below sqrt(N) to well above the bound.
      const mpz_class r = sqrt(N);
      const mpz_class spread = 4 * sqrt(r) + 8;
      std::vector<mpz_class> extra;
      for (int j = 0; j < 6; ++j) extra.push_back(r - spread + rnd.get_z_range(3 * spread));
      ExpectAgreesAroundTheBound(N, extra);
    }
  }
}

}  // namespace
}  // namespace orpa::test
