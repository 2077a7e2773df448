// core/modular/zn_ifma.h — powers of a small base and products of residues with the 52-bit
// multiply-add instructions of AVX-512 (IFMA), for the processors that have them.
#pragma once

#include <memory>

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

// Products of residues modulo n of at least this many digits go to IfmaMulMod, where the
// processor has it: plain products from kIfmaMulMinLimbs (two kernel products), Montgomery
// products from kIfmaMontMinLimbs (one kernel product and a shift); measured against GMP's
// product and our reduction, the kernel is ahead from 15 digits on for the latter.
inline constexpr int kIfmaMulMinLimbs = 20;
inline constexpr int kIfmaMontMinLimbs = 15;

// The vector kernel's form of one odd modulus, for products of residues (read-only once made,
// so that copies of a context may share it).
struct IfmaModulus;

// The form of the odd nl-digit modulus n, or null when the kernel is not available or n is
// outside its range.
std::shared_ptr<const IfmaModulus> IfmaPrepare(const Digit* n, int nl);

// z := x*y mod n (mty = 0) or x*y/R mod n with R = 2^(64*nl) (mty = 1), for nl-digit values
// x, y below n; z (nl digits) may alias x or y. Allocates nothing.
void IfmaMulMod(Digit* z, const Digit* x, const Digit* y, int mty, const IfmaModulus& m);

}  // namespace orpa
