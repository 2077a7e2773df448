// Polynomial arithmetic modulo N against a schoolbook oracle computed with GMP.
#include <cstdio>
#include <string>

#include "core/poly/pm_fast.h"
#include "core/poly/pm_fft.h"
#include "core/poly/pm_poly.h"
#include "tests/modular/kernel_paths.h"
#include "tests/poly/poly_fixture.h"
#include "tests/support/fatal.h"

namespace orpa {
namespace {

using test::Coeffs;
using test::FromCoeffs;
using test::MakeZn;
using test::MulOracle;
using test::PmEqual;
using test::ToCoeffs;

// Captures what PmPrint writes, so that the text can be compared as a string.
std::string Printed(const PmPoly& p) {
  return test::CaptureOut([&] { PmPrint(p); });
}

// Coefficient lists run from the constant term upwards, so {0, 5, 0, 2} is 2X^3 + 5X. The constant
// is printed even when it is zero, whereas zero terms in the middle are dropped.
TEST(PmPoly, PrintShowsLeadingTermNonZeroMiddleTermsAndConstant) {
  Zn zn = MakeZn(101);
  EXPECT_EQ(Printed(FromCoeffs({0}, zn)), "0");
  EXPECT_EQ(Printed(FromCoeffs({0, 0, 1}, zn)), "1*X^2+0");
  EXPECT_EQ(Printed(FromCoeffs({0, 5, 0, 2}, zn)), "2*X^3+5*X^1+0");
  EXPECT_EQ(Printed(FromCoeffs({1, 0, 3}, zn)), "3*X^2+1");
}

TEST(PmPoly, AddSubNormaliseAndCopyHigherTerms) {
  Zn zn = MakeZn(101);
  // The sum is written into a, whose degree 2 is below b's 3, so a has to hold one more
  // coefficient than its own value needs.
  PmPoly a = FromCoeffs({1, 2, 3}, zn, 4);
  PmPoly b = FromCoeffs({4, 5, 98, 7}, zn);
  PmAdd(a, b, zn);
  // 3 + 98 = 101 = 0 clears the X^2 term but must not shorten the result, because b's X^3 term is
  // copied above it.
  EXPECT_EQ(ToCoeffs(a), (Coeffs{5, 7, 0, 7}));
  PmPoly c = FromCoeffs({1, 2, 3}, zn, 4);
  PmSub(c, FromCoeffs({1, 0, 3}, zn), zn);
  // The leading terms cancel, 3 - 3 = 0, so the degree has to drop to 1. The zero constant 1 - 1
  // stays in the list.
  EXPECT_EQ(ToCoeffs(c), (Coeffs{0, 2}));
  PmPoly d = FromCoeffs({1}, zn, 3);
  PmSub(d, FromCoeffs({0, 0, 1}, zn), zn);
  // A term that only the subtrahend has must be negated, not copied: 0 - 1 = 100 modulo 101.
  EXPECT_EQ(ToCoeffs(d), (Coeffs{1, 0, 100}));
  Residue r = ZnNew(zn), x = ZnNew(zn);
  ZnSetInt(x, 2, zn);
  PmEval(r, x, d, zn);  // 1 - 4
  EXPECT_EQ(test::ToMpz(r), 98);
}

// Every product method against the oracle, over degrees and sizes of N.
TEST(PmPoly, ProductsAndSquaresMatchSchoolbook) {
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(11);
  // Each entry is a combination of switches; the same inputs run through all of them and must give
  // the same coefficients.
  struct Method {
    const char* name;
    int karatsuba, kronecker, fft;
  };
  // "transform": the multi-prime transform wherever its thresholds allow it.
  const Method methods[] = {{"plain", 0, 0, 0},
                            {"karatsuba", 1, 0, 0},
                            {"kronecker", 1, 1, 0},
                            {"default", 1, 1, 1},
                            {"transform", 1, 0, 1}};
  using Degrees = std::vector<std::pair<int, int>>;
  // Unequal degrees appear in both orders, 7 by 2 and 2 by 7, so either operand may be the longer
  // one.
  const Degrees small = {{0, 0}, {1, 1}, {7, 2}, {2, 7}, {13, 13}, {40, 17}, {64, 64}};
  Degrees large = small;
  large.insert(large.end(), {{600, 600}, {2100, 1100}, {1500, 2100}});
  for (int bits : {31, 127, 319, 3199}) {  // 1, 2, 5 and 50 limbs
    mpz_class n = test::RandomPrime(bits, rng);
    Zn zn = MakeZn(n);
    // The large degrees run with the 31-bit modulus alone, because the schoolbook oracle is
    // quadratic: 1500 by 2100 already takes over three million coefficient products.
    for (auto [da, db] : bits == 31 ? large : small) {
      Coeffs ca = test::RandomCoeffs(da, n, rng), cb = test::RandomCoeffs(db, n, rng);
      Coeffs want = MulOracle(ca, cb, n), want2 = MulOracle(ca, ca, n);
      for (const Method& m : methods) {
        if (da > 100 && m.karatsuba == 0) continue;  // the oracle is schoolbook already
        PmSettings s = settings.pm;
        s.useKaratsuba = m.karatsuba;
        s.useKronecker = m.kronecker;
        s.useFFT = m.fft;
        // The guard has to be a named local, so that it lives through the products of this round;
        // a temporary would be gone at the semicolon.
        test::WithSettings with(s);
        PmPoly a = FromCoeffs(ca, zn), b = FromCoeffs(cb, zn), r = PmNew(da + db, zn);
        PmMultiply(r, a, b, zn);
        // Normalising first means the comparison does not depend on whether the product routine
        // strips leading zeros itself.
        PmNormalize(r);
        EXPECT_EQ(ToCoeffs(r), want) << m.name << " bits " << bits << " deg " << da << "," << db;
        // The inputs are compared again after the product, since a method that used them as
        // scratch space would still give a correct result.
        EXPECT_EQ(ToCoeffs(a), ca) << m.name;
        EXPECT_EQ(ToCoeffs(b), cb) << m.name;
        PmPoly sq = PmNew(2 * da, zn);
        PmSquare(sq, a, zn);
        PmNormalize(sq);
        EXPECT_EQ(ToCoeffs(sq), want2) << m.name << " square bits " << bits << " deg " << da;
      }
    }
  }
}

TEST(PmPoly, HighAndLowProductsAreWindowsOfTheProduct) {
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(12);
  mpz_class n("340282366920938463463374607431768211507");  // a 128-bit prime
  Zn zn = MakeZn(n);
  for (bool full : {false, true}) {
    PmSettings s = settings.pm;
    s.useKronecker = full;
    test::WithSettings with(s);
    Coeffs ca = test::RandomCoeffs(20, n, rng), cb = test::RandomCoeffs(15, n, rng);
    // Degrees 20 and 15 give a product with 36 coefficients, indices 0 to 35. The cut at 12 leaves
    // 24 for the high part and 12 for the low one.
    Coeffs prod = MulOracle(ca, cb, n);
    PmPoly a = FromCoeffs(ca, zn), b = FromCoeffs(cb, zn), hi = PmNew(35, zn), lo = PmNew(35, zn);
    PmMultiplyHigh(hi, a, b, 12, zn);
    PmMultiplyLow(lo, a, b, 12, zn);
    // The high product is shifted down, so hi[0] is the product's coefficient 12. The low slice is
    // normalised because its coefficient 11 may happen to be zero, which the degree of lo would
    // reflect.
    EXPECT_EQ(ToCoeffs(hi), Coeffs(prod.begin() + 12, prod.end()));
    EXPECT_EQ(ToCoeffs(lo), test::Normalised(Coeffs(prod.begin(), prod.begin() + 12)));
  }
}

// The dispatchers switch to the transform at degree 1024 (products) and 512 (squares); the
// results agree with the other methods on both sides of the threshold.
TEST(PmPoly, FftThresholdsOfTheDispatchers) {
  test::QuietPoly quiet;
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(13);
  mpz_class n("1000000000000000000000000000057");  // prime, 2 limbs
  Zn zn = MakeZn(n);
  // square picks the operation, transform sets transformOverKronecker, and fft says whether the
  // transform is expected to run.
  struct Case {
    int deg;
    bool square, transform, fft;
  };
  // 1023 and 511 are the last degrees below the two thresholds. The final two cases reach the
  // thresholds with the preference off, and the transform must then stay unused.
  for (Case c : {Case{1023, false, true, false}, Case{1024, false, true, true},
                 Case{511, true, true, false}, Case{512, true, true, true},
                 Case{1024, false, false, false}, Case{512, true, false, false}}) {
    PmSettings chosen = settings.pm;
    chosen.transformOverKronecker = c.transform;
    test::WithSettings withChosen(chosen);
    Coeffs ca = test::RandomCoeffs(c.deg, n, rng), cb = test::RandomCoeffs(c.deg, n, rng);
    PmPoly a = FromCoeffs(ca, zn), b = FromCoeffs(cb, zn);
    PmPoly r = PmNew(2 * c.deg, zn), k = PmNew(2 * c.deg, zn);
    // Dropping the context first makes it a witness: if one exists after the product, this very
    // product created it.
    FftPolyRelease();
    if (c.square) {
      PmSquare(r, a, zn);
    } else {
      PmMultiply(r, a, b, zn);
    }
    EXPECT_EQ(FftCurrentContext() != nullptr, c.fft) << c.deg;
    // The reference result comes from the Karatsuba routines called directly, with the transform
    // and Kronecker switched off so that their inner products cannot take the route under test.
    PmSettings s = settings.pm;
    s.useFFT = 0;
    s.useKronecker = 0;
    test::WithSettings with(s);
    if (c.square) {
      PmSquareKaratsuba(k, a, zn);
    } else {
      PmMultiplyKaratsuba(k, a, b, zn);
    }
    EXPECT_TRUE(PmEqual(r, k)) << c.deg;
  }
  // Releases the last context so that it does not stay alive into later tests.
  FftPolyRelease();
}

void ExpectDivisionMatchesTheOracle() {
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(14);
  // 1100 bits: the vector kernel's products (from 15 digits) once the divisor is monic.
  for (int bits : {31, 127, 319, 1100}) {
    mpz_class n = test::RandomPrime(bits, rng);
    Zn zn = MakeZn(n);
    for (auto [da, db] :
         {std::pair{0, 0}, {5, 5}, {9, 1}, {30, 7}, {100, 37}, {250, 120}, {2100, 1000}}) {
      if (bits > 319 && da > 250) continue;
      Coeffs ca = test::RandomCoeffs(da, n, rng), cb = test::RandomCoeffs(db, n, rng);
      if (da == 30) std::fill(ca.begin(), ca.end(), n - 1);  // the largest sums
      Coeffs wq, wr;
      test::DivOracle(wq, wr, ca, cb, n);
      PmPoly a = FromCoeffs(ca, zn), b = FromCoeffs(cb, zn);
      PmPoly q = PmNew(da, zn), r = PmNew(da, zn);
      ASSERT_EQ(PmDivide(q, r, a, b, zn), 1);
      EXPECT_EQ(ToCoeffs(q), wq) << da << "/" << db;
      EXPECT_EQ(ToCoeffs(r), wr) << da << "/" << db;
      EXPECT_EQ(ToCoeffs(b), cb);  // divisor unchanged
      // Remainder makes the divisor monic in place; the quotient needs a monic divisor.
      PmPoly rem = PmDup(a, zn);
      ASSERT_EQ(PmRemainder(rem, rem, b, zn), 1);
      EXPECT_TRUE(ZnIsOne(b.lead()));
      EXPECT_EQ(ToCoeffs(rem), wr);
      Coeffs mq, mr;
      test::DivOracle(mq, mr, ca, ToCoeffs(b), n);
      PmPoly q2 = PmNew(da, zn);
      PmQuotient(q2, a, b, zn);
      EXPECT_EQ(ToCoeffs(q2), mq);
    }
  }
}

TEST(PmPoly, DivisionRemainderAndQuotientMatchTheOracle) {
  test::OnEachKernel(ExpectDivisionMatchesTheOracle);
}

TEST(PmPoly, DivisionEdgeCases) {
  Zn zn = MakeZn(1000003);
  // Lower degree than the modulus: unchanged.
  PmPoly a = FromCoeffs({4, 5}, zn, 4), m = FromCoeffs({1, 2, 3}, zn), r = PmNew(4, zn);
  ASSERT_EQ(PmRemainder(r, a, m, zn), 1);
  EXPECT_EQ(ToCoeffs(r), (Coeffs{4, 5}));
  // 2X + 2 becomes X + 1 in place.
  PmPoly m2 = FromCoeffs({2, 2}, zn);
  ASSERT_EQ(PmRemainder(r, a, m2, zn), 1);
  EXPECT_EQ(ToCoeffs(m2), (Coeffs{1, 1}));
  EXPECT_EQ(ToCoeffs(r), (Coeffs{1000003 - 1}));  // 4 + 5 (-1)
  // (X^3 - 1) / (2X - 2) = (X^2 + X + 1)/2, remainder 0, divisor unchanged.
  PmPoly x3 = FromCoeffs({1000002, 0, 0, 1}, zn), d = FromCoeffs({1000001, 2}, zn);
  PmPoly q = PmNew(3, zn), rr = PmNew(3, zn);
  ASSERT_EQ(PmDivide(q, rr, x3, d, zn), 1);
  // The inverse of 2 is (1000003 + 1) / 2 = 500002, since twice that is 1000004 = 1.
  const mpz_class half = 500002;
  EXPECT_EQ(ToCoeffs(q), (Coeffs{half, half, half}));
  EXPECT_TRUE(PmIsZero(rr));
  EXPECT_EQ(ToCoeffs(d), (Coeffs{1000001, 2}));
}

TEST(PmPoly, GcdOfSmallCases) {
  Zn zn = MakeZn(1000003);
  PmPoly g = PmNew(4, zn);
  // The inputs are X^2 - 3X + 2 = (X - 1)(X - 2) and X^2 - 4X + 3 = (X - 1)(X - 3), with -3 and -4
  // written as 1000000 and 999999.
  ASSERT_EQ(PmGcd(g, FromCoeffs({2, 1000000, 1}, zn), FromCoeffs({3, 999999, 1}, zn), zn), 1);
  EXPECT_EQ(ToCoeffs(g), (Coeffs{1000002, 1}));  // X - 1
  // X^2 + 1 at the root -5 of X + 5 is 26, which is not zero modulo 1000003, so the two are
  // coprime and the gcd is the constant 1.
  ASSERT_EQ(PmGcd(g, FromCoeffs({1, 0, 1}, zn), FromCoeffs({5, 1}, zn), zn), 1);
  EXPECT_EQ(ToCoeffs(g), (Coeffs{1}));
  ASSERT_EQ(PmGcd(g, FromCoeffs({6, 6}, zn), FromCoeffs({0}, zn), zn), 1);
  EXPECT_EQ(ToCoeffs(g), (Coeffs{1, 1}));  // monic even when no division step ran
}

// gcd(F*G, F*H) = F for random F, G, H, on both sides of the half-gcd threshold.
TEST(PmPoly, GcdOfRandomProductsFindsTheCommonFactor) {
  test::QuietPoly quiet;
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(15);
  mpz_class n("170141183460469231731687303715884105727");  // 2^127 - 1
  Zn zn = MakeZn(n);
  for (auto [df, dg, dh] :
       {std::tuple{3, 4, 5}, {50, 60, 40}, {150, 300, 280}, {390, 20, 30}, {700, 1400, 1300}}) {
    Coeffs f = test::RandomCoeffs(df, n, rng);
    // PmGcd returns a monic polynomial, so the planted factor must be monic to be compared
    // coefficient by coefficient.
    f.back() = 1;
    Coeffs a = MulOracle(f, test::RandomCoeffs(dg, n, rng), n);
    Coeffs b = MulOracle(f, test::RandomCoeffs(dh, n, rng), n);
    PmPoly pa = FromCoeffs(a, zn), pb = FromCoeffs(b, zn), g = PmNew(a.size(), zn);
    ASSERT_EQ(PmGcd(g, pa, pb, zn), 1);
    // With overwhelming probability the cofactors are coprime.
    EXPECT_EQ(ToCoeffs(g), f) << df << " " << dg << " " << dh;
    EXPECT_EQ(ToCoeffs(pa), a);
  }
}

TEST(PmPoly, ExpModMatchesRepeatedMultiplication) {
  test::QuietPoly quiet;
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(16);
  mpz_class n("340282366920938463463374607431768211507");
  for (int dm : {3, 39, 45, 70}) {
    for (bool mty : {false, true}) {
      // Montgomery coefficients are used with Karatsuba products.
      PmSettings s = settings.pm;
      s.useKronecker = mty ? 0 : 1;
      test::WithSettings with(s);
      Zn zn = MakeZn(n);
      // ZnMtyInit makes Montgomery form available, then mty is cleared because the coefficients
      // are built as plain residues. The powering may switch the flag on internally, but must hand
      // back plain results with mty at 0.
      if (mty) {
        ZnMtyInit(zn, zn.nl);
        zn.mty = 0;
      }
      Coeffs cm = test::RandomCoeffs(dm, n, rng);
      cm.back() = 1;
      Coeffs ca = test::RandomCoeffs(dm - 1, n, rng);
      PmPoly m = FromCoeffs(cm, zn), a = FromCoeffs(ca, zn), r = PmNew(dm, zn);
      Digit e = 77;  // 1001101 in binary
      ASSERT_EQ(PmExpModAuto(r, a, &e, 1, m, zn), 1);
      EXPECT_EQ(zn.mty, 0);
      EXPECT_EQ(ToCoeffs(a), ca);
      EXPECT_EQ(ToCoeffs(m), cm);
      Coeffs want{1};
      // The expected power comes from 77 separate multiplications, each reduced modulo M, so it
      // shares no square-and-multiply logic with the tested code.
      for (int i = 0; i < 77; i++) {
        Coeffs q, rem;
        test::DivOracle(q, rem, MulOracle(want, ca, n), cm, n);
        want = rem;
      }
      EXPECT_EQ(ToCoeffs(r), want) << dm << " mty " << mty;
      // With exponent 1 the result is a itself, since a has degree dm - 1 and is already reduced.
      Digit one = 1;
      ASSERT_EQ(PmExpMod(r, a, &one, 1, m, zn), 1);
      EXPECT_EQ(ToCoeffs(r), ca);
    }
  }
}

// Products modulo a monic M through each route: one Kronecker product reduced once per
// coefficient (one and two evaluations), a factor of degree 1 multiplied in directly (also
// when M carries a reciprocal), and the reciprocal's division for the other products.
void ExpectProductsModuloMMatchTheOracle() {
  test::QuietPoly quiet;
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(23);
  for (int bits : {127, 1100, 3400}) {
    // The products need no inverse: an odd modulus does at 3400 bits, found at once.
    const mpz_class n = bits > 1100
                            ? mpz_class(rng.get_z_bits(bits) | (mpz_class(1) << (bits - 1)) | 1)
                            : test::RandomPrime(bits, rng);
    Zn zn = MakeZn(n);
    for (int dm : {1, 2, 5, 16, 45}) {
      if (bits > 1100 && dm > 16) continue;
      for (bool recip : {false, true}) {
        if (recip && dm < 31) continue;
        Coeffs cm = test::RandomCoeffs(dm, n, rng);
        cm.back() = 1;
        PmPoly m = FromCoeffs(cm, zn);
        if (recip) {
          PmPrecompute(m, zn);
          ASSERT_TRUE(m.recip);
        }
        const Coeffs ca = test::RandomCoeffs(dm - 1, n, rng);
        std::vector<Coeffs> others = {test::RandomCoeffs(dm - 1, n, rng),
                                      {rng.get_z_range(n), 1},
                                      {rng.get_z_range(n), rng.get_z_range(n)},
                                      {7},
                                      test::RandomCoeffs(std::max(dm - 3, 0), n, rng),
                                      Coeffs(dm, n - 1)};
        auto want = [&](const Coeffs& x, const Coeffs& y) {
          Coeffs q, rem;
          test::DivOracle(q, rem, MulOracle(x, y, n), cm, n);
          return test::Normalised(rem);
        };
        PmPoly a = FromCoeffs(ca, zn), r = PmNew(2 * dm, zn);
        ASSERT_EQ(PmSquareMod(r, a, m, zn), 1);
        EXPECT_EQ(test::Normalised(ToCoeffs(r)), want(ca, ca)) << bits << " " << dm;
        for (const Coeffs& cb : others) {
          PmPoly b = FromCoeffs(cb, zn);
          ASSERT_EQ(PmMultiplyMod(r, a, b, m, zn), 1);
          EXPECT_EQ(test::Normalised(ToCoeffs(r)), want(ca, cb))
              << bits << " " << dm << " deg b " << cb.size() - 1;
          // The product in place, as the powering takes it.
          PmPoly c = PmDup(a, zn);
          ASSERT_EQ(PmMultiplyMod(c, c, b, m, zn), 1);
          EXPECT_EQ(test::Normalised(ToCoeffs(c)), want(ca, cb));
        }
      }
    }
  }
}

TEST(PmPoly, ProductsModuloMMatchTheOracle) {
  test::OnEachKernel(ExpectProductsModuloMMatchTheOracle);
}

TEST(PmPoly, ExpModWithZeroTopDigitIsFatal) {
  Zn zn = MakeZn(1000003);
  PmPoly m = FromCoeffs({1, 0, 1}, zn), a = FromCoeffs({0, 1}, zn), r = PmNew(2, zn);
  Digit e[2] = {5, 0};
  test::ExpectFatal([&] { PmExpMod(r, a, e, 2, m, zn); }, kInternalErrorStatus, stderr,
                    "Error, es is 0\n");
}

// N = p q with p dividing the leading coefficient: status 0 and a residue sharing p with N.
TEST(PmPoly, CompositeModulusRevealsAFactor) {
  mpz_class p = 1000003, q = 998244353, n = p * q;
  Zn zn = MakeZn(n);
  // The leading coefficient 3p is nonzero modulo n but not invertible, so any step that needs a
  // monic divisor has to stop.
  Coeffs cm{5, 7, 3 * p};
  PmPoly m = FromCoeffs(cm, zn), a = FromCoeffs({1, 2, 3, 4}, zn), r = PmNew(3, zn);
  ASSERT_EQ(PmRemainder(r, a, m, zn), 0);
  mpz_class g;
  // On status 0 the lowest coefficient of the output carries the evidence. Taking its gcd with n
  // accepts any multiple of p that q does not divide, without fixing which one is returned.
  mpz_class v = test::ToMpz(r[0]);
  mpz_gcd(g.get_mpz_t(), v.get_mpz_t(), n.get_mpz_t());
  EXPECT_EQ(g, p);
  // The divisor is built anew for this call, because PmRemainder works on its divisor in place.
  PmPoly qq = PmNew(3, zn), rr = PmNew(3, zn), b = FromCoeffs(cm, zn);
  ASSERT_EQ(PmDivide(qq, rr, a, b, zn), 0);
  v = test::ToMpz(qq[0]);
  mpz_gcd(g.get_mpz_t(), v.get_mpz_t(), n.get_mpz_t());
  EXPECT_EQ(g, p);
  PmPoly g2 = PmNew(3, zn), b2 = FromCoeffs(cm, zn);
  ASSERT_EQ(PmGcd(g2, a, b2, zn), 0);
  v = test::ToMpz(g2[0]);
  mpz_gcd(g.get_mpz_t(), v.get_mpz_t(), n.get_mpz_t());
  EXPECT_EQ(g, p);
}

}  // namespace
}  // namespace orpa
