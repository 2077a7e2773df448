// Tests of the quadratic algebra: the choice of its kind and parameter, the products, powers
// and norms against an algebra written with GMP integers, and the candidates alpha_t.
#include "core/classical/quad_algebra.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/classical/classical_fixture.h"
#include "tests/modular/residue_oracle.h"
#include "tests/support/fatal.h"

namespace orpa {
namespace {

using namespace test;

mpz_class RandomPrime(Rng& rng, int bits, int mod4) {
  for (;;) {
    mpz_class p;
    mpz_nextprime(p.get_mpz_t(), rng.Exact(bits).get_mpz_t());
    if (p % 4 == mod4) return p;
  }
}

int Jacobi(const mpz_class& a, const mpz_class& n) {
  return mpz_jacobi(a.get_mpz_t(), n.get_mpz_t());
}

// The parameter the definition asks for: least b >= 2 with (b/N) = -1, or least a >= 1 with
// ((a^2 + 4)/N) = -1.
unsigned long ExpectedParam(const mpz_class& N) {
  unsigned long v = N % 4 == 1 ? 2 : 1;
  while (Jacobi(N % 4 == 1 ? mpz_class(v) : mpz_class(v * v + 4), N) != -1) v++;
  return v;
}

struct Pair {
  Residue x, y;
};

Pair Make(const MpzAlgebra::E& e, Zn& zn) {
  return {orpa::Make(e.x, zn), orpa::Make(e.y, zn)};
}

MpzAlgebra::E ValueOf(const Residue& x, const Residue& y) {
  return {Value(x), Value(y)};
}

MpzAlgebra Oracle(const QuadAlgebra& alg, const mpz_class& N) {
  return {N, Value(alg.a), Value(alg.b)};
}

TEST(QuadAlgebraChoose, KindAndParameterOfSmallPrimes) {
  struct Case {
    int N, kind, param;
  } cases[] = {
      {13, 1, 2},  // 2 is the least non-residue modulo 13
      {7, 3, 1},   // 1 + 4 = 5 is a non-residue modulo 7
      {17, 1, 3},  // 2 is a square modulo 17
      {11, 3, 2},  // 5 is a square modulo 11, 8 is not
      {5, 1, 2},   //
      {3, 3, 1},   //
  };
  for (const Case& c : cases) {
    Zn zn = ZnOf(c.N);
    QuadAlgebra alg;
    ASSERT_EQ(QuadAlgebraChoose(alg, zn), kClassicalProved) << c.N;
    EXPECT_EQ(alg.kind, c.kind) << c.N;
    EXPECT_EQ(alg.param, static_cast<Digit>(c.param)) << c.N;
    EXPECT_EQ(Value(alg.a), c.kind == 1 ? 0 : c.param) << c.N;
    EXPECT_EQ(Value(alg.b), c.kind == 1 ? c.param : 1) << c.N;
    EXPECT_EQ(zn.mty, 0);
  }
}

TEST(QuadAlgebraChoose, ParameterOfLargerPrimesFollowsTheDefinition) {
  Rng rng(5);
  for (int bits : {40, 64, 130, 300, 700}) {
    for (int mod4 : {1, 3}) {
      mpz_class N = RandomPrime(rng, bits, mod4);
      Zn zn = ZnOf(N);
      QuadAlgebra alg;
      ASSERT_EQ(QuadAlgebraChoose(alg, zn), kClassicalProved) << N;
      EXPECT_EQ(alg.kind, mod4) << N;
      EXPECT_EQ(alg.param, ExpectedParam(N)) << N;
    }
  }
}

TEST(QuadAlgebraChoose, Composites) {
  // 49: every b below 7 has symbol 1, and 7^24 = 0 (mod 49) is not -1.
  {
    Zn zn = ZnOf(49);
    QuadAlgebra alg;
    CaptureStdout();
    EXPECT_EQ(QuadAlgebraChoose(alg, zn), kClassicalComposite);
    EXPECT_EQ(GetCapturedStdout(), "%!% 7**((N-1)/2) <> +/-1\n");
  }
  // 15: a = 3 is the first with ((a^2+4)/15) = -1, and (1 + 3T)^8 is not -1.
  {
    Zn zn = ZnOf(15);
    QuadAlgebra alg;
    CaptureStdout();
    EXPECT_EQ(QuadAlgebraChoose(alg, zn), kClassicalComposite);
    std::string out = GetCapturedStdout();
    MpzAlgebra::E p = MpzAlgebra{15, 3, 1}.Pow({1, 3}, 8);
    EXPECT_EQ(out, "%!% alpha**(N+1) != -1: N is composite\n% (y0, y1)=(" + p.x.get_str() + ", " +
                       p.y.get_str() + ")\n");
  }
  // A square has no non-residue; 1000003^2 has no small factor either, so the search ends.
  {
    Zn zn = ZnOf(mpz_class(1000003) * 1000003);
    QuadAlgebra alg;
    CaptureStdout();
    EXPECT_EQ(QuadAlgebraChoose(alg, zn), kClassicalUndecided);
    EXPECT_EQ(GetCapturedStdout(), "%!% No parameter found for the quadratic algebra\n");
  }
  struct Case {
    int N;
    ClassicalResult expect;
  } cases[] = {{1000, kClassicalComposite}, {2, kClassicalUndecided}, {1, kClassicalUndecided}};
  for (const Case& c : cases) {
    Zn zn = ZnOf(c.N);
    QuadAlgebra alg;
    EXPECT_EQ(QuadAlgebraChoose(alg, zn), c.expect) << c.N;
  }
}

// Moduli for the arithmetic: primes of both kinds and sizes, an odd composite and an even
// modulus (which keeps the powering in plain form).
const std::vector<mpz_class>& Moduli() {
  static const std::vector<mpz_class> v = [] {
    Rng rng(17);
    std::vector<mpz_class> m;
    for (int bits : {20, 64, 65, 192, 521, 1100})
      for (int mod4 : {1, 3}) m.push_back(RandomPrime(rng, bits, mod4));
    m.push_back(RandomPrime(rng, 100, 3) * RandomPrime(rng, 90, 1));
    m.push_back(mpz_class(2) * RandomPrime(rng, 150, 1));
    return m;
  }();
  return v;
}

QuadAlgebra AlgebraFor(Zn& zn, unsigned long param) {
  QuadAlgebra alg;
  QuadAlgebraFromParam(alg, param, zn);
  return alg;
}

TEST(QuadAlgebra, ProductsAndNormsAgreeWithTheDefinition) {
  Rng rng(23);
  for (const mpz_class& N : Moduli()) {
    Zn zn = ZnOf(N);
    // Parameters 1 and 2 take additions, larger ones the product by a digit.
    for (unsigned long param : {1ul, 2ul, 3 + rng.Bits(8).get_ui(), ~0ul}) {
      QuadAlgebra alg = AlgebraFor(zn, param);
      MpzAlgebra A = Oracle(alg, N);
      for (int k = 0; k < 8; k++) {
        MpzAlgebra::E s{rng.Below(N), rng.Below(N)}, t{rng.Below(N), rng.Below(N)};
        if (k == 0) s = t = {N - 1, N - 1};
        Pair p = Make(s, zn), q = Make(t, zn);
        QuadMul(p.x, p.y, q.x, q.y, alg, zn);
        EXPECT_EQ(ValueOf(p.x, p.y), A.Mul(s, t)) << N;
        ExpectCanonical(p.x, zn);
        ExpectCanonical(p.y, zn);
        Pair r = Make(s, zn);
        QuadMul(r.x, r.y, r.x, r.y, alg, zn);  // the element times itself, in place
        EXPECT_EQ(ValueOf(r.x, r.y), A.Mul(s, s)) << N;
        Residue n = ZnNew(zn);
        QuadNorm(n, q.x, q.y, alg, zn);
        EXPECT_EQ(Value(n), A.Norm(t)) << N;
      }
    }
  }
}

TEST(QuadAlgebra, SquaringOfNormOneElementsIsTheirSquare) {
  // For elements of norm 1 (the candidates alpha_t) the two-product squaring must give what
  // QuadMul gives for the element times itself.
  for (const mpz_class& N : Moduli()) {
    Zn zn = ZnOf(N);
    QuadAlgebra alg = AlgebraFor(zn, N % 4 == 1 ? 5 : 1);
    MpzAlgebra A = Oracle(alg, N);
    for (unsigned long t = 1; t <= 12; t++) {
      Pair p{ZnNew(zn), ZnNew(zn)};
      if (QuadCandidate(p.x, p.y, alg, t, zn) != kClassicalProved) continue;
      ASSERT_EQ(A.Norm(ValueOf(p.x, p.y)), 1);
      Pair sq = p, mul = p;
      QuadSquareNormOne(sq.x, sq.y, alg, zn);
      QuadMul(mul.x, mul.y, p.x, p.y, alg, zn);
      EXPECT_EQ(ValueOf(sq.x, sq.y), ValueOf(mul.x, mul.y)) << N << " t=" << t;
      EXPECT_EQ(ValueOf(sq.x, sq.y), A.Pow(ValueOf(p.x, p.y), 2));
      ExpectCanonical(sq.x, zn);
      ExpectCanonical(sq.y, zn);
    }
  }
}

TEST(QuadAlgebra, CandidateIsTheQuotientOfConjugates) {
  // alpha_t * (t + conj T) = t + T, with conj T = a - T; alpha_t has norm 1.
  for (const mpz_class& N : Moduli()) {
    Zn zn = ZnOf(N);
    QuadAlgebra alg = AlgebraFor(zn, N % 4 == 1 ? 7 : 2);
    MpzAlgebra A = Oracle(alg, N);
    for (unsigned long t : {1ul, 2ul, 9ul, 4000000000ul}) {
      // Away from primes, t + conj T need not be invertible: both sides must agree on that.
      MpzAlgebra::E expect;
      const bool ok = A.Candidate(expect, t);
      Pair p{ZnNew(zn), ZnNew(zn)};
      CaptureStdout();
      EXPECT_EQ(QuadCandidate(p.x, p.y, alg, t, zn), ok ? kClassicalProved : kClassicalComposite);
      GetCapturedStdout();
      if (!ok) continue;
      MpzAlgebra::E alpha = ValueOf(p.x, p.y);
      EXPECT_EQ(alpha, expect);
      mpz_class tt(t);
      MpzAlgebra::E conj{(tt + A.a) % N, N - 1};
      EXPECT_EQ(A.Mul(alpha, conj), (MpzAlgebra::E{tt % N, 1})) << N;
      EXPECT_EQ(A.Norm(alpha), 1);
    }
  }
}

TEST(QuadAlgebra, NonresidueCandidatesSkipSquareNorms) {
  Rng rng(3);
  for (int mod4 : {1, 3}) {
    mpz_class N = RandomPrime(rng, 128, mod4);
    Zn zn = ZnOf(N);
    QuadAlgebra alg = AlgebraFor(zn, ExpectedParam(N));
    MpzAlgebra A = Oracle(alg, N);
    int first = 0;
    for (unsigned long t = 1; t <= 30; t++) {
      mpz_class u = mpz_class(t * t) + A.a * t - A.b;
      Pair p{ZnNew(zn), ZnNew(zn)};
      const NonresCandidate r = QuadCandidateNonres(p.x, p.y, alg, t, zn);
      EXPECT_EQ(r, Jacobi(u, N) == 1 ? NonresCandidate::kSkipped : NonresCandidate::kMade) << t;
      if (r == NonresCandidate::kMade) {
        MpzAlgebra::E expect;
        ASSERT_TRUE(A.Candidate(expect, t));
        EXPECT_EQ(ValueOf(p.x, p.y), expect);
        // For a prime N its power (N+1)/2 is the symbol of u, -1.
        EXPECT_EQ(A.Pow(expect, (N + 1) / 2), A.MinusOne());
        if (!first) first = static_cast<int>(t);
      }
    }
    ASSERT_GT(first, 0);
    int t = 0;
    Pair p{ZnNew(zn), ZnNew(zn)};
    EXPECT_EQ(QuadNextCandidateNonres(p.x, p.y, alg, t, zn), kClassicalProved);
    EXPECT_EQ(t, first);
    t = 5;
    EXPECT_EQ(QuadNextCandidate(p.x, p.y, alg, t, zn), kClassicalProved);
    EXPECT_EQ(t, 6);
  }
}

TEST(QuadAlgebra, CandidatesRevealFactors) {
  // N = 35, a = 1: u = t^2 + t - 1 is 5 for t = 2, so 5 divides N and u.
  Zn zn = ZnOf(35);
  QuadAlgebra alg = AlgebraFor(zn, 1);
  Pair p{ZnNew(zn), ZnNew(zn)};
  CaptureStdout();
  EXPECT_EQ(QuadCandidate(p.x, p.y, alg, 2, zn), kClassicalComposite);
  EXPECT_EQ(GetCapturedStdout(), "Factor of N is 5\n");
  CaptureStdout();
  EXPECT_EQ(QuadCandidateNonres(p.x, p.y, alg, 2, zn), NonresCandidate::kFactor);
  EXPECT_EQ(GetCapturedStdout(), "%W% (5/35) = 0\nFactor of N is 5\n");
  int t = 1;
  CaptureStdout();
  EXPECT_EQ(QuadNextCandidate(p.x, p.y, alg, t, zn), kClassicalComposite);
  GetCapturedStdout();
  EXPECT_EQ(t, 2);
}

TEST(QuadAlgebra, NoCandidateWhenEveryNormIsASquare) {
  // Modulo the square of a prime above 50^2 every t^2 - 2 has symbol 1.
  mpz_class N = mpz_class(1000003) * 1000003;
  Zn zn = ZnOf(N);
  QuadAlgebra alg = AlgebraFor(zn, 2);
  Pair p{ZnNew(zn), ZnNew(zn)};
  int t = 0;
  CaptureStdout();
  EXPECT_EQ(QuadNextCandidateNonres(p.x, p.y, alg, t, zn), kClassicalUndecided);
  EXPECT_EQ(GetCapturedStdout(), "%!% No candidate found\n");
  EXPECT_EQ(t, 50);
}

TEST(QuadPow, AgreesWithRepeatedProductsForEveryMethod) {
  // Exponent sizes in 32-bit units: 1 and 2 (binary), 3, 9 and 16 (windows of 2 bits), 17 and
  // 40 (windows of 7); bit lengths that are multiples of the window; e = 1 and e = 2; and the
  // window width changing from call to call.
  Rng rng(41);
  const int bitsizes[] = {1, 2, 33, 64, 65, 66, 96, 288, 512, 513, 518, 1280, 1281, 70, 1000};
  for (const mpz_class& N : Moduli()) {
    Zn zn = ZnOf(N);
    QuadAlgebra alg = AlgebraFor(zn, N % 4 == 1 ? 3 : 4);
    MpzAlgebra A = Oracle(alg, N);
    Pair base{ZnNew(zn), ZnNew(zn)};
    MpzAlgebra::E unused;
    unsigned long t = 3;
    while (!A.Candidate(unused, t)) t++;
    ASSERT_EQ(QuadCandidate(base.x, base.y, alg, t, zn), kClassicalProved);
    MpzAlgebra::E b = ValueOf(base.x, base.y);
    for (int bits : bitsizes) {
      mpz_class e = bits <= 2 ? mpz_class(bits) : rng.Exact(bits);
      Pair r{ZnNew(zn), ZnNew(zn)};
      QuadPow(r.x, r.y, base.x, base.y, alg, Nat(e), zn);
      EXPECT_EQ(ValueOf(r.x, r.y), A.Pow(b, e)) << N << " e=" << e;
      ExpectCanonical(r.x, zn);
      ExpectCanonical(r.y, zn);
      EXPECT_EQ(zn.mty, 0);
    }
    Pair in = base;  // the result may overwrite the base
    mpz_class e = rng.Exact(700);
    QuadPow(in.x, in.y, in.x, in.y, alg, Nat(e), zn);
    EXPECT_EQ(ValueOf(in.x, in.y), A.Pow(b, e));
  }
}

TEST(QuadPow, ZeroTopDigitEndsTheProgram) {
  mpz_class N = 1000003;
  Zn zn = ZnOf(N);
  QuadAlgebra alg = AlgebraFor(zn, 2);
  Pair p{ZnNew(zn), ZnNew(zn)};
  ASSERT_EQ(QuadCandidate(p.x, p.y, alg, 1, zn), kClassicalProved);
  const Digit zero[3] = {5, 0, 0};
  test::ExpectFatal([&] { QuadPow(p.x, p.y, p.x, p.y, alg, zero + 1, 1, zn); },
                    kInternalErrorStatus, stderr, "Error, es is 0\n");
  test::ExpectFatal([&] { QuadPow(p.x, p.y, p.x, p.y, alg, zero, 3, zn); }, kInternalErrorStatus,
                    stderr, "Error, nbits is 0\n");
}

}  // namespace
}  // namespace orpa
