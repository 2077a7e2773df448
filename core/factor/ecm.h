// core/factor/ecm.h — the elliptic-curve method on Z/2 x Z/8 curves, batched over many curves.
#pragma once

#include <string>
#include <vector>

#include "core/curves/ec_mod.h"
#include "core/factor/factor_check.h"
#include "core/factorlist/factor_list.h"

namespace orpa {

// ncrv curves side by side with one inversion per step: stage 1 multiplies by every prime
// power up to e1, stage 2 (to e2, capped at 4999000) adds one table row per prime. A factor
// goes through FactorCheck and the interrupted step is repeated on the cofactor. e1 > e2 builds
// the prime table to e1; ncrv <= 0 or e1 = e2 = 0 does nothing. out receives the context it
// ends on. Returns kNothing, kFactored or kCofactorPrp as FactorCheck (kNotDivisor passed on).
FactorResult Ecm(Zn& out, FactorList& list, const Zn& zn, long e1, long e2, int ncrv,
                 const std::string& path);

// The parametrising curve y^2 = x^3 - 8x - 32 and its point (12, 40).
void EcmBaseCurve(EcModCurve& E0, EcModPoint& P0, Zn& zn);

// One curve y^2 = x^3 + a x + b with a point on it, from the point Q of the base curve; on
// success Q := Q + P0. Returns 1, or 0 with gcd(divisor, N) in curve.a.
int KubertCurve(EcModCurve& curve, EcModPoint& point, EcModCurve& E0, EcModPoint& Q,
                const EcModPoint& P0, Zn& zn);

// Builds curve i from (i+1)*P0 for i < ncrv, moving to the cofactor on a factor (recorded with
// "ECM.Kubert16"). out receives the context it ends on. Returns kNothing when all were built,
// else FactorCheck's decisive result.
FactorResult EcmCurves(Zn& out, FactorList& list, Residue& factor, std::vector<EcModCurve>& curves,
                       std::vector<EcModPoint>& points, int ncrv, const Zn& zn);

// Reduces the curves and points to the context to, whose modulus divides the old one; the
// curves' scratch residues become 0.
void EcmReduce(std::vector<EcModCurve>& curves, std::vector<EcModPoint>& points, Zn& to);

}  // namespace orpa
