// core/prove/prove_number.h — the proving driver the front end calls for every number that
// survived the quick trial division.
#pragma once

#include "core/bignum/bignat.h"
#include "core/prove/cert.h"

namespace orpa {

// Decides the nl-digit number n (n > 1): the probable-prime test, the descent into tabcert
// (kTabCertSize records owned by the caller, ranks reset by the caller), then the proving
// phase (each step proved as it is found in nodelay mode). Returns a verdict code: the test's
// code when n is not a probable prime (3 composite, 5 perfect square, 4), 4 when no chain was
// found or a later number of the chain failed, 1 when every step and the final prime were
// proved, the code of step 0 when it failed. With -N a complete chain gives 2 (probable
// prime) after the warning that nothing was proved. ncert is the index of the last record (the
// final prime's after a proof), -1 when there is none.
int ProveNumber(cert* tabcert, int& ncert, const Digit* n, int nl);

}  // namespace orpa
