#include "core/factor/ecm.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "core/common/output.h"
#include "core/common/settings.h"
#include "core/common/timer.h"
#include "core/curves/ec_mul.h"
#include "core/factor/factor_check.h"
#include "core/factor/prime_table.h"

namespace orpa {

namespace {

constexpr long kMaxE2 = 4999000;
// Only even multiples are needed because the gap between two odd primes is even. A gap of 14 uses
// row index 6, and the last row covers a gap of 160.
constexpr int kTableRows = 80;            // rows 2Q, 4Q, ..., 160Q
constexpr int kAccumulatorBits = 8 * 32;  // apply the multiplier once it exceeds 8 units

// c mod N as a residue (c may be negative or exceed a tiny N).
void SetSmall(Residue& x, long c, Zn& zn) {
  ZnSetNat(x, NatFromUint(static_cast<uint64_t>(c < 0 ? -c : c)), zn);
  if (c < 0) ZnNeg(x, zn);
}

// The construction's divisions; the first that fails leaves its gcd in the curve's a.
struct Kubert {
  // The scratch residues are shared by all helpers: DivSmall and AddSmall overwrite c, while
  // callers build operands in num and den. A value that must survive the next helper call needs
  // its own residue.
  EcModCurve& curve;
  Zn& zn;
  Residue c, num, den;

  Kubert(EcModCurve& cv, Zn& z) : curve(cv), zn(z), c(ZnNew(z)), num(ZnNew(z)), den(ZnNew(z)) {}

  bool Div(Residue& z, const Residue& x, const Residue& y) {
    if (ZnDivide(z, x, y, zn)) return true;
    // On failure the quotient slot z holds the gcd, so it is copied to curve.a, the one place
    // where the callers look for it.
    ZnAssign(curve.a, z, zn);
    return false;
  }
  bool DivSmall(Residue& z, const Residue& x, long d) {
    SetSmall(c, d, zn);
    return Div(z, x, c);
  }
  void AddSmall(Residue& x, long v) {
    SetSmall(c, v, zn);
    ZnAdd(x, c, zn);
  }
};

// u, w, rho and t from the point (X0, Y0) of the base curve; e is the slope used for y1.
bool KubertParams(Kubert& k, Residue& e, Residue& u, Residue& w, Residue& rho, Residue& t,
                  const EcModPoint& Q) {
  // From Q = (X0, Y0) this forms e = (Y0 + 25)/(X0 - 9) and u = (X0 - 9)/(X0 + Y0 + 16). For the
  // point (12, 40) that gives e = 65/3 and u = 3/68, both taken modulo N.
  Zn& zn = k.zn;
  ZnAssign(k.num, Q.y, zn);
  k.AddSmall(k.num, 25);
  ZnAssign(k.den, Q.x, zn);
  k.AddSmall(k.den, -9);
  if (!k.Div(e, k.num, k.den)) return false;
  // The denominator of e is reused as the numerator of u, so this copy must come before den is
  // overwritten.
  ZnAssign(k.num, k.den, zn);  // X0 - 9
  ZnAssign(k.den, Q.y, zn);
  ZnAdd(k.den, Q.x, zn);
  k.AddSmall(k.den, 16);
  if (!k.Div(u, k.num, k.den)) return false;
  // w = 2u(4u + 1) / (8u^2 - 1)
  ZnAssign(k.num, u, zn);
  ZnMultInt(k.num, 4, zn);
  k.AddSmall(k.num, 1);
  ZnMult(k.num, k.num, u, zn);
  ZnMultInt(k.num, 2, zn);
  ZnSquare(k.den, u, zn);
  ZnMultInt(k.den, 8, zn);
  k.AddSmall(k.den, -1);
  if (!k.Div(w, k.num, k.den)) return false;
  // rho = (w - 1)(2w - 1), t = rho / w
  ZnAssign(k.num, w, zn);
  k.AddSmall(k.num, -1);
  ZnAssign(k.den, w, zn);
  ZnMultInt(k.den, 2, zn);
  k.AddSmall(k.den, -1);
  ZnMult(rho, k.num, k.den, zn);
  return k.Div(t, rho, w);
}

// The short form of y^2 = x^3 + beta x^2 + gamma x + delta and the point (x1 + beta/3, y1).
bool KubertToShort(Kubert& k, const Residue& beta, const Residue& gamma, const Residue& delta,
                   const Residue& x1, const Residue& y1, EcModPoint& point) {
  // Replacing x by x - beta/3 removes the square term; y is unaffected, and the point's x moves by
  // +beta/3. The new coefficients stay in locals until the last division has succeeded, because a
  // failing one needs curve.a for its gcd.
  Zn& zn = k.zn;
  EcModCurve& cv = k.curve;
  Residue s = ZnNew(zn);
  ZnSquare(k.num, beta, zn);
  if (!k.DivSmall(s, k.num, 3)) return false;
  Residue a = ZnDup(gamma);
  ZnSub(a, s, zn);  // gamma - beta^2/3
  ZnMult(k.num, gamma, beta, zn);
  if (!k.DivSmall(s, k.num, 3)) return false;
  Residue b = ZnDup(delta);
  ZnSub(b, s, zn);
  ZnSquare(k.num, beta, zn);
  ZnMult(k.num, k.num, beta, zn);
  ZnMultInt(k.num, 2, zn);
  if (!k.DivSmall(s, k.num, 27)) return false;
  ZnAdd(b, s, zn);  // delta - gamma beta/3 + 2 beta^3/27
  if (!k.DivSmall(s, beta, 3)) return false;
  ZnAssign(point.x, x1, zn);
  ZnAdd(point.x, s, zn);
  ZnAssign(point.y, y1, zn);
  point.finite = 1;
  ZnAssign(cv.a, a, zn);
  ZnAssign(cv.b, b, zn);
  return true;
}

}  // namespace

void EcmBaseCurve(EcModCurve& E0, EcModPoint& P0, Zn& zn) {
  // The point lies on the curve over the integers: 12^3 - 8*12 - 32 = 1600 = 40^2. It therefore
  // does so modulo any N.
  SetSmall(E0.a, -8, zn);
  SetSmall(E0.b, -32, zn);
  SetSmall(P0.x, 12, zn);
  SetSmall(P0.y, 40, zn);
  P0.finite = 1;
}

int KubertCurve(EcModCurve& curve, EcModPoint& point, EcModCurve& E0, EcModPoint& Q,
                const EcModPoint& P0, Zn& zn) {
  ZnSetZero(point.x, zn);
  ZnSetZero(point.y, zn);
  point.finite = 1;
  ZnSetZero(curve.a, zn);
  ZnSetZero(curve.b, zn);
  Kubert k(curve, zn);
  Residue e = ZnNew(zn), u = ZnNew(zn), w = ZnNew(zn), rho = ZnNew(zn), t = ZnNew(zn);
  if (!KubertParams(k, e, u, w, rho, t, Q)) return 0;
  // beta = (t - 1)^2/4 - rho, gamma = rho (t - 1)/2, delta = rho^2/4
  Residue tm1 = ZnDup(t), beta = ZnNew(zn), gamma = ZnNew(zn), delta = ZnNew(zn);
  // With t and rho known, the curve is y^2 + (1 - t)xy - rho y = x^3 - rho x^2. Completing the
  // square in y gives the cubic with the beta, gamma and delta above. Even the divisions by 4, 2
  // and 8 are checked, so an even N ends here with a gcd instead of a wrong curve.
  k.AddSmall(tm1, -1);
  ZnSquare(k.num, tm1, zn);
  if (!k.DivSmall(beta, k.num, 4)) return 0;
  ZnSub(beta, rho, zn);
  ZnMult(k.num, rho, tm1, zn);
  if (!k.DivSmall(gamma, k.num, 2)) return 0;
  ZnSquare(k.num, rho, zn);
  if (!k.DivSmall(delta, k.num, 4)) return 0;
  // x1 = (1 - 2w)/4, y1 = (2 X0 + 9 - e^2)/(e^2 + 2e - 7) * (t/8)
  Residue x1 = ZnNew(zn), y1 = ZnNew(zn), t8 = ZnNew(zn), esq = ZnNew(zn);
  ZnAssign(k.num, w, zn);
  ZnMultInt(k.num, 2, zn);
  ZnNeg(k.num, zn);
  k.AddSmall(k.num, 1);
  if (!k.DivSmall(x1, k.num, 4)) return 0;
  ZnSquare(esq, e, zn);
  ZnAssign(k.num, Q.x, zn);
  ZnMultInt(k.num, 2, zn);
  k.AddSmall(k.num, 9);
  ZnSub(k.num, esq, zn);
  ZnAssign(k.den, e, zn);
  ZnMultInt(k.den, 2, zn);
  ZnAdd(k.den, esq, zn);
  k.AddSmall(k.den, -7);
  if (!k.Div(y1, k.num, k.den)) return 0;
  if (!k.DivSmall(t8, t, 8)) return 0;
  ZnMult(y1, y1, t8, zn);
  if (!KubertToShort(k, beta, gamma, delta, x1, y1, point)) return 0;
  // The sum goes to a separate point so that Q advances only on success. If the addition fails,
  // its gcd arrives in sum.x and is moved to curve.a, which gives the caller the same failure
  // convention as the divisions.
  EcModPoint sum = EcModPointNew(zn);
  if (!EcModAdd(sum, Q, P0, E0, zn)) {
    ZnAssign(curve.a, sum.x, zn);
    return 0;
  }
  EcModPointCopy(Q, sum, zn);
  return 1;
}

namespace {

void NewCurves(std::vector<EcModCurve>& curves, std::vector<EcModPoint>& points, int ncrv,
               const Zn& zn) {
  curves.clear();
  points.clear();
  for (int i = 0; i < ncrv; ++i) {
    curves.push_back(EcModCurveNew(zn));
    points.push_back(EcModPointNew(zn));
  }
}

}  // namespace

FactorResult EcmCurves(Zn& out, FactorList& list, Residue& factor, std::vector<EcModCurve>& curves,
                       std::vector<EcModPoint>& points, int ncrv, const Zn& zn) {
  Zn cur = ZnCopy(zn);
  for (;;) {
    NewCurves(curves, points, ncrv, cur);
    factor = ZnNew(cur);
    EcModCurve E0 = EcModCurveNew(cur);
    EcModPoint P0 = EcModPointNew(cur);
    EcmBaseCurve(E0, P0, cur);
    EcModPoint Q = EcModPointClone(P0);
    int failed = -1;
    for (int i = 0; i < ncrv && failed < 0; ++i)
      if (!KubertCurve(curves[i], points[i], E0, Q, P0, cur)) failed = i;
    if (failed < 0) break;
    ZnAssign(factor, curves[failed].a, cur);
    BigNat g = ZnToNat(factor);
    // The curves are made anew on the cofactor: nothing to carry.
    const FactorResult r = MoveToCofactor(cur, g, list, "ECM.Kubert16", [](Zn&, Zn&) {});
    if (r != kNothing) {
      out = std::move(cur);
      return r;
    }
  }
  out = std::move(cur);
  return kNothing;
}

namespace {

void ReducePoints(std::vector<EcModPoint>& points, Zn& to) {
  for (EcModPoint& p : points) {
    ReduceResidue(p.x, to);
    ReduceResidue(p.y, to);
  }
}

}  // namespace

void EcmReduce(std::vector<EcModCurve>& curves, std::vector<EcModPoint>& points, Zn& to) {
  ReducePoints(points, to);
  for (EcModCurve& c : curves) {
    ReduceResidue(c.a, to);
    ReduceResidue(c.b, to);
    // The scratch residues carry no value between steps, so fresh zeros of the new size replace
    // them.
    for (Residue* r : {&c.t0, &c.t1, &c.t2, &c.t3}) *r = ZnNew(to);
  }
}

namespace {

// One run over ncrv curves on the current context, with recovery after a factor.
struct EcmRun {
  Zn cur;
  FactorList& list;
  int ncrv;
  Residue factor;
  std::vector<EcModCurve> curves;
  std::vector<EcModPoint> P, R;
  std::vector<std::vector<EcModPoint>> table;
  std::vector<unsigned char> mask;
  FactorResult result = kNothing;
  PrimeSpan primes;  // the odd primes both stages walk

  EcmRun(const Zn& zn, FactorList& l, int n)
      : cur(ZnCopy(zn)), list(l), ncrv(n), factor(ZnNew(cur)), mask(n, 1) {}

  // After a failed step: records the factor in `factor`; when the cofactor is still composite,
  // carries every live residue over to it and returns true (repeat the step).
  bool Recover(const char* label) {
    BigNat g = ZnToNat(factor);
    result = MoveToCofactor(cur, g, list, label, [&](Zn&, Zn& to) {
      EcmReduce(curves, P, to);
      ReducePoints(R, to);
      for (auto& row : table) ReducePoints(row, to);
      factor = ZnNew(to);
    });
    return result == kNothing;
  }

  FactorResult Mul(const BigNat& m, const char* label) {
    while (!EcModBatchMul(factor, R.data(), m.data(), m.len(), P.data(), curves.data(), ncrv,
                          mask.data(), cur))
      if (!Recover(label)) return result;
    return kNothing;
  }

  FactorResult Step(EcModPoint* out, const EcModPoint* a, const EcModPoint* b, int op,
                    const char* label) {
    while (!EcModBatchStep(factor, out, a, b, curves.data(), ncrv, op, mask.data(), cur))
      if (!Recover(label)) return result;
    return kNothing;
  }

  FactorResult Step1(long e1, int& last) {
    if (settings.ecmverbose >= 0)
      OutPrintf("%% Entering ECM Step 1 with e1=%ld ncrv=%d\n", e1, ncrv);
    BigInt m = LargestPowerAtMost(2, e1);
    bool pending = true;
    last = 1;
    for (int p : primes) {
      if (p > e1) break;
      m *= LargestPowerAtMost(p, e1);
      pending = true;
      last = p;
      if (static_cast<int>(mpz_sizeinbase(m.get_mpz_t(), 2)) > kAccumulatorBits) {
        if (Mul(NatFromInt(m), "ECM.I") != kNothing) return result;
        std::swap(P, R);
        m = 1;
        pending = false;
      }
    }
    if (pending) {
      if (Mul(NatFromInt(m), "ECM.I.end") != kNothing) return result;
      std::swap(P, R);
    }
    return kNothing;
  }

  // The rows 2(j+1) P for j < 80, built from P.
  FactorResult Table() {
    table.assign(kTableRows, {});
    for (auto& row : table)
      for (int i = 0; i < ncrv; ++i) row.push_back(EcModPointNew(cur));
    if (Step(table[0].data(), P.data(), P.data(), kBatchDouble, "ECM.II.P2") != kNothing)
      return result;
    for (int j = 1; j < kTableRows; ++j)
      if (Step(table[j].data(), table[j - 1].data(), table[0].data(), kBatchAdd, "ECM.II.P2i") !=
          kNothing)
        return result;
    return kNothing;
  }

  FactorResult Step2(int p0, long e2) {
    if (settings.ecmverbose >= 0)
      OutPrintf("%% ECM: entering Step 2 up to e2=%ld at %lf\n", e2, CpuSeconds());
    if (Mul(NatFromUint(static_cast<uint64_t>(p0)), "ECM.II.multp") != kNothing) return result;
    if (Table() != kNothing) return result;
    std::swap(P, R);  // P = p0 Q
    int qprev = p0;
    for (int q : primes) {
      if (q <= p0) continue;
      if (q > e2) break;
      if (settings.ecmverbose > 0) OutPrintf("p=%d\n", q);
      const int k = (q - qprev) / 2;
      if (k < 1 || k > kTableRows) break;  // not met with a file of consecutive primes
      if (Step(R.data(), P.data(), table[k - 1].data(), kBatchAdd, "ECM.II") != kNothing)
        return result;
      std::swap(P, R);
      qprev = q;
    }
    return kNothing;
  }
};

}  // namespace

FactorResult Ecm(Zn& out, FactorList& list, const Zn& zn, long e1, long e2, int ncrv,
                 const std::string& path) {
  if (ncrv <= 0) {
    out = ZnCopy(zn);
    return kNothing;
  }
  EcmRun run(zn, list, ncrv);
  EcModBatchInit(ncrv, run.cur);
  Zn next;
  FactorResult r = EcmCurves(next, list, run.factor, run.curves, run.P, ncrv, run.cur);
  run.cur = std::move(next);
  if (r == kNothing && (e1 != 0 || e2 != 0)) {
    for (int i = 0; i < ncrv; ++i) run.R.push_back(EcModPointNew(run.cur));
    e2 = std::min(e2, kMaxE2);
    if (settings.ecmverbose > 0)
      OutPrintf("%% Entering ECM with e1=%ld e2=%ld ncrv=%d\n", e1, e2, ncrv);
    // Stage 1 walks the table up to e1, so it must reach the larger bound.
    run.primes = FactoringPrimes(path, static_cast<int>(std::max(std::min(e1, kMaxE2), e2)));
    long double t = ThreadCpuTimeMs();
    int last = 1;
    r = run.Step1(e1, last);
    if (settings.ecmverbose >= 0) {
      if (r != kNothing) OutPrintf("%% splitting p <= %d\n", last);
      OutPrintf("%% Time for Ecm.I is %lf\n", ThreadCpuSecondsSince(t));
    }
    if (r == kNothing && e2 != 0) {
      t = ThreadCpuTimeMs();
      r = run.Step2(last, e2);
      if (settings.ecmverbose >= 0)
        OutPrintf("%% Time for Ecm.II is %lf\n", ThreadCpuSecondsSince(t));
    }
  }
  EcModBatchClose(ncrv);
  out = std::move(run.cur);
  return r;
}

}  // namespace orpa
