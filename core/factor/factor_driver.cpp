#include "core/factor/factor_driver.h"

#include <cstdio>

#include "core/common/output.h"
#include "core/common/settings.h"
#include "core/factor/ecm.h"
#include "core/factor/factor_check.h"
#include "core/factor/pminus1.h"
#include "core/factor/pplus1.h"
#include "core/factor/rho.h"
#include "core/factor/trial_division.h"
#include "core/modular/zn_prime.h"

namespace orpa {

FactorResult FactorDriver(Zn& out, FactorList& list, const BigNat& number, FactorParams params) {
  BigNat work = number;
  bool complete = NatIsOne(work);
  if (params.tdbound != 0 && !complete) {
    int nfactors = 0;
    complete = TrialDivision(work, params.primefile, list, static_cast<uint32_t>(params.tdbound),
                             nfactors);
  }
  Zn cur = ZnCreate(work);
  if (complete) {
    if (settings.tdverbose >= 0)
      OutPrintf("%% Factorization completed using trial division only\n");
    out = std::move(cur);
    return kFactored;
  }
  if (FactorVerdict(cur) == kProbablePrime) {
    if (settings.tdverbose >= 0)
      OutPrintf("%% Cofactor after trial division is a probable prime\n");
    out = std::move(cur);
    return kCofactorPrp;
  }
  FactorResult result = kNothing;
  auto run = [&](bool on, const char* line, auto method) {
    if (result != kNothing || !on) return;
    Zn next;
    result = method(next);
    cur = std::move(next);
    if (result != kNothing) OutPrintf("%s", line);
  };
  run(params.rhoit != 0, "% Factorization completed using Rho\n",
      [&](Zn& next) { return Rho(next, list, cur, params.rhodeg, params.rhoit, params.rhoit); });
  run(params.pm1B1 != 0, "% Factorization completed using p-1\n", [&](Zn& next) {
    return Pminus1(next, list, cur, params.pm1B1, params.pm1B2, params.pm1B1, params.pm1B2,
                   params.primefile);
  });
  run(params.pp1B1 != 0, "% Factorization completed using p+1\n", [&](Zn& next) {
    return Pplus1(next, list, cur, params.pp1B1, params.pp1B2, params.pp1B1, params.primefile,
                  params.pp1param);
  });
  run(params.ecmB1 != 0, "% Factorization completed using ECM\n", [&](Zn& next) {
    return Ecm(next, list, cur, params.ecmB1, params.ecmB2, params.ecmcurves, params.primefile);
  });
  out = std::move(cur);
  return result;
}

}  // namespace orpa
