// core/modular/zn_kernel.h — limb-level products and reductions behind the residue
// operations, for the modular routines that keep their own work vectors (exponentiation).
// Every operand is an nl-limb vector holding a value below n; z may alias x or y.
#pragma once

#include "core/modular/zn.h"

namespace orpa {

// z := T / 2^(64k) mod np for a k-limb odd modulus np, V = -np^-1 mod 2^64, and T
// (2k limbs, clobbered) below np * 2^(64k).
void KernRedcN(Digit* z, Digit* T, const Digit* np, int k, Digit V);
// z := T / R mod n for the 2*nl-limb value T (clobbered), T < n*R; R = 2^(64*nl).
void KernRedc(Digit* z, Digit* T, const Zn& zn);
// z := x*y / R mod n (Montgomery product; n odd).
void KernMontMul(Digit* z, const Digit* x, const Digit* y, Zn& zn);
void KernMontSqr(Digit* z, const Digit* x, Zn& zn);
// z := x*y mod n and x^2 mod n (plain products).
void KernPlainMul(Digit* z, const Digit* x, const Digit* y, Zn& zn);
void KernPlainSqr(Digit* z, const Digit* x, Zn& zn);
// z := the k-limb value T mod n (T untouched; k >= 1).
void KernReduce(Digit* z, const Digit* T, int k, Zn& zn);

// The product that ZnMult / ZnSquare use for the current mode of zn.
inline void KernMul(Digit* z, const Digit* x, const Digit* y, Zn& zn) {
  if (zn.mty)
    KernMontMul(z, x, y, zn);
  else
    KernPlainMul(z, x, y, zn);
}
inline void KernSqr(Digit* z, const Digit* x, Zn& zn) {
  if (zn.mty)
    KernMontSqr(z, x, zn);
  else
    KernPlainSqr(z, x, zn);
}

// The vector kernel's form of n (zn_ifma.h) when products of this size go there (Montgomery
// products when mty is set, else plain ones), else null. Made on first use.
struct IfmaModulus;
const IfmaModulus* VectorModulus(Zn& zn, bool mty);

// -n^-1 mod 2^64 for odd n0 (Newton's iteration).
Digit NegInverseLimb(Digit n0);

}  // namespace orpa
