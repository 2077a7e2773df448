// core/curves/ec_prove.h — one elliptic step of a primality proof: a point on a curve modulo N
// whose order shows that N is prime, given that a smaller number is.
//
// N is the modulus of a Zn context in plain mode (zn.mty 0), odd and prime to 3. Points are
// chosen without square roots: the curve is replaced by an isomorphic one (or by its quadratic
// twist) on which a point is known, so the curve record is rescaled in place and the curve left
// there is the one the point lives on.
//
// Every conclusion rests on arithmetic that holds modulo each prime factor of N: a point called
// finite is finite modulo every prime factor, a point called infinity is infinity modulo every
// prime factor, and anything in between is a proper factor of N, which ends the step with 3.
// The proof list receives, at its head, the primes whose power in the order of the point was
// shown, each with that exponent; only the next number of the chain and primes below 2^64 that
// pass WordIsPrime are ever entered, so the proof rests on proven primes alone.
#pragma once

#include "core/bignum/bignat.h"
#include "core/curves/ec_mod.h"
#include "core/factorlist/factor_list.h"
#include "core/modular/zn.h"
#include "core/modular/zn_prime.h"

namespace orpa {

// Results of the proof step (a scoped type; the names are used unqualified): proved, N is
// composite (a factor was printed), try again. The prover maps them to verdicts explicitly.
enum class EcProveResult { kEcProved = 1, kEcComposite = 3, kEcRetry = 4 };
using enum EcProveResult;

// The verdict on N of a step's result: proved is kPrime, composite kComposite, retry kUndecided.
Verdict ToVerdict(EcProveResult r);

// Chooses a point: x runs upwards in steps of 1 from a start (e = 0: P.x with its low 32 bits
// cleared; otherwise TaskRandom() & 63), skipping f = x^3 + a*x + b = 0, until (f/N) = e (any
// non-zero character when e = 0). Then P := (x*f, f^2) on the curve a := a*f^2, b := b*f^3,
// which is isomorphic to the old one for a square f and its quadratic twist otherwise. Returns
// the character of f, or 0 when no x fits within a bounded search (tiny or composite N); the
// curve and P are then unchanged. P.finite is not touched.
int EcModFindPoint(EcModCurve& curve, EcModPoint& P, int e, Zn& zn);

// R := m*P with an outcome that holds modulo every prime factor of N (R may be P). Returns 1
// with R finite or the point at infinity; 0 when N was found composite, with a proper factor
// of N in `factor`. P must be on the curve. Runs in Montgomery form when zn.mtyok is 1; zn.mty
// is 0 on entry and on return, and the curve's a and b come back unchanged.
int EcModMulChecked(EcModPoint& R, Residue& factor, const BigNat& m, const EcModPoint& P,
                    EcModCurve& curve, Zn& zn);

// The step with a next number q >= Smin(N) dividing m: finds P0 with Q = (m/q)*P0 finite and
// q*Q the point at infinity, leaves Q in P, prepends q (exponent 1, status 4) to proof and
// returns kEcProved. hint is the twist hint of the curve (1, -1 or 0); a non-zero hint, or a twist
// made here, that still gives the wrong order prints its message and the step fails (kEcRetry).
// Returns kEcRetry when q does not divide m, q < Smin(N), or no point fits; kEcComposite on a
// factor of N.
EcProveResult AEcModProveLarge(FactorList& proof, Zn& zn, const BigNat& m, const BigNat& q,
                               EcModCurve& curve, EcModPoint& P, int hint);

// The step without a next number, or with one below smin: checks m*P = O for a point P (on the
// twist when needed, ending the program as AEcModProveLarge does when neither fits), then fills
// proof with EcModProvenPart and returns kEcProved when the proven part is at least smin, else
// kEcRetry.
// factors is the factored part of m; q (or null) the next number. A factor list that holds a
// number of 2^64 or more other than q is refused at once with kEcRetry: such a prime cannot be
// proved.
EcProveResult AEcModProveSmall(FactorList& proof, Zn& zn, const BigNat& m, const BigNat* q,
                               const Factor* factors, const BigNat& smin, EcModCurve& curve,
                               EcModPoint& P, int hint);

// For each distinct prime l of the list (q, when given, first with status 4; then the nodes of
// factors), the exponent e of l in the order of P, shown by Q = s*P != O and l^e*Q = O with s
// the running multiple of the order of P stripped of l (the exponent of l is read from m, not
// from the list). Every l with e > 0 that is q or a prime below 2^64 (WordIsPrime) is
// prepended to proof with e and its status; s := the product of those powers, the proven part
// of m. Returns kEcProved, or kEcComposite on a factor of N.
EcProveResult EcModProvenPart(FactorList& proof, BigNat& s, EcModCurve& curve, const EcModPoint& P,
                              const BigNat& m, const BigNat* q, const Factor* factors, Zn& zn);

}  // namespace orpa
