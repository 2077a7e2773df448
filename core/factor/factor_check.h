// core/factor/factor_check.h — recording a factor found by a method, the gcd test the methods
// use, and moving a method's residues to the cofactor's context.
#pragma once

#include <functional>

#include "core/factorlist/factor_list.h"
#include "core/modular/zn.h"
#include "core/modular/zn_prime.h"

namespace orpa {

// Results of the factoring methods and of FactorCheck (a scoped type; the names are used
// unqualified).
enum class FactorResult {
  kNotDivisor = -1,  // FactorCheck: q does not divide N
  kNothing = 0,      // nothing decisive: the cofactor is composite
  kFactored = 1,     // completely factored (the cofactor is 1)
  kCofactorPrp = 2,  // the cofactor is a probable prime
};
using enum FactorResult;

// What FactorGcd found.
enum class GcdResult {
  kTrivialGcd,   // g is 1 or n
  kProperFactor  // 1 < g < n
};

// The status a factor list records for a factor of this verdict (the same code).
int FactorStatusOf(Verdict v);

// Records the factor q of N (the context zn) in list: the smaller of q and N/q is pushed with
// its exponent in N and its probable-prime verdict as status (q = N is pushed as undecided).
// out receives the context of the cofactor (N without that factor). Returns kNotDivisor (out
// and list untouched), kNothing, kFactored or kCofactorPrp. q may be overwritten.
FactorResult FactorCheck(Zn& out, const Zn& zn, BigNat& q, FactorList& list, const char* label);

// A method working on the context cur found the factor g of its modulus: records it as
// FactorCheck does (label) and moves cur to the context of the cofactor, unless the result is
// kNotDivisor (cur is then kept). When the cofactor is still composite (kNothing) the method
// goes on there: the new context computes in Montgomery form when cur did and its modulus
// allows it (UseMty), and carry(cur, next) is called before the move so that the method brings
// its residues over (CarryResidue). Returns FactorCheck's result. g may be overwritten.
FactorResult MoveToCofactor(Zn& cur, BigNat& g, FactorList& list, const char* label,
                            const std::function<void(Zn& from, Zn& to)>& carry);

// g := gcd(a, n), and whether it is a proper factor of n.
GcdResult FactorGcd(BigNat& g, const BigNat& a, const BigNat& n);

// The verdict (probable prime, composite, square or undecided) of the modulus of zn,
// which is left with Montgomery data set up when odd and zn.mty at 0 (odd moduli, and every
// modulus above 2^64). Moduli below 2^64 are decided exactly
// (a prime is reported as 2), since the probable-prime test is meant for large numbers.
Verdict FactorVerdict(Zn& zn);
Verdict FactorVerdict(const BigNat& n);

// Whether a method may run its products in Montgomery form on zn (set up, odd modulus).
bool UseMty(const Zn& zn);
// r := the stored value of r reduced modulo to's modulus, as a residue of to (plain form).
void ReduceResidue(Residue& r, Zn& to);
// r := the value of r (a residue of from, Montgomery form while from.mty) as a residue of to,
// in Montgomery form when to.mty is 1. to's modulus must divide from's.
void CarryResidue(Residue& r, Zn& from, Zn& to);

}  // namespace orpa
