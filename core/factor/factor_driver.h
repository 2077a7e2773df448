// core/factor/factor_driver.h — trial division, a probable-prime test, then the methods.
#pragma once

#include "core/factor/factor_check.h"
#include "core/factor/factor_params.h"
#include "core/factorlist/factor_list.h"
#include "core/modular/zn.h"

namespace orpa {

// Factors number into list: trial division to params.tdbound (when non-zero), a probable-prime
// test, then rho, P-1, P+1 and ECM in turn while none has succeeded, each only when its first
// bound is non-zero. out receives the context of the remaining cofactor. Returns kFactored when
// the number is completely factored, kCofactorPrp when the cofactor is a probable prime, else
// kNothing.
FactorResult FactorDriver(Zn& out, FactorList& list, const BigNat& number, FactorParams params);

}  // namespace orpa
