// core/modular/zn_prime.h — Jacobi symbols, square roots modulo a probable prime and the
// probable-prime tests.
#pragma once

#include "core/modular/zn.h"

namespace orpa {

// The first 50 primes, 2, 3, 5, ..., 229.
extern const int kFirstPrimes[50];

// Verdicts of the tests (common to the tests and the prover). A scoped type, so that no other
// kind of result passes for one; the names are used unqualified.
enum class Verdict { kPrime = 1, kProbablePrime = 2, kComposite = 3, kUndecided = 4, kSquare = 5 };
using enum Verdict;
// The number of a verdict (1 to 5, as above), for tables indexed by it.
constexpr int VerdictCode(Verdict v) {
  return static_cast<int>(v);
}

// The Jacobi symbol (a/b), b odd > 0.
int JacobiWord(long a, long b);
// (a/n) for n odd; 0 for a = 0.
int JacobiSmall(long a, const BigNat& n);
// (a/n) for n odd; prints "%%W%% (a/n) = 0" and returns 0 when the symbol is 0.
int JacobiBig(const BigNat& a, const BigNat& n);
// Least v' with v < v' <= v + limit and (v'/n) = -1: stores it in v, returns 1; else 0.
int NextNonResidue(int& v, const BigNat& n, int limit);

// z := a square root of sign*q modulo n (sign 1 or -1; n a probable prime), with the
// non-residue cache (ZnNonResidueQ), which it fills when empty. small = 1 when
// q holds a one-digit value (Mty must then be set up). Returns 1, or 0 with the
// "has no sqrt" lines when there is no root (also when n turns out composite: a root is
// returned only after it squares back to sign*q). z may alias q; q is left unchanged; the
// caller's mty is restored.
int ZnSqrt(Residue& z, Residue& q, int sign, int small, Zn& zn);
inline int ZnSqrt(Residue& z, Residue& q, Zn& zn) {
  return ZnSqrt(z, q, 1, 0, zn);
}

// The non-residue cache of zn: w = z^Q mod n in plain form, where n - 1 = Q*2^e with Q odd
// and z is a quadratic non-residue modulo n (so that w has order 2^e when n is prime); null
// while it is empty. The first ZnMillerRabin fills it with its first base (every base it
// tests is a non-residue) and ZnSqrt with the least non-residue when it finds it empty; once
// filled it is never changed (ZnSqrt empties it only when no non-residue below its search
// bound exists) and copies of the context carry it. ZnSqrt takes w as its generator of the
// 2-power roots of unity, QuarticCharSolve (core/curves/find_e.h) as its candidate base, so
// that what they compute depends on whether, and by which call, the cache was filled.
const Residue* ZnNonResidueQ(const Zn& zn);

// Strong test to the first `count` (at least 1) non-residue bases among the primes below
// 2^16, in increasing order; kUndecided when there is none (kSquare for a square); fills the
// non-residue cache (ZnNonResidueQ) when it is empty. Restores the caller's mty.
Verdict ZnMillerRabin(Zn& zn, int count);
// V_{(n+1)/2}(P, 1) == -2 with ((P^2-4)/n) = ((P+2)/n) = -1; n = 2 and n = 3 give 2.
Verdict ZnLucasTest(Zn& zn);
// Mty set-up, one strong test, then the Lucas test. Returns kProbablePrime, kComposite,
// kUndecided or kSquare; n = 2 and n = 3 give kProbablePrime, n = 1 gives kComposite. Leaves
// mty at 0.
Verdict ZnIsProbablePrime(Zn& zn);

}  // namespace orpa
