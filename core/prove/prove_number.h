// core/prove/prove_number.h — the proving driver the front end calls for every number that
// survived the quick trial division.
#pragma once

#include "core/bignum/bignat.h"
#include "core/prove/cert.h"

namespace orpa {

// Decides the nl-digit number n (n > 1). Returns a verdict code: 3 composite, 5 perfect
// square, or 4 (cannot conclude) for a probable prime, after printing "% This number might
// be prime" at verbosity >= 0; no proof is attempted yet, so ncert is always set to -1 and
// tabcert (kTabCertSize records owned by the caller) is left untouched.
int ProveNumber(cert* tabcert, int& ncert, const Digit* n, int nl);

}  // namespace orpa
