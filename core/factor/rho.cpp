#include "core/factor/rho.h"

#include <cstdio>

#include "core/common/output.h"
#include "core/common/settings.h"
#include "core/common/timer.h"
#include "core/factor/factor_check.h"

namespace orpa {

namespace {

// The walk's state: the iterate, the three checkpoints and the quantities derived from them.
struct RhoState {
  Residue y, ysq, P, Z, X, Y, H, S, E2, K, G, T;

  explicit RhoState(const Zn& zn)
      : y(ZnNew(zn)),
        ysq(ZnNew(zn)),
        P(ZnNew(zn)),
        Z(ZnNew(zn)),
        X(ZnNew(zn)),
        Y(ZnNew(zn)),
        H(ZnNew(zn)),
        S(ZnNew(zn)),
        E2(ZnNew(zn)),
        K(ZnNew(zn)),
        G(ZnNew(zn)),
        T(ZnNew(zn)) {}

  void Carry(Zn& from, Zn& to) {
    for (Residue* r : {&y, &ysq, &P, &Z, &X, &Y, &H, &S, &E2, &K, &G, &T})
      CarryResidue(*r, from, to);
  }
};

// x := x^a + 1; the constant is the stored 1 (in Montgomery form it stands for another
// constant, which serves the walk just as well).
void Map(Residue& x, int a, Zn& zn) {
  ZnSquare(x, x, zn);
  if (a == 4) ZnSquare(x, x, zn);
  ZnAddInt(x, 1, zn);
}

}  // namespace

FactorResult Rho(Zn& out, FactorList& list, const Zn& zn, int a, int itmax, int cmax) {
  Zn cur = ZnCopy(zn);
  if (itmax <= 0) {
    out = std::move(cur);
    return kNothing;
  }
  char label[16];
  snprintf(label, sizeof label, "RHO%d", a);
  if (settings.rhoverbose >= 0)
    OutPrintf("%% Entering %s with itmax=%d cmax=%d\n", label, itmax, cmax);
  const long double start = ThreadCpuTimeMs();
  const bool mty = UseMty(cur);
  if (mty) cur.mty = 1;

  RhoState st(cur);
  Residue x0 = ZnNew(cur);
  ZnSetInt(x0, 1, cur);
  ZnAssign(st.P, x0, cur);
  Map(st.P, a, cur);  // x1
  ZnAssign(st.y, st.P, cur);
  Map(st.y, a, cur);  // x2
  ZnAssign(st.Z, x0, cur);
  ZnAssign(st.X, st.P, cur);
  ZnSquare(st.Y, st.X, cur);
  ZnSetInt(st.G, 1, cur);

  FactorResult result = kNothing;
  int j = 0;
  // One gcd of the accumulated product; false when the method ends.
  auto check = [&]() {
    BigNat g;
    const BigNat G = ZnToNat(st.G);
    const BigNat n = ZnModulus(cur);
    bool goon = true;
    if (FactorGcd(g, G, n) == GcdResult::kProperFactor) {
      result = MoveToCofactor(cur, g, list, label, [&](Zn& from, Zn& to) { st.Carry(from, to); });
      goon = result == kNothing;
    }
    ZnSetInt(st.G, 1, cur);
    j = 0;
    return goon;
  };

  long e = 1, f = 1, i = 1;
  bool done = false;
  while (!done) {
    ZnAssign(st.H, st.P, cur);
    ZnAdd(st.H, st.Z, cur);
    ZnAssign(st.S, st.H, cur);
    ZnAdd(st.S, st.X, cur);
    ZnMult(st.E2, st.H, st.X, cur);
    ZnMult(st.T, st.P, st.Z, cur);
    ZnAdd(st.E2, st.T, cur);
    ZnAssign(st.K, st.Y, cur);
    ZnAdd(st.K, st.E2, cur);
    ZnMult(st.K, st.K, st.H, cur);
    const long next = e + f;
    e = f;
    f = next > itmax ? itmax : next;
    if (settings.rhoverbose > 0) OutPrintf("e=%ld f=%ld\n", e, f);
    ZnAssign(st.Z, st.P, cur);
    ZnAssign(st.P, st.X, cur);
    while (i < f) {
      // T = (y^2 + E2)(y - S) + K = (y - P)(y - Z)(y - X) for the checkpoints of this pass.
      ZnSquare(st.ysq, st.y, cur);
      ZnAssign(st.T, st.ysq, cur);
      ZnAdd(st.T, st.E2, cur);
      ZnAssign(st.X, st.y, cur);  // X is free until the next pass, which takes the last y
      ZnSub(st.X, st.S, cur);
      ZnMult(st.T, st.T, st.X, cur);
      ZnAdd(st.T, st.K, cur);
      ZnMult(st.G, st.G, st.T, cur);
      if (settings.rhoverbose > 0) {
        OutPrintf("accu[%ld]:=", i);
        ZnPrint(st.G);
        OutPrintf(";\n");
      }
      ++j;
      if (cmax > 0 && j >= cmax && !check()) {
        done = true;
        break;
      }
      ZnAssign(st.X, st.y, cur);
      ZnAssign(st.Y, st.ysq, cur);
      Map(st.y, a, cur);
      ++i;
    }
    if (f >= itmax) break;
  }
  if (!done && j > 0) check();
  if (settings.rhoverbose >= 0) OutPrintf("%% Time for rho is %lf\n", ThreadCpuSecondsSince(start));
  cur.mty = 0;
  out = std::move(cur);
  return result;
}

}  // namespace orpa
