#include "core/prove/prove_number.h"

#include <cstdio>

#include "core/common/settings.h"
#include "core/modular/zn.h"
#include "core/modular/zn_prime.h"

namespace orpa {

int ProveNumber(cert* /*tabcert*/, int& ncert, const Digit* n, int nl) {
  ncert = -1;
  Zn zn = ZnCreate(n, nl);
  int verdict = ZnIsProbablePrime(zn);
  if (verdict != kProbablePrime) return verdict;
  if (settings.orpaverbose >= 0) printf("%% This number might be prime\n");
  // Without the descent there is no chain of proven primes yet: a probable prime stays open.
  return kUndecided;
}

}  // namespace orpa
