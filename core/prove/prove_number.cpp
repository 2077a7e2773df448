#include "core/prove/prove_number.h"

#include <cstdio>
#include <memory>

#include "core/common/settings.h"
#include "core/common/timer.h"
#include "core/modular/zn.h"
#include "core/modular/zn_prime.h"
#include "core/common/parallel.h"
#include "core/prove/descent.h"
#include "core/prove/early_proofs.h"
#include "core/prove/prove_phase.h"
#include "core/common/output.h"

namespace orpa {

int ProveNumber(cert* tabcert, int& ncert, const Digit* n, int nl) {
  ncert = -1;
  Zn zn = ZnCreate(n, nl);
  int verdict = ZnIsProbablePrime(zn);
  if (verdict != kProbablePrime) return verdict;
  const int verbose = settings.orpaverbose;
  if (verbose >= 0) OutPrintf("%% This number might be prime\n");
  if (verbose > 0) {
    OutPrintf("%% Entering ORPA: ");
    if (settings.delay)
      OutPrintf("delay mode\n%% Starting phase 1: building the sequence of primes\n");
    else
      OutPrintf("nodelay mode\n");
  }

  tabcert[0].rgD = settings.initrank;
  const ProofResult r = ProveChain(tabcert, -1, zn, [verbose](const ProofResult& built) {
    if (verbose > 0 && settings.delay)
      OutPrintf("\n%% Time for building is %lf s (wall-clock %lf s)\n\n%% Starting phase 2: proving\n",
                built.build_s, built.build_wall_s);
  });
  if (!r.chained) return r.verdict;
  if (verbose > 0 && settings.delay)
    OutPrintf("%% Time for proving  is %lf s (wall-clock %lf s)\n", r.prove_s, r.prove_wall_s);
  if (verbose >= 0) {
    OutPrintf("%% Total time is        %lf s\n", r.build_s + r.prove_s);
    OutPrintf("%% Wall-clock time is   %lf s\n", r.build_wall_s + r.prove_wall_s);
  }
  ncert = r.depth;
  if (settings.noproof) {
    // The chain is a list of probable primes, not a proof.
    OutPrintf("%%W%% No proof was made (-N): the number is only a probable prime\n");
    if (settings.cert.enabled) OutPrintf("%%!%% No certificate is written for a run with -N\n");
  }
  return r.verdict;
}

ProofResult ProveChain(cert* tabcert, int depth, const Zn& zn,
                       const std::function<void(const ProofResult&)>& between_phases,
                       DescentStats* stats) {
  ProofResult r;
  const long double t0 = CpuTimeMs(), w0 = WallTimeMs();
  BigNat p;
  r.depth = depth;
  // With several threads, delay mode proves each step as soon as the descent accepts it, on
  // background threads of a lower priority: as many as the threads for a number proved alone,
  // one for a number proved beside others (a task of a parallel loop), whose proofs so take
  // the cores that the other numbers leave idle at the end of a batch.
  std::unique_ptr<EarlyProofs> early;
  AcceptedStep submit;
  if (settings.delay && !settings.kestin && !settings.noproof && ThreadCount() > 1) {
    early = std::make_unique<EarlyProofs>(InParallelWork() ? 1 : ThreadCount());
    submit = [&early](int k, const cert& step, const Zn& next) { early->Submit(k, step, next); };
  }
  const int found = Descend(tabcert, r.depth, zn, p, kTabCertSize, stats, early ? &submit : nullptr);
  if (found != 1) {
    r.verdict = found;
    return r;
  }
  r.chained = true;
  r.steps = r.depth + 1;
  int result = kPrime, stop = 0;
  if (settings.kestin && settings.delay) {
    // Prime-order mode: the order of the step found is the prime the curve is wanted for.
    const Zn q = ZnCreate(tabcert[r.depth].m);
    ProveStepNow(tabcert[r.depth], r.depth, &q);
  }
  r.build_s = CpuSecondsSince(t0);
  r.build_wall_s = WallSecondsSince(w0);
  if (between_phases) between_phases(r);
  const long double t1 = CpuTimeMs(), w1 = WallTimeMs();
  if (early) early->Finish();
  if (!settings.noproof) result = ProvePhase(stop, r.depth, tabcert, p, early.get());
  r.prove_s = CpuSecondsSince(t1);
  r.prove_wall_s = WallSecondsSince(w1);
  // A later number that failed says nothing about N_0.
  if (result != kPrime && stop != 0) result = kUndecided;
  // Nothing is called prime without a proof.
  if (settings.noproof && result == kPrime) result = kProbablePrime;
  r.verdict = result;
  return r;
}

}  // namespace orpa
