// core/modular/zn_ifma.h — powers of a small base with the 52-bit multiply-add instructions
// of AVX-512 (IFMA), for the processors that have them.
#pragma once

#include "core/bignum/bignat.h"

namespace orpa {

// Moduli of up to this many digits fit the vector kernel.
inline constexpr int kIfmaMaxLimbs = 208;

// 1 when the processor runs the vector kernel (checked once).
int IfmaAvailable();

// y := d^e mod n for the odd nl-digit modulus n (normalised, 1 <= nl <= kIfmaMaxLimbs),
// d < 2^32 and e (el digits, top digit non-zero); y gets nl digits. Returns 1, or 0 without
// touching y when the kernel is not available or the sizes are outside its range.
// Allocates nothing on the heap.
int IfmaExpSmallBase(Digit* y, Digit d, const Digit* e, int el, const Digit* n, int nl);

}  // namespace orpa
