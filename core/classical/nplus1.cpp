#include "core/classical/nplus1.h"

#include <cstdio>

#include "core/bignum/natops.h"
#include "core/classical/classical_util.h"
#include "core/common/output.h"

namespace orpa {

namespace {

// An element x + y*T.
struct Elem {
  Residue x, y;
  explicit Elem(const Zn& zn) : x(ZnNew(zn)), y(ZnNew(zn)) {}
};

ClassicalResult NextCandidate(Elem& alpha, QuadAlgebra& alg, int& t, bool nonres, Zn& zn) {
  return nonres ? QuadNextCandidateNonres(alpha.x, alpha.y, alg, t, zn)
                : QuadNextCandidate(alpha.x, alpha.y, alg, t, zn);
}

// base must have norm 1, because QuadPow squares by a formula that holds only there. z may be base
// itself, as in CLTheorem15.
void Pow(Elem& z, const Elem& base, QuadAlgebra& alg, const BigNat& e, Zn& zn) {
  QuadPow(z.x, z.y, base.x, base.y, alg, e, zn);
}

// Chooses the algebra for the two tests; 1, or their result when there is none.
ClassicalResult ChooseAlgebra(QuadAlgebra& alg, Zn& zn) {
  ClassicalResult r = QuadAlgebraChoose(alg, zn);
  if (r == kClassicalComposite) OutPrintf("%%!%% N is composite\n");
  return r;
}

}  // namespace

int NPlusOneSizeTest(const BigNat& N, const BigNat& q) {
  if (NatIsZero(q)) return 0;
  // The -1 selects 2q - 1: for N = 11, q = 3 passes since 25 > 11, but q = 2 gives only 9.
  return TwiceQSquaredExceeds(N, q, -1);
}

ClassicalResult ConditionIII(FactorList& witnesses, Zn& zn, const Factor* factors,
                             QuadAlgebra& alg) {
  PlainScope plain(zn);
  BigNat N = ZnModulus(zn);
  mpz_class np1 = IntFromNat(N) + 1;
  if ((N.d[0] & 1) == 0 || !FactorsCover(NatFromInt(np1), factors)) {
    OutPrintf("%%!%% Error in ConditionIII: not a divisor\n");
    return kClassicalUndecided;
  }
  FactorList found;
  Elem alpha(zn), beta(zn), check(zn);
  Residue P = ZnNew(zn), d = ZnNew(zn);
  ZnSetInt(P, 1, zn);
  int t = 0;
  bool verified = false;
  for (const Factor* l = factors; l; l = l->next.get()) {
    // For a prime N, alpha_t^((N+1)/2) is the symbol of the norm of t + T: only a non-square
    // norm can serve the prime 2.
    const bool nonres = l->f.len() == 1 && l->f.d[0] == 2;
    BigNat e = NatFromInt(np1 / IntFromNat(l->f));
    if (!verified) {
      ClassicalResult r = NextCandidate(alpha, alg, t, nonres, zn);
      if (r != kClassicalProved) return r;
    }
    Pow(beta, alpha, alg, e, zn);
    for (int changes = 0; QuadIsOne(beta.x, beta.y); changes++) {
      if (changes >= kMaxWitnessChanges) {
        OutPrintf("%%!%% No candidate found\n");
        return kClassicalUndecided;
      }
      verified = false;
      ClassicalResult r = NextCandidate(alpha, alg, t, nonres, zn);
      if (r != kClassicalProved) return r;
      Pow(beta, alpha, alg, e, zn);
    }
    if (!verified) {
      Pow(check, beta, alg, l->f, zn);  // alpha^(N+1)
      if (!QuadIsOne(check.x, check.y)) {
        OutPrintf("%%!%% N is not a Lucas-psp\n");
        return kClassicalComposite;
      }
      verified = true;
    }
    AppendWitness(found, t);
    // beta != 1 modulo every prime of N when x - 1, or else y, is prime to N.
    if (!ZnIsOne(beta.x)) {
      ZnAssign(d, beta.x, zn);
      ZnSubInt(d, 1, zn);
      ZnMult(P, P, d, zn);
    } else {
      ZnMult(P, P, beta.y, zn);
    }
  }
  if (!FinalGcdIsOne(P, N)) return kClassicalComposite;
  SpliceWitnesses(witnesses, found);
  return kClassicalProved;
}

ClassicalResult ProveByConditionIII(FactorList& witnesses, Zn& zn, const Factor* factors) {
  PlainScope plain(zn);
  QuadAlgebra alg;
  ClassicalResult r = ChooseAlgebra(alg, zn);
  if (r != kClassicalProved) return r;
  FactorList found;
  r = ConditionIII(found, zn, factors, alg);
  if (r == kClassicalProved) {
    AppendWitness(witnesses, alg.param);
    SpliceWitnesses(witnesses, found);
  }
  return r;
}

ClassicalResult CLTheorem15(FactorList& witnesses, Zn& zn, const BigNat& q) {
  PlainScope plain(zn);
  QuadAlgebra alg;
  ClassicalResult r = ChooseAlgebra(alg, zn);
  if (r != kClassicalProved) return r;
  BigNat N = ZnModulus(zn);
  mpz_class half = (IntFromNat(N) + 1) / 2;
  mpz_class ql = IntFromNat(q);
  if (ql < 1 || !mpz_divisible_p(half.get_mpz_t(), ql.get_mpz_t())) {
    OutPrintf("%%!%% Error in CLTheorem15: not a divisor\n");
    return kClassicalUndecided;
  }
  if (!NPlusOneSizeTest(N, q)) {
    OutPrintf("%%!%% CLTheorem15 needs (2q-1)^2 > N\n");
    return kClassicalUndecided;
  }
  BigNat e = NatFromInt(half / ql);
  Elem alpha(zn), beta(zn);
  int t = 0;
  for (int changes = 0;; changes++) {
    if (changes > kMaxWitnessChanges) {
      OutPrintf("%%!%% No candidate found\n");
      return kClassicalUndecided;
    }
    // A candidate that could not be formed is no witness: its code ends the test.
    r = QuadNextCandidateNonres(alpha.x, alpha.y, alg, t, zn);
    if (r != kClassicalProved) return r;
    Pow(beta, alpha, alg, e, zn);
    if (!QuadIsMinusOne(beta.x, beta.y, zn)) break;
  }
  Pow(beta, beta, alg, q, zn);  // alpha^((N+1)/2)
  if (QuadIsMinusOne(beta.x, beta.y, zn)) {
    AppendWitness(witnesses, alg.param);
    AppendWitness(witnesses, t);
    return kClassicalProved;
  }
  OutPrintf("%%!%% N is not a Lucas-psp\n");
  return kClassicalComposite;
}

}  // namespace orpa
