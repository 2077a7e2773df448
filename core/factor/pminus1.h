// core/factor/pminus1.h — the P-1 method with two stages, base 97.
#pragma once

#include <string>

#include "core/factor/factor_check.h"
#include "core/factorlist/factor_list.h"
#include "core/modular/zn.h"

namespace orpa {

// Stage 1 raises 97 to every prime power up to b1 (gcd every cmax1 primes and at the end);
// stage 2 walks the primes up to b2 (capped at 4999000; 0: no stage 2) with one product per
// prime (gcd every cmax2 primes). Factors go through FactorCheck ("P-1.I", "P-1.II"). out
// receives the context it ends on. Returns kNothing, kFactored or
// kCofactorPrp as FactorCheck.
FactorResult Pminus1(Zn& out, FactorList& list, const Zn& zn, long b1, long b2, int cmax1,
                     int cmax2, const std::string& path);

}  // namespace orpa
