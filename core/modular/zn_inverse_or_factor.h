// core/modular/zn_inverse_or_factor.h — an inverse modulo N that reports the factor it meets.
#pragma once

#include "core/modular/zn.h"

namespace orpa {

// 1: z := x^-1 mod n. 0: x has no inverse; "% Factor found <gcd(x, n)>" is printed and z holds
// that gcd (n itself for x = 0).
int ZnInverseOrFactor(Residue& z, const Residue& x, Zn& zn);

}  // namespace orpa
