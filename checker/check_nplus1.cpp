// The N + 1 records. Until the quadratic algebra is available every such record fails.
#include <cstdio>

#include "checker/classical_common.h"

namespace orpa {

void CheckNplus1(CertReader& in, const BigNat& N, RecordOutcome& out) {
  int h;
  std::vector<ReadFactor> list;
  std::vector<BigNat> witnesses;
  BigNat w;
  const int bound = ListBound(N);
  if (!in.ReadInt(h) || !in.ReadFactorList(list, bound) || !in.ReadNumber(w) ||
      !in.ReadWitnessList(witnesses, bound))
    return;
  out.sets_oldm = true;
  out.oldm = NatFromInt(IntFromNat(N) + 1);
  printf("%%!%% N+1 records are not checked yet\n");
}

}  // namespace orpa
