// core/classical/lucas_v.h — the Lucas V-sequence modulo n.
#pragma once

#include "core/bignum/bignat.h"

namespace orpa {

// V_k(P, Q) mod n in [0, n) for k >= 0 and n >= 1, where V_0 = 2, V_1 = P and
// V_(j+1) = P V_j - Q V_(j-1). P and Q may be any integers.
BigInt LucasV(const BigInt& P, const BigInt& Q, const BigInt& k, const BigInt& n);

}  // namespace orpa
