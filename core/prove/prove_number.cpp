#include "core/prove/prove_number.h"

#include <cstdio>
#include <memory>

#include "core/common/output.h"
#include "core/common/parallel.h"
#include "core/common/settings.h"
#include "core/common/timer.h"
#include "core/modular/zn.h"
#include "core/modular/zn_prime.h"
#include "core/prove/descent.h"
#include "core/prove/early_proofs.h"
#include "core/prove/history.h"
#include "core/prove/progress.h"
#include "core/prove/prove_phase.h"

namespace orpa {

Verdict ProveNumber(cert* tabcert, int& ncert, const Digit* n, int nl,
                    const std::string& history_path) {
  ncert = -1;
  Zn zn = ZnCreate(n, nl);
  const Verdict verdict = ZnIsProbablePrime(zn);
  if (verdict != kProbablePrime) return verdict;
  const int verbose = settings.orpaverbose;
  if (verbose >= 0) OutPrintf("%% This number might be prime\n");
  if (!history_path.empty() && CurrentHistory()) StartHistory(*CurrentHistory(), history_path);
  ProgressStartNumber(ZnModulus(zn));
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
      OutPrintf(
          "\n%% Time for building is %lf s (wall-clock %lf s)\n\n%% Starting phase 2: proving\n",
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
                       DescentStats* stats, std::vector<ResumedProof>* resumed) {
  ProofResult r;
  const long double t0 = CpuTimeMs(), w0 = WallTimeMs();
  BigNat p;
  r.depth = depth;
  // With several threads, delay mode proves each step as soon as the descent accepts it, as a
  // background task of the thread pool, which its workers take when the descent's loops leave
  // them idle (early_proofs.h). A number proved beside others (inside a parallel loop) proves
  // its steps in its proving phase, on its own thread.
  std::unique_ptr<EarlyProofs> early;
  AcceptedStep submit;
  const bool proving = settings.delay && !settings.kestin && !settings.noproof;
  const bool has_resumed = resumed && !resumed->empty();
  // A number proved beside others (a batch) proves its steps in its own proving phase.
  const bool background = ThreadCount() > 1 && !InParallelWork();
  if (proving && (background || has_resumed)) {
    early = std::make_unique<EarlyProofs>();
    HistoryFile* history = CurrentHistory();
    early->OnProved([history](int k, const cert& step, const Zn& next) {
      HistoryStepProved(history, k, step, &next);
    });
    if (has_resumed)
      for (ResumedProof& rp : *resumed) early->Add(rp.k, std::move(rp.step), rp.next);
    if (background)
      submit = [&early](int k, const cert& step, const Zn& next) { early->Submit(k, step, next); };
  }
  const DescentResult found =
      Descend(tabcert, r.depth, zn, p, kTabCertSize, stats, submit ? &submit : nullptr);
  ProgressClear();
  if (found != DescentResult::kChainBuilt) {
    r.verdict = ToVerdict(found);
    return r;
  }
  r.chained = true;
  r.steps = r.depth + 1;
  Verdict result = kPrime;
  int stop = 0;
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
