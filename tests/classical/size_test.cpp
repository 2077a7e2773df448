// Tests of the size conditions of the steps with one large prime q: (2q + 1)^2 > N for N - 1
// (LucasApplyTh3) and (2q - 1)^2 > N for N + 1 (NPlusOneSizeTest).
#include <gtest/gtest.h>

#include "core/classical/nminus1.h"
#include "core/classical/nplus1.h"
#include "tests/classical/classical_fixture.h"

namespace orpa {
namespace {

using namespace test;

int Th3(const mpz_class& N, const mpz_class& q) {
  return LucasApplyTh3(Nat(N), Nat(q));
}
int NPlus1(const mpz_class& N, const mpz_class& q) {
  return NPlusOneSizeTest(Nat(N), Nat(q));
}

TEST(SizeTests, Boundaries) {
  struct Case {
    int N, q, th3, nplus1;
  } cases[] = {
      {13, 3, 1, 1},  // 7^2 = 49 > 13 and 5^2 = 25 > 13
      {24, 3, 1, 1},  //
      {25, 3, 1, 0},  // equality is not enough
      {48, 3, 1, 0},  //
      {49, 3, 0, 0},  //
      {1, 1, 1, 0},   // (2 - 1)^2 = 1
      {1, 0, 0, 0},   // q = 0 proves nothing
      {0, 0, 1, 0},   //
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Th3(c.N, c.q), c.th3) << c.N << " " << c.q;
    EXPECT_EQ(NPlus1(c.N, c.q), c.nplus1) << c.N << " " << c.q;
  }
}

TEST(SizeTests, AgreeWithTheSquaresAroundTheDigitShortcut) {
  // A number of fewer than 2*Units32(q) - 1 units of 32 bits is decided without the square:
  // compare with the squares on both sides of that bound and at the exact boundaries.
  Rng rng(31);
  for (int qbits : {20, 31, 32, 33, 64, 65, 95, 96, 97, 160, 200}) {
    for (int extra : {-2, -1, 0, 1, 2, 3}) {
      for (int k = 0; k < 12; k++) {
        mpz_class q = rng.Exact(qbits);
        mpz_class plus = (2 * q + 1) * (2 * q + 1), minus = (2 * q - 1) * (2 * q - 1);
        mpz_class N = rng.Exact(2 * qbits + extra);
        if (k < 2) N = plus - 1 + k;
        if (k >= 2 && k < 4) N = minus - 3 + k;
        EXPECT_EQ(Th3(N, q), plus > N ? 1 : 0) << "N=" << N << " q=" << q;
        EXPECT_EQ(NPlus1(N, q), minus > N ? 1 : 0) << "N=" << N << " q=" << q;
      }
    }
  }
}

}  // namespace
}  // namespace orpa
