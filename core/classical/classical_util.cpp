#include "core/classical/classical_util.h"

#include <utility>
#include <vector>

#include "core/bignum/natops.h"
#include "core/common/output.h"
#include "core/modular/zn_exp.h"

namespace orpa {

namespace {

bool IsOdd(const Zn& zn) {
  return zn.nl > 0 && (zn.n[0] & 1) == 1;
}

// Sets up the Montgomery data of an odd modulus without leaving Montgomery mode on.
void NeedMontgomeryData(Zn& zn) {
  if (zn.mtyok) return;
  ZnMtyScope keep(zn);
  ZnMtyInit(zn, zn.nl);
}

}  // namespace

MontgomeryScope::MontgomeryScope(Zn& zn) : zn_(zn), mode_(zn) {
  // With active_ left false, Enter and Leave change nothing, so callers can use them without
  // testing the modulus.
  if (zn.mty || !IsOdd(zn)) return;
  NeedMontgomeryData(zn);
  mode_.Set(1);
  active_ = true;
}

MontgomeryScope::~MontgomeryScope() = default;

void MontgomeryScope::Enter(Residue& x) {
  if (active_) ZnToMty(x, x, zn_);
}

void MontgomeryScope::Leave(Residue& x) {
  if (active_) ZnFromMty(x, x, zn_);
}

void PowInt(Residue& z, Digit base, const BigNat& e, Zn& zn) {
  Residue x = ZnNew(zn);
  ZnSetInt(x, base, zn);
  if (!IsOdd(zn)) {
    ZnExp(z, x, 0, e, zn);
    return;
  }
  // The one-digit base folds each multiplication by the base into the reduction.
  NeedMontgomeryData(zn);
  ZnExp(z, x, 1, e, zn);
  ZnFromMty(z, z, zn);
}

void PowResidue(Residue& z, const Residue& x, const BigNat& e, Zn& zn) {
  MontgomeryScope mty(zn);
  Residue t = x;
  mty.Enter(t);
  ZnExp(t, t, 0, e, zn);
  mty.Leave(t);
  z = std::move(t);
}

int TwiceQSquaredExceeds(const BigNat& N, const BigNat& q, int s) {
  if (Units32(N) < 2 * Units32(q) - 1) return 1;
  mpz_class t = IntFromNat(q) * 2 + s;
  return t * t > IntFromNat(N);
}

Verdict ToVerdict(ClassicalResult r) {
  switch (r) {
    case kClassicalProved:
      return kPrime;
    case kClassicalComposite:
      return kComposite;
    case kClassicalNotDivisor:
    case kClassicalUndecided:
      break;
  }
  return kUndecided;
}

bool FinalGcdIsOne(const Residue& P, const BigNat& N) {
  BigNat g;
  NatGcd(g, ZnToNat(P), N);
  if (NatIsOne(g)) return true;
  OutPrintf("%%!%% Gcd nontrivial, please check\n");
  NatPrint(g);
  OutPrintf("\n");
  return false;
}

void AppendWitness(FactorList& list, uint64_t value) {
  AppendFactor(list, NatFromUint(value), 1, 0);
}

void SpliceWitnesses(FactorList& to, FactorList& from) {
  FactorList* slot = &to;
  while (*slot) slot = &(*slot)->next;
  *slot = std::move(from);
}

int FactorsCover(const BigNat& m, const Factor* primes) {
  mpz_class whole = IntFromNat(m);
  mpz_class rest = whole;
  for (const Factor* p = primes; p; p = p->next.get()) {
    mpz_class l = IntFromNat(p->f);
    if (l < 2 || !mpz_divisible_p(whole.get_mpz_t(), l.get_mpz_t())) return 0;
    // Dividing out the full power means the exponents in the list are not consulted and a repeated
    // prime does no harm: for m = 12 and primes 2, 3 the rest goes 12, 3, 1.
    mpz_remove(rest.get_mpz_t(), rest.get_mpz_t(), l.get_mpz_t());
  }
  return rest == 1;
}

}  // namespace orpa
