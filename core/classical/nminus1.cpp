#include "core/classical/nminus1.h"

#include <cstdio>

#include "core/bignum/natops.h"
#include "core/common/output.h"
#include "core/common/settings.h"
#include "core/modular/zn_prime.h"

namespace orpa {

namespace {

// Values tried after the previous witness by each search for a non-residue.
constexpr int kNonResidueTries = 500;

}  // namespace

int LucasApplyTh3(const BigNat& N, const BigNat& q) {
  // The helper needs q of at least 1, so zero is settled here.
  if (NatIsZero(q)) return NatIsZero(N);
  return TwiceQSquaredExceeds(N, q, 1);
}

ClassicalResult Theorem3(int& a, Zn& zn, const BigNat& q) {
  PlainScope plain(zn);
  BigNat N = ZnModulus(zn);
  mpz_class nm1 = IntFromNat(N) - 1;
  mpz_class ql = IntFromNat(q);
  // e = (N - 1)/(2q) must be a whole number, and a positive one.
  mpz_class twoq = ql * 2;
  if (nm1 <= 0 || ql < 1 || !mpz_divisible_p(nm1.get_mpz_t(), twoq.get_mpz_t())) {
    OutPrintf("%%!%% Error, p does not divide N-1\n");
    return kClassicalNotDivisor;
  }
  if (!LucasApplyTh3(N, q)) {
    OutPrintf("%%!%% Theorem3 needs (2q+1)^2 > N\n");
    return kClassicalUndecided;
  }
  BigNat e = NatFromInt(nm1 / twoq);
  Residue y = ZnNew(zn);
  a = 1;
  for (int changes = 0;; changes++) {
    if (changes > kMaxWitnessChanges || !NextNonResidue(a, N, kNonResidueTries)) {
      OutPrintf("%%!%% No nonresidue found in Theorem3\n");
      return kClassicalUndecided;
    }
    PowInt(y, a, e, zn);
    if (!ZnIsMinusOne(y, zn)) break;
    a = a + 1;
  }
  PowResidue(y, y, q, zn);
  if (ZnIsMinusOne(y, zn)) return kClassicalProved;
  OutPrintf("%% N is not a epsp\n");
  return kClassicalComposite;
}

ClassicalResult ConditionI(FactorList& witnesses, Zn& zn, const Factor* factors) {
  PlainScope plain(zn);
  BigNat N = ZnModulus(zn);
  mpz_class nm1 = IntFromNat(N) - 1;
  BigNat nm1nat = NatFromInt(nm1);
  if (nm1 < 2 || (N.d[0] & 1) == 0 || !FactorsCover(nm1nat, factors)) {
    OutPrintf("%%!%% Error in ConditionI\n");
    return kClassicalUndecided;
  }
  int a = 1;
  if (!NextNonResidue(a, N, kNonResidueTries)) {
    OutPrintf("No nonresidue found\n");
    return kClassicalUndecided;
  }
  const int verbose = settings.orpaverbose;
  FactorList found;
  Residue P = ZnNew(zn), w = ZnNew(zn), t = ZnNew(zn);
  ZnSetInt(P, 1, zn);
  bool verified = false;
  for (const Factor* l = factors; l; l = l->next.get()) {
    BigNat e = NatFromInt(nm1 / IntFromNat(l->f));
    PowInt(w, a, e, zn);
    for (int changes = 0; ZnIsOne(w); changes++) {
      if (verbose > 0) OutPrintf("%% b=1\n");
      if (changes >= kMaxWitnessChanges || !NextNonResidue(a, N, kNonResidueTries)) {
        OutPrintf("No nonresidue found\n");
        return kClassicalUndecided;
      }
      if (verbose > 0) OutPrintf("%% Nonresidue is %d\n", a);
      verified = false;
      PowInt(w, a, e, zn);
    }
    if (!verified) {
      PowResidue(t, w, l->f, zn);  // a^(N-1)
      if (!ZnIsOne(t)) {
        if (verbose >= 0) OutPrintf("%%!%% N is not a psp %d\n", a);
        return kClassicalComposite;
      }
      verified = true;
    }
    AppendWitness(found, a);
    ZnAssign(t, w, zn);
    ZnSubInt(t, 1, zn);
    ZnMult(P, P, t, zn);
  }
  // One gcd for all primes: every a^((N-1)/l) - 1 must be prime to N.
  if (!FinalGcdIsOne(P, N)) return kClassicalComposite;
  SpliceWitnesses(witnesses, found);
  return kClassicalProved;
}

}  // namespace orpa
