// core/prove/factor_order.h — deciding whether a candidate order m = F*q is usable: the sieve
// of its batch, the square factors its shape reveals, the factoring cascade with the bounds of
// "Data/factorm.params", and the checks a usable order must pass.
#pragma once

#include <string>

#include "core/bignum/bignat.h"
#include "core/data/factor_params_file.h"
#include "core/factor/factor_params.h"
#include "core/factorlist/factor_list.h"
#include "core/modular/zn.h"
#include "core/prove/sieve.h"

namespace orpa {

// Results of FactorOrder and FactorCofactor (a scoped type; the names are used unqualified).
enum class OrderResult {
  kOrderRejected = 0,
  kOrderFactored = 1,  // m factored completely (the cofactor is 1)
  kOrderPrp = 2,       // m = (factored part) * q, q a probable prime
};
using enum OrderResult;

// The size class a search of level `redo` looks up for a number of `bits` bits: the first
// search its own size, a redo four times it, a deeper redo sixteen times it. The rows above
// the largest number serve the redos only, so every redo has larger bounds.
int RedoBits(int bits, int redo);

// The sieve bound for numbers of `bits` bits at redo level `redo` (doubled with forced
// factoring, at most 100000 in prime-order mode).
int ReadPmax(int bits, int redo = 0);

// The bounds for a number of `bits` bits at redo level `redo`; rho of degree 4 for
// D = 4; no trial division and no P+1; only the sieve and a probable-prime test remain in
// prime-order mode.
FactorParams ReadFactorParams(int bits, int D, int hg, int redo);

// Whether t holds the residues of N + 1 for n up to reach (t may be null).
bool SieveTablesFit(const SieveTables* t, const BigNat& n, int reach);

// Empties the six slots and sieves the batch of candidates that starts with (A, B): slots 0, 1
// for N - 1, N + 1 (D <= 1) or N + 1 -/+ A, slots 0 to 5 for the six orders of D = 3. Uses
// the presieve `tables` of the step; when it is null or made for another number or a smaller
// bound, uses *spare, presieved here for n unless it already fits (a caller that sieves
// many batches passes the same spare to all), or without a spare a presieve of its own.
void SieveCandidates(const BigNat& n, int pmax, int D, const BigInt& A, const BigInt& B,
                     FactorList slots[6], const SieveTables* tables = nullptr,
                     SieveTables* spare = nullptr);

// True when no prime of the list has an exponent above 1.
bool IsSquarefree(const Factor* list);

// The product of p^min(v, floor(e/2)) over the primes p of the list with exponent e >= 2, v the
// multiplicity of p in N - 1: it bounds the smaller invariant of the group of a curve of order m.
BigNat NonCyclicBound(const Factor* list, const BigNat& n);

// For m = N + 1 - A with 4m = (A - 2)^2 + D*B^2: the odd part of gcd(|A - 2|, |B|) reduced to
// its common part with the cofactor; 1 when there is none.
BigNat ExtraSquareGcd(const BigInt& A, const BigInt& B, const BigNat& cofactor);

// Whether every method of the cascade is off (only the probable-prime test is left).
bool MethodsOff(const FactorParams& fp);

// In the first search of a step, for orders of more than kMinGainFrom bits whose cofactor no
// method can shrink, a candidate whose sieve removed fewer than kMinGainBits bits from m (a
// non-empty list) is rejected before its probable-prime test: such a step would shorten the
// chain by little. The chains get shorter and their certificates check faster (8 and 14% less
// time on two sets of six 1000-digit primes, 9% on eighteen 700-digit ones); the time to prove
// moved by -12 and -2% at 1000 digits and +5% at 700, within the spread between primes. Below
// 2048 bits, where a step reads only the discriminants of degree 8 or less, the rule made
// searches fail and redo (from 1400 bits: 24% more time to prove 500-digit primes, no shorter
// chains); 6 and 10 bits did worse than 8. Redos, which follow a failed search, accept any
// gain.
constexpr int kMinGainBits = 8;
constexpr int kMinGainFrom = 2048;

// The cascade on a cofactor > 1: a probable-prime test, then rho, P-1, P+1 and ECM while none
// succeeded. next receives the context of the final cofactor.
OrderResult FactorCofactor(Zn& next, FactorList& list, const BigNat& cofactor,
                           const FactorParams& fp);

// Decides the candidate m (of the step proving the modulus of zn) whose sieve list is `list`;
// A and B are null for the classical candidates. A square factor found through A and B is
// divided out with its primes (the last one may be a probable prime: m's factors other than
// the next number need no proof unless m is factored completely, when the step checks them).
// Returns kOrderFactored with next = 1, kOrderPrp with next = q, or kOrderRejected. The list
// is completed with the exponents and the factors found.
OrderResult FactorOrder(Zn& next, FactorList& list, const BigNat& m, Zn& zn, const BigInt* A,
                        const BigInt* B, int D, int depth, int hg, int redo);

}  // namespace orpa
