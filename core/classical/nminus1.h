// core/classical/nminus1.h — proofs of primality from the factorisation of N - 1.
//
// Results (ClassicalResult, written 1, 3, 4 and 0 below): kClassicalProved (1) the step is
// proved (N is prime, given that the primes the caller supplies are prime),
// kClassicalComposite (3) N is composite or fails a pseudoprime condition, kClassicalUndecided
// (4) the test could not be completed (the caller may retry or give up); Theorem3 also returns
// kClassicalNotDivisor (0) when 2q does not divide N - 1. The tests work on plain residues whatever
// the mode of the context of N, restore that mode, and may set up its Montgomery data and use it
// internally.
//
// Witness lists are factor lists (core/factorlist/factor_list.h): one node per witness, in the
// order of the primes they belong to, each holding the witness value (below 2^32) with
// exponent 1 and status 0.
#pragma once

#include "core/bignum/bignat.h"
#include "core/classical/classical_util.h"
#include "core/factorlist/factor_list.h"
#include "core/modular/zn.h"

namespace orpa {

// The size condition of Theorem3: 1 when (2q + 1)^2 > N, else 0 (decided at once, without the
// square, when N has fewer than 2*Units32(q) - 1 units of 32 bits).
int LucasApplyTh3(const BigNat& N, const BigNat& q);

// N - 1 = 2*q*r with q prime: finds a witness a with a^((N-1)/2) = -1 and a^((N-1)/(2q)) != -1
// (mod N), which proves N prime when (2q + 1)^2 > N. The caller must have asserted that q is
// prime and that LucasApplyTh3(N, q) holds; when the size condition fails the test refuses
// with 4, so that a result of 1 is always a proof. Returns 1 with a set, 3, 4, or 0 when 2q
// does not divide N - 1.
ClassicalResult Theorem3(int& a, Zn& zn, const BigNat& q);

// N - 1 completely factored: `factors` lists the primes of N - 1 (exponents are not used; the
// caller asserts that every entry is prime). Finds for every prime l a witness a with
// a^(N-1) = 1 and gcd(a^((N-1)/l) - 1, N) = 1. On 1 the witnesses, one per node of `factors`
// in list order, are appended to `witnesses`; on any other result `witnesses` is unchanged.
// A list that does not account for all of N - 1, or holds a number that does not divide it,
// gives "Error in ConditionI" and 4.
ClassicalResult ConditionI(FactorList& witnesses, Zn& zn, const Factor* factors);

}  // namespace orpa
