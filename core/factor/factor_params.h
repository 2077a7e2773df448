// core/factor/factor_params.h — the bounds of one factoring run.
#pragma once

#include <string>

namespace orpa {

// A zero bound or count switches its method off.
struct FactorParams {
  std::string primefile;  // path of the prime-difference file
  std::string note;
  int tdbound = 0;  // trial-division bound
  int rhoit = 0;    // rho iterations
  int rhodeg = 2;   // rho map x^rhodeg + 1 (2 or 4)
  int pm1B1 = 0;    // P-1 first and second stage bounds
  int pm1B2 = 0;
  int pp1B1 = 0;  // P+1 first stage bound, second (unused) bound, number of trials
  int pp1B2 = 0;
  int pp1param = 0;
  int ecmB1 = 0;  // ECM stage bounds and number of curves
  int ecmB2 = 0;
  int ecmcurves = 0;
};

}  // namespace orpa
