// core/classical/quad_algebra.h — the algebra A = (Z/NZ)[T]/(T^2 - a*T - b) of the N + 1 tests.
//
// An element x + y*T is a pair of residues (x, y) of the context of N. The N + 1 tests only
// compute with elements of norm 1 (the norm of x + y*T is x^2 + a*x*y - b*y^2), whose powers
// play the part that powers of residues play in the N - 1 tests. Two kinds are used:
//   kind 1 (N = 1 mod 4): a = 0, T^2 = b, with b a quadratic non-residue;
//   kind 3 (N = 3 mod 4): b = 1, T^2 = a*T + 1, with a^2 + 4 a non-residue.
// The parameter handed back as a witness is b for kind 1 and a for kind 3; it is a small
// number, so the products by it are products by one digit.
//
// Every algebra handed out holds plain residues, and its elements must be plain (zn.mty = 0);
// QuadMul, QuadSquareNormOne and QuadNorm compute in whatever form `one` has, which lets
// QuadPow run them on Montgomery forms internally.
#pragma once

#include "core/bignum/bignat.h"
#include "core/classical/classical_util.h"
#include "core/modular/zn.h"

namespace orpa {

struct QuadAlgebra {
  Residue a;           // coefficient of T in T^2 = a*T + b (0 for kind 1)
  Residue b;           // constant of T^2 = a*T + b (1 for kind 3)
  Residue s1, s2, s3;  // scratch of the products and the norm
  int kind = 0;        // 1 or 3, as above
  Digit param = 0;     // b (kind 1) or a (kind 3) as a number
  Residue one;         // the unit 1 in the form the elements are in
};

// The algebra of N with the given parameter: kind 1 with b = param when N = 1 (mod 4), kind 3
// with a = param otherwise (N odd). This is how an algebra is rebuilt from a certificate; the
// parameter is not checked.
void QuadAlgebraFromParam(QuadAlgebra& alg, Digit param, Zn& zn);

// Chooses the algebra of N: kind 1 with b the least b >= 2 whose Jacobi symbol (b/N) is not 1,
// which must satisfy b^((N-1)/2) = -1; kind 3 with a the least a >= 1 with ((a^2+4)/N) = -1,
// for which (1 + a*T)^((N+1)/2) must be -1. Returns kClassicalProved with alg filled;
// kClassicalComposite when N is shown composite (N even, or the power is not -1; the message is
// printed); kClassicalUndecided when no parameter was found among the first 100000 values (N is
// a square, or has only huge prime factors), and for N <= 2.
ClassicalResult QuadAlgebraChoose(QuadAlgebra& alg, Zn& zn);

// (x, y) := (x + y*T)(u + v*T): three products by the Karatsuba arrangement and one by the
// parameter. (u, v) may be (x, y) itself.
void QuadMul(Residue& x, Residue& y, const Residue& u, const Residue& v, QuadAlgebra& alg, Zn& zn);
// (x, y) := (x + y*T)^2 for an element of norm 1, as (x*w - 1, y*w) with w = 2x + a*y (two
// products). Wrong for elements of another norm.
void QuadSquareNormOne(Residue& x, Residue& y, QuadAlgebra& alg, Zn& zn);
// (x, y) := (u + v*T)^e for an element of norm 1; e with a non-zero top digit. Exponents of at
// most 2 units of 32 bits take the binary method, of 3 to 16 units the block method with
// windows of 2 bits, longer ones windows of 7 bits. A zero top digit is an internal error ("Error,
// es is 0" or "Error, nbits is 0" on the error stream). Runs in Montgomery form
// when zn.mty is 0 and N is odd; inputs and result stay in the caller's form. (x, y) may be
// (u, v).
void QuadPow(Residue& x, Residue& y, const Residue& u, const Residue& v, QuadAlgebra& alg,
             const Digit* e, int el, Zn& zn);
inline void QuadPow(Residue& x, Residue& y, const Residue& u, const Residue& v, QuadAlgebra& alg,
                    const BigNat& e, Zn& zn) {
  QuadPow(x, y, u, v, alg, e.data(), e.len(), zn);
}
// out := the norm of x + y*T (x^2 - b*y^2 for kind 1, x^2 + (a*x - y)*y for kind 3).
void QuadNorm(Residue& out, const Residue& x, const Residue& y, QuadAlgebra& alg, Zn& zn);

// (x, y) is the unit 1, or -1 (plain forms).
bool QuadIsOne(const Residue& x, const Residue& y);
bool QuadIsMinusOne(const Residue& x, const Residue& y, const Zn& zn);

// The candidate of t: with u = t^2 + a*t - b (the norm of t + T), alpha_t = (t + T)/(t + conj T)
// = ((t^2 + b)/u, (2t + a)/u), an element of norm 1. Returns kClassicalProved; when u is
// not invertible prints "Factor of N is " with gcd(u, N) and returns kClassicalComposite.
ClassicalResult QuadCandidate(Residue& x, Residue& y, QuadAlgebra& alg, Digit t, Zn& zn);
// As QuadCandidate, but only when u is not a square: kSkipped (nothing made) when (u/N) = 1,
// kFactor after the factor message, else kMade.
enum class NonresCandidate { kSkipped, kFactor, kMade };
NonresCandidate QuadCandidateNonres(Residue& x, Residue& y, QuadAlgebra& alg, Digit t, Zn& zn);
// The next candidate after t: tries t + 1, t + 2, ... (50 values) and stops at the first
// alpha_t of norm 1, leaving t at it (the witness). The Nonres form skips the t whose u is a
// square. Returns kClassicalProved; kClassicalComposite when a factor of N was found;
// kClassicalUndecided after "No candidate found".
ClassicalResult QuadNextCandidate(Residue& x, Residue& y, QuadAlgebra& alg, int& t, Zn& zn);
ClassicalResult QuadNextCandidateNonres(Residue& x, Residue& y, QuadAlgebra& alg, int& t, Zn& zn);

}  // namespace orpa
