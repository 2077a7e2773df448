#include "prover/resume.h"

#include <vector>

#include "core/bignum/bignat.h"
#include "core/cert/print_certif.h"
#include "core/cert/restart.h"
#include "core/common/diagnostics.h"
#include "core/common/timer.h"
#include "core/modular/zn_prime.h"
#include "core/prove/cert.h"
#include "core/prove/descent.h"
#include "core/prove/prove_phase.h"
#include "prover/front_io.h"

namespace orpa {

namespace {

double SecondsSince(long double t0) {
  return static_cast<double>((CpuTimeMs() - t0) / 1000);
}

// Nodelay mode proves each step as it is found; the rebuilt steps 0 to last - 1 are proved
// here, before the search goes on (next: the number of step last). Returns 1, or the code of
// the first failure with its index in stop.
int ProveRebuilt(cert* tab, int last, const Zn& next, int& stop) {
  for (int j = 0; j < last; ++j) {
    const int r = ProveStepNow(tab[j], j, j + 1 < last ? &tab[j + 1].N : &next);
    if (r != kPrime) {
      stop = j;
      return r;
    }
  }
  return kPrime;
}

}  // namespace

int Restart(FILE* in, CertOutput& co, const std::string& file) {
  const int verbose = settings.orpaverbose;
  printf("%% Entering restart procedure, good luck!\n");
  char buf[ORPASTRMAX + 1];
  int len = 0;
  for (;;) {
    const TokenStatus ts = ReadToken(in, buf, ORPASTRMAX, len);
    if (ts == kTokenEnd) {
      printf("%%!%% No number to restart in the input\n");
      return 0;
    }
    if (ts == kTokenTooLong) Fatal(1, stdout, "%%!%% _runorpa_buf too small, modify ORPASTRMAX\n");
    if (buf[0] == '%') {
      SetLabel(co, buf);
    } else if (buf[0] == '#') {
      EchoComment(in, buf, len);
    } else if (IsDecimalString(buf, len) == 0) {
      printf("%% This is not a valid string: I want numbers >= 0\n");
    } else {
      break;
    }
  }
  const BigNat n = NatFromString(buf, 10);
  if (verbose >= 0) {
    printf("%% Restarting job for N=");
    NatPrint(n);
    printf("\n");
  }
  if (n.len() == 1 && n.d[0] <= kDescentStop) {
    printf("%%!%% The restart is for numbers above %d\n", kDescentStop);
    return 1;
  }
  long double t0 = CpuTimeMs();
  Zn zn = ZnCreate(n);
  const int test = ZnIsProbablePrime(zn);
  if (test != kProbablePrime) {
    PrintVerdict(test == kSquare ? kComposite : test);
    return 0;
  }
  // The early-abort search leaves no room for a second search of a step.
  if (settings.eas) settings.again = 0;

  std::vector<cert> tabcert(kTabCertSize);
  int k = -1;
  const int read = ReadRestart(tabcert.data(), k, file, n);
  if (read <= 0) return read < 0 ? 1 : 0;
  printf("%% Went to depth %d\n", k);
  const Zn cur = tabcert[k].N;
  const int rg = tabcert[k].rgD;
  tabcert[k] = cert{};
  tabcert[k].rgD = rg;

  int result = kPrime, stop = 0;
  if (!settings.delay && !settings.noproof) result = ProveRebuilt(tabcert.data(), k, cur, stop);
  int depth = k - 1;
  BigNat p;
  if (result == kPrime) {
    if (Descend(tabcert.data(), depth, cur, p) != 1) return 0;
    if (settings.kestin && settings.delay) {
      // Prime-order mode: the order of the step found is the prime the curve is wanted for.
      const Zn q = ZnCreate(tabcert[depth].m);
      ProveStepNow(tabcert[depth], depth, &q);
    }
  }
  printf("%% Time for building is %lf s\n\n", SecondsSince(t0));
  long double t1 = CpuTimeMs();
  if (result == kPrime && !settings.noproof) result = ProvePhase(stop, depth, tabcert.data(), p);
  printf("%% Time for proving  is %lf s\n", SecondsSince(t1));
  if (settings.noproof) {
    printf("%%W%% No proof was made (-N): the number is only a probable prime\n");
    if (co.enabled) printf("%%!%% No certificate is written for a run with -N\n");
  }
  // A later number that failed says nothing about N_0.
  if (result != kPrime && stop != 0) result = kUndecided;
  PrintVerdict(result);
  if (result == kPrime && co.enabled && !settings.noproof) PrintCertif(co, tabcert.data(), depth);
  return 0;
}

}  // namespace orpa
