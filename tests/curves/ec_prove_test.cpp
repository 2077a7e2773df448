// The elliptic proof step on curves of known order: y^2 = x^3 + a*x modulo p = u^2 + v^2 has
// p + 1 -+ 2u or p + 1 -+ 2v points (which one is found by multiplying points of the curve),
// and y^2 = x^3 + b modulo p = 2 mod 3 has p + 1 points, as has its twist.
#include "core/curves/ec_prove.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/bignum/smin.h"
#include "core/common/settings.h"
#include "core/curves/ec_mul.h"
#include "core/modular/zn_prime.h"
#include "tests/curves/curve_oracle.h"

namespace orpa {
namespace {

using test::FromPoint;
using test::Mod;
using test::RefMul;
using test::RefPoint;
using test::Res;
using test::SamePoint;
using test::ToCurve;
using test::ToPoint;
using test::Val;

int Legendre(const BigInt& x, const BigInt& p) {
  return mpz_jacobi(Mod(x, p).get_mpz_t(), p.get_mpz_t());
}

// A point of y^2 = x^3 + ax + b after the isomorphism by a square f: (x f, f^2) on
// (a f^2, b f^3). Returns the scaled a; the caller's point gets the coordinates.
BigInt PointOnIsomorphicCurve(RefPoint& P, const BigInt& a, const BigInt& b, const BigInt& p,
                              gmp_randclass& rng) {
  for (;;) {
    const BigInt x = rng.get_z_range(p);
    const BigInt f = Mod(x * x * x + a * x + b, p);
    if (Legendre(f, p) != 1) continue;
    P = RefPoint{Mod(x * f, p), Mod(f * f, p), false};
    return Mod(a * f * f, p);
  }
}

// Whether m kills a few random points of the curve: then m is its order when the group's
// exponent exceeds the width of the Hasse interval, as it does for the primes used here.
bool Kills(const BigInt& m, const BigInt& a, const BigInt& b, const BigInt& p, gmp_randclass& rng) {
  for (int i = 0; i < 4; ++i) {
    RefPoint P;
    const BigInt as = PointOnIsomorphicCurve(P, a, b, p, rng);
    if (!RefMul(m, P, as, p).inf) return false;
  }
  return true;
}

// p = u^2 + v^2 for a prime p = 1 mod 4 (Cornacchia).
void TwoSquares(BigInt& u, BigInt& v, const BigInt& p) {
  BigInt r;
  for (BigInt c = 2;; ++c) {
    mpz_powm(r.get_mpz_t(), c.get_mpz_t(), BigInt((p - 1) / 4).get_mpz_t(), p.get_mpz_t());
    if (Mod(r * r + 1, p) == 0) break;
  }
  BigInt a = p, b = r;
  while (b * b > p) {
    BigInt t = a % b;
    a = b;
    b = t;
  }
  u = b;
  v = sqrt(p - u * u);
}

// A curve y^2 = x^3 + a*x + b modulo the prime p with `order` points; `twist` is the order of
// its quadratic twist.
struct KnownCurve {
  BigInt p, a, b, order, twist;
};

// The curve x^3 + a x (a = 1, 2, ...) whose order is `want`, among the orders of the family.
bool CurveWithOrder(KnownCurve& c, const BigInt& p, const BigInt& want, gmp_randclass& rng) {
  for (BigInt a = 1; a < 200; ++a) {
    if (!Kills(want, a, 0, p, rng)) continue;
    c = KnownCurve{p, a, 0, want, 2 * p + 2 - want};
    return true;
  }
  return false;
}

BigInt SminOf(const BigInt& p) {
  return IntFromNat(Smin(NatFromInt(p)));
}

// Splits m into primes by trial division to 2^17; false when the cofactor left is not a prime
// (every prime found is below 2^64 for the sizes used here).
bool FactorSmall(const BigInt& m, FactorList& list, BigInt& largest) {
  BigInt r = m;
  largest = 1;
  std::vector<std::pair<BigInt, int>> found;
  for (unsigned long l = 2; l < (1ul << 17) && r > 1; l += (l == 2 ? 1 : 2)) {
    int e = 0;
    while (r % l == 0) {
      r /= l;
      ++e;
    }
    if (e) found.push_back({BigInt(l), e});
  }
  if (r > 1) {
    if (!mpz_probab_prime_p(r.get_mpz_t(), 30)) return false;
    found.push_back({r, 1});
  }
  for (auto& [l, e] : found) {
    AppendFactor(list, NatFromInt(l), e, kFactorPrime);
    if (l > largest) largest = l;
  }
  return true;
}

// p = 1 mod 4 of `bits` bits and a curve of the family with m = c*q points, q >= Smin(p) a
// prime and c below 2^17.
KnownCurve LargeCase(int bits, BigInt& q, gmp_randclass& rng) {
  for (;;) {
    const BigInt p = test::RandomPrime(bits, rng);
    if (p % 4 != 1) continue;
    BigInt u, v;
    TwoSquares(u, v, p);
    const BigInt traces[] = {2 * u, -2 * u, 2 * v, -2 * v};
    for (const BigInt& t : traces) {
      const BigInt m = p + 1 - t;
      FactorList list;
      BigInt largest;
      if (!FactorSmall(m, list, largest) || largest < SminOf(p)) continue;
      KnownCurve c;
      if (!CurveWithOrder(c, p, m, rng)) continue;
      q = largest;
      return c;
    }
  }
}

// A curve of the family modulo a prime of `bits` bits whose order factors into primes below
// 2^64, with its factor list.
KnownCurve SmallCase(int bits, FactorList& list, BigInt& largest, gmp_randclass& rng) {
  for (;;) {
    const BigInt p = test::RandomPrime(bits, rng);
    if (p % 4 != 1) continue;
    BigInt u, v;
    TwoSquares(u, v, p);
    const BigInt m = p + 1 - 2 * u;
    list.reset();
    KnownCurve c;
    if (FactorSmall(m, list, largest) && CurveWithOrder(c, p, m, rng)) return c;
  }
}

// The a that is c1.a modulo c1.p and c2.a modulo c2.p.
BigInt CrtOf(const KnownCurve& c1, const KnownCurve& c2) {
  const BigInt n = c1.p * c2.p;
  return Mod(c1.a + c1.p * Mod((c2.a - c1.a) * test::Inverse(c1.p, c2.p), c2.p), n);
}

struct Prover {
  Zn zn;
  EcModCurve curve;
  EcModPoint P;
  FactorList proof;

  Prover(const BigInt& p, const BigInt& a, const BigInt& b)
      : zn(test::MakeZn(p)), curve(ToCurve(a, b, zn)), P(EcModPointNew(zn)) {
    EXPECT_EQ(ZnIsProbablePrime(zn), kProbablePrime);
  }
  BigInt a() const { return Val(curve.a); }
  BigInt b() const { return Val(curve.b); }
};

std::string Captured() {
  fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

int Count(const std::string& text, const std::string& line) {
  int n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

struct Verbosity {
  int saved = settings.orpaverbose;
  explicit Verbosity(int v) { settings.orpaverbose = v; }
  ~Verbosity() { settings.orpaverbose = saved; }
};

class EcProve : public testing::Test {
 protected:
  void SetUp() override {
    rng.seed(20240611);
    srandom(7);
  }
  gmp_randclass rng{gmp_randinit_default};
};

// ------------------------------------------------------------------------------------------
// The checked multiplier.

TEST_F(EcProve, CheckedProductsMatchTheReference) {
  BigInt q;
  const KnownCurve c = LargeCase(90, q, rng);
  Prover pr(c.p, c.a, c.b);
  // Points of small order (the 2-torsion point (0, 0) and (order/l)*P0 for small l) make the
  // chain pass through infinity and shrink the table; random points and multipliers do not.
  std::vector<RefPoint> points{RefPoint{0, 0, false}};
  RefPoint P0;
  const BigInt as = PointOnIsomorphicCurve(P0, c.a, 0, c.p, rng);
  Prover iso(c.p, as, 0);
  for (unsigned long l : {2ul, 3ul, 5ul, 7ul, 13ul})
    if (c.order % l == 0) points.push_back(RefMul(c.order / l, P0, as, c.p));
  points.push_back(P0);
  std::vector<BigInt> ms;
  for (long m = 0; m <= 70; ++m) ms.push_back(m);
  ms.push_back(c.order);
  ms.push_back(c.order * 3 + 1);
  for (int i = 0; i < 6; ++i) ms.push_back(rng.get_z_bits(60 + 150 * i));
  EcModPoint R = EcModPointNew(iso.zn);
  Residue factor = ZnNew(iso.zn);
  for (size_t i = 0; i < points.size(); ++i) {
    // (0, 0) lies on every curve x^3 + a x, so it is used on the unscaled curve too.
    Prover& at = i == 0 ? pr : iso;
    const BigInt a = i == 0 ? c.a : as;
    const EcModPoint P = ToPoint(points[i], at.zn);
    EcModPoint out = EcModPointNew(at.zn);
    for (const BigInt& m : ms) {
      ASSERT_EQ(EcModMulChecked(out, factor, NatFromInt(m), P, at.curve, at.zn), 1);
      ASSERT_TRUE(SamePoint(FromPoint(out), RefMul(m, points[i], a, c.p)))
          << "point " << i << " m=" << m;
      ASSERT_EQ(at.zn.mty, 0);
      ASSERT_EQ(at.a(), a);
    }
  }
}

// Modulo N = p1*p2 a point whose order modulo p1 divides m while its order modulo p2 does not
// is neither finite nor infinity modulo N: the checked product reports a proper factor, where
// the plain one would give a point that is right modulo one prime only.
TEST_F(EcProve, CheckedProductFindsTheFactorOfAMixedOutcome) {
  FactorList l1, l2;
  BigInt big1, big2;
  const KnownCurve c1 = SmallCase(30, l1, big1, rng);
  const KnownCurve c2 = SmallCase(44, l2, big2, rng);
  const BigInt n = c1.p * c2.p;
  // m kills every point modulo p1, on the curve and on its twist.
  const BigInt m = c1.order * c1.twist;
  Zn zn = test::MakeZn(n);
  ZnMtyInit(zn, zn.nl);
  zn.mty = 0;
  EcModCurve curve = ToCurve(CrtOf(c1, c2), 0, zn);
  EcModPoint P = EcModPointNew(zn);
  ASSERT_NE(EcModFindPoint(curve, P, 0, zn), 0);
  const RefPoint P2{Mod(Val(P.x), c2.p), Mod(Val(P.y), c2.p), false};
  ASSERT_FALSE(RefMul(m, P2, Mod(Val(curve.a), c2.p), c2.p).inf);
  EcModPoint R = EcModPointNew(zn);
  Residue factor = ZnNew(zn);
  ASSERT_EQ(EcModMulChecked(R, factor, NatFromInt(m), P, curve, zn), 0);
  EXPECT_EQ(Val(factor), c1.p);
}

// ------------------------------------------------------------------------------------------
// Point choice.

TEST_F(EcProve, FindPointRescalesByASquareOrANonSquare) {
  // p = 2 mod 3: y^2 = x^3 + b, so b' = b f^3 and P = (x f, f^2) give f = b' / (b P.y).
  BigInt p;
  do p = test::RandomPrime(80, rng);
  while (p % 3 != 2);
  for (int e : {1, -1}) {
    Prover pr(p, 0, 5);
    ASSERT_EQ(EcModFindPoint(pr.curve, pr.P, e, pr.zn), e);
    const BigInt fy = Val(pr.P.y);
    const BigInt f = Mod(pr.b() * test::Inverse(5 * fy, p), p);
    EXPECT_EQ(Mod(f * f, p), fy);
    EXPECT_EQ(Legendre(f, p), e);
    EXPECT_EQ(pr.a(), 0);
    // The point is on the new curve and x = P.x / f is within the start range 1..64.
    const BigInt x = Mod(Val(pr.P.x) * test::Inverse(f, p), p);
    EXPECT_TRUE(x >= 1 && x <= 64) << x;
    EXPECT_EQ(Mod(fy * fy, p), Mod(Val(pr.P.x) * Val(pr.P.x) * Val(pr.P.x) + pr.b(), p));
  }
}

TEST_F(EcProve, FindPointSkipsZeroValuesAndContinuesFromThePoint) {
  // x^3 + a x with a = -1 vanishes at x = 1; with e = 0 the search starts from P.x with its
  // low 32 bits cleared, so from P = (1, 0) the first x is 1 (skipped: f = 0) and then 2.
  const BigInt p = 1000003;
  Prover pr(p, p - 1, 0);
  pr.P.x = Res(1, pr.zn);
  const int e = EcModFindPoint(pr.curve, pr.P, 0, pr.zn);
  const BigInt f = 2 * 2 * 2 - 2;
  EXPECT_EQ(e, Legendre(f, p));
  EXPECT_EQ(Val(pr.P.x), Mod(2 * f, p));
  EXPECT_EQ(Val(pr.P.y), Mod(f * f, p));
  EXPECT_EQ(pr.a(), Mod(-f * f, p));
}

// ------------------------------------------------------------------------------------------
// The large form.

// The result is a point of order q on a curve of order m.
void ExpectPointOfOrder(const Prover& pr, const KnownCurve& c, const BigInt& q,
                        gmp_randclass& rng) {
  const RefPoint Q = FromPoint(pr.P);
  ASSERT_FALSE(Q.inf);
  EXPECT_EQ(Mod(Q.y * Q.y, c.p), Mod(Q.x * Q.x * Q.x + pr.a() * Q.x + pr.b(), c.p));
  EXPECT_TRUE(RefMul(q, Q, pr.a(), c.p).inf);
  EXPECT_TRUE(Kills(c.order, pr.a(), pr.b(), c.p, rng));
  ASSERT_TRUE(pr.proof);
  EXPECT_EQ(IntFromNat(pr.proof->f), q);
  EXPECT_EQ(pr.proof->e, 1);
  EXPECT_EQ(pr.proof->status, kFactorUndecided);
  EXPECT_FALSE(pr.proof->next);
}

TEST_F(EcProve, LargeFormProvesOnTheCurveAndSwitchesToTheTwist) {
  Verbosity v(1);
  BigInt q;
  const KnownCurve c = LargeCase(120, q, rng);
  // The twist of x^3 + a x by a non-square d is x^3 + a d^2 x; scaling a by u^4 keeps the
  // curve and makes f(1) = 1 + a' a square, so that the first point is on the wrong curve.
  BigInt d = 2;
  while (Legendre(d, c.p) != -1) ++d;
  BigInt tw = Mod(c.a * d * d, c.p);
  for (BigInt u = 1; Legendre(1 + tw, c.p) != 1; ++u) tw = Mod(c.a * d * d * u * u * u * u, c.p);
  struct Case {
    BigInt a;
    int hint, twistings;
  } cases[] = {{c.a, 1, 0}, {tw, -1, 0}, {tw, 0, 1}, {c.a, 0, 0}};
  for (const Case& k : cases) {
    Prover pr(c.p, k.a, 0);
    testing::internal::CaptureStdout();
    const auto r = AEcModProveLarge(pr.proof, pr.zn, NatFromInt(c.order), NatFromInt(q), pr.curve,
                                    pr.P, k.hint);
    const std::string out = Captured();
    ASSERT_EQ(r, kEcProved) << out;
    EXPECT_EQ(Count(out, "% Entering AEcModProveLarge\n"), 1);
    EXPECT_EQ(Count(out, "% Twisting\n"), k.twistings) << "hint " << k.hint;
    ExpectPointOfOrder(pr, c, q, rng);
  }
}

TEST_F(EcProve, LargeFormRefusesWhatIsNoProof) {
  BigInt q;
  const KnownCurve c = LargeCase(100, q, rng);
  Prover pr(c.p, c.a, 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(
      AEcModProveLarge(pr.proof, pr.zn, NatFromInt(c.order + 1), NatFromInt(q), pr.curve, pr.P, 1),
      kEcRetry);
  EXPECT_EQ(Captured(), "%!% maxp doesn't divide m\n");
  // A prime factor below Smin shows nothing, even when it is the order of the point.
  BigInt small = 0;
  for (unsigned long l = 3; small == 0; l += 2)
    if (c.order % l == 0 && mpz_probab_prime_p(BigInt(l).get_mpz_t(), 30)) small = l;
  testing::internal::CaptureStdout();
  EXPECT_EQ(
      AEcModProveLarge(pr.proof, pr.zn, NatFromInt(c.order), NatFromInt(small), pr.curve, pr.P, 1),
      kEcRetry);
  Captured();
  EXPECT_FALSE(pr.proof);
}

// A curve of the wrong order (a wrong class polynomial, or N not prime) fails the step with
// its message and status 4: it never ends the program, and never proves anything.
TEST_F(EcProve, WrongOrderFailsTheStep) {
  BigInt q;
  const KnownCurve c = LargeCase(100, q, rng);
  // m = 2 * q' with q' >= Smin a prime that divides neither the order nor the twist's.
  BigInt q2 = SminOf(c.p) * 3;
  mpz_nextprime(q2.get_mpz_t(), q2.get_mpz_t());
  ASSERT_NE(c.order % q2, 0);
  ASSERT_NE(c.twist % q2, 0);
  struct Case {
    int form, hint;
    const char* message;
  };
  for (const Case& k :
       {Case{0, 1, "should have the right twist!"}, Case{0, 0, "should have the right twist!"},
        Case{1, 1, "Error, we should have the right twist"}, Case{1, 0, "mP <> O ..."}}) {
    Prover pr(c.p, c.a, 0);
    const BigNat smin = Smin(NatFromInt(c.p));
    testing::internal::CaptureStdout();
    const auto r = k.form == 0 ? AEcModProveLarge(pr.proof, pr.zn, NatFromInt(2 * q2),
                                                  NatFromInt(q2), pr.curve, pr.P, k.hint)
                               : AEcModProveSmall(pr.proof, pr.zn, NatFromInt(c.order + 2), nullptr,
                                                  nullptr, smin, pr.curve, pr.P, k.hint);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, kEcRetry) << k.message;
    EXPECT_NE(out.find(k.message), std::string::npos) << out;
    EXPECT_FALSE(pr.proof) << k.message;
  }
}

// ------------------------------------------------------------------------------------------
// The small form.

// The proof list holds exactly the order of P: prime powers whose product s kills P while
// s / l does not, for every l of the list.
void ExpectOrderOfPoint(const Prover& pr, const BigInt& p, const BigInt& s) {
  const RefPoint P = FromPoint(pr.P);
  BigInt prod = 1;
  for (const Factor* f = pr.proof.get(); f; f = f->next.get()) {
    BigInt pe;
    mpz_pow_ui(pe.get_mpz_t(), IntFromNat(f->f).get_mpz_t(), f->e);
    prod *= pe;
    EXPECT_FALSE(RefMul(s / IntFromNat(f->f), P, pr.a(), p).inf) << f->f.d[0];
  }
  EXPECT_EQ(prod, s);
  EXPECT_TRUE(RefMul(s, P, pr.a(), p).inf);
}

TEST_F(EcProve, SmallFormProvesWithAndWithoutTheNextNumber) {
  Verbosity v(1);
  FactorList list;
  BigInt largest;
  const KnownCurve c = SmallCase(48, list, largest, rng);
  const BigNat smin = Smin(NatFromInt(c.p));
  // Without a next number the whole list is the factored part; with one, the largest prime
  // is the next number and enters the proof with status 4.
  for (bool withq : {false, true}) {
    FactorList factors;
    for (const Factor* f = list.get(); f; f = f->next.get())
      if (!withq || IntFromNat(f->f) != largest) AppendFactor(factors, f->f, f->e, f->status);
    const BigNat q = NatFromInt(largest);
    Prover pr(c.p, c.a, 0);
    testing::internal::CaptureStdout();
    const auto r = AEcModProveSmall(pr.proof, pr.zn, NatFromInt(c.order), withq ? &q : nullptr,
                                    factors.get(), smin, pr.curve, pr.P, 1);
    const std::string out = Captured();
    ASSERT_EQ(r, kEcProved) << out;
    EXPECT_EQ(out, "% Entering AEcModProveSmall\n");
    BigInt s = 1;
    bool sawq = false;
    for (const Factor* f = pr.proof.get(); f; f = f->next.get()) {
      BigInt pe;
      mpz_pow_ui(pe.get_mpz_t(), IntFromNat(f->f).get_mpz_t(), f->e);
      s *= pe;
      if (withq && IntFromNat(f->f) == largest) {
        sawq = true;
        EXPECT_EQ(f->status, kFactorUndecided);
      } else {
        EXPECT_EQ(f->status, kFactorPrime);
      }
    }
    EXPECT_EQ(sawq, withq);
    EXPECT_GE(s, IntFromNat(smin));
    ExpectOrderOfPoint(pr, c.p, s);
  }
}

TEST_F(EcProve, ProvenPartDropsPrimesTheOrderLacksAndComposites) {
  FactorList list;
  BigInt largest;
  KnownCurve c = SmallCase(48, list, largest, rng);
  // A prime l that divides m once, and a point of order dividing m / l.
  BigInt l = 0;
  for (const Factor* f = list.get(); f; f = f->next.get())
    if (f->e == 1 && IntFromNat(f->f) != largest) l = IntFromNat(f->f);
  ASSERT_NE(l, 0);
  Prover pr(c.p, c.a, 0);
  ASSERT_NE(EcModFindPoint(pr.curve, pr.P, 1, pr.zn), 0);
  BigNat s0, s;
  ASSERT_EQ(EcModProvenPart(pr.proof, s0, pr.curve, pr.P, NatFromInt(c.order), nullptr, list.get(),
                            pr.zn),
            kEcProved);
  ExpectOrderOfPoint(pr, c.p, IntFromNat(s0));
  ASSERT_EQ(IntFromNat(s0) % l, 0) << "the point's order lacks l already";
  Residue factor = ZnNew(pr.zn);
  ASSERT_EQ(EcModMulChecked(pr.P, factor, NatFromInt(l), pr.P, pr.curve, pr.zn), 1);
  pr.proof.reset();
  ASSERT_EQ(
      EcModProvenPart(pr.proof, s, pr.curve, pr.P, NatFromInt(c.order), nullptr, list.get(), pr.zn),
      kEcProved);
  EXPECT_EQ(IntFromNat(s), IntFromNat(s0) / l);
  for (const Factor* f = pr.proof.get(); f; f = f->next.get()) EXPECT_NE(IntFromNat(f->f), l);
  ExpectOrderOfPoint(pr, c.p, IntFromNat(s));

  // Two primes merged into one composite node: its power is shown but not counted.
  FactorList merged;
  const Factor* a = list.get();
  const Factor* b = a->next.get();
  ASSERT_TRUE(b);
  BigInt ab = IntFromNat(a->f) * IntFromNat(b->f);
  if (a->e == 1 && b->e == 1) {
    AppendFactor(merged, NatFromInt(ab), 1, kFactorComposite);
    for (const Factor* f = b->next.get(); f; f = f->next.get())
      AppendFactor(merged, f->f, f->e, f->status);
    Prover pm(c.p, c.a, 0);
    ASSERT_NE(EcModFindPoint(pm.curve, pm.P, 1, pm.zn), 0);
    ASSERT_EQ(EcModProvenPart(pm.proof, s, pm.curve, pm.P, NatFromInt(c.order), nullptr,
                              merged.get(), pm.zn),
              kEcProved);
    for (const Factor* f = pm.proof.get(); f; f = f->next.get()) EXPECT_NE(IntFromNat(f->f), ab);
    EXPECT_NE(IntFromNat(s) % IntFromNat(a->f), 0);
  }
}

TEST_F(EcProve, SmallFormRefusesAPrimeOf64BitsOrMore) {
  FactorList list;
  BigInt largest;
  const KnownCurve c = SmallCase(40, list, largest, rng);
  BigInt big = BigInt(1) << 64;
  mpz_nextprime(big.get_mpz_t(), big.get_mpz_t());
  PushFactor(list, NatFromInt(big), 1, kFactorProbablePrime);
  Prover pr(c.p, c.a, 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(AEcModProveSmall(pr.proof, pr.zn, NatFromInt(c.order * big), nullptr, list.get(),
                             Smin(NatFromInt(c.p)), pr.curve, pr.P, 1),
            kEcRetry);
  EXPECT_NE(Captured().find("2^64"), std::string::npos);
  EXPECT_FALSE(pr.proof);
  EXPECT_EQ(pr.a(), c.a);  // not attempted: the curve is untouched
}

// ------------------------------------------------------------------------------------------
// Composite moduli.

// Modulo N = p1 * p2 with p1 < sqrt(N), the curve that is x^3 + a_i x modulo p_i and an m
// that is a multiple of every order and twist order modulo both: m*P = O always, so the proven
// part is computed, and points whose orders differ modulo p1 and p2 give away a factor.
TEST_F(EcProve, SmallFormOnACrtCurveFindsAFactor) {
  FactorList l1, l2, factors;
  BigInt big1, big2, largest, m;
  KnownCurve c1, c2;
  do {
    c1 = SmallCase(30, l1, big1, rng);
    c2 = SmallCase(44, l2, big2, rng);
    mpz_lcm(m.get_mpz_t(), BigInt(c1.order * c1.twist).get_mpz_t(),
            BigInt(c2.order * c2.twist).get_mpz_t());
    factors.reset();
  } while (!FactorSmall(m, factors, largest));
  const BigInt n = c1.p * c2.p;
  const BigInt a = CrtOf(c1, c2);
  Zn zn = test::MakeZn(n);
  ZnMtyInit(zn, zn.nl);
  zn.mty = 0;
  EcModCurve curve = ToCurve(a, 0, zn);
  EcModPoint P = EcModPointNew(zn);
  FactorList proof;
  testing::internal::CaptureStdout();
  const auto r = AEcModProveSmall(proof, zn, NatFromInt(m), nullptr, factors.get(),
                                  Smin(NatFromInt(n)), curve, P, 0);
  const std::string out = Captured();
  EXPECT_EQ(r, kEcComposite) << out;
  EXPECT_NE(out.find("% Factor found "), std::string::npos);
}

// Composites of every kind, with curves and orders that a proof could use: no outcome is 1.
TEST_F(EcProve, CompositesAreNeverProved) {
  const char* composites[] = {
      "41041",                // Carmichael 7*11*13*41
      "825265",               // Carmichael 5*7*17*19*73
      "3215031751",           // strong pseudoprime to 2, 3, 5, 7
      "3825123056546413051",  // strong pseudoprime to the bases up to 37
      "1000006000009",        // 1000003^2
      "1000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      "000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      "0000000000000001",  // 10^200 + 1 (has small factors 73, 137, ...)
  };
  std::vector<BigInt> ns;
  for (const char* s : composites) ns.push_back(BigInt(s));
  const BigInt p1 = test::RandomPrime(100, rng), p2 = test::RandomPrime(100, rng);
  ns.push_back(p1 * p2);
  for (const BigInt& n : ns) {
    // The large form with m = 2q, q >= Smin; the small form with m = 6^k >= 4 Smin.
    BigInt q = SminOf(n) + 2;
    mpz_nextprime(q.get_mpz_t(), q.get_mpz_t());
    const BigNat m = NatFromInt(2 * q), qn = NatFromInt(q);
    int k = 1;
    BigInt six = 6;
    while (six < 4 * SminOf(n)) six *= 6, ++k;
    const BigNat smooth = NatFromInt(six);
    FactorList factors;
    AppendFactor(factors, NatFromUint(2), k, kFactorPrime);
    AppendFactor(factors, NatFromUint(3), k, kFactorPrime);
    for (int hint : {0, 1, -1}) {
      Zn zn = test::MakeZn(n);
      ZnMtyInit(zn, zn.nl);
      zn.mty = 0;
      EcModCurve curve = ToCurve(1, 1, zn);
      EcModPoint P = EcModPointNew(zn);
      FactorList proof;
      EXPECT_EXIT(
          {
            const auto r = AEcModProveLarge(proof, zn, m, qn, curve, P, hint);
            const auto s = AEcModProveSmall(proof, zn, smooth, nullptr, factors.get(),
                                            Smin(NatFromInt(n)), curve, P, hint);
            exit(r == kEcProved || s == kEcProved ? 1 : 2);
          },
          [](int status) { return !WIFEXITED(status) || WEXITSTATUS(status) != 1; }, "")
          << n << " hint " << hint;
    }
  }
}

}  // namespace
}  // namespace orpa
