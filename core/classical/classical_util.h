// core/classical/classical_util.h — helpers shared by the N-1 and N+1 tests: powers of plain
// residues that run in Montgomery form when they can, witness lists, and the check that a
// factor list accounts for a whole number.
#pragma once

#include <cstdint>

#include "core/bignum/bignat.h"
#include "core/factorlist/factor_list.h"
#include "core/modular/zn.h"
#include "core/modular/zn_prime.h"

namespace orpa {

// Results of the classical tests (a scoped type; the names are used unqualified). The prover
// maps them to verdicts explicitly.
enum class ClassicalResult {
  kClassicalNotDivisor = 0,
  kClassicalProved = 1,
  kClassicalComposite = 3,
  kClassicalUndecided = 4
};
using enum ClassicalResult;

// The verdict on N of a classical test's result: proved is kPrime, composite kComposite,
// anything else (not a divisor, undecided) kUndecided.
Verdict ToVerdict(ClassicalResult r);

// How many times a test may replace its witness for one prime before it gives up with 4. For a
// prime N a replacement is needed with probability 1/l for the prime l, so the bound is only
// reached for composite N (where the witness search could otherwise run for ever).
constexpr int kMaxWitnessChanges = 100;

// While alive, the products of zn run in Montgomery form when n is odd (setting the Montgomery
// data up if needed); the destructor restores the caller's mode. Does nothing when zn.mty is
// already 1 or n is even.
class MontgomeryScope {
 public:
  explicit MontgomeryScope(Zn& zn);
  ~MontgomeryScope();
  MontgomeryScope(const MontgomeryScope&) = delete;
  MontgomeryScope& operator=(const MontgomeryScope&) = delete;

  // True when this scope switched Montgomery mode on.
  bool active() const { return active_; }
  // x := the working form of the plain value x, and back.
  void Enter(Residue& x);
  void Leave(Residue& x);

 private:
  Zn& zn_;
  ZnMtyScope mode_;
  bool active_ = false;
};

// While alive, zn computes on plain residues (zn.mty = 0); the destructor restores the caller's
// mode. The tests work on plain residues whatever mode their caller left the context in.
class PlainScope : public ZnMtyScope {
 public:
  explicit PlainScope(Zn& zn) : ZnMtyScope(zn, 0) {}
};

// z := base^e mod n for a one-digit base; plain result (zn.mty must be 0). e >= 1.
void PowInt(Residue& z, Digit base, const BigNat& e, Zn& zn);
// z := x^e mod n for a plain residue x; plain result (zn.mty must be 0). z may alias x. e >= 1.
void PowResidue(Residue& z, const Residue& x, const BigNat& e, Zn& zn);

// 1 when (2q + s)^2 > N, for s = 1 or -1 and q >= 1; decided at once, without the square, when
// N has fewer than 2*Units32(q) - 1 units of 32 bits (then N < q^2).
int TwiceQSquaredExceeds(const BigNat& N, const BigNat& q, int s);

// The final gcd of the N-1 and N+1 tests: P is the product of the checks of every prime, each
// of which must be prime to N. True when gcd(P, N) = 1; otherwise prints
// "%!% Gcd nontrivial, please check" and the gcd on the next line, and returns false (N is then
// composite). P is a plain residue of a context of modulus N.
bool FinalGcdIsOne(const Residue& P, const BigNat& N);

// Witness lists are factor lists: one node per witness in order, f = the witness value (a
// small number, below 2^32), e = 1, status 0.
void AppendWitness(FactorList& list, uint64_t value);
// Moves every node of `from` to the end of `to`.
void SpliceWitnesses(FactorList& to, FactorList& from);

// 1 when every node of `primes` holds a number of at least 2 that divides m and m is a product
// of powers of those numbers only; 0 otherwise. The numbers are taken as given (the caller
// asserts that they are prime).
int FactorsCover(const BigNat& m, const Factor* primes);

}  // namespace orpa
