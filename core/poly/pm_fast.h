// core/poly/pm_fast.h — division through a precomputed reciprocal (Newton iteration) and the
// half-gcd. The dispatchers of pm_poly.h use these by themselves: PmRemainder and PmQuotient
// when the divisor carries a reciprocal, PmGcd above the degree thresholds.
#pragma once

#include "core/poly/pm_poly.h"

namespace orpa {

// Attaches an empty PreFft record when P has none and deg P >= 60: 1, else 0.
int PmMarkPreFFT(PmPoly& p);
// For deg M > 30: attaches PmRecip(M) (with its own PreFft mark) and returns 1; else 0.
// M must be monic.
int PmComputeRecip(PmPoly& m, Zn& zn);
// PmComputeRecip(M), then PmMarkPreFFT(M).
void PmPrecompute(PmPoly& m, Zn& zn);

// R := floor(X^(2n) / M), n = deg M >= 1; R needs capacity n. Failure slot: R's constant
// coefficient (leading coefficient of M not invertible).
int PmRecip(PmPoly& r, const PmPoly& m, Zn& zn);
// The two Newton variants: M of degree n = 2^j, and the top coefficients of X^(2d-1)/M for
// M of degree d (a power of two). Same failure slot.
int PmRecipPow2(PmPoly& r, const PmPoly& m, Zn& zn);
int PmRecipTop(PmPoly& t, const PmPoly& m, Zn& zn);

// Q := floor(A / M) for deg A < 2n, rec = floor(X^(2n)/M), n = deg M.
void PmQuotientFromRecip(PmPoly& q, const PmPoly& a, const PmPoly& rec, int n, Zn& zn);
// Q := floor(A / M), R := A - Q*M for n <= deg A < 2n.
void PmDivideFromRecip(PmPoly& q, PmPoly& r, const PmPoly& a, const PmPoly& m, const PmPoly& rec,
                       Zn& zn);
// The same for n <= deg A < 2n through temporaries: Q := A div M; R := A mod M (R may be A).
void PmQuotientFastGoodDegrees(PmPoly& q, const PmPoly& a, const PmPoly& m, const PmPoly& rec,
                               Zn& zn);
int PmRemainderFastGoodDegrees(PmPoly& r, const PmPoly& a, const PmPoly& m, const PmPoly& rec,
                               Zn& zn);
// Q := A div M through the reciprocal (dividends of degree >= 2n by the plain quotient).
void PmQuotientFast(PmPoly& q, const PmPoly& a, const PmPoly& m, const PmPoly& rec, Zn& zn);
// R := A mod M for any deg A >= deg M, chunk by chunk for long dividends. R may be A.
int PmRemainderFast(PmPoly& r, const PmPoly& a, const PmPoly& m, const PmPoly& rec, Zn& zn);

// A 2x2 matrix of polynomials (m[0] m[1] / m[2] m[3]).
struct PmMat2 {
  PmPoly m[4];
};
// C := A*B; work1 and work2 need capacity for any entry product.
void PmMatMul2(PmMat2& c, const PmMat2& a, const PmMat2& b, PmPoly& work1, PmPoly& work2, Zn& zn);
// For deg A = f > deg B: R0 = M00 A + M01 B, R1 = M10 A + M11 B, two consecutive remainders
// of the Euclidean sequence with deg R1 <= f - k < deg R0. Returns 2 when deg B <= f - k (the
// identity, nothing done), 1 otherwise, 0 on a failed inversion (residue in R0's constant
// coefficient). The matrix entries are allocated here.
int PmHalfGcd(PmPoly& r0, PmPoly& r1, PmMat2& mat, const PmPoly& a, const PmPoly& b, int k, Zn& zn);
// G := monic gcd of A and B (deg A >= deg B) by half-gcd steps. Failure slot: G's constant
// coefficient.
int PmGcdFast(PmPoly& g, const PmPoly& a, const PmPoly& b, Zn& zn);

}  // namespace orpa
