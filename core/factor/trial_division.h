// core/factor/trial_division.h — division by the small primes of the prime-difference file.
#pragma once

#include <string>

#include "core/bignum/bignat.h"
#include "core/factorlist/factor_list.h"

namespace orpa {

// Divides n by 2 and by every odd prime of the file at path up to bound, pushing a node
// (p, exponent, [P]) for each prime found; a remaining cofactor below the square of the first
// prime past the bound is prime and is pushed as well. n is left with the unfactored part.
// Returns true when n is now completely factored (n = 1), else false; nfactors receives the
// number of nodes pushed.
bool TrialDivision(BigNat& n, const std::string& path, FactorList& list, uint32_t bound,
                   int& nfactors);

}  // namespace orpa
