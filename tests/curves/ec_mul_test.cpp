// Scalar multiplication against plain double-and-add on the reference arithmetic.
#include "core/curves/ec_mul.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/curves/curve_oracle.h"

namespace orpa {
namespace {

using test::FromPoint;
using test::MakeRandomCurve;
using test::MakeZn;
using test::RefMul;
using test::RefPoint;
using test::SamePoint;
using test::ToCurve;
using test::ToPoint;

// Horner's rule from the top digit down, so digits[0] is the least significant and a count of 0
// gives 0. For {-1, 0, 0, 0, 1} v runs 1, 2, 4, 8, and then 2 * 8 - 1 = 15.
BigInt Evaluate(const std::vector<int>& digits, int count) {
  BigInt v = 0;
  for (int i = count - 1; i >= 0; --i) v = 2 * v + digits[i];
  return v;
}

// Needs m > 0, since the top digit is read and must be 1. One recoding serves all ten window
// widths, so WindowChain has to leave digits unchanged for the next width.
void CheckRecoding(const BigInt& m, int t) {
  const BigNat mn = NatFromInt(m);
  std::vector<int> digits, pairs;
  const int count = SignedDigitRecode(mn.data(), mn.len(), t, digits);
  const int bits = static_cast<int>(mpz_sizeinbase(m.get_mpz_t(), 2));
  // Signed digits may carry one place past the top bit: 15 has 4 bits but can take 5 digits.
  ASSERT_LE(count, bits + 1) << m << " t=" << t;
  ASSERT_EQ(digits[count - 1], 1) << m;
  for (int i = 0; i < count; ++i) ASSERT_TRUE(digits[i] >= -1 && digits[i] <= 1);
  ASSERT_EQ(Evaluate(digits, count), m) << "t=" << t;
  for (int w = 1; w <= 10; ++w) {
    const int n = WindowChain(pairs, digits, count, w);
    // The chain is a flat list of (odd value, shift) pairs, hence the even length.
    ASSERT_EQ(n % 2, 0);
    ASSERT_GT(pairs[0], 0);
    BigInt ex = 0;
    for (int i = 0; i < n; i += 2) {
      const int v = pairs[i];
      ASSERT_TRUE(v % 2 != 0 && v <= (1 << w) - 1 && v >= -((1 << w) - 1)) << v << " w=" << w;
      ASSERT_GE(pairs[i + 1], 0);
      // Each value is added before its shift is applied, most significant window first. For (1,
      // 4), (-1, 0) this gives (0 + 1) << 4 = 16, then (16 - 1) << 0 = 15.
      ex = (ex + v) << pairs[i + 1];
    }
    ASSERT_EQ(ex, m) << "t=" << t << " w=" << w;
  }
}

TEST(SignedDigits, RecodingAndWindowsEvaluateToTheMultiplier) {
  for (long m = 1; m <= 4000; ++m)
    for (int t = 1; t <= 5; ++t) CheckRecoding(BigInt(m), t);
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(17);
  // Lengths on both sides of the 64-bit and 128-bit boundaries, then long ones. Setting the top
  // bit makes each number exactly that long.
  for (int bits : {63, 64, 65, 127, 128, 1000, 3200})
    for (int t = 1; t <= 5; ++t) CheckRecoding(rng.get_z_bits(bits) | (BigInt(1) << (bits - 1)), t);

  // 15 = 1111b with t = 3 becomes 10000 - 1, and its chain with w = 4 is (1, 4), (-1, 0).
  const BigNat fifteen = NatFromUint(15);
  std::vector<int> digits, pairs;
  ASSERT_EQ(SignedDigitRecode(fifteen.data(), 1, 3, digits), 5);
  // Only the first 5 entries count as digits, lowest first, which is why the -1 leads.
  EXPECT_EQ(std::vector<int>(digits.begin(), digits.begin() + 5),
            (std::vector<int>{-1, 0, 0, 0, 1}));
  ASSERT_EQ(WindowChain(pairs, digits, 5, 4), 4);
  EXPECT_EQ(pairs, (std::vector<int>{1, 4, -1, 0}));
}

// Zero, tiny values, and both sides of 2^4, 2^32 and 2^64, where carries run through a whole word.
// The random ones reach 6400 bits, beyond the largest modulus tested, so the multiplier can exceed
// the group order.
std::vector<BigInt> Multipliers(gmp_randclass& rng) {
  std::vector<BigInt> ms = {0,
                            1,
                            2,
                            3,
                            15,
                            16,
                            17,
                            (BigInt(1) << 32) - 1,
                            BigInt(1) << 32,
                            (BigInt(1) << 64) - 1,
                            BigInt(1) << 64};
  for (int limbs : {1, 2, 5, 20, 100}) ms.push_back(rng.get_z_bits(64 * limbs));
  return ms;
}

TEST(EcModMul, MatchesDoubleAndAddWithAndWithoutMontgomery) {
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(23);
  for (int bits : {64, 256, 1024, 3000}) {
    const BigInt p = test::RandomPrime(bits, rng);
    const test::RandomCurve c = MakeRandomCurve(p, rng);
    for (const BigInt& m : Multipliers(rng)) {
      const RefPoint want = RefMul(m, c.P, c.a, p);
      const BigNat mn = NatFromInt(m);
      for (int mty : {0, 1}) {
        Zn zn = MakeZn(p);
        if (mty) {
          ZnMtyInit(zn, zn.nl);
          // The flag is back at 0 before the curve and points are built, and the checks below
          // expect 0 again after the call.
          zn.mty = 0;
        }
        EcModCurve curve = ToCurve(c.a, c.b, zn);
        EcModPoint P = ToPoint(c.P, zn), R = EcModPointNew(zn);
        ASSERT_EQ(EcModMul(R, mn, P, curve, zn), 1);
        EXPECT_TRUE(SamePoint(FromPoint(R), want)) << bits << " bits, m=" << m << " mty=" << mty;
        EXPECT_EQ(zn.mty, 0);
        // The curve is passed by reference and reused for the second product, so any change of
        // representation inside the call must be undone.
        EXPECT_EQ(test::Val(curve.a), c.a);
        EXPECT_EQ(test::Val(curve.b), c.b);
        EXPECT_TRUE(SamePoint(FromPoint(P), c.P));
        // This overwrites P, so it has to follow the check that the first call left P alone.
        ASSERT_EQ(EcModMul(P, mn, P, curve, zn), 1);  // in place
        EXPECT_TRUE(SamePoint(FromPoint(P), want));
      }
    }
  }
}

TEST(EcModMul, WindowWidthsAgree) {
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(29);
  const BigInt p = test::RandomPrime(160, rng);
  const test::RandomCurve c = MakeRandomCurve(p, rng);
  const BigInt m = rng.get_z_bits(300);
  const RefPoint want = RefMul(m, c.P, c.a, p);
  const BigNat mn = NatFromInt(m);
  Zn zn = MakeZn(p);
  EcModCurve curve = ToCurve(c.a, c.b, zn);
  EcModPoint P = ToPoint(c.P, zn), R = EcModPointNew(zn);
  // Width and t change only the chain, not the product, so one expected point serves all 28
  // combinations. R is not reset between calls, so each call must overwrite it fully.
  for (int w = 1; w <= 7; ++w)
    for (int t = 1; t <= 4; ++t) {
      ASSERT_EQ(EcModMulWindow(R, w, t, mn.data(), mn.len(), P, curve, zn), 1);
      EXPECT_TRUE(SamePoint(FromPoint(R), want)) << "w=" << w << " t=" << t;
    }
}

TEST(EcModMul, PointOfOrderTwo) {
  const BigInt p = 1000003;
  Zn zn = MakeZn(p);
  // b = -(7^3 + 5 * 7) = -378 makes 7 a root of the cubic. With y = 0 the point is its own
  // negative, so even multiples are infinity and odd ones are T.
  EcModCurve curve = ToCurve(5, test::Mod(-(343 + 35), p), zn);  // (7, 0) lies on it
  EcModPoint T = ToPoint(RefPoint{7, 0, false}, zn), R = EcModPointNew(zn);
  for (uint64_t m : {1, 2, 3, 6, 7, 1000, 1001}) {
    ASSERT_EQ(EcModMul(R, NatFromUint(m), T, curve, zn), 1);
    EXPECT_EQ(R.finite, static_cast<int>(m % 2)) << m;
    if (m % 2) {
      EXPECT_TRUE(SamePoint(FromPoint(R), FromPoint(T)));
    }
  }
}

// n = p*q with p small: multiplying by #E(F_p) reaches infinity modulo p only.
struct SplitCase {
  // a, b and P are taken modulo n, while order counts the points of the curve reduced modulo p
  // only.
  BigInt p, q, n, a, b, order;
  RefPoint P;
};

SplitCase MakeSplitCase(gmp_randclass& rng) {
  SplitCase s;
  s.p = 10007;
  s.q = test::RandomPrime(200, rng);
  s.n = s.p * s.q;
  for (;;) {
    const test::RandomCurve c = MakeRandomCurve(s.n, rng);
    s.a = c.a;
    s.b = c.b;
    s.P = c.P;
    const long ap = test::Mod(s.a, s.p).get_si(), bp = test::Mod(s.b, s.p).get_si();
    // A zero discriminant modulo p means a singular cubic, whose point count need not kill P, so
    // another curve is drawn.
    if (test::Mod(4 * BigInt(ap) * ap * ap + 27 * BigInt(bp) * bp, s.p) == 0) continue;
    s.order = test::CountPoints(ap, bp, s.p.get_si());
    return s;
  }
}

TEST(EcModMul, CompositeModulusGivesProperFactor) {
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(31);
  for (int trial = 0; trial < 5; ++trial) {
    const SplitCase s = MakeSplitCase(rng);
    Zn zn = MakeZn(s.n);
    EcModCurve curve = ToCurve(s.a, s.b, zn);
    EcModPoint P = ToPoint(s.P, zn), R = EcModPointNew(zn);
    // Each multiplier is a multiple of the order modulo p. A denominator then becomes divisible by
    // p but, barring a coincidence, not by q, so it has no inverse modulo n.
    for (const BigInt& m : std::vector<BigInt>{s.order, s.order * 1234567, s.order << 70}) {
      ASSERT_EQ(EcModMul(R, NatFromInt(m), P, curve, zn), 0) << m;
      // When the result is 0, R.x carries the divisor instead of a coordinate. Either prime is
      // accepted, but 1 and n are not.
      const BigInt g = test::Val(R.x);
      EXPECT_TRUE(g > 1 && g < s.n && s.n % g == 0) << g;
    }
  }
}

using BatchSet = test::RandomBatch;

TEST(EcModBatchMul, AgreesWithSingleCurveMultiplier) {
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(37);
  const BigInt p = test::RandomPrime(300, rng);
  BatchSet s(p, 5, rng);
  // An infinite point and a point of order two inside the batch.
  EcModPointSetInfinity(s.P[1], s.zn);
  // Solving 0 = 7^3 + 7a + b for b puts (7, 0) on this curve whatever its random a is. The
  // reference copy changes first, as the curve is built from it.
  s.ref[2].b = test::Mod(-(343 + 7 * s.ref[2].a), p);
  s.curves[2] = ToCurve(s.ref[2].a, s.ref[2].b, s.zn);
  s.P[2] = ToPoint(RefPoint{7, 0, false}, s.zn);
  Residue factor = ZnNew(s.zn);
  std::vector<BigInt> ms;
  for (uint64_t m : {0ul, 1ul, 2ul, 3ul, 6ul, 7ul, 11ul, 19ul, 0xfffffffful}) ms.push_back(m);
  // Lengths count 32-bit units, so odd ones such as 9 and 61 end in a half-filled 64-bit word.
  for (int units : {2, 8, 9, 23, 24, 61})
    ms.push_back(rng.get_z_bits(32 * units) | (BigInt(1) << (32 * units - 1)));
  for (const BigInt& m : ms) {
    const BigNat mn = NatFromInt(m);
    ASSERT_EQ(EcModBatchMul(factor, s.R.data(), mn.data(), mn.len(), s.P.data(), s.curves.data(), 5,
                            s.mask.data(), s.zn),
              1);
    for (int j = 0; j < 5; ++j) {
      EcModPoint want = EcModPointNew(s.zn);
      ASSERT_EQ(EcModMul(want, mn, s.P[j], s.curves[j], s.zn), 1);
      EXPECT_TRUE(SamePoint(FromPoint(s.R[j]), FromPoint(want))) << "m=" << m << " curve " << j;
    }
    // Zero needs its own test because mpz_sizeinbase reports 1 bit for it, which would pass the
    // 32-bit limit.
    if (m != 0 && mpz_sizeinbase(m.get_mpz_t(), 2) <= 32) {
      ASSERT_EQ(EcModBatchMulWord(factor, s.R.data(), mn.data(), mn.len(), s.P.data(),
                                  s.curves.data(), 5, s.mask.data(), s.zn),
                1);
      for (int j = 0; j < 5; ++j)
        EXPECT_TRUE(SamePoint(FromPoint(s.R[j]), RefMul(m, FromPoint(s.P[j]), s.ref[j].a, p)))
            << "word method, m=" << m << " curve " << j;
    }
  }
}

TEST(EcModBatchMul, CompositeModulusGivesProperFactor) {
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(41);
  const SplitCase sc = MakeSplitCase(rng);
  BatchSet s(sc.n, 3, rng);
  // Only the middle curve is built to fail. That must make the whole batch return 0, even though
  // its neighbours are ordinary random curves modulo n.
  s.ref[1] = test::RandomCurve{sc.a, sc.b, sc.P};
  s.curves[1] = ToCurve(sc.a, sc.b, s.zn);
  s.P[1] = ToPoint(sc.P, s.zn);
  Residue factor = ZnNew(s.zn);
  for (const BigInt& m :
       std::vector<BigInt>{sc.order, sc.order * 3 * 5 * 7 * 11, sc.order << 200}) {
    const BigNat mn = NatFromInt(m);
    ASSERT_EQ(EcModBatchMul(factor, s.R.data(), mn.data(), mn.len(), s.P.data(), s.curves.data(), 3,
                            s.mask.data(), s.zn),
              0);
    // The batch reports the divisor through its own argument, not through a point as the single
    // multiplier does.
    const BigInt g = test::Val(factor);
    EXPECT_TRUE(g > 1 && g < sc.n && sc.n % g == 0) << g;
  }
}

}  // namespace
}  // namespace orpa
