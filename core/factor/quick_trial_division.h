// core/factor/quick_trial_division.h — the quick trial division every input number of the
// prover goes through.
#pragma once

#include <string>

#include "core/bignum/bignat.h"

namespace orpa {

// Result of QuickTrialDivision when the prime-difference file cannot be opened.
constexpr int kQuickNoPrimeFile = -1;

// The first prime p <= bound that divides the nl-digit number n (nl normalised), 0 when there
// is none; 1 for n = 1; 2 for an even n other than 2 (0 for 2). For n below 2^64 the primes
// stop at floor(sqrt(n)), so a prime n is never reported as its own factor. The odd primes
// come from the table of the prime-difference file at path (read whole on first use, see
// prime_table.h). Returns kQuickNoPrimeFile when that file cannot be opened; a file that ends
// before the bound gives the primes it holds and a warning, once for the largest bound asked.
int QuickTrialDivision(const Digit* n, int nl, const std::string& path, int bound);

}  // namespace orpa
