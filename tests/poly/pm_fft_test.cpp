// The multi-prime transform: its primes, word arithmetic, context and products.
#include "core/poly/pm_fft.h"

#include <functional>
#include <string>

#include "core/bignum/word.h"
#include "core/poly/pm_fast.h"
#include "tests/poly/poly_fixture.h"

namespace orpa {
namespace {

using test::Coeffs;
using test::FromCoeffs;
using test::MakeZn;
using test::MulOracle;
using test::PmEqual;
using test::ToCoeffs;

// Each prime is 1 modulo 2^20, so its multiplicative group holds an element of order 2^20. For the
// last one, (7340033 - 1) / 2^20 = 7 and the listed root is 2187 = 3^7. The strict descent checked
// in the loop also rules out duplicate primes.
TEST(PmFft, PrimesAndRootsOfUnity) {
  const auto& p = FftPrimes();
  const auto& w = FftRoots();
  ASSERT_EQ(p.size(), 401u);
  ASSERT_EQ(w.size(), 401u);
  EXPECT_EQ(p[0], 4293918721u);
  EXPECT_EQ(p[1], 4276092929u);
  EXPECT_EQ(p[2], 4260364289u);
  EXPECT_EQ(p[3], 4253024257u);
  EXPECT_EQ(p[4], 4241489921u);
  EXPECT_EQ(p[396], 28311553u);
  EXPECT_EQ(p[400], 7340033u);
  EXPECT_EQ(w[0], 3156611342u);
  EXPECT_EQ(w[1], 2095171163u);
  EXPECT_EQ(w[2], 978413919u);
  EXPECT_EQ(w[3], 1743728224u);
  EXPECT_EQ(w[400], 2187u);
  for (size_t i = 0; i < p.size(); i++) {
    EXPECT_TRUE(WordIsPrime(p[i]));
    EXPECT_EQ((p[i] - 1) % (1u << 20), 0u);
    if (i > 0) {
      EXPECT_LT(p[i], p[i - 1]);
    }
    // Order exactly 2^20.
    EXPECT_EQ(WordPowMod64(w[i], 1u << 20, p[i]), 1u);
    // A value of -1 at 2^19 excludes every smaller order, because each proper divisor of 2^20 also
    // divides 2^19.
    EXPECT_EQ(WordPowMod64(w[i], 1u << 19, p[i]), p[i] - 1);
  }
}

TEST(PmFft, WordArithmeticModuloThePrimes) {
  FftPrime big = SmallPrimeInit(4293918721u, 4);
  EXPECT_EQ(big.pow32[0], (uint64_t(1) << 32) % 4293918721u);
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(51);
  for (uint32_t p : {4293918721u, 3221225473u, 7340033u}) {
    for (int i = 0; i < 2000; i++) {
      uint32_t a = static_cast<uint32_t>(mpz_class(rng.get_z_range(p)).get_ui());
      uint32_t inv = SmallInverse(a ? a : 1, p);
      ASSERT_EQ(uint64_t(inv) * (a ? a : 1) % p, 1u);
    }
  }
}

TEST(PmFft, ContextSizeFollowsN) {
  int verbose = settings.PmVerbose;
  settings.PmVerbose = 0;
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(52);
  struct Case {
    mpz_class n;
    int primes;
  };
  mpz_class d100;
  mpz_ui_pow_ui(d100.get_mpz_t(), 10, 99);
  for (const Case& c : {Case{test::RandomPrime(1024, rng), 65}, Case{d100 + 1, 22}}) {
    Zn zn = MakeZn(c.n);
    std::string out = test::CaptureOut([&] { ASSERT_TRUE(FftPolySetup(4, zn)); });
    EXPECT_EQ(FftCurrentContext()->nprimes, c.primes);
    EXPECT_NE(out.find("% Performing FftPolyInit: #primes=" + std::to_string(c.primes)),
              std::string::npos)
        << out;
    // A shorter transform keeps the context, a longer one rebuilds it.
    const FftContext* ctx = FftCurrentContext();
    test::CaptureOut([&] { ASSERT_TRUE(FftPolySetup(2, zn)); });
    EXPECT_EQ(FftCurrentContext(), ctx);
    EXPECT_EQ(FftCurrentContext()->current, 2);
    out = test::CaptureOut([&] { ASSERT_TRUE(FftPolySetup(6, zn)); });
    EXPECT_NE(out.find("% Performing FftPolyClose"), std::string::npos);
    EXPECT_EQ(FftCurrentContext()->largest, 6);
    test::CaptureOut([] { FftPolyRelease(); });
    EXPECT_EQ(FftCurrentContext(), nullptr);
  }
  settings.PmVerbose = verbose;
}

TEST(PmFft, ProductsMatchSchoolbook) {
  test::QuietPoly quiet;
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(53);
  for (int bits : {20, 32, 100, 300, 2000}) {
    mpz_class n = test::RandomPrime(bits, rng);
    Zn zn = MakeZn(n);
    // Degree 0 makes the product a single coefficient, and 7 and 16 lie on either side of
    // power-of-two lengths.
    for (int d : {0, 1, 4, 7, 16, 100}) {
      Coeffs ca = test::RandomCoeffs(d, n, rng), cb = test::RandomCoeffs(d, n, rng);
      PmPoly a = FromCoeffs(ca, zn), b = FromCoeffs(cb, zn), r = PmNew(2 * d, zn);
      ASSERT_EQ(PmMultiplyFFT(r, a, b, zn), 1);
      PmNormalize(r);
      EXPECT_EQ(ToCoeffs(r), MulOracle(ca, cb, n)) << bits << " " << d;
      // The square is written over the previous product, so it must not depend on what r held
      // before.
      ASSERT_EQ(PmSquareFFT(r, a, zn), 1);
      PmNormalize(r);
      EXPECT_EQ(ToCoeffs(r), MulOracle(ca, ca, n)) << bits << " square " << d;
    }
    // The number of primes in the context depends on N, so it is dropped before the next modulus.
    FftPolyRelease();
  }
}

// Degree 1024 uses 2048 points, so the top coefficient wraps onto coefficient 0.
TEST(PmFft, WrapAroundAtAPowerOfTwoDegree) {
  test::QuietPoly quiet;
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(54);
  mpz_class n = test::RandomPrime(200, rng);
  Zn zn = MakeZn(n);
  Coeffs ca = test::RandomCoeffs(1024, n, rng), cb = test::RandomCoeffs(1024, n, rng);
  PmPoly a = FromCoeffs(ca, zn), b = FromCoeffs(cb, zn), r = PmNew(2048, zn), k = PmNew(2048, zn);
  ASSERT_EQ(PmMultiplyFFT(r, a, b, zn), 1);
  PmMultiplyKronecker(k, a, b, zn);
  EXPECT_EQ(r.deg, 2048);
  EXPECT_TRUE(PmEqual(r, k));
  // A cyclic product of 2048 points yields only the sum r[0] + r[2048] in slot 0. Checking both
  // end coefficients against GMP shows that the sum was split correctly, not merely that the two
  // methods agree.
  EXPECT_EQ(test::ToMpz(r[0]), ca[0] * cb[0] % n);
  EXPECT_EQ(test::ToMpz(r[2048]), ca[1024] * cb[1024] % n);
  FftPolyRelease();
}

// Cached transforms: windows of the product agree with the plain high and low products,
// for operands just below and at the degree that marks them.
TEST(PmFft, WindowedProductsWithCachedTransforms) {
  test::QuietPoly quiet;
  PmSettings s = settings.pm;
  s.transformOverKronecker = 1;
  test::WithSettings with(s);
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(55);
  mpz_class n = test::RandomPrime(400, rng);
  Zn zn = MakeZn(n);
  for (int d : {59, 60, 64, 200}) {
    Coeffs cb = test::RandomCoeffs(d, n, rng);
    PmPoly b = FromCoeffs(cb, zn);
    // Degree 60 is the first that gets marked; at 59 the call returns 0 and the products below
    // must still be right.
    EXPECT_EQ(PmMarkPreFFT(b), d >= 60 ? 1 : 0);
    // The unmarked operand runs from almost the same degree down to a constant, for example 59, 30
    // and 0 for d = 60.
    for (int da : {d - 1, d / 2, 0}) {
      Coeffs ca = test::RandomCoeffs(da, n, rng);
      PmPoly a = FromCoeffs(ca, zn), full = PmNew(da + d, zn), hi = PmNew(da + d, zn);
      PmPoly lo = PmNew(d, zn), want = PmNew(da + d, zn);
      PmMultiply(full, a, b, zn);
      PmNormalize(full);
      EXPECT_EQ(ToCoeffs(full), MulOracle(ca, cb, n)) << d << " " << da;
      PmMultiplyHigh(hi, a, b, d, zn);
      PmMultiplyHighPlain(want, a, b, d, zn);
      EXPECT_TRUE(PmEqual(hi, want)) << d << " " << da;
      // The operands are swapped compared with the high product, so the marked polynomial is also
      // tried as the first argument.
      PmMultiplyLow(lo, b, a, d, zn);
      PmMultiplyLowPlain(want, a, b, d, zn);
      EXPECT_TRUE(PmEqual(lo, want)) << d << " " << da;
    }
    if (d >= 60) {
      // A cached transform holds one image per prime, so it fits the context only if both use the
      // same number of primes.
      EXPECT_EQ(b.prefft->nprimes, FftCurrentContext()->nprimes);
    }
  }
  FftPolyRelease();
}

// Past the transform's limits the products fall back to the other methods.
TEST(PmFft, BeyondThePrimesTheProductsFallBack) {
  test::QuietPoly quiet;
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(56);
  // A product of two 6200-bit residues takes up to 12400 bits, and the middle coefficient sums
  // 1031 of them, which adds up to 11 bits more.
  mpz_class n = test::RandomPrime(6200, rng);
  Zn zn = MakeZn(n);
  Coeffs ca = test::RandomCoeffs(1030, n, rng), cb = test::RandomCoeffs(1030, n, rng);
  PmPoly a = FromCoeffs(ca, zn), b = FromCoeffs(cb, zn), r = PmNew(2060, zn);
  EXPECT_EQ(PmMultiplyFFT(r, a, b, zn), 0);
  // The refusal must not leave a context behind. A context kept by an earlier test could upset
  // this check, which is one reason the tests above end with a release.
  EXPECT_EQ(FftCurrentContext(), nullptr);
  PmMultiply(r, a, b, zn);
  // The switches go off only after r is computed, so r comes from the method PmMultiply picks
  // itself and k from Karatsuba with both fast methods disabled.
  PmSettings s = settings.pm;
  s.useFFT = 0;
  s.useKronecker = 0;
  test::WithSettings with(s);
  PmPoly k = PmNew(2060, zn);
  PmMultiplyKaratsuba(k, a, b, zn);
  EXPECT_TRUE(PmEqual(r, k));
}

}  // namespace
}  // namespace orpa
