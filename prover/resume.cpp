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
#include "core/prove/prove_number.h"
#include "core/prove/prove_phase.h"
#include "prover/expression.h"
#include "prover/front_io.h"

namespace orpa {

namespace {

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

// The resumed proof of n, from its probable-prime test to its verdict and certificate.
// Returns the exit status.
int ResumeNumber(const BigNat& n, CertOutput& co, const std::string& file) {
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

  std::vector<cert> tabcert(kTabCertSize);
  int k = -1;
  const int read = ReadRestart(tabcert.data(), k, file, n);
  // Without its history (or with a refused one) nothing was resumed.
  if (read <= 0) return 1;
  printf("%% Went to depth %d\n", k);
  const Zn cur = tabcert[k].N;
  const int rg = tabcert[k].rgD;
  tabcert[k] = cert{};
  tabcert[k].rgD = rg;

  int result = kPrime, stop = 0;
  if (!settings.delay && !settings.noproof) result = ProveRebuilt(tabcert.data(), k, cur, stop);
  const auto building = [t0](const ProofResult&) {
    printf("%% Time for building is %lf s\n\n", CpuSecondsSince(t0));
  };
  int depth = k - 1;
  if (result == kPrime) {
    const ProofResult r = ProveChain(tabcert.data(), k - 1, cur, building);
    if (!r.chained) return 0;
    printf("%% Time for proving  is %lf s\n", r.prove_s);
    result = r.verdict;
    depth = r.depth;
  } else {
    // A step rebuilt from the history failed its proof: nothing more is searched.
    building(ProofResult{});
    printf("%% Time for proving  is %lf s\n", 0.0);
    // A later number that failed says nothing about N_0.
    if (stop != 0) result = kUndecided;
  }
  if (settings.noproof) {
    printf("%%W%% No proof was made (-N): the number is only a probable prime\n");
    if (co.enabled) printf("%%!%% No certificate is written for a run with -N\n");
  }
  PrintVerdict(result);
  if (result == kPrime && co.enabled && !PrintCertif(co, tabcert.data(), depth)) return 1;
  return 0;
}

}  // namespace

int Restart(FILE* in, CertOutput& co, const std::string& file) {
  printf("%% Entering restart procedure, good luck!\n");
  char buf[ORPASTRMAX + 1];
  int len = 0;
  if (NextNumber(in, co, buf, ORPASTRMAX, len, false) == kTokenEnd) {
    printf("%%!%% No number to restart in the input\n");
    return 0;
  }
  const BigNat n = TokenValue(buf, len);
  const bool verbose = settings.orpaverbose >= 0;
  if (verbose) {
    printf("%% Restarting job for N=");
    NatPrint(n);
    printf("\n");
  }
  const long double t0 = CpuTimeMs();
  const int status = ResumeNumber(n, co, file);
  // The lines that end a number and a run of the input loop.
  if (verbose) {
    printf("%% Time for this number is %lfs\n\n", CpuSecondsSince(t0));
    printf("%% ==> Total time for the computations is %lfs\n", CpuSecondsSince(t0));
  } else {
    printf("\n");
  }
  return status;
}

}  // namespace orpa
