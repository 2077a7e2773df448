// core/classical/nplus1.h — proofs of primality from the factorisation of N + 1, in the
// quadratic algebra of quad_algebra.h.
//
// Results (ClassicalResult, written 1, 3 and 4 below): kClassicalProved (1) the step is proved
// (N is prime, given that the primes the caller supplies are prime), kClassicalComposite (3) N
// is composite or fails a Lucas pseudoprime condition, kClassicalUndecided (4) the test could
// not be completed. The tests work on plain residues whatever the mode of the context of N (the
// algebra given to ConditionIII must be plain, as every algebra handed out is) and restore it.
//
// Witness lists are factor lists (core/factorlist/factor_list.h), one node per witness, each
// holding the witness value (below 2^32) with exponent 1 and status 0. The witness of a prime
// l is the t of the element alpha_t = (t + T)/(t + conj T) of norm 1 (QuadCandidate) whose
// power (N+1)/l is not 1 while its power N + 1 is.
#pragma once

#include "core/bignum/bignat.h"
#include "core/classical/quad_algebra.h"
#include "core/factorlist/factor_list.h"
#include "core/modular/zn.h"

namespace orpa {

// The size condition of CLTheorem15: 1 when (2q - 1)^2 > N, else 0 (decided at once when N has
// fewer than 2*Units32(q) - 1 units of 32 bits); 0 for q = 0.
int NPlusOneSizeTest(const BigNat& N, const BigNat& q);

// N + 1 completely factored: `factors` lists the primes of N + 1 (the caller asserts that
// they are prime; exponents are not used). Finds for every prime l a witness t with
// alpha_t^(N+1) = 1 and alpha_t^((N+1)/l) - 1 prime to N, then checks the product of those
// differences with one gcd. On 1 the witnesses, one per node of `factors` in list order, are
// appended to `witnesses`; otherwise `witnesses` is unchanged. A list that does not account
// for all of N + 1 gives "Error in ConditionIII: not a divisor" and 4.
ClassicalResult ConditionIII(FactorList& witnesses, Zn& zn, const Factor* factors,
                             QuadAlgebra& alg);

// Chooses the algebra of N (QuadAlgebraChoose) and runs ConditionIII. On 1 appends the
// algebra parameter and then the witnesses of ConditionIII to `witnesses`.
ClassicalResult ProveByConditionIII(FactorList& witnesses, Zn& zn, const Factor* factors);

// N + 1 = 2*q*r with q prime: finds t with alpha_t^((N+1)/2) = -1 and
// alpha_t^((N+1)/(2q)) != -1, which proves N prime when (2q - 1)^2 > N. The caller must have
// asserted that q is prime and that NPlusOneSizeTest(N, q) holds; when the size condition
// fails the test refuses with 4, so that a result of 1 is always a proof. On 1 appends the
// algebra parameter and t to `witnesses`. Returns 4 also when q does not divide (N + 1)/2.
ClassicalResult CLTheorem15(FactorList& witnesses, Zn& zn, const BigNat& q);

}  // namespace orpa
