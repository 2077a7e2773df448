// Affine, projective and batched point arithmetic against the reference arithmetic.
#include "core/curves/ec_mod.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/curves/curve_oracle.h"

namespace orpa {
namespace {

using test::FromPoint;
using test::MakeRandomCurve;
using test::MakeZn;
using test::RefAdd;
using test::RefPoint;
using test::Res;
using test::SamePoint;
using test::ToCurve;
using test::ToPoint;

// "[x, y, finite]", e.g. "[0, 1, 0]" for infinity.
std::string Printed(const EcModPoint& p) {
  return "[" + ZnToBigInt(p.x).get_str() + ", " + ZnToBigInt(p.y).get_str() + ", " +
         std::to_string(p.finite) + "]";
}

// The reference arithmetic supplies 2P and 3P, and the library has to reach the same points at
// four modulus sizes, first into a separate result and then into one of its own operands.
TEST(EcModAffine, AddAndDoubleMatchReferenceIncludingAliasing) {
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(11);
  for (int bits : {64, 200, 1024, 3000}) {
    const BigInt p = test::RandomPrime(bits, rng);
    Zn zn = MakeZn(p);
    test::RandomCurve c = MakeRandomCurve(p, rng);
    EcModCurve curve = ToCurve(c.a, c.b, zn);
    const RefPoint P2 = RefAdd(c.P, c.P, c.a, p);
    const RefPoint P3 = RefAdd(P2, c.P, c.a, p);
    EcModPoint P = ToPoint(c.P, zn), Q = ToPoint(P2, zn), R = EcModPointNew(zn);

    ASSERT_EQ(EcModAdd(R, P, Q, curve, zn), 1);
    EXPECT_TRUE(SamePoint(FromPoint(R), P3)) << bits;
    ASSERT_EQ(EcModDouble(R, P, curve, zn), 1);
    EXPECT_TRUE(SamePoint(FromPoint(R), P2)) << bits;
    // P plus a separate copy of P is a doubling.
    EcModPoint copy = EcModPointClone(P);
    ASSERT_EQ(EcModAdd(R, P, copy, curve, zn), 1);
    EXPECT_TRUE(SamePoint(FromPoint(R), P2)) << bits;
    // The result may be either operand.
    EcModPoint A = ToPoint(c.P, zn), B = ToPoint(P2, zn);
    ASSERT_EQ(EcModAdd(A, A, B, curve, zn), 1);
    EXPECT_TRUE(SamePoint(FromPoint(A), P3)) << bits;
    // A holds 3P after the addition in place, so P is loaded again; B still holds 2P, which makes
    // the next sum 3P as well.
    A = ToPoint(c.P, zn);
    ASSERT_EQ(EcModAdd(B, A, B, curve, zn), 1);
    EXPECT_TRUE(SamePoint(FromPoint(B), P3)) << bits;
    ASSERT_EQ(EcModDouble(A, A, curve, zn), 1);
    EXPECT_TRUE(SamePoint(FromPoint(A), P2)) << bits;
    // The coefficients must come through all the calls above unchanged.
    EXPECT_EQ(test::Val(curve.a), c.a);
    EXPECT_EQ(test::Val(curve.b), c.b);
  }
}

TEST(EcModAffine, InfinityCases) {
  const BigInt p = 1000003;
  Zn zn = MakeZn(p);
  // y^2 = x^3 + 5x + b with the point (7, 0) of order two.
  const BigInt a = 5, b = test::Mod(-(343 + 35), p);
  // b = -(7^3 + 5*7) = -378, that is 999625 modulo p, puts (7, 0) on the curve. With y = 0 the
  // slope's denominator 2y is zero, and doubling must answer infinity with status 1 instead of
  // reporting a failed inversion.
  EcModCurve curve = ToCurve(a, b, zn);
  EcModPoint T = ToPoint(RefPoint{7, 0, false}, zn), R = EcModPointNew(zn);
  ASSERT_EQ(EcModDouble(R, T, curve, zn), 1);
  EXPECT_EQ(Printed(R), "[0, 1, 0]");

  // (x, y) + (x, -y) is infinity; infinity is neutral on either side.
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(2);
  const test::RandomCurve c = MakeRandomCurve(p, rng);
  curve = ToCurve(c.a, c.b, zn);
  EcModPoint Pp = ToPoint(c.P, zn), Pm = ToPoint(c.P, zn);
  ZnNeg(Pm.y, zn);
  ASSERT_EQ(EcModAdd(R, Pp, Pm, curve, zn), 1);
  EXPECT_EQ(Printed(R), "[0, 1, 0]");
  EcModPoint O = EcModPointNew(zn);
  EcModPointSetInfinity(O, zn);
  ASSERT_EQ(EcModAdd(R, O, Pp, curve, zn), 1);
  EXPECT_TRUE(SamePoint(FromPoint(R), FromPoint(Pp)));
  ASSERT_EQ(EcModAdd(R, Pp, O, curve, zn), 1);
  EXPECT_TRUE(SamePoint(FromPoint(R), FromPoint(Pp)));
  ASSERT_EQ(EcModDouble(R, O, curve, zn), 1);
  EXPECT_EQ(R.finite, 0);
  // A new point is not infinity: it prints as the finite point (0, 0), so infinity has to be set
  // explicitly.
  EXPECT_EQ(Printed(EcModPointNew(zn)), "[0, 0, 1]");
}

// Composite moduli built so that one prime factor divides the denominator.
TEST(EcModAffine, FailedInversionHandsBackProperFactor) {
  const BigInt p = 1000003, q = 998244353, n = p * q;
  Zn zn = MakeZn(n);
  EcModCurve curve = ToCurve(2, 3, zn);
  EcModPoint P = ToPoint(RefPoint{12345, 678, false}, zn);
  EcModPoint Q = ToPoint(RefPoint{12345 + 7 * p, 999, false}, zn);
  EcModPoint R = EcModPointNew(zn);
  // The x coordinates differ by 7p, which shares p but not q with n, so the slope has no inverse.
  // Status 0 then means that R.x holds the factor and not a coordinate. P does not satisfy the
  // curve equation, which does not matter here because the denominator alone decides.
  ASSERT_EQ(EcModAdd(R, P, Q, curve, zn), 0);
  EXPECT_EQ(test::Val(R.x), p);
  EcModPoint D = ToPoint(RefPoint{5, 3 * q, false}, zn);  // 2y shares q with n
  ASSERT_EQ(EcModDouble(R, D, curve, zn), 0);
  EXPECT_EQ(test::Val(R.x), q);
}

// A random batch with Q[j] = 2P[j].
struct BatchFixture : test::RandomBatch {
  // The modulus as a BigInt, for the reference arithmetic.
  BigInt p;
  std::vector<EcModPoint> Q;

  // The base class is built first, so ref and zn are ready when Q is filled. It also opens the
  // batch work area and closes it in its destructor, so batch calls are valid as long as the
  // fixture lives.
  BatchFixture(const BigInt& modulus, int n, gmp_randclass& rng)
      : RandomBatch(modulus, n, rng), p(modulus) {
    for (int j = 0; j < n; ++j) Q.push_back(ToPoint(RefAdd(ref[j].P, ref[j].P, ref[j].a, p), zn));
  }
};

TEST(EcModBatch, StepMatchesSingleOperationsAndRespectsMask) {
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(5);
  BatchFixture f(test::RandomPrime(256, rng), 7, rng);
  const int n = 7;
  // Special cases inside the batch: an infinite P, an infinite Q, P = Q, P = -Q.
  EcModPointSetInfinity(f.P[1], f.zn);
  EcModPointSetInfinity(f.Q[2], f.zn);
  EcModPointCopy(f.Q[3], f.P[3], f.zn);
  EcModPointCopy(f.Q[4], f.P[4], f.zn);
  ZnNeg(f.Q[4].y, f.zn);
  // Curve 5 is masked out, so its result must be a plain copy of P[5] for both operations.
  const unsigned char mask[n] = {1, 1, 1, 1, 1, 0, 1};
  Residue factor = ZnNew(f.zn);
  for (int op : {kBatchAdd, kBatchDouble}) {
    // Status 1 is required although, for the addition, curves 1 to 4 have no ordinary slope
    // between P and Q: one infinite operand must not spoil the others, and neither must equal x
    // coordinates.
    ASSERT_EQ(EcModBatchStep(factor, f.R.data(), f.P.data(), f.Q.data(), f.curves.data(), n, op,
                             mask, f.zn),
              1);
    for (int j = 0; j < n; ++j) {
      RefPoint want = FromPoint(f.P[j]);
      if (mask[j]) {
        const RefPoint Pj = FromPoint(f.P[j]), Qj = FromPoint(f.Q[j]);
        // Doubling ignores Q, so the special values placed in Q matter only to the addition.
        want = op == kBatchAdd ? RefAdd(Pj, Qj, f.ref[j].a, f.p) : RefAdd(Pj, Pj, f.ref[j].a, f.p);
      }
      EXPECT_TRUE(SamePoint(FromPoint(f.R[j]), want)) << "op " << op << " curve " << j;
    }
  }
  // In place (R = P), and the subtraction restores Q.
  std::vector<EcModPoint> Qcopy;
  for (auto& q : f.Q) Qcopy.push_back(EcModPointClone(q));
  std::vector<RefPoint> want;
  for (int j = 0; j < n; ++j) {
    // The expected points are worked out before the call, because it overwrites P. Subtraction
    // swaps two of the special cases: curve 3 (P = Q) now gives infinity, and curve 4 (P = -Q)
    // becomes a doubling.
    RefPoint negQ = FromPoint(f.Q[j]);
    if (!negQ.inf) negQ.y = test::Mod(-negQ.y, f.p);
    want.push_back(mask[j] ? RefAdd(FromPoint(f.P[j]), negQ, f.ref[j].a, f.p) : FromPoint(f.P[j]));
  }
  ASSERT_EQ(
      EcModBatchSub(factor, f.P.data(), f.P.data(), f.Q.data(), f.curves.data(), n, mask, f.zn), 1);
  for (int j = 0; j < n; ++j) {
    EXPECT_TRUE(SamePoint(FromPoint(f.P[j]), want[j])) << j;
    EXPECT_TRUE(SamePoint(FromPoint(f.Q[j]), FromPoint(Qcopy[j]))) << j;
  }
}

TEST(EcModBatch, FailureReportsFirstFailingCurve) {
  const BigInt p1 = 1000003, p2 = 1000033, p3 = 998244353, n = p1 * p2 * p3;
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(9);
  BatchFixture f(n, 4, rng);
  // Curve 1's denominator shares p2 with n, curve 3's shares p1.
  ZnFromBigInt(f.Q[1].x, test::Val(f.P[1].x) + 5 * p2, f.zn);
  // Only x is shifted, which is enough because the slope's denominator is the difference of the x
  // coordinates: 5*p2 shares just p2 with n, and 3*p1 just p1.
  ZnFromBigInt(f.Q[3].x, test::Val(f.P[3].x) + 3 * p1, f.zn);
  const unsigned char mask[4] = {1, 1, 1, 1};
  Residue factor = ZnNew(f.zn);
  ASSERT_EQ(EcModBatchStep(factor, f.R.data(), f.P.data(), f.Q.data(), f.curves.data(), 4,
                           kBatchAdd, mask, f.zn),
            0);
  // Curves 1 and 3 both fail, and the factor must come from curve 1 alone: p2, not p1 or the
  // product p1*p2.
  EXPECT_EQ(test::Val(factor), p2);
}

// Projective points with a random Z: (x Z^2, y Z^3, Z, Z^2, Z^3).
EcModCJPoint ToCJ(const RefPoint& P, const BigInt& Z, const BigInt& p, Zn& zn) {
  // The affine point is x = X/Z^2, y = Y/Z^3; for example x = 3 with Z = 2 is stored as X = 12. ZZ
  // and ZZZ have to agree with Z. The products are passed on unreduced, so Res must reduce them
  // modulo n.
  EcModCJPoint Q = EcModCJNew(zn);
  Q.X = Res(P.x * Z * Z, zn);
  Q.Y = Res(P.y * Z * Z * Z, zn);
  Q.Z = Res(Z, zn);
  Q.ZZ = Res(Z * Z, zn);
  Q.ZZZ = Res(Z * Z * Z, zn);
  (void)p;
  return Q;
}

// Divides the scaling out again, x = X/Z^2 and y = Y/Z^3. Z = 0 stands for infinity and is tested
// first, since it has no inverse. The coordinates must be in plain form, not Montgomery form.
RefPoint MJToRef(const EcModMJPoint& Q, const BigInt& p) {
  const BigInt Z = test::Val(Q.Z);
  if (Z == 0) return RefPoint{0, 1, true};
  const BigInt zi = test::Inverse(Z, p);
  return RefPoint{test::Mod(test::Val(Q.X) * zi * zi, p),
                  test::Mod(test::Val(Q.Y) * zi * zi * zi, p), false};
}

// Runs the same chain of operations twice, with plain residues and then with Montgomery residues,
// and compares each result with the reference after bringing it back to plain affine form.
TEST(EcModProjective, MixedAdditionDoublingAndConversions) {
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(3);
  for (int mty : {0, 1}) {
    const BigInt p = test::RandomPrime(521, rng);
    Zn zn = MakeZn(p);
    test::RandomCurve c = MakeRandomCurve(p, rng);
    EcModCurve curve = ToCurve(c.a, c.b, zn);
    const RefPoint P2 = RefAdd(c.P, c.P, c.a, p), P3 = RefAdd(P2, c.P, c.a, p);
    // Z lies in 2..p-1: 0 would mean infinity, and 1 would hide a missing factor of Z in the
    // formulas.
    const BigInt Z = rng.get_z_range(p - 2) + 2;
    EcModCJPoint Q = ToCJ(P2, Z, p, zn);
    EcModPoint P = ToPoint(c.P, zn), Pdup = ToPoint(P2, zn);
    EcModMJPoint S = EcModMJNew(zn);
    if (mty) {
      ZnMtyInit(zn, zn.nl);  // mty := 1: every residue in Montgomery form from here on
      // Everything the formulas read must be in the same form, curve.a included; b does not enter
      // the addition and doubling formulas.
      for (Residue* r : {&Q.X, &Q.Y, &Q.Z, &Q.ZZ, &Q.ZZZ, &P.x, &P.y, &Pdup.x, &Pdup.y, &curve.a})
        ZnToMty(*r, *r, zn);
    }
    // Takes M by value and converts the copy, since S must stay in Montgomery form for the
    // doubling that follows such a call.
    auto plain = [&](EcModMJPoint M) {
      if (mty)
        for (Residue* r : {&M.X, &M.Y, &M.Z, &M.T}) ZnFromMty(*r, *r, zn);
      return M;
    };
    // T must hold a*Z^4/2 modulo p. It depends on the Z the library happened to produce, so it is
    // computed from M's own Z, which must already be in plain form to match c.a.
    auto halfAZ4 = [&](const EcModMJPoint& M) {
      const BigInt z = test::Val(M.Z);
      return test::Mod(c.a * z * z * z * z * test::Inverse(2, p), p);
    };
    EcModCJAddAffine(S, Q, P, curve, zn);  // 2P + P
    EcModMJPoint plainS = plain(S);
    EXPECT_TRUE(SamePoint(MJToRef(plainS, p), P3)) << mty;
    EXPECT_EQ(test::Val(plainS.T), halfAZ4(plainS));
    EcModCJAddAffine(S, Q, Pdup, curve, zn);  // equal points: doubling
    EXPECT_TRUE(SamePoint(MJToRef(plain(S), p), RefAdd(P2, P2, c.a, p))) << mty;
    ZnNeg(Pdup.y, zn);
    EcModCJAddAffine(S, Q, Pdup, curve, zn);  // P = -Q
    // Needs no conversion, because zero is zero in Montgomery form too.
    EXPECT_TRUE(ZnIsZero(S.Z)) << mty;
    ZnNeg(Pdup.y, zn);
    EcModCJSubAffine(S, Q, P, curve, zn);  // 2P - P
    EXPECT_TRUE(SamePoint(MJToRef(plain(S), p), c.P)) << mty;
    EXPECT_TRUE(SamePoint(FromPoint(P), mty ? FromPoint(P) : c.P));

    EcModMJFromCJ(S, Q, curve, zn);
    // S goes from 2P to 4P in place, and T must be right for the new Z as the next doubling starts
    // from this point.
    EcModMJDouble(S, S, curve, zn);
    plainS = plain(S);
    EXPECT_TRUE(SamePoint(MJToRef(plainS, p), RefAdd(P2, P2, c.a, p))) << mty;
    EXPECT_EQ(test::Val(plainS.T), halfAZ4(plainS));
    EcModCJPoint C = EcModCJNew(zn);
    EcModMJDoubleToCJ(C, S, curve, zn);  // 8P
    EcModMJFromAffine(S, P, curve, zn);
    EXPECT_TRUE(SamePoint(MJToRef(plain(S), p), c.P)) << mty;
    if (mty) {
      // C holds 8P in Montgomery form. The mode is switched off and all five coordinates are
      // converted, so the step to affine form works on plain residues.
      zn.mty = 0;
      for (Residue* r : {&C.X, &C.Y, &C.Z, &C.ZZ, &C.ZZZ}) ZnFromMty(*r, *r, zn);
    }
    EcModPoint A = EcModPointNew(zn);
    ASSERT_EQ(EcModCJToAffine(A, C, curve, zn), 1);
    EXPECT_TRUE(SamePoint(FromPoint(A), test::RefMul(8, c.P, c.a, p))) << mty;
    EcModCJSetInfinity(C, zn);
    // Infinity is not a failed inversion: the status is still 1, and finite = 0 carries the
    // answer.
    ASSERT_EQ(EcModCJToAffine(A, C, curve, zn), 1);
    EXPECT_EQ(A.finite, 0);
  }
}

}  // namespace
}  // namespace orpa
