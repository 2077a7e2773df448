// Quadratics, cubics (Cailler: Tschirnhaus shift, quadratic resolvent, one cube root) and
// quartics (Skolem: cubic resolvent, three square roots with a sign condition).
#include <gmp.h>

#include <cstdio>

#include "core/common/output.h"
#include "core/common/settings.h"
#include "core/modular/zn_prime.h"
#include "core/poly/pm_roots.h"

namespace orpa {

namespace {

// 1 for x = 0 or when x has a square root, which goes into s; 0 when x is a non-residue.
int SqrtOrZero(Residue& s, const Residue& x, Zn& zn) {
  if (ZnIsZero(x)) {
    ZnSetZero(s, zn);
    return 1;
  }
  if (JacobiBig(ZnToNat(x), ZnModulus(zn)) == -1) return 0;
  Residue q = ZnDup(x);
  return ZnSqrt(s, q, zn);
}

}  // namespace

int rootdeg2(Residue& root, const PmPoly& p, Zn& zn) {
  Residue delta = ZnNew(zn), t = ZnNew(zn), s = ZnNew(zn);
  ZnSquare(delta, p[1], zn);
  // Four subtractions give the discriminant p1^2 - 4 p0. For X^2 + 2X + 6 modulo 7 it is 4 - 24 =
  // 1, so s is 1 or 6 and the root (s - p1)/2 is 3 or 2.
  for (int i = 0; i < 4; i++) ZnSub(delta, p[0], zn);
  // A zero discriminant needs no square root: s keeps its initial zero and the double root -p1/2
  // comes out.
  if (!ZnIsZero(delta)) {
    if (JacobiBig(ZnToNat(delta), ZnModulus(zn)) == -1) {
      OutPrintf("%%!%% Deg2: no root\n");
      return 0;
    }
    Residue q = ZnDup(delta);
    if (!ZnSqrt(s, q, zn)) {
      OutPrintf("%%!%% Discriminant has no squareroot\n");
      return 0;
    }
  }
  ZnSub(s, p[1], zn);
  ZnHalve(s, 1, zn);
  ZnAssign(root, s, zn);
  return 1;
}

int PmRootsDeg2(Residue* roots, const PmPoly& p, Zn& zn) {
  if (!rootdeg2(roots[0], p, zn)) return 0;
  // The roots add up to -p1, so the second needs no further square root; a double root is stored
  // twice.
  ZnAssign(roots[1], p[1], zn);
  ZnAdd(roots[1], roots[0], zn);
  ZnNeg(roots[1], zn);
  return 1;
}

int PmRootsDeg3(Residue* roots, const PmPoly& p, Zn& zn) {
  PmPoly c = PmDup(p, zn);
  int st = PmOneRootForDegree3(roots[0], c, zn);
  if (st <= 0) {
    OutPrintf("%%!%% No root found\n");
    return st;
  }
  PmPoly quad = PmNew(2, zn);
  // Dividing the cubic by X - x0 leaves X^2 + (c2 + x0) X + (c1 + x0 (c2 + x0)), so quad[1] must
  // be ready before quad[0]. X^3 - 6X^2 + 11X - 6 with x0 = 1 leaves X^2 - 5X + 6.
  ZnAssign(quad[1], p[2], zn);
  ZnAdd(quad[1], roots[0], zn);
  ZnMult(quad[0], roots[0], quad[1], zn);
  ZnAdd(quad[0], p[1], zn);
  ZnSetInt(quad[2], 1, zn);
  quad.deg = 2;
  return PmRootsDeg2(roots + 1, quad, zn);
}

// ---------------------------------------------------------------- cubics

int Tschirnaus(PmPoly& t, Residue& s, Zn& zn) {
  if (settings.PmTrace) OutPrintf("%% Entering Tschirnaus\n");
  Residue three = ZnNew(zn), inv = ZnNew(zn), r = ZnNew(zn), q = ZnNew(zn), u = ZnNew(zn);
  ZnSetInt(three, 3, zn);
  if (!ZnInverse(inv, three, zn)) {
    ZnAssign(t[0], inv, zn);
    return 0;
  }
  // X^3 - 6X^2 + 11X - 6 gives s = -2, r = 11 - 12 = -1 and q = -6 - 2 (8 - 11) = 0, so Y^3 - Y
  // with roots -1, 0, 1; subtracting s restores 1, 2, 3.
  ZnMult(s, t[2], inv, zn);
  // r = c1 - c2 s, q = c0 + s (2 s^2 - c1).
  ZnMult(u, t[2], s, zn);
  ZnAssign(r, t[1], zn);
  ZnSub(r, u, zn);
  ZnSquare(u, s, zn);
  ZnAdd(u, u, zn);
  ZnSub(u, t[1], zn);
  ZnMult(u, u, s, zn);
  ZnAssign(q, t[0], zn);
  ZnAdd(q, u, zn);
  ZnSetZero(t[2], zn);
  ZnAssign(t[1], r, zn);
  ZnAssign(t[0], q, zn);
  return 1;
}

int CaillerResolvent(PmPoly& z, const Residue& r, const Residue& q, Zn& zn) {
  Residue three = ZnNew(zn), inv3 = ZnNew(zn), invr = ZnNew(zn);
  ZnSetInt(three, 3, zn);
  if (!ZnInverse(inv3, three, zn)) {
    ZnAssign(z[0], inv3, zn);
    return 0;
  }
  if (!ZnInverse(invr, r, zn)) {
    ZnAssign(z[0], invr, zn);
    return 0;
  }
  ZnSetInt(z[2], 1, zn);
  ZnMult(z[1], q, invr, zn);  // u = 3q/r
  ZnMultInt(z[1], 3, zn);
  ZnMult(z[0], r, inv3, zn);  // v = -r/3
  ZnNeg(z[0], zn);
  z.deg = 2;
  return 1;
}

int CaillerSolve(Residue& root, int nmod3, const PmPoly& z, Zn& zn) {
  if (nmod3 != 1) return 0;
  Residue zz[2] = {ZnNew(zn), ZnNew(zn)};
  if (!PmRootsDeg2(zz, z, zn)) {
    OutPrintf("%%!%% The resolvent has no root in Zn\n");
    return 0;
  }
  Residue w3 = ZnNew(zn), w = ZnNew(zn), y = ZnNew(zn);
  // For resolvent roots z0, z1 the cubic reads z1 (Y - z0)^3 = z0 (Y - z1)^3, because z0 + z1 =
  // -3q/r and z0 z1 = -r/3. Hence w = (Y - z0)/(Y - z1) is a cube root of z0/z1, and Y = (z1 w -
  // z0)/(w - 1).
  if (!ZnDivide(w3, zz[0], zz[1], zn)) {
    ZnAssign(root, w3, zn);
    return -1;
  }
  int st = ModRootNew(w, w3, 3, zn);
  if (st < 0) {
    ZnAssign(root, w, zn);
    return -1;
  }
  if (st == 0) return 0;
  // Equal resolvent roots would allow w = 1 and a zero denominator; their common value -3q/(2r) is
  // the double root of the cubic. Distinct ones give w^3 != 1, so w - 1 is not zero.
  if (ZnEqual(zz[0], zz[1])) {
    ZnAssign(y, zz[1], zn);
  } else {
    Residue num = ZnNew(zn), den = ZnDup(w);
    ZnMult(num, zz[1], w, zn);
    ZnSub(num, zz[0], zn);
    ZnSubInt(den, 1, zn);
    if (!ZnDivide(y, num, den, zn)) {
      ZnAssign(root, y, zn);
      return -1;
    }
  }
  ZnAssign(root, y, zn);
  return 1;
}

int Cailler(Residue& root, const PmPoly& p, Zn& zn) {
  if (settings.PmTrace) OutPrintf("%% Entering Cailler\n");
  int t = static_cast<int>(mpn_mod_1(zn.n.data(), zn.nl, 3));
  if (t == 2) t = -1;
  // For N = 2 mod 3, -3 is a non-residue, so a cubic with three distinct roots has a resolvent
  // without roots modulo N. The 0 makes PmOneRootForDegree3 go on to splitting.
  if (t == -1) {
    if (settings.PmTrace) OutPrintf("%%W%% Cailler in GF(p^2) not implemented\n");
    return 0;
  }
  PmPoly c = PmDup(p, zn);
  Residue s = ZnNew(zn), y = ZnNew(zn);
  if (!Tschirnaus(c, s, zn)) {
    ZnAssign(root, c[0], zn);
    return -1;
  }
  int st;
  // With r = 0 the resolvent cannot be formed, but Y^3 = -q takes just one cube root.
  if (ZnIsZero(c[1])) {
    Residue mq = ZnDup(c[0]);
    ZnNeg(mq, zn);
    st = ModRootNew(y, mq, 3, zn);
  } else {
    PmPoly z = PmNew(2, zn);
    if (!CaillerResolvent(z, c[1], c[0], zn)) {
      ZnAssign(root, z[0], zn);
      return -1;
    }
    st = CaillerSolve(y, t, z, zn);
  }
  // The shift is undone only for a root: with status -1, y holds the residue, which must reach the
  // caller unchanged.
  if (st == 1) ZnSub(y, s, zn);
  ZnAssign(root, y, zn);
  return st;
}

// ---------------------------------------------------------------- quartics

int PmQuarticSkolem(Residue& root, const PmPoly& p, Zn& zn) {
  if (settings.PmTrace) OutPrintf("%% Entering quartic a` la Skolem\n");
  const Residue &c3 = p[3], &c2 = p[2], &c1 = p[1], &c0 = p[0];
  Residue t = ZnNew(zn), c3sq = ZnNew(zn), dd = ZnNew(zn);
  PmPoly r3 = PmNew(3, zn);
  ZnSquare(c3sq, c3, zn);
  // A = 8 c2 - 3 c3^2.
  ZnAssign(r3[2], c2, zn);
  ZnMultInt(r3[2], 8, zn);
  ZnAssign(t, c3sq, zn);
  ZnMultInt(t, 3, zn);
  ZnSub(r3[2], t, zn);
  // B = 3 c3^4 - 16 c2 c3^2 + 16 c1 c3 + 16 c2^2 - 64 c0.
  ZnSquare(r3[1], c3sq, zn);
  ZnMultInt(r3[1], 3, zn);
  ZnMult(t, c2, c3sq, zn);
  ZnMultInt(t, 16, zn);
  ZnSub(r3[1], t, zn);
  ZnMult(t, c1, c3, zn);
  ZnMultInt(t, 16, zn);
  ZnAdd(r3[1], t, zn);
  ZnSquare(t, c2, zn);
  ZnMultInt(t, 16, zn);
  ZnAdd(r3[1], t, zn);
  ZnAssign(t, c0, zn);
  ZnMultInt(t, 64, zn);
  ZnSub(r3[1], t, zn);
  // D = c3^3 - 4 c2 c3 + 8 c1, C = -D^2.
  ZnMult(dd, c3sq, c3, zn);
  ZnMult(t, c2, c3, zn);
  ZnMultInt(t, 4, zn);
  ZnSub(dd, t, zn);
  ZnAssign(t, c1, zn);
  ZnMultInt(t, 8, zn);
  ZnAdd(dd, t, zn);
  ZnSquare(r3[0], dd, zn);
  ZnNeg(r3[0], zn);
  ZnSetInt(r3[3], 1, zn);
  r3.deg = 3;
  if (settings.PmTrace > 0) {
    OutPrintf("R3:=");
    PmPrint(r3);
    OutPrintf(";\n");
  }
  Residue x[3] = {ZnNew(zn), ZnNew(zn), ZnNew(zn)};
  int st = PmRootsDeg3(x, r3, zn);
  if (st <= 0) {
    ZnAssign(root, x[0], zn);
    OutFlush(stdout);
    OutFprintf(stderr, "%%!%% Cubic resolvante does not have three roots\n");
    return st;
  }
  // If the quartic has roots a, b, c, d, the resolvent roots are the squares of a+b-c-d, a-b+c-d
  // and a-b-c+d. Roots 0, 1, 2, 4 give 25, 9, 1 and D = -15.
  Residue s[3] = {ZnNew(zn), ZnNew(zn), ZnNew(zn)};
  for (int i = 0; i < 3; i++) {
    if (!SqrtOrZero(s[i], x[i], zn)) {
      OutPrintf("%%!%% tb[%d] is not a quadratic residue\n", i);
      return 0;
    }
  }
  // Sign condition -s1 s2 s3 = D.
  auto matches = [&]() {
    ZnMult(t, s[0], s[1], zn);
    ZnMult(t, t, s[2], zn);
    ZnNeg(t, zn);
    return ZnEqual(t, dd);
  };
  // The resolvent roots multiply to D^2, so modulo a prime s1 s2 s3 is D or -D and one sign change
  // is enough. In the example 5, 3, -1 fails and becomes 5, 3, 1.
  if (!matches()) {
    ZnNeg(s[2], zn);
    if (!matches()) {
      OutPrintf("%%!%% zi non compatible\n");
      return 0;
    }
  }
  // The three sums add up to 4a + c3, so c3 is subtracted and the rest halved twice: 5 + 3 + 1 + 7
  // = 16 gives the root 4.
  ZnAssign(t, s[0], zn);
  ZnAdd(t, s[1], zn);
  ZnAdd(t, s[2], zn);
  ZnSub(t, c3, zn);
  ZnHalve(t, 2, zn);
  ZnAssign(root, t, zn);
  return 1;
}

}  // namespace orpa
