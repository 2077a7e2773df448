// The Lucas V-sequence against its recurrence, and the exact bound of the elliptic tests.
#include "core/classical/lucas_v.h"

#include <gtest/gtest.h>

#include <random>

#include "core/bignum/smin.h"

namespace orpa {
namespace {

TEST(LucasV, AgreesWithTheRecurrence) {
  std::mt19937_64 rng(5);
  for (int trial = 0; trial < 200; ++trial) {
    const BigInt n = BigInt(static_cast<unsigned long>(rng() % 1000000007)) + 1;
    const BigInt P = BigInt(static_cast<long>(rng() % 2001)) - 1000;
    const BigInt Q = BigInt(static_cast<long>(rng() % 2001)) - 1000;
    BigInt v0 = 2, v1 = P;  // exact integers, reduced only for the comparison
    for (int k = 0; k < 60; ++k) {
      BigInt want = v0 % n;
      if (want < 0) want += n;
      ASSERT_EQ(LucasV(P, Q, k, n), want) << "P=" << P << " Q=" << Q << " k=" << k << " n=" << n;
      BigInt next = P * v1 - Q * v0;
      v0 = v1;
      v1 = next;
    }
  }
}

TEST(LucasV, LargeIndexModuloAPrime) {
  // For a prime p and D = P^2 - 4Q not a square modulo p, alpha^(p+1) = alpha*beta = Q, so
  // V_(p+1) = 2Q and V_((p+1)/2) = 0 when Q is not a square either.
  const BigInt p = (BigInt(1) << 127) - 1;
  int found = 0;
  for (long Q = 2; Q < 60; ++Q) {
    const long P = Q % 2 + 1;
    if (mpz_jacobi(BigInt(P * P - 4 * Q + p).get_mpz_t(), p.get_mpz_t()) != -1) continue;
    EXPECT_EQ(LucasV(P, Q, p + 1, p), 2 * Q) << Q;
    const bool q_square = mpz_jacobi(BigInt(Q).get_mpz_t(), p.get_mpz_t()) == 1;
    EXPECT_EQ(LucasV(P, Q, (p + 1) / 2, p) == 0, !q_square) << Q;
    ++found;
  }
  EXPECT_GT(found, 5);
}

// The bound exactly at n = k^4, and against (n^(1/4) + 1)^2 in 1200-bit floating point for
// numbers whose bound is not too close to an integer.
TEST(QuarticBound, ExactAtTheBoundary) {
  // n = k^4: the bound is (k + 1)^2 itself, which does not exceed it.
  for (long k : {1L, 2L, 3L, 10L, 1000L, 123456L}) {
    const BigInt n = BigInt(k) * k * k * k, b = BigInt(k + 1) * (k + 1);
    EXPECT_FALSE(ExceedsQuarticBound(b, n)) << k;
    EXPECT_TRUE(ExceedsQuarticBound(b + 1, n)) << k;
    EXPECT_FALSE(ExceedsQuarticBound(b - 1, n)) << k;
  }
  EXPECT_FALSE(ExceedsQuarticBound(1, 0));
  EXPECT_TRUE(ExceedsQuarticBound(2, 0));
  gmp_randclass r(gmp_randinit_default);
  r.seed(17);
  for (int trial = 0; trial < 300; ++trial) {
    const BigInt n = r.get_z_bits(40 + trial % 300) + 1;
    mpf_class x(n, 1200);
    x = sqrt(sqrt(x)) + 1;
    x *= x;
    const BigInt fl(floor(x));
    mpf_class frac = x - mpf_class(fl, 1200);
    if (frac < 1e-30 || frac > 1 - 1e-30) continue;
    EXPECT_FALSE(ExceedsQuarticBound(fl, n)) << n;
    EXPECT_TRUE(ExceedsQuarticBound(fl + 1, n)) << n;
  }
}

}  // namespace
}  // namespace orpa
