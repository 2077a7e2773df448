#include "core/factor/factor_check.h"

#include <cstdio>

#include "core/bignum/natops.h"
#include "core/bignum/word.h"
#include "core/common/output.h"
#include "core/common/settings.h"
#include "core/modular/zn_prime.h"

namespace orpa {

int FactorStatusOf(Verdict v) {
  switch (v) {
    case kPrime:
      return kFactorPrime;
    case kProbablePrime:
      return kFactorProbablePrime;
    case kComposite:
      return kFactorComposite;
    case kSquare:
      return kFactorSquare;
    case kUndecided:
      break;
  }
  return kFactorUndecided;
}

Verdict FactorVerdict(Zn& zn) {
  const BigNat n = ZnModulus(zn);
  if (NatBits(n) > 64) return ZnIsProbablePrime(zn);
  if (n.d[0] & 1) {
    ZnMtyInit(zn, zn.nl);
    zn.mty = 0;
  }
  const uint64_t v = NatToUint64(n);
  BigNat root;
  if (v > 1 && NatIsSquare(root, n)) return kSquare;
  return WordIsPrime(v) ? kProbablePrime : kComposite;
}

Verdict FactorVerdict(const BigNat& n) {
  Zn z = ZnCreate(n);
  return FactorVerdict(z);
}

FactorResult FactorCheck(Zn& out, const Zn& zn, BigNat& q, FactorList& list, const char* label) {
  const BigInt N = IntFromNat(ZnModulus(zn));
  BigInt bq = IntFromNat(q);
  if (bq == 0 || N % bq != 0) {
    OutPrintf("%%!%% Error in FactorCheck: not a divisor\n");
    return kNotDivisor;
  }
  if (settings.tdverbose >= 0) {
    OutPrintf("%% Factor[%s]=", label);
    NatPrint(q);
    OutPrintf("\n");
  }
  BigInt r = N / bq;
  if (r < bq) std::swap(r, bq);
  q = NatFromInt(bq);
  if (bq == 1) {
    if (settings.tdverbose >= 0) OutPrintf("%%W%% gcd is N\n");
    PushFactor(list, NatFromInt(r), 1, kFactorUndecided);
    out = ZnCreate(NatFromUint(1));
    return kFactored;
  }
  int i = 1;
  while (r % bq == 0) {
    r /= bq;
    ++i;
  }
  if (i > 1 && settings.tdverbose >= 0) OutPrintf("%% Multiple factor found -> %d\n", i);
  PushFactor(list, q, i, FactorStatusOf(FactorVerdict(q)));
  const BigNat cof = NatFromInt(r);
  if (settings.tdverbose > 0) {
    OutPrintf("Cofactor=");
    NatPrint(cof);
    OutPrintf("\n");
  }
  out = ZnCreate(cof);
  if (NatIsOne(cof)) return kFactored;
  return FactorVerdict(out) == kProbablePrime ? kCofactorPrp : kNothing;
}

FactorResult MoveToCofactor(Zn& cur, BigNat& g, FactorList& list, const char* label,
                            const std::function<void(Zn& from, Zn& to)>& carry) {
  Zn next;
  const FactorResult result = FactorCheck(next, cur, g, list, label);
  if (result == kNotDivisor) return result;
  if (result == kNothing) {
    if (cur.mty) next.mty = UseMty(next) ? 1 : 0;
    carry(cur, next);
  }
  cur = std::move(next);
  return result;
}

GcdResult FactorGcd(BigNat& g, const BigNat& a, const BigNat& n) {
  NatGcd(g, a, n);
  if (settings.tdverbose > 0) {
    OutPrintf("a:=");
    NatPrint(a);
    OutPrintf(";\nn:=");
    NatPrint(n);
    OutPrintf(";\ng:=");
    NatPrint(g);
    OutPrintf(";\n");
  }
  return NatIsOne(g) || NatCmp(g, n) == 0 ? GcdResult::kTrivialGcd : GcdResult::kProperFactor;
}

bool UseMty(const Zn& zn) {
  return zn.mtyok == 1 && zn.nl > 0 && (zn.n[0] & 1) == 1;
}

void ReduceResidue(Residue& r, Zn& to) {
  Residue t = ZnNew(to);
  ZnSetNat(t, ZnToNat(r), to);
  r = std::move(t);
}

void CarryResidue(Residue& r, Zn& from, Zn& to) {
  // Montgomery form is tied to its modulus, so it is undone with from before the reduction and
  // made again with to after it.
  if (from.mty) ZnFromMty(r, r, from);
  ReduceResidue(r, to);
  if (to.mty) ZnToMty(r, r, to);
}

}  // namespace orpa
