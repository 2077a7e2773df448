// core/modular/zn_exp.h — modular exponentiation.
#pragma once

#include "core/modular/zn.h"

namespace orpa {

// z := x^e mod n, e given as digits with a non-zero top digit (el >= 1). z may alias x.
// small = 0: the result has the form of x (plain, or Montgomery while mty is 1); computed by
// ZnExpGmp or by the block method (ZnExpWindow), as ZnExpUsesGmp says. small = 1: x holds a
// one-digit value, mtyok must be 1, and the result is the Montgomery form x^e*R mod n whatever mty
// is (the vector kernel where the processor has it, else ZnExpSmallBase where ZnExpUsesGmp says no;
// a base of more digits or a context without Montgomery set-up is still handled, by a plain power).
// A zero top digit of e is an internal error ("Error, es is 0" / "Error, nbits is 0").
void ZnExp(Residue& z, const Residue& x, int small, const Digit* e, int el, Zn& zn);
inline void ZnExp(Residue& z, const Residue& x, int small, const BigNat& e, Zn& zn) {
  ZnExp(z, x, small, e.data(), e.len(), zn);
}

// Our own method for a general base: 0 for the binary method, else the window size m of the
// block method, from b = 32*Units32(e): b <= 64 binary, <= 320 m = 4, <= 512 m = 5, else 6.
int ZnExpWindow(const Digit* e, int el);

// Where ZnExp hands over to ZnExpGmp, as bench_arith measures it: a small base below 18 digits
// of n (call overhead) and from 80 on (GMP's reduction switches to sub-quadratic products
// there), when the vector kernel does not take it; a general base always, except from 20 to 176
// digits where Montgomery products run on the vector kernel (zn_ifma.h): the block method is
// then faster than GMP's sliding window (0.98 of its time at 20 digits, 0.47 at 64, 0.81 at 160;
// even at 208).
inline constexpr int kZnExpSmallOwnMinLimbs = 18;
inline constexpr int kZnExpSmallOwnMaxLimbs = 79;
inline constexpr int kZnExpBlockOwnMinLimbs = 20;
inline constexpr int kZnExpBlockOwnMaxLimbs = 176;
bool ZnExpUsesGmp(int small, int nl);

// The same result as ZnExp(z, x, small, e, el, zn), computed with mpz_powm on the plain value
// (converted from and to Montgomery form as the form of x and of the result need). Allocates
// the result of mpz_powm and GMP's scratch once per call.
void ZnExpGmp(Residue& z, const Residue& x, int small, const Digit* e, int el, Zn& zn);

// ZnExpSmallBase on the vector kernel of zn_ifma.h: returns 1 with z set as ZnExpSmallBase
// sets it, or 0 (z untouched) when the kernel is not available or x, zn are outside its range
// (a base of 2^32 or more, an even modulus, more than kIfmaMaxLimbs digits, no Montgomery
// set-up). ZnExp takes it first for a small base on kZnExpIfmaMinLimbs digits of n or more:
// from there it is faster than either other method (bench_arith: 3 times at 40 to 72 digits).
int ZnExpSmallBaseIfma(Residue& z, const Residue& x, const Digit* e, int el, Zn& zn);
inline constexpr int kZnExpIfmaMinLimbs = 10;

void ZnExpBinary(Residue& z, const Residue& x, const Digit* e, int el, Zn& zn);
void ZnExpSmallBase(Residue& z, const Residue& x, const Digit* e, int el, Zn& zn);
// Fixed window of m bits (1 <= m <= 7) over a table of odd powers.
void ZnExpBlock(Residue& z, const Residue& x, const Digit* e, int el, int m, Zn& zn);

}  // namespace orpa
