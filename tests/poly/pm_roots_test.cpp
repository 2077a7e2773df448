// Root finding modulo primes, l-th roots of residues, cubics and quartics by radicals.
#include "core/poly/pm_roots.h"

#include <algorithm>
#include <functional>
#include <string>

#include "core/poly/pm_fft.h"
#include "tests/poly/poly_fixture.h"

namespace orpa {
namespace {

using test::Coeffs;
using test::FromCoeffs;
using test::MakeZn;
using test::ToMpz;

// Distinct random roots below n.
Coeffs DistinctRoots(int count, const mpz_class& n, gmp_randclass& rng) {
  // Repeats are drawn again until count values are found, so n must be at least count or the loop
  // does not end.
  Coeffs r;
  while (static_cast<int>(r.size()) < count) {
    mpz_class x = rng.get_z_range(n);
    if (std::find(r.begin(), r.end(), x) == r.end()) r.push_back(x);
  }
  return r;
}

// Zn as the prover hands it over: Montgomery data set up, products in plain form.
Zn ProverZn(const mpz_class& n) {
  Zn zn = MakeZn(n);
  ZnMtyInit(zn, zn.nl);
  // The flag is cleared after ZnMtyInit so that residues are in plain form whatever the set-up
  // leaves in it.
  zn.mty = 0;
  return zn;
}

bool IsOneOf(const mpz_class& x, const Coeffs& roots) {
  return std::find(roots.begin(), roots.end(), x) != roots.end();
}

TEST(PmRoots, FindSmallDivisorsBoundAndPowerOfTwoCap) {
  // At degree 10 the prime 97 is divided out and 101 stays; at degree 40, 103 goes and 1009 stays;
  // at degree 400 nothing is left. The first two cases take only 2^7 of the 2^10, which leaves the
  // factor 8 in the cofactor.
  mpz_class x = mpz_class(1024) * 9 * 7 * 97 * 101 * 103 * 1009;
  struct Case {
    int degree;
    std::vector<std::pair<int, int>> entries;
    mpz_class cofactor;
  };
  const Case cases[] = {
      {10, {{2, 7}, {3, 2}, {7, 1}, {97, 1}}, mpz_class(8) * 101 * 103 * 1009},
      {40, {{2, 7}, {3, 2}, {7, 1}, {97, 1}, {101, 1}, {103, 1}}, mpz_class(8) * 1009},
      {400, {{2, 10}, {3, 2}, {7, 1}, {97, 1}, {101, 1}, {103, 1}, {1009, 1}}, mpz_class(1)},
  };
  for (const Case& c : cases) {
    BigNat v = NatFromMpz(x.get_mpz_t());
    std::vector<SmallDivisor> list;
    // The return value is the number of entries, and v is divided in place, so afterwards it holds
    // the cofactor compared below.
    ASSERT_EQ(FindSmallDivisors(v, c.degree, list), static_cast<int>(c.entries.size()));
    for (size_t i = 0; i < list.size(); i++) {
      EXPECT_EQ(list[i].l, c.entries[i].first) << c.degree;
      EXPECT_EQ(list[i].k, c.entries[i].second) << c.degree;
    }
    EXPECT_EQ(IntFromNat(v), c.cofactor) << c.degree;
  }
}

// Products of distinct linear factors modulo primes of several sizes and shapes of N - 1.
struct RootCase {
  int bits;
  const char* shape;  // "3mod4", "pow2" (N - 1 = c 2^40), "smooth" (many small odd primes)
  std::vector<int> degrees;
};

// A shape other than "pow2" and "smooth" ends in the last loop and gives a prime that is 3 modulo
// 4, whose N - 1 has a single factor 2.
mpz_class ShapedPrime(const RootCase& c, gmp_randclass& rng) {
  std::string s = c.shape;
  // The random cofactor may be even, so 2^40 divides N - 1 but need not be the full power of two
  // in it.
  if (s == "pow2") return test::PrimeWithFactor(c.bits, mpz_class(1) << 40, rng);
  if (s == "smooth") {
    // Starting from 2 keeps m even, so that m * c + 1 is odd. The full product has 43 bits, which
    // leaves 21 for the cofactor of a 64-bit prime.
    mpz_class m = 2;
    for (int p : {3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37}) m *= p;
    return test::PrimeWithFactor(c.bits, m, rng);
  }
  for (;;) {
    mpz_class n = test::RandomPrime(c.bits, rng);
    if (mpz_fdiv_ui(n.get_mpz_t(), 4) == 3) return n;
  }
}

// For each modulus and degree, builds a monic polynomial from known distinct roots and asks
// PmOneRoot for one of them. The fixed seed makes a failure repeatable.
void CheckRoots(const std::vector<RootCase>& cases, unsigned seed) {
  test::QuietPoly quiet;
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(seed);
  for (const RootCase& c : cases) {
    mpz_class n = ShapedPrime(c, rng);
    Zn zn = ProverZn(n);
    for (int d : c.degrees) {
      Coeffs roots = DistinctRoots(d, n, rng);
      PmPoly p = FromCoeffs(test::FromRoots(roots, n), zn);
      Coeffs before = test::ToCoeffs(p);
      Residue root = ZnNew(zn);
      // The tests see -1, 0 and 1 as statuses, so -2 shows that the captured call never stored
      // one.
      int st = -2;
      test::CaptureOut([&] { st = PmOneRoot(root, p, zn); });
      // The polynomial splits completely by construction, so failing to find a root is an error
      // here.
      ASSERT_EQ(st, 1) << c.bits << " " << c.shape << " degree " << d;
      // Which root comes out depends on the search, so any of the known ones is accepted.
      EXPECT_TRUE(IsOneOf(ToMpz(root), roots)) << c.bits << " " << c.shape << " degree " << d;
      EXPECT_EQ(test::ToCoeffs(p), before);
      // The context came in with plain products, and the search must hand it back in that state.
      EXPECT_EQ(zn.mty, 0);
    }
    FftPolyRelease();
  }
}

TEST(PmRoots, OneRootOfSplitPolynomials) {
  CheckRoots({{64, "3mod4", {1, 2, 3, 4, 5, 6, 17, 100}},
              {64, "pow2", {2, 8, 61, 150}},
              {256, "smooth", {3, 4, 33, 70}},
              {1000, "3mod4", {9, 40}},
              {3000, "pow2", {12}}},
             21);
}

// The same search with the multi-prime transform for the cached products.
TEST(PmRoots, OneRootWithCachedTransforms) {
  // The override lasts until the end of the test and so covers the whole CheckRoots call. Both
  // degrees used, 90 and 70, lie above 60, the degree from which PmMarkPreFFT marks a polynomial.
  PmSettings s = settings.pm;
  s.transformOverKronecker = 1;
  test::WithSettings with(s);
  CheckRoots({{64, "pow2", {90}}, {300, "smooth", {70}}}, 23);
}

TEST(PmRoots, SlowOneRootOfLargeDegrees) {
  // 9966 bits: a 3000-digit N, beyond the multi-prime transform's primes.
  CheckRoots({{64, "smooth", {400}},
              {1000, "3mod4", {200, 400}},
              {3000, "smooth", {64, 130}},
              {9966, "3mod4", {6}}},
             22);
}

TEST(PmRoots, LinearAndQuadraticCases) {
  test::QuietPoly quiet;
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(30);
  // With n = 3 mod 4, -1 is not a square, so X^2 + 1 below has no root.
  mpz_class n = ShapedPrime({250, "3mod4", {}}, rng);
  Zn zn = MakeZn(n);
  Residue root = ZnNew(zn);
  // Coefficients are listed from the constant term up: this is X + 5, with root n - 5.
  ASSERT_EQ(PmOneRoot(root, FromCoeffs({5, 1}, zn), zn), 1);
  EXPECT_EQ(ToMpz(root), n - 5);
  ASSERT_EQ(rootdeg2(root, FromCoeffs({n - 1, 0, 1}, zn), zn), 1);
  EXPECT_TRUE(ToMpz(root) == 1 || ToMpz(root) == n - 1);
  int st = -2;
  std::string out = test::CaptureOut([&] { st = rootdeg2(root, FromCoeffs({1, 0, 1}, zn), zn); });
  EXPECT_EQ(st, 0);
  // The message is expected even though QuietPoly has set the verbosity to -1.
  EXPECT_EQ(out, "%!% Deg2: no root\n");
  Residue both[2] = {ZnNew(zn), ZnNew(zn)};
  ASSERT_EQ(PmRootsDeg2(both, FromCoeffs({6, n - 5, 1}, zn), zn), 1);  // (X-2)(X-3)
  Coeffs got{ToMpz(both[0]), ToMpz(both[1])};
  // The order in which the two roots come back is not part of the check.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (Coeffs{2, 3}));
}

// A prime with l^v exactly dividing N - 1.
mpz_class PrimeWithValuation(int bits, int l, int v, gmp_randclass& rng) {
  mpz_class lv = 1;
  for (int i = 0; i < v; i++) lv *= l;
  for (;;) {
    // An odd l needs an extra factor 2, since N - 1 is even for an odd prime N. For l = 3 and v =
    // 2 the multiplier is 18.
    mpz_class n = test::PrimeWithFactor(bits, lv * (l == 2 ? 1 : 2), rng);
    mpz_class m = (n - 1) / lv;
    // PrimeWithFactor only ensures that l^v divides N - 1. If the cofactor brings in another l the
    // valuation is too high and a new prime is drawn; with v = 0 this rejects every N for which l
    // divides N - 1.
    if (mpz_fdiv_ui(m.get_mpz_t(), l) != 0) return n;
  }
}

mpz_class PowMod(const mpz_class& a, unsigned long e, const mpz_class& n) {
  mpz_class r;
  mpz_powm_ui(r.get_mpz_t(), a.get_mpz_t(), e, n.get_mpz_t());
  return r;
}

TEST(PmRoots, ModRootByCofactorInverseWhenLDoesNotDivideNMinusOne) {
  test::QuietPoly quiet;
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(31);
  mpz_class n = PrimeWithValuation(160, 3, 0, rng);
  Zn zn = MakeZn(n);
  Residue a = ZnNew(zn), root = ZnNew(zn), slot = ZnNew(zn);
  // Any residue will do: since 3 does not divide N - 1, cubing permutes the residues and each has
  // exactly one cube root.
  mpz_class av = rng.get_z_range(n);
  test::SetRes(a, av, zn);
  ASSERT_EQ(ModRoot(root, a, 3, slot, zn), 1);
  EXPECT_EQ(PowMod(ToMpz(root), 3, n), av);
  EXPECT_TRUE(ZnIsZero(slot));  // not needed, not filled
}

TEST(PmRoots, ModRootWithValuationTwoAndTheNonResidueSlot) {
  test::QuietPoly quiet;
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(32);
  for (int l : {2, 3, 5}) {
    mpz_class n = PrimeWithValuation(128, l, 2, rng);
    Zn zn = MakeZn(n);
    Residue a = ZnNew(zn), root = ZnNew(zn), slot = ZnNew(zn);
    // Raising a random x to the l-th power guarantees that a root exists, although ModRoot may
    // return another one than x.
    mpz_class x = rng.get_z_range(n), av = PowMod(x, l, n);
    test::SetRes(a, av, zn);
    ASSERT_EQ(ModRoot(root, a, l, slot, zn), 1) << l;
    EXPECT_EQ(PowMod(ToMpz(root), l, n), av) << l;
    // The slot holds the least l-th power non-residue.
    mpz_class z = ToMpz(slot), q = (n - 1) / l;
    // Zero would mean an unfilled slot, and 1 is an l-th power for every l.
    ASSERT_GE(z, 2);
    mpz_class zq;
    mpz_powm(zq.get_mpz_t(), z.get_mpz_t(), q.get_mpz_t(), n.get_mpz_t());
    // A non-zero z is an l-th power modulo N exactly when z^((N - 1) / l) = 1, so a value other
    // than 1 proves a non-residue.
    EXPECT_NE(zq, 1) << l;
    // Every smaller candidate must pass the same power test, which makes z the least non-residue.
    for (mpz_class g = 2; g < z; g++) {
      mpz_class gq;
      mpz_powm(gq.get_mpz_t(), g.get_mpz_t(), q.get_mpz_t(), n.get_mpz_t());
      EXPECT_EQ(gq, 1) << "smaller non-residue " << g;
    }
    // A second call with the filled slot gives the same root.
    Residue again = ZnNew(zn);
    ASSERT_EQ(ModRoot(again, a, l, slot, zn), 1);
    // The value has l different roots, so equality shows that the choice is repeatable and not
    // just that both answers are valid.
    EXPECT_TRUE(ZnEqual(again, root));
    // A non-power: status 0 with the message.
    mpz_class bad = ToMpz(slot);
    test::SetRes(a, bad, zn);
    int st = -2;
    std::string out = test::CaptureOut([&] { st = ModRoot(root, a, l, slot, zn); });
    EXPECT_EQ(st, 0) << l;
    EXPECT_EQ(out, "%!% Error in ModRoot, lambda > q**(k-1)\n");
  }
}

TEST(PmRoots, ModRootOfHighValuationGoesThroughAPolynomial) {
  test::QuietPoly quiet;
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(33);
  mpz_class n = PrimeWithValuation(200, 2, 12, rng);  // 2^11 > 1000
  Zn zn = MakeZn(n);
  Residue a = ZnNew(zn), root = ZnNew(zn);
  mpz_class x = rng.get_z_range(n), av = x * x % n;
  test::SetRes(a, av, zn);
  int st = -2;
  test::CaptureOut([&] { st = ModRootNew(root, a, 2, zn); });
  ASSERT_EQ(st, 1);
  // Both x and -x are square roots, so the result is squared and not compared with x.
  EXPECT_EQ(PowMod(ToMpz(root), 2, n), av);
}

TEST(PmRoots, FindNonResidueNeedsLDividingNMinusOne) {
  Zn zn = MakeZn(1000003);  // N - 1 = 2 * 3 * 166667
  Residue z = ZnNew(zn), zeta = ZnNew(zn);
  int st = -2;
  // 5 does not divide 1000002, so every non-zero residue is a fifth power and there is no
  // non-residue to find.
  std::string out = test::CaptureOut([&] { st = FindNonResidue(z, zeta, 5, zn); });
  EXPECT_EQ(st, 0);
  EXPECT_EQ(out, "%!% Zn->n <> 1 mod p\n");
  ASSERT_EQ(FindNonResidue(z, zeta, 3, zn), 1);
  // 333334 = (N - 1) / 3, so zeta is z raised to that power. Its cube is 1, and as it differs from
  // 1 it is a primitive cube root of unity.
  EXPECT_EQ(PowMod(ToMpz(z), 333334, 1000003), ToMpz(zeta));
  EXPECT_NE(ToMpz(zeta), 1);
}

TEST(PmRoots, CubicsByCaillerAndBySplitting) {
  test::QuietPoly quiet;
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(34);
  // The field contains primitive cube roots of unity only when N = 1 mod 3. In the other case
  // Cailler gives up with status 0, while PmRootsDeg3 must still find all three roots.
  for (int nmod3 : {1, 2}) {
    mpz_class n;
    do n = test::RandomPrime(150, rng);
    while (mpz_fdiv_ui(n.get_mpz_t(), 3) != unsigned(nmod3));
    Zn zn = MakeZn(n);
    for (int trial = 0; trial < 6; trial++) {
      Coeffs roots = DistinctRoots(3, n, rng);
      PmPoly p = FromCoeffs(test::FromRoots(roots, n), zn);
      Coeffs before = test::ToCoeffs(p);
      Residue root = ZnNew(zn);
      int st = -2;
      test::CaptureOut([&] { st = Cailler(root, p, zn); });
      if (nmod3 == 2) {
        EXPECT_EQ(st, 0);
      } else {
        ASSERT_EQ(st, 1);
        EXPECT_TRUE(IsOneOf(ToMpz(root), roots));
      }
      // This matters for the next call too, as PmRootsDeg3 gets the same p, also after Cailler has
      // returned 0.
      EXPECT_EQ(test::ToCoeffs(p), before);
      Residue all[3] = {ZnNew(zn), ZnNew(zn), ZnNew(zn)};
      test::CaptureOut([&] { st = PmRootsDeg3(all, p, zn); });
      ASSERT_EQ(st, 1) << nmod3;
      Coeffs got{ToMpz(all[0]), ToMpz(all[1]), ToMpz(all[2])};
      std::sort(got.begin(), got.end());
      std::sort(roots.begin(), roots.end());
      EXPECT_EQ(got, roots);
    }
  }
}

TEST(PmRoots, DepressedCubicWithoutLinearTermTakesOneCubeRoot) {
  mpz_class n = 1000033;  // prime, = 1 mod 3
  ASSERT_EQ(n % 3, 1);
  Zn zn = MakeZn(n);
  Residue root = ZnNew(zn);
  // The polynomial is X^3 - 8. Its roots are 2 and 2 times each primitive cube root of unity, so
  // the check cubes the result and does not expect 2.
  ASSERT_EQ(Cailler(root, FromCoeffs({n - 8, 0, 0, 1}, zn), zn), 1);
  EXPECT_EQ(PowMod(ToMpz(root), 3, n), 8);
}

// Split quartics have square resolvent roots and are solved by Skolem's method; a quartic
// with an irreducible quadratic factor falls back to splitting; one without any root in the
// field shows the non-residue message.
TEST(PmRoots, QuarticsBySkolemWithTheSplittingFallback) {
  test::QuietPoly quiet;
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(35);
  // The loop below stops at the least quadratic non-residue, which makes X^2 - nu irreducible.
  mpz_class n = test::RandomPrime(128, rng), nu = 2;
  while (mpz_jacobi(nu.get_mpz_t(), n.get_mpz_t()) != -1) nu++;
  Zn zn = MakeZn(n);
  Residue root = ZnNew(zn);
  int st = -2;
  for (int trial = 0; trial < 5; trial++) {
    Coeffs roots = DistinctRoots(4, n, rng);
    test::CaptureOut(
        [&] { st = PmQuarticSkolem(root, FromCoeffs(test::FromRoots(roots, n), zn), zn); });
    ASSERT_EQ(st, 1);
    EXPECT_TRUE(IsOneOf(ToMpz(root), roots));
  }
  // Let the roots be a, b, s and -s with s^2 = nu. The resolvent roots are squares such as (x1 +
  // x2 - x3 - x4)^2, here (a + b)^2 and (a - b + 2s)^2 and (a - b - 2s)^2. The last two contain
  // the term 4(a - b)s, which is outside the field because a and b differ, so only one resolvent
  // root is found.
  Coeffs ab = DistinctRoots(2, n, rng);
  Coeffs mixed = test::MulOracle(test::FromRoots(ab, n), Coeffs{n - nu, 0, 1}, n);
  // This message goes to standard error, unlike the others in these tests, so both streams are
  // captured.
  testing::internal::CaptureStderr();
  test::CaptureOut([&] { st = PmQuarticSkolem(root, FromCoeffs(mixed, zn), zn); });
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "%!% Cubic resolvante does not have three roots\n");
  EXPECT_EQ(st, 0);
  test::CaptureOut([&] { st = PmOneRootForDegree4(root, FromCoeffs(mixed, zn), zn); });
  ASSERT_EQ(st, 1);
  // The other two roots lie outside the field, so only the two linear factors can supply the
  // answer.
  EXPECT_TRUE(IsOneOf(ToMpz(root), ab));
  // (X^2 - nu)(X^2 - 4 nu): resolvent roots 0, 4 nu and 36 nu.
  Coeffs none = test::MulOracle(Coeffs{n - nu, 0, 1}, Coeffs{n - 4 * nu, 0, 1}, n);
  std::string out = test::CaptureOut([&] { st = PmQuarticSkolem(root, FromCoeffs(none, zn), zn); });
  EXPECT_EQ(st, 0);
  EXPECT_NE(out.find("is not a quadratic residue\n"), std::string::npos) << out;
}

TEST(PmRoots, ResolventOfXFourMinusOne) {
  Zn zn = MakeZn(1000033);
  // The resolvent is read from the trace output, so tracing is on just for this call.
  settings.PmTrace = 1;
  Residue root = ZnNew(zn);
  std::string out = test::CaptureOut([&] {
    PmQuarticSkolem(root, FromCoeffs({1000032, 0, 0, 0, 1}, zn), zn);
  });
  settings.PmTrace = 0;
  // The roots of X^4 - 1 are 1, -1, i and -i. The pairings give (1 - 1 - i + i)^2 = 0, (2 + 2i)^2
  // = 8i and (2 - 2i)^2 = -8i, so the resolvent is X(X^2 + 64) = X^3 + 64X.
  EXPECT_NE(out.find("R3:=1*X^3+64*X^1+0;\n"), std::string::npos) << out;
}

// N = p q: a leading coefficient divisible by p gives -1 and a residue sharing p with N.
TEST(PmRoots, CompositeModulusGivesMinusOneWithAFactor) {
  test::QuietPoly quiet;
  mpz_class p("1000000000000000000000000000057"), q("170141183460469231731687303715884105727");
  mpz_class n = p * q;
  Zn zn = MakeZn(n);
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(36);
  Coeffs c = test::FromRoots(DistinctRoots(12, n, rng), n);
  // Multiplying by 5p makes the leading coefficient 5p as well. It is not zero modulo N but has no
  // inverse, so the polynomial cannot be made monic.
  for (auto& x : c) x = x * (5 * p) % n;
  Residue root = ZnNew(zn);
  ASSERT_EQ(PmOneRoot(root, FromCoeffs(c, zn), zn), -1);
  mpz_class g, v = ToMpz(root);
  mpz_gcd(g.get_mpz_t(), v.get_mpz_t(), n.get_mpz_t());
  // The gcd has to be exactly p: a result of 1 or N would not split the modulus.
  EXPECT_EQ(g, p);
}

}  // namespace
}  // namespace orpa
