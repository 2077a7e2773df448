// core/factor/rho.h — Pollard's rho with the map x^a + 1.
#pragma once

#include "core/factor/factor_check.h"
#include "core/factorlist/factor_list.h"
#include "core/modular/zn.h"

namespace orpa {

// Walks x := x^a + 1 (a = 2 or 4) for itmax - 1 steps, comparing each iterate with three
// saved ones at Fibonacci indices, with a gcd every cmax steps (cmax <= 0: only at the end).
// Factors go through FactorCheck with the label "RHO<a>" and the walk goes on with the
// cofactor. out receives the context it ends on. Returns kNothing, kFactored or kCofactorPrp
// as FactorCheck.
FactorResult Rho(Zn& out, FactorList& list, const Zn& zn, int a, int itmax, int cmax);

}  // namespace orpa
