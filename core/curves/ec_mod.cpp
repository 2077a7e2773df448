// Affine, projective and batched point arithmetic modulo N.
#include "core/curves/ec_mod.h"

#include <cstdio>
#include <vector>

#include "core/common/output.h"

namespace orpa {

EcModCurve EcModCurveNew(const Zn& zn) {
  return EcModCurve{ZnNew(zn), ZnNew(zn), ZnNew(zn), ZnNew(zn), ZnNew(zn), ZnNew(zn)};
}

void EcModCurvePrint(const EcModCurve& curve) {
  OutPrintf("[");
  ZnPrint(curve.a);
  OutPrintf(", ");
  ZnPrint(curve.b);
  OutPrintf("]");
}

EcModPoint EcModPointNew(const Zn& zn) {
  return EcModPoint{ZnNew(zn), ZnNew(zn), 1};
}

void EcModPointCopy(EcModPoint& dst, const EcModPoint& src, const Zn& zn) {
  if (&dst == &src) return;
  ZnAssign(dst.x, src.x, zn);
  ZnAssign(dst.y, src.y, zn);
  dst.finite = src.finite;
}

EcModPoint EcModPointClone(const EcModPoint& src) {
  return EcModPoint{ZnDup(src.x), ZnDup(src.y), src.finite};
}

void EcModPointSetInfinity(EcModPoint& p, const Zn& zn) {
  ZnSetZero(p.x, zn);
  ZnSetInt(p.y, 1, zn);
  p.finite = 0;
}

void EcModCubic(Residue& out, const Residue& x, EcModCurve& curve, Zn& zn) {
  ZnSquare(out, x, zn);
  ZnAdd(out, curve.a, zn);
  ZnMult(out, out, x, zn);
  ZnAdd(out, curve.b, zn);
}

namespace {

bool SamePoint(const EcModPoint& P, const EcModPoint& Q) {
  return P.finite == Q.finite && ZnEqual(P.x, Q.x) && ZnEqual(P.y, Q.y);
}

// With the slope in lambda: R := (lambda^2 - P.x - qx, (P.x - X)*lambda - P.y), formed in
// xs, ys first so that R may be P or the point that qx belongs to.
void FinishWithSlope(EcModPoint& R, const EcModPoint& P, const Residue& qx, const Residue& lambda,
                     Residue& xs, Residue& ys, Zn& zn) {
  ZnSquare(xs, lambda, zn);
  ZnSub(xs, P.x, zn);
  ZnSub(xs, qx, zn);
  ZnAssign(ys, P.x, zn);
  ZnSub(ys, xs, zn);
  ZnMult(ys, ys, lambda, zn);
  ZnSub(ys, P.y, zn);
  ZnAssign(R.x, xs, zn);
  ZnAssign(R.y, ys, zn);
  R.finite = 1;
}

// out := 3*x^2 + a, the numerator of the tangent slope.
void TangentNumerator(Residue& out, const Residue& x, const Residue& a, Zn& zn) {
  ZnSquare(out, x, zn);
  ZnMultInt(out, 3, zn);
  ZnAdd(out, a, zn);
}

}  // namespace

int EcModDouble(EcModPoint& R, const EcModPoint& P, EcModCurve& c, Zn& zn) {
  if (!P.finite) {
    EcModPointSetInfinity(R, zn);
    return 1;
  }
  ZnAssign(c.t2, P.y, zn);
  ZnAdd(c.t2, P.y, zn);
  if (ZnIsZero(c.t2)) {
    EcModPointSetInfinity(R, zn);
    return 1;
  }
  if (!ZnInverse(c.t2, c.t2, zn)) {
    ZnAssign(R.x, c.t2, zn);
    return 0;
  }
  TangentNumerator(c.t3, P.x, c.a, zn);
  ZnMult(c.t2, c.t2, c.t3, zn);
  FinishWithSlope(R, P, P.x, c.t2, c.t0, c.t1, zn);
  return 1;
}

int EcModAdd(EcModPoint& R, const EcModPoint& P, const EcModPoint& Q, EcModCurve& c, Zn& zn) {
  if (!P.finite) {
    EcModPointCopy(R, Q, zn);
    return 1;
  }
  if (!Q.finite) {
    EcModPointCopy(R, P, zn);
    return 1;
  }
  if (SamePoint(P, Q)) return EcModDouble(R, P, c, zn);
  ZnAssign(c.t2, Q.x, zn);
  ZnSub(c.t2, P.x, zn);
  if (ZnIsZero(c.t2)) {
    ZnAssign(c.t2, Q.y, zn);
    ZnAdd(c.t2, P.y, zn);
    if (ZnIsZero(c.t2)) {
      EcModPointSetInfinity(R, zn);
      return 1;
    }
    return EcModDouble(R, P, c, zn);
  }
  if (!ZnInverse(c.t2, c.t2, zn)) {
    ZnAssign(R.x, c.t2, zn);
    return 0;
  }
  ZnAssign(c.t3, Q.y, zn);
  ZnSub(c.t3, P.y, zn);
  ZnMult(c.t2, c.t2, c.t3, zn);
  FinishWithSlope(R, P, Q.x, c.t2, c.t0, c.t1, zn);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Batched step: n additions or doublings with one inversion (running products).

namespace {

struct BatchArea {
  std::vector<EcModPoint> T;
  std::vector<unsigned char> op;
  int nl = 0;
};

BatchArea& Area() {
  thread_local BatchArea area;
  return area;
}

}  // namespace

void EcModBatchInit(int n, const Zn& zn) {
  BatchArea& area = Area();
  area.T.clear();
  area.T.reserve(n);
  for (int j = 0; j < n; ++j) area.T.push_back(EcModPointNew(zn));
  area.op.assign(n, kBatchNone);
  area.nl = zn.nl;
}

void EcModBatchClose(int) {
  BatchArea& area = Area();
  area.T.clear();
  area.T.shrink_to_fit();
  area.op.clear();
  area.op.shrink_to_fit();
  area.nl = 0;
}

EcModPoint* EcModBatchPoints() {
  return Area().T.empty() ? nullptr : Area().T.data();
}
void EcModBatchFit(int n, const Zn& zn) {
  BatchArea& area = Area();
  const int size = static_cast<int>(area.T.size());
  if (area.nl != zn.nl || size < n) EcModBatchInit(size < n ? n : size, zn);
}

int EcModBatchStep(Residue& factor, EcModPoint* R, const EcModPoint* P, const EcModPoint* Q,
                   EcModCurve* curves, int n, int op, const unsigned char* mask, Zn& zn) {
  std::vector<unsigned char>& code = Area().op;
  if (static_cast<int>(code.size()) < n) code.resize(n, kBatchNone);

  // First pass: settle the trivial cases and collect the pending denominators.
  int k = 0;
  for (int j = 0; j < n; ++j) {
    code[j] = mask[j] ? static_cast<unsigned char>(op) : static_cast<unsigned char>(kBatchNone);
    if (code[j] == kBatchNone) {
      EcModPointCopy(R[j], P[j], zn);
      continue;
    }
    if (code[j] == kBatchAdd) {
      if (!P[j].finite) {
        EcModPointCopy(R[j], Q[j], zn);
        code[j] = kBatchNone;
        continue;
      }
      if (!Q[j].finite) {
        EcModPointCopy(R[j], P[j], zn);
        code[j] = kBatchNone;
        continue;
      }
      if (SamePoint(P[j], Q[j])) code[j] = kBatchDouble;
    }
    Residue& d = curves[k].t3;
    if (code[j] == kBatchAdd) {
      ZnAssign(d, Q[j].x, zn);
      ZnSub(d, P[j].x, zn);
    } else {
      if (!P[j].finite) {
        EcModPointSetInfinity(R[j], zn);
        code[j] = kBatchNone;
        continue;
      }
      ZnAssign(d, P[j].y, zn);
      ZnAdd(d, P[j].y, zn);
    }
    if (ZnIsZero(d)) {
      EcModPointSetInfinity(R[j], zn);
      code[j] = kBatchNone;
    } else {
      ++k;
    }
  }
  if (k == 0) return 1;

  ZnAssign(curves[0].t2, curves[0].t3, zn);
  for (int i = 1; i < k; ++i) ZnMult(curves[i].t2, curves[i - 1].t2, curves[i].t3, zn);

  Residue& v = curves[0].t1;  // the first curve's y scratch is free until the second pass
  if (!ZnInverse(v, curves[k - 1].t2, zn)) {
    // Find the first curve whose own denominator is not invertible.
    for (int i = 0; i < k; ++i) {
      if (!ZnInverse(factor, curves[i].t3, zn)) return 0;
    }
    ZnAssign(factor, v, zn);  // a product of units is a unit: not reached for a true gcd
    return 0;
  }
  for (int i = k - 1; i >= 1; --i) {
    ZnMult(curves[i].t2, curves[i - 1].t2, v, zn);
    ZnMult(v, v, curves[i].t3, zn);
  }
  ZnAssign(curves[0].t2, v, zn);

  // Second pass: the slopes and the new points.
  int i = 0;
  for (int j = 0; j < n; ++j) {
    if (code[j] == kBatchNone) continue;
    Residue& num = curves[j].t3;
    if (code[j] == kBatchDouble) {
      TangentNumerator(num, P[j].x, curves[j].a, zn);
    } else {
      ZnAssign(num, Q[j].y, zn);
      ZnSub(num, P[j].y, zn);
    }
    ZnMult(num, num, curves[i].t2, zn);
    const Residue& qx = code[j] == kBatchDouble ? P[j].x : Q[j].x;
    FinishWithSlope(R[j], P[j], qx, num, curves[0].t0, curves[0].t1, zn);
    ++i;
  }
  return 1;
}

int EcModBatchSub(Residue& factor, EcModPoint* R, const EcModPoint* P, EcModPoint* Q,
                  EcModCurve* curves, int n, const unsigned char* mask, Zn& zn) {
  auto negate = [&] {
    for (int j = 0; j < n; ++j)
      if (Q[j].finite && (mask[j] & 1)) ZnNeg(Q[j].y, zn);
  };
  negate();
  if (!EcModBatchStep(factor, R, P, Q, curves, n, kBatchAdd, mask, zn)) return 0;
  // R may be Q: only the operands that were not overwritten are restored.
  if (R != Q) negate();
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Projective forms.

EcModMJPoint EcModMJNew(const Zn& zn) {
  return EcModMJPoint{ZnNew(zn), ZnNew(zn), ZnNew(zn), ZnNew(zn)};
}

EcModCJPoint EcModCJNew(const Zn& zn) {
  return EcModCJPoint{ZnNew(zn), ZnNew(zn), ZnNew(zn), ZnNew(zn), ZnNew(zn)};
}

namespace {

// The stored value that stands for 1 in the current mode.
void SetOne(Residue& x, Zn& zn) {
  ZnSetInt(x, 1, zn);
  if (zn.mty) ZnToMty(x, x, zn);
}

// The X, Y, Z of Q into out (the two forms share them).
template <class Out, class In>
void CopyXYZ(Out& out, const In& Q, const Zn& zn) {
  ZnAssign(out.X, Q.X, zn);
  ZnAssign(out.Y, Q.Y, zn);
  ZnAssign(out.Z, Q.Z, zn);
}

// out := z^4 * a / 2.
void HalfAZ4(Residue& out, const Residue& z, const Residue& a, Zn& zn) {
  ZnSquare(out, z, zn);
  ZnSquare(out, out, zn);
  ZnMult(out, out, a, zn);
  ZnHalve(out, 1, zn);
}

// The doubling without T': X', Y', Z' into out (which may be Q); Y^4 is left in y4.
template <class Out>
void DoubleXYZ(Out& out, const EcModMJPoint& Q, EcModCurve& c, Residue& y4, Zn& zn) {
  Residue& m = c.t1;
  Residue& s = c.t2;
  Residue& x3 = c.t3;
  ZnSquare(c.t0, Q.X, zn);
  ZnAssign(m, c.t0, zn);
  ZnAdd(m, c.t0, zn);
  ZnAdd(m, c.t0, zn);
  ZnHalve(m, 1, zn);
  ZnAdd(m, Q.T, zn);  // M = 3X^2/2 + T
  ZnSquare(y4, Q.Y, zn);
  ZnMult(s, Q.X, y4, zn);  // S = X*Y^2
  ZnSquare(y4, y4, zn);    // Y^4
  ZnSquare(x3, m, zn);
  ZnSub(x3, s, zn);
  ZnSub(x3, s, zn);  // X' = M^2 - 2S
  ZnMult(out.Z, Q.Y, Q.Z, zn);
  ZnSub(s, x3, zn);
  ZnMult(out.Y, m, s, zn);
  ZnSub(out.Y, y4, zn);  // Y' = M(S - X') - Y^4
  ZnAssign(out.X, x3, zn);
}

}  // namespace

void EcModMJSetInfinity(EcModMJPoint& p, const Zn& zn) {
  ZnSetInt(p.X, 1, zn);
  ZnSetInt(p.Y, 1, zn);
  ZnSetZero(p.Z, zn);
  ZnSetZero(p.T, zn);
}

void EcModCJSetInfinity(EcModCJPoint& p, const Zn& zn) {
  ZnSetInt(p.X, 1, zn);
  ZnSetInt(p.Y, 1, zn);
  ZnSetZero(p.Z, zn);
  ZnSetZero(p.ZZ, zn);
}

void EcModMJFromAffine(EcModMJPoint& out, const EcModPoint& P, EcModCurve& c, Zn& zn) {
  if (!P.finite) {
    EcModMJSetInfinity(out, zn);
    return;
  }
  ZnAssign(out.X, P.x, zn);
  ZnAssign(out.Y, P.y, zn);
  SetOne(out.Z, zn);
  ZnAssign(out.T, c.a, zn);
  ZnHalve(out.T, 1, zn);
}

void EcModMJFromCJ(EcModMJPoint& out, const EcModCJPoint& Q, EcModCurve& c, Zn& zn) {
  if (ZnIsZero(Q.Z)) {
    EcModMJSetInfinity(out, zn);
    return;
  }
  CopyXYZ(out, Q, zn);
  HalfAZ4(out.T, Q.Z, c.a, zn);
}

void EcModCJFromMJ(EcModCJPoint& out, const EcModMJPoint& Q, Zn& zn) {
  if (ZnIsZero(Q.Z)) {
    EcModCJSetInfinity(out, zn);
    return;
  }
  CopyXYZ(out, Q, zn);
  ZnSquare(out.ZZ, Q.Z, zn);
  ZnMult(out.ZZZ, out.ZZ, Q.Z, zn);
}

int EcModCJToAffine(EcModPoint& R, const EcModCJPoint& Q, EcModCurve& c, Zn& zn) {
  if (ZnIsZero(Q.Z)) {
    EcModPointSetInfinity(R, zn);
    return 1;
  }
  Residue& w = c.t0;
  if (!ZnInverse(w, Q.ZZZ, zn)) {
    ZnAssign(R.x, w, zn);
    return 0;
  }
  ZnMult(R.x, w, Q.Z, zn);
  ZnMult(R.x, R.x, Q.X, zn);
  ZnMult(R.y, w, Q.Y, zn);
  R.finite = 1;
  return 1;
}

void EcModMJDouble(EcModMJPoint& out, const EcModMJPoint& Q, EcModCurve& c, Zn& zn) {
  // T' = T*Y^4 needs Q.T, which DoubleXYZ leaves untouched; out.T is written last.
  Residue& y4 = c.t0;
  DoubleXYZ(out, Q, c, y4, zn);
  ZnMult(out.T, Q.T, y4, zn);
}

void EcModMJDoubleToCJ(EcModCJPoint& out, const EcModMJPoint& Q, EcModCurve& c, Zn& zn) {
  DoubleXYZ(out, Q, c, c.t0, zn);
  ZnSquare(out.ZZ, out.Z, zn);
  ZnMult(out.ZZZ, out.ZZ, out.Z, zn);
}

void EcModCJAddAffine(EcModMJPoint& out, const EcModCJPoint& Q, const EcModPoint& P, EcModCurve& c,
                      Zn& zn) {
  if (ZnIsZero(Q.Z)) {
    EcModMJFromAffine(out, P, c, zn);
    return;
  }
  if (!P.finite) {
    EcModMJFromCJ(out, Q, c, zn);
    return;
  }
  Residue& u2 = c.t0;  // U2, then X1 + U2
  Residue& s2 = c.t1;  // S2, then Y1 + S2
  Residue& h = c.t2;
  Residue& r = c.t3;
  ZnMult(u2, P.x, Q.ZZ, zn);
  ZnMult(s2, P.y, Q.ZZZ, zn);
  ZnAssign(h, u2, zn);
  ZnSub(h, Q.X, zn);
  ZnAssign(r, s2, zn);
  ZnSub(r, Q.Y, zn);
  if (ZnIsZero(h) && ZnIsZero(r)) {
    CopyXYZ(out, Q, zn);
    ZnSquare(out.T, Q.ZZ, zn);
    ZnMult(out.T, out.T, c.a, zn);
    ZnHalve(out.T, 1, zn);
    EcModMJDouble(out, out, c, zn);
    return;
  }
  // out.X, out.Y, out.T serve as temporaries until the end.
  ZnAdd(u2, Q.X, zn);
  ZnAdd(s2, Q.Y, zn);
  ZnMult(out.Z, Q.Z, h, zn);  // Z3 = Z1*H
  ZnSquare(out.T, h, zn);     // H^2
  ZnMult(h, out.T, h, zn);    // H^3
  ZnMult(u2, u2, out.T, zn);  // V = (X1 + U2)*H^2
  ZnMult(s2, s2, h, zn);      // (Y1 + S2)*H^3
  ZnSquare(out.Y, r, zn);     // r^2
  ZnAssign(out.X, out.Y, zn);
  ZnSub(out.X, u2, zn);     // X3 = r^2 - V
  ZnAdd(out.Y, out.Y, zn);  // 2r^2
  ZnAssign(h, u2, zn);
  ZnAdd(h, u2, zn);
  ZnAdd(h, u2, zn);
  ZnSub(h, out.Y, zn);  // 3V - 2r^2
  ZnMult(out.Y, r, h, zn);
  ZnSub(out.Y, s2, zn);
  ZnHalve(out.Y, 1, zn);  // Y3
  HalfAZ4(out.T, out.Z, c.a, zn);
}

void EcModCJSubAffine(EcModMJPoint& out, const EcModCJPoint& Q, EcModPoint& P, EcModCurve& c,
                      Zn& zn) {
  if (P.finite) ZnNeg(P.y, zn);
  EcModCJAddAffine(out, Q, P, c, zn);
  if (P.finite) ZnNeg(P.y, zn);
}

}  // namespace orpa
