// core/cert/kestin_output.h — the script that prime-order mode (-D) writes for the curve it
// found: E_p over the field of p with prime order n, and its companion E_n over the field of n,
// with complex multiplication by the same discriminant, of order p. The text is for a
// computer-algebra system; each block ends with the identities a reader evaluates to confirm
// the orders.
#pragma once

#include "core/modular/zn.h"
#include "core/prove/cert.h"

namespace orpa {

// Writes the script on standard output for the proved step (N = p, D, A, B, the curve E of order
// n and the point P of order n) and n, the step's order (a probable prime): first the block of
// E_p; then it proves the companion record (N = n, A = 2 - A_p, B = B_p, m = p, the next
// number p) and writes the block of E_n, or "%!% Gasp, n is not prime" when that proof fails.
void KestinOutput(const Zn& n, cert& step);

}  // namespace orpa
