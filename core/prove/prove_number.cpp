#include "core/prove/prove_number.h"

#include <cstdio>

#include "core/common/settings.h"
#include "core/common/timer.h"
#include "core/modular/zn.h"
#include "core/modular/zn_prime.h"
#include "core/prove/descent.h"
#include "core/prove/prove_phase.h"

namespace orpa {

int ProveNumber(cert* tabcert, int& ncert, const Digit* n, int nl) {
  ncert = -1;
  Zn zn = ZnCreate(n, nl);
  int verdict = ZnIsProbablePrime(zn);
  if (verdict != kProbablePrime) return verdict;
  const int verbose = settings.orpaverbose;
  if (verbose >= 0) printf("%% This number might be prime\n");
  // The early-abort search leaves no room for a second search of a step.
  if (settings.eas) settings.again = 0;
  if (verbose > 0) {
    printf("%% Entering ORPA: ");
    if (settings.delay)
      printf("delay mode\n%% Starting phase 1: building the sequence of primes\n");
    else
      printf("nodelay mode\n");
  }

  long double t0 = CpuTimeMs();
  tabcert[0].rgD = settings.initrank;
  int depth = -1;
  BigNat p;
  int r = Descend(tabcert, depth, zn, p);
  if (r != 1) return r;
  double building = CpuSecondsSince(t0);
  if (verbose > 0 && settings.delay)
    printf("\n%% Time for building is %lf s\n\n%% Starting phase 2: proving\n", building);

  long double t1 = CpuTimeMs();
  int result = kPrime, stop = 0;
  if (settings.kestin && settings.delay) {
    // Prime-order mode: the order of the first step is the prime the curve is wanted for.
    const Zn q = ZnCreate(tabcert[0].m);
    ProveStepNow(tabcert[0], 0, &q);
  }
  if (!settings.noproof) result = ProvePhase(stop, depth, tabcert, p);
  double proving = CpuSecondsSince(t1);
  if (verbose > 0 && settings.delay) printf("%% Time for proving  is %lf s\n", proving);
  if (verbose >= 0) printf("%% Total time is        %lf s\n", building + proving);
  ncert = depth;
  if (settings.noproof) {
    // The chain is a list of probable primes, not a proof.
    printf("%%W%% No proof was made (-N): the number is only a probable prime\n");
    if (settings.cert.enabled) printf("%%!%% No certificate is written for a run with -N\n");
  }
  // A later number that failed says nothing about N_0.
  if (result != kPrime && stop != 0) result = kUndecided;
  // Nothing is called prime without a proof.
  if (settings.noproof && result == kPrime) result = kProbablePrime;
  return result;
}

}  // namespace orpa
