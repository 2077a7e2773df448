// core/factor/pplus1.h — the P+1 method (first stage) with several starting values.
#pragma once

#include <string>

#include "core/factor/factor_check.h"
#include "core/factorlist/factor_list.h"
#include "core/modular/zn.h"

namespace orpa {

// Up to `trials` runs of the first stage to bound b1, each with the next starting value of
// Pplus1Choose; gcd every nbgcd primes (<= 0: only at the end). Factors go through FactorCheck
// ("P+1.I"). b2 is reported only. Returns kNothing, kFactored or kCofactorPrp as FactorCheck.
FactorResult Pplus1(Zn& out, FactorList& list, const Zn& zn, int b1, int b2, int nbgcd,
                    const std::string& path, int trials);

// The least v > P with ((v^2 - 4)/n) = -1 among P + 1 .. P + 500; 0 (with a warning) when
// there is none, or when n is even.
int Pplus1Choose(int P, const Zn& zn);

// result := V_e(P) of the Lucas sequence with Q = 1, e given as count digits with a non-zero
// top digit (a zero exponent ends the program).
void LucasV(Residue& result, const Residue& P, const Digit* e, int count, Zn& zn);

}  // namespace orpa
