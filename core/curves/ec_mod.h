// core/curves/ec_mod.h — elliptic curves y^2 = x^3 + a*x + b modulo N and single steps on them.
//
// N is the modulus of a Zn context and must be odd (the projective forms halve). Every
// operation that inverts returns 1 on success and 0 when the denominator shares a factor with
// N; the gcd (a proper divisor of N) is then left in the result's x or in `factor`. A
// denominator that is 0 modulo N is never inverted: it means the point at infinity.
#pragma once

#include "core/modular/zn.h"

namespace orpa {

// A curve with its scratch residues; two operations on one curve must not overlap.
struct EcModCurve {
  Residue a, b;
  Residue t0, t1, t2, t3;  // scratch of the affine and batched steps
};

// An affine point; finite is 1 for an ordinary point, 0 for infinity (stored as x 0, y 1).
struct EcModPoint {
  Residue x, y;
  int finite = 1;
};

// (X/Z^2, Y/Z^3) with T = a*Z^4/2: the form in which doublings run. Z = 0 is infinity.
struct EcModMJPoint {
  Residue X, Y, Z, T;
};

// (X/Z^2, Y/Z^3) with ZZ = Z^2, ZZZ = Z^3: the form to which affine points are added.
struct EcModCJPoint {
  Residue X, Y, Z, ZZ, ZZZ;
};

// New curve with all six residues 0.
EcModCurve EcModCurveNew(const Zn& zn);
// Prints "[a, b]" in decimal on standard output.
void EcModCurvePrint(const EcModCurve& curve);

// New point (0, 0), finite.
EcModPoint EcModPointNew(const Zn& zn);
void EcModPointCopy(EcModPoint& dst, const EcModPoint& src, const Zn& zn);
EcModPoint EcModPointClone(const EcModPoint& src);
void EcModPointSetInfinity(EcModPoint& p, const Zn& zn);

// out := x^3 + a*x + b.
void EcModCubic(Residue& out, const Residue& x, EcModCurve& curve, Zn& zn);

// R := P + Q (R may be P or Q). 1, or 0 with gcd(denominator, N) in R.x (R.y, R.finite kept).
int EcModAdd(EcModPoint& R, const EcModPoint& P, const EcModPoint& Q, EcModCurve& curve, Zn& zn);
// R := 2P (R may be P). 1, or 0 with the gcd in R.x.
int EcModDouble(EcModPoint& R, const EcModPoint& P, EcModCurve& curve, Zn& zn);

// Operation codes of the batched step.
enum EcModBatchOp : unsigned char { kBatchNone = 0, kBatchAdd = 1, kBatchDouble = 2 };

// The process-wide work area of the batched operations: n points T (the running multiple of
// the batched multipliers) and n operation codes. Init replaces any earlier area.
void EcModBatchInit(int n, const Zn& zn);
void EcModBatchClose(int n);
// The work area's points; null before EcModBatchInit. Sized for the Zn given to Init.
EcModPoint* EcModBatchPoints();
// Makes the work area hold at least n points with residues for zn: re-created when it is
// smaller or belongs to a modulus of another size (as after moving to a factor of N).
void EcModBatchFit(int n, const Zn& zn);

// For every curve j: R[j] := P[j] + Q[j] (op 1) or 2*P[j] (op 2); curves with mask[j] = 0 get
// R[j] := P[j]. R may be P or Q. One inversion for the whole batch. Returns 1, or 0 with the
// gcd of the first failing curve (in curve order) in factor; R is then partly updated.
int EcModBatchStep(Residue& factor, EcModPoint* R, const EcModPoint* P, const EcModPoint* Q,
                   EcModCurve* curves, int n, int op, const unsigned char* mask, Zn& zn);
// R[j] := P[j] - Q[j] for every curve (Q[j] negated only where mask[j] & 1). Result as
// EcModBatchStep; after a failure the negated ordinates of Q stay negated.
int EcModBatchSub(Residue& factor, EcModPoint* R, const EcModPoint* P, EcModPoint* Q,
                  EcModCurve* curves, int n, const unsigned char* mask, Zn& zn);

EcModMJPoint EcModMJNew(const Zn& zn);
EcModCJPoint EcModCJNew(const Zn& zn);
void EcModMJSetInfinity(EcModMJPoint& p, const Zn& zn);  // (1, 1, 0, 0)
void EcModCJSetInfinity(EcModCJPoint& p, const Zn& zn);  // (1, 1, 0, 0), ZZZ kept

// The projective operations take the curve for its scratch residues (t0..t3) and its a; with
// zn.mty set, a and every coordinate are Montgomery forms.
void EcModMJFromAffine(EcModMJPoint& out, const EcModPoint& P, EcModCurve& curve, Zn& zn);
void EcModMJFromCJ(EcModMJPoint& out, const EcModCJPoint& Q, EcModCurve& curve, Zn& zn);
void EcModCJFromMJ(EcModCJPoint& out, const EcModMJPoint& Q, Zn& zn);
// R := the affine point of Q (Q in plain form). 1, or 0 with gcd(ZZZ, N) in R.x.
int EcModCJToAffine(EcModPoint& R, const EcModCJPoint& Q, EcModCurve& curve, Zn& zn);
// out := 2Q (out may be Q).
void EcModMJDouble(EcModMJPoint& out, const EcModMJPoint& Q, EcModCurve& curve, Zn& zn);
// out := 2Q in the addition form.
void EcModMJDoubleToCJ(EcModCJPoint& out, const EcModMJPoint& Q, EcModCurve& curve, Zn& zn);
// out := Q + P, infinities and P = Q included; P = -Q gives Z = 0.
void EcModCJAddAffine(EcModMJPoint& out, const EcModCJPoint& Q, const EcModPoint& P,
                      EcModCurve& curve, Zn& zn);
// out := Q - P (P.y is negated for the addition and restored).
void EcModCJSubAffine(EcModMJPoint& out, const EcModCJPoint& Q, EcModPoint& P, EcModCurve& curve,
                      Zn& zn);

}  // namespace orpa
