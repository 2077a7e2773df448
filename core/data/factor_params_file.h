// core/data/factor_params_file.h — the rows of "Data/factorm.params": for each size class, the
// sieve bound and the bounds of the factoring methods.
#pragma once

namespace orpa {

// One line of the parameter file: the size class (bits) and the eight bounds that follow it.
struct FactorParamLine {
  int bits = 0, pmax = 0, rhoit = 0, unused = 0, pm1B1 = 0, pm1B2 = 0, ecmB1 = 0, ecmB2 = 0,
      ecmcurves = 0;
};
// The first line of the parameter file (under the data path) whose size class is at least
// bits, else its last line. Each file is read whole on the first lookup of its path and kept,
// unchanged, until the process ends; any thread may look up at any time. A missing, empty or
// malformed file (a malformed line anywhere in it) ends the program with a message naming it,
// and nothing is kept for it.
FactorParamLine LookupFactorParams(int bits);

}  // namespace orpa
