// Reciprocals, division through them, the half-gcd and the precomputations of a modulus.
#include "core/poly/pm_fast.h"

#include "core/poly/pm_fft.h"
#include "tests/poly/poly_fixture.h"

namespace orpa {
namespace {

using test::Coeffs;
using test::FromCoeffs;
using test::MakeZn;
using test::MulOracle;
using test::PmEqual;
using test::ToCoeffs;

// A prime modulus makes each nonzero coefficient invertible, so the divisions here cannot fail on
// a leading coefficient and a status of 1 can be asserted.
const mpz_class kP127("170141183460469231731687303715884105727");  // 2^127 - 1

// Gives X^e as e + 1 coefficients with a single 1 on top; with e = 2n it is the dividend that
// defines the reciprocal.
Coeffs XPower(int e) {
  Coeffs c(e + 1, 0);
  c[e] = 1;
  return c;
}

TEST(PmFast, RecipIsTheQuotientOfXToTheTwoN) {
  test::QuietPoly quiet;
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(41);
  Zn zn = MakeZn(kP127);
  PmPoly r = PmNew(1, zn);
  // The smallest case by hand: X^2 = (X + 7)(X - 7) + 49, so the reciprocal of X + 7 is X - 7.
  ASSERT_EQ(PmRecip(r, FromCoeffs({7, 1}, zn), zn), 1);
  EXPECT_EQ(ToCoeffs(r), (Coeffs{kP127 - 7, 1}));
  for (int n : {2, 3, 4, 5, 8, 31, 64, 100}) {
    for (bool monic : {true, false}) {
      Coeffs cm = test::RandomCoeffs(n, kP127, rng);
      if (monic) cm.back() = 1;
      Coeffs q, rem;
      test::DivOracle(q, rem, XPower(2 * n), cm, kP127);
      PmPoly rec = PmNew(n, zn);
      ASSERT_EQ(PmRecip(rec, FromCoeffs(cm, zn), zn), 1);
      EXPECT_EQ(ToCoeffs(rec), q) << n << (monic ? " monic" : "");
    }
  }
}

TEST(PmFast, DivisionFromTheRecipMatchesPlainDivision) {
  test::QuietPoly quiet;
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(42);
  Zn zn = MakeZn(kP127);
  for (int n : {1, 7, 64, 100}) {
    Coeffs cm = test::RandomCoeffs(n, kP127, rng);
    cm.back() = 1;
    PmPoly m = FromCoeffs(cm, zn), rec = PmNew(n, zn);
    ASSERT_EQ(PmRecip(rec, m, zn), 1);
    // A reciprocal taken from X^(2n) determines quotients exactly for dividends of degree up to
    // 2n. For n = 1, the value n + 1 = 2 lies right on that limit.
    for (int da : {n, n + 1, 2 * n - 1}) {
      Coeffs ca = test::RandomCoeffs(da, kP127, rng), wq, wr;
      test::DivOracle(wq, wr, ca, cm, kP127);
      PmPoly a = FromCoeffs(ca, zn), q = PmNew(2 * n, zn), r = PmNew(2 * n, zn);
      PmDivideFromRecip(q, r, a, m, rec, zn);
      EXPECT_EQ(ToCoeffs(q), wq) << n << " " << da;
      EXPECT_EQ(ToCoeffs(r), wr) << n << " " << da;
      PmPoly q2 = PmNew(2 * n, zn);
      PmQuotientFast(q2, a, m, rec, zn);
      EXPECT_EQ(ToCoeffs(q2), wq);
    }
  }
}

TEST(PmFast, RemainderOfLongDividendsWindowByWindow) {
  test::QuietPoly quiet;
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(43);
  Zn zn = MakeZn(kP127);
  // 6 by 3 is exactly degree 2n, the most one use of the reciprocal can cover. The others are
  // longer, 500 by 37 by far, so the dividend has to be reduced in several steps.
  for (auto [da, n] : {std::pair{10, 3}, {6, 3}, {500, 37}, {257, 64}}) {
    Coeffs cm = test::RandomCoeffs(n, kP127, rng);
    cm.back() = 1;
    Coeffs ca = test::RandomCoeffs(da, kP127, rng), wq, wr;
    test::DivOracle(wq, wr, ca, cm, kP127);
    PmPoly m = FromCoeffs(cm, zn), rec = PmNew(n, zn), a = FromCoeffs(ca, zn);
    ASSERT_EQ(PmRecip(rec, m, zn), 1);
    PmPoly r = PmNew(da, zn);
    ASSERT_EQ(PmRemainderFast(r, a, m, rec, zn), 1);
    EXPECT_EQ(ToCoeffs(r), wr) << da << " mod " << n;
    EXPECT_EQ(ToCoeffs(a), ca);
  }
}

TEST(PmFast, HalfGcdGivesConsecutiveRemaindersAndItsMatrix) {
  test::QuietPoly quiet;
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(44);
  Zn zn = MakeZn(kP127);
  // Nothing to do when deg B <= deg A - k.
  {
    PmPoly a = FromCoeffs(test::RandomCoeffs(10, kP127, rng), zn);
    PmPoly b = FromCoeffs(test::RandomCoeffs(5, kP127, rng), zn);
    PmPoly r0, r1;
    PmMat2 mat;
    // Here 5 <= 10 - 5, so status 2 reports that no step was taken. The pair comes back as given
    // with the identity matrix, which lets a caller apply the matrix in either case.
    ASSERT_EQ(PmHalfGcd(r0, r1, mat, a, b, 5, zn), 2);
    EXPECT_TRUE(PmEqual(r0, a));
    EXPECT_TRUE(PmEqual(r1, b));
    EXPECT_EQ(ToCoeffs(mat.m[0]), Coeffs{1});
    EXPECT_EQ(ToCoeffs(mat.m[1]), Coeffs{0});
    EXPECT_EQ(ToCoeffs(mat.m[2]), Coeffs{0});
    EXPECT_EQ(ToCoeffs(mat.m[3]), Coeffs{1});
  }
  for (auto [f, g] : {std::pair{9, 8}, {40, 39}, {101, 77}, {300, 299}}) {
    Coeffs ca = test::RandomCoeffs(f, kP127, rng), cb = test::RandomCoeffs(g, kP127, rng);
    PmPoly a = FromCoeffs(ca, zn), b = FromCoeffs(cb, zn), r0, r1;
    PmMat2 mat;
    // k is half of f rounded up: for f = 9 it is 5, so the boundary is degree 4. The reduction
    // must stop at the first pair of remainders that straddles it, r0 above and r1 at or below.
    int k = (f + 1) / 2;
    ASSERT_EQ(PmHalfGcd(r0, r1, mat, a, b, k, zn), 1) << f;
    EXPECT_LE(r1.deg, f - k);
    EXPECT_GT(r0.deg, f - k);
    // Each matrix row expresses one remainder through the original inputs, as in r0 = m[0] A +
    // m[1] B. Padding s to the length of t keeps the loop in range when the second product is
    // longer.
    auto combo = [&](const PmPoly& x, const PmPoly& y) {
      Coeffs s = MulOracle(ToCoeffs(x), ca, kP127), t = MulOracle(ToCoeffs(y), cb, kP127);
      if (s.size() < t.size()) s.resize(t.size(), 0);
      for (size_t i = 0; i < t.size(); i++) s[i] = (s[i] + t[i]) % kP127;
      return test::Normalised(s);
    };
    EXPECT_EQ(combo(mat.m[0], mat.m[1]), ToCoeffs(r0)) << f;
    EXPECT_EQ(combo(mat.m[2], mat.m[3]), ToCoeffs(r1)) << f;
  }
}

TEST(PmFast, FastAndPlainGcdAgree) {
  test::QuietPoly quiet;
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(45);
  Zn zn = MakeZn(kP127);
  // Degree 0 makes the common factor 1, so the inputs are coprime. The last case has degrees 390
  // and 92, far from the nearly equal degrees a half-gcd works on best.
  for (auto [df, dg, dh] : {std::tuple{0, 30, 25}, {1, 60, 60}, {17, 200, 150}, {90, 300, 2}}) {
    Coeffs cf = test::RandomCoeffs(df, kP127, rng);
    cf.back() = 1;
    Coeffs ca = MulOracle(cf, test::RandomCoeffs(dg, kP127, rng), kP127);
    Coeffs cb = MulOracle(cf, test::RandomCoeffs(dh, kP127, rng), kP127);
    // Each routine gets its own copies of the inputs, so neither run depends on what the other
    // leaves in its arguments.
    PmPoly a = FromCoeffs(ca, zn), b = FromCoeffs(cb, zn), a2 = FromCoeffs(ca, zn);
    PmPoly b2 = FromCoeffs(cb, zn), g1 = PmNew(ca.size(), zn), g2 = PmNew(ca.size(), zn);
    ASSERT_EQ(PmGcdFast(g1, a, b, zn), 1);
    ASSERT_EQ(PmGcdPlain(g2, a2, b2, zn), 1);
    EXPECT_TRUE(PmEqual(g1, g2)) << df;
    EXPECT_EQ(ToCoeffs(g1), cf) << df;
  }
}

TEST(PmFast, PrecomputationByDegree) {
  test::QuietPoly quiet;
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(46);
  Zn zn = MakeZn(kP127);
  struct Case {
    int deg;
    bool recip, recipMarked, marked;
  };
  // The degrees stand on both sides of two thresholds: the reciprocal appears from 31, and the
  // transform markers on modulus and reciprocal from 60.
  for (Case c : {Case{30, false, false, false}, Case{31, true, false, false},
                 Case{59, true, false, false}, Case{60, true, true, true}}) {
    Coeffs cm = test::RandomCoeffs(c.deg, kP127, rng);
    cm.back() = 1;
    PmPoly m = FromCoeffs(cm, zn);
    EXPECT_EQ(PmComputeRecip(m, zn), c.recip ? 1 : 0) << c.deg;
    // Clears any reciprocal left by the direct call, so that what is found afterwards comes from
    // PmPrecompute.
    m.recip.reset();
    PmPrecompute(m, zn);
    ASSERT_EQ(static_cast<bool>(m.recip), c.recip) << c.deg;
    if (m.recip) {
      EXPECT_EQ(static_cast<bool>(m.recip->prefft), c.recipMarked) << c.deg;
    }
    EXPECT_EQ(static_cast<bool>(m.prefft), c.marked) << c.deg;
  }
}

// With the reciprocal and cached transforms attached, remainders and quotients still agree
// with the oracle, and overwriting a modulus drops what described its old value.
TEST(PmFast, RemainderAndQuotientThroughAttachedPrecomputations) {
  test::QuietPoly quiet;
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(47);
  Zn zn = MakeZn(kP127);
  for (auto [n, transform] : {std::pair{45, 0}, {70, 0}, {129, 0}, {70, 1}, {129, 1}}) {
    PmSettings s = settings.pm;
    s.transformOverKronecker = transform;
    test::WithSettings with(s);
    Coeffs cm = test::RandomCoeffs(n, kP127, rng);
    cm.back() = 1;
    PmPoly m = FromCoeffs(cm, zn, 2 * n);
    PmPrecompute(m, zn);
    // The second round reuses the same modulus object, so data cached during the first round is
    // used with a new dividend.
    for (int round = 0; round < 2; round++) {
      // 2n - 2 is the degree of a product of two polynomials already reduced modulo M, the usual
      // dividend in modular multiplication.
      Coeffs ca = test::RandomCoeffs(2 * n - 2, kP127, rng), wq, wr;
      test::DivOracle(wq, wr, ca, cm, kP127);
      PmPoly a = FromCoeffs(ca, zn), r = PmNew(2 * n, zn), q = PmNew(2 * n, zn);
      ASSERT_EQ(PmRemainder(r, a, m, zn), 1);
      EXPECT_EQ(ToCoeffs(r), wr) << n;
      PmQuotient(q, a, m, zn);
      EXPECT_EQ(ToCoeffs(q), wq) << n;
    }
    cm = test::RandomCoeffs(n, kP127, rng);
    cm.back() = 1;
    // The reciprocal and cached transforms belong to the old coefficients. Kept after the copy,
    // they would yield wrong remainders without any error status.
    PmCopy(m, FromCoeffs(cm, zn), zn);
    EXPECT_FALSE(m.recip);
    EXPECT_FALSE(m.prefft);
  }
  FftPolyRelease();
}

}  // namespace
}  // namespace orpa
