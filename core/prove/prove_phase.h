// core/prove/prove_phase.h — phase 2 of a proof: each recorded step of the descent proved
// (N_k is prime if N_(k+1) is), and the final small prime certified by primitive roots.
//
// What a proof leaves in the step record is what the certificate writer prints: the kind of
// proof it made (StepKind, core/prove/cert.h) and the fields of that kind.
//   CM step (D >= 2): kCm.
//   N - 1 (D = -1):   kNMinus1Theorem3 (Theorem3) or kNMinus1Factored (complete factorisation).
//   N + 1 (D = 1):    kNPlus1Theorem15 (CLTheorem15) or kNPlus1Factored (complete factorisation).
//   final prime p:    its own record after the last step, kSmallPrime: N = p, D = -1.
// Witnesses and certificate values are list nodes holding the value, exponent 1, status 0.
// Every prime a step relies on is the next number (proved by the chain) or a prime below 2^64
// (WordIsPrime); a step that would need another is not attempted (result 4).
#pragma once

#include "core/bignum/bignat.h"
#include "core/factorlist/factor_list.h"
#include "core/modular/zn.h"
#include "core/modular/zn_prime.h"
#include "core/prove/cert.h"

namespace orpa {

// Tries of the elliptic proof of one step before it gives up.
constexpr int kProveStepTries = 20;

// What the proof of a step costs, to order the proofs: the degree |h|/g of the class
// polynomial of a CM step, 0 for a classical one.
int StepProofCost(const cert& st);

// Proves one step given its next number (null when there is none). Returns kPrime (proved),
// kComposite (N is not prime) or kUndecided (no conclusion). Leaves step.N.mty at 0.
Verdict ProveStep(cert& step, const Zn* next);

// The nodelay form used by the descent for step k: the "Proving for that step" line, ProveStep,
// the outcome lines; in prime-order mode it prints the curve and stops the program (throws
// StopProgram{0}, which the front end ends with status 0),
// after the script of the installed PrimeOrderScript when -D asked for it.
Verdict ProveStepNow(cert& step, int k, const Zn* next);

// What prime-order mode with -D writes for its first step once proved: n is the context of the
// step's prime order, step the proved record (its curve and point). The program ends after it.
using PrimeOrderScript = void (*)(const Zn& n, cert& step);
// Installs the script writer (the front end does; none is installed by default).
void SetPrimeOrderScript(PrimeOrderScript script);

// The next number to give to the proof of the last step: p (the final prime) unless p is
// already a node of the step's factor list, in which case null.
const Zn* NextOfLastStep(const cert& step, const Zn& p);

// "% N_k is prime" / "is not prime" / "is ?" for kPrime, kComposite, other, then the proof's
// time.
void PrintProofOutcome(int k, Verdict result, double seconds);

// Phase 2. In delay mode proves steps 0 to ncert in order (with the progress line at
// verbosity 0) and stops at the first failure; stop is the index where it stopped (ncert + 1
// when every step passed). Then, when every step passed (in nodelay mode always), certifies p
// and appends its record: ncert grows by one. Returns kPrime, the failing step's verdict, or
// kUndecided when p is not prime (which a sound chain never gives).
// With several threads the steps are proved as tasks. early (finished) holds the proofs made
// while the descent went on and those read back from a history: the steps whose records they
// still match take them. Every proof made here goes to the current history (CurrentHistory).
class EarlyProofs;
Verdict ProvePhase(int& stop, int& ncert, cert* tabcert, const BigNat& p,
                   EarlyProofs* early = nullptr);

// Appends to out the primitive-root certificate of p <= 100: "2, 1" for 2; for an odd p the
// values p, g, k and the certificates of the k primes of p - 1 (found by dividing by 2, 3, 5,
// 7, 11), g the least of 2..99 with g^(p-1) = 1 and g^((p-1)/q) != 1 for each prime q. Returns
// 1, or 0 when p (or a prime of p - 1) is not prime.
int PrimitiveRootCertificate(FactorList& out, int p);

}  // namespace orpa
