#include "prover/resume.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "checker/cert_reader.h"
#include "checker/checks.h"
#include "core/bignum/bignat.h"
#include "core/cert/print_certif.h"
#include "core/cert/restart.h"
#include "core/common/diagnostics.h"
#include "core/common/output.h"
#include "core/common/parallel.h"
#include "core/common/timer.h"
#include "core/modular/zn_prime.h"
#include "core/prove/cert.h"
#include "core/prove/descent.h"
#include "core/prove/early_proofs.h"
#include "core/prove/history.h"
#include "core/prove/progress.h"
#include "core/prove/prove_number.h"
#include "core/prove/prove_phase.h"
#include "prover/expression.h"
#include "prover/front_io.h"
#include "prover/history_path.h"

namespace orpa {

namespace {

// Whether the proved record st is a proof that its N is prime given that q is (q = 0: given no
// other prime), as orpacheck would check it: the record written as the certificate writer
// writes it, read and verified by the checker's own routines. Their lines are not shown.
bool ProofHolds(const cert& st, const BigNat& q) {
  CapturedOutput quiet;
  OutputCapture capture(quiet);
  char* buf = nullptr;
  size_t len = 0;
  FILE* mem = open_memstream(&buf, &len);
  if (!mem) return false;
  WriteCertif(mem, "c", "", &st, 0);
  fclose(mem);
  bool ok = false;
  FILE* in = fmemopen(buf, len, "r");
  if (in) {
    CertReader reader(in);
    RecordData r;
    RecordOutcome out;
    if (reader.ReadNumber(r.N) && reader.ReadInt(r.D) && ReadRecordBody(reader, r)) {
      VerifyRecord(r, out);
      ok = out.code == 1 && !out.small_prime && NatCmp(r.N, ZnModulus(st.N)) == 0 &&
           (!out.has_left || NatCmp(out.left, q) == 0);
    }
    fclose(in);
  }
  free(buf);
  return ok;
}

// The proofs kept beside the history of the steps 0 to last of tab that hold (checked on the
// threads of the proof); their lines go to kept, which the new history starts with. A record
// of the step searched again (last) is kept when it holds for the number it names: the
// proving phase takes it only if the step is found again with that next number. The last
// record of a step wins; records of other steps, numbers or steps replaced are dropped.
std::vector<ResumedProof> CheckedProofs(const std::string& file, const cert* tab, int last,
                                        std::string& kept) {
  std::vector<ProofLine> lines = ReadProofRecords(file);
  std::vector<int> latest(last + 1, -1);
  for (size_t i = 0; i < lines.size(); ++i) {
    const ProofRecord& r = lines[i].record;
    if (r.k <= last && r.D == tab[r.k].D && NatCmp(r.N, ZnModulus(tab[r.k].N)) == 0 &&
        (r.k == last || NatCmp(r.q, ZnModulus(tab[r.k + 1].N)) == 0))
      latest[r.k] = static_cast<int>(i);
  }
  std::vector<ResumedProof> proofs(last + 1);
  std::vector<char> holds(last + 1, 0);
  ParallelFor(last + 1, [&](int k) {
    if (latest[k] < 0) return;
    ProofRecord& r = lines[latest[k]].record;
    proofs[k].k = k;
    proofs[k].step = CopyStep(tab[k]);
    proofs[k].next = r.q;
    holds[k] = ApplyProofRecord(proofs[k].step, r) && ProofHolds(proofs[k].step, proofs[k].next);
  });
  std::vector<ResumedProof> out;
  for (int k = 0; k <= last; ++k) {
    if (latest[k] < 0) continue;
    if (!holds[k]) {
      printf("%%W%% The proof of step %d kept in the history does not hold: it is made again\n", k);
      continue;
    }
    kept += lines[latest[k]].text;
    out.push_back(std::move(proofs[k]));
  }
  if (settings.orpaverbose > 0)
    printf("%% Proofs read back from the history and checked: %zu\n", out.size());
  return out;
}

// The history text of the rebuilt steps 0 to last - 1.
std::string RebuiltSteps(const cert* tab, int last) {
  std::string s;
  for (int j = 0; j < last; ++j)
    s += HistoryNumberLine(j, ZnModulus(tab[j].N)) +
         HistoryRankLine(tab[j].rgD, tab[j].D >= 2 ? tab[j].D : 0) + HistoryStepLines(j, tab[j]) +
         HistoryRootLine(j, tab[j]) + HistoryEndLine(j);
  return s;
}

// The proof of step j read back, when there is one for it with the next number q.
ResumedProof* ProofOf(std::vector<ResumedProof>& proofs, int j, const BigNat& q) {
  for (ResumedProof& p : proofs)
    if (p.k == j && NatCmp(p.next, q) == 0) return &p;
  return nullptr;
}

// Nodelay mode proves each step as it is found; the rebuilt steps 0 to last - 1 are proved
// here, before the search goes on (next: the number of step last), unless a proof of theirs was
// read back. Returns kPrime, or the verdict of the first failure with its index in stop.
Verdict ProveRebuilt(cert* tab, int last, const Zn& next, int& stop,
                     std::vector<ResumedProof>& proofs) {
  for (int j = 0; j < last; ++j) {
    const Zn& q = j + 1 < last ? tab[j + 1].N : next;
    if (ResumedProof* p = ProofOf(proofs, j, ZnModulus(q))) {
      tab[j] = std::move(p->step);
      if (settings.orpaverbose > 0) PrintProofOutcome(j, kPrime, 0);
      continue;
    }
    const Verdict r = ProveStepNow(tab[j], j, &q);
    if (r != kPrime) {
      stop = j;
      return r;
    }
  }
  return kPrime;
}

// The resumed proof of n, from its probable-prime test to its verdict and certificate.
// Returns the exit status.
int ResumeNumber(const BigNat& n, CertOutput& co, const std::string& file,
                 const HistoryOptions& opts) {
  if (n.len() == 1 && n.d[0] <= kDescentStop) {
    printf("%%!%% The restart is for numbers above %d\n", kDescentStop);
    return 1;
  }
  long double t0 = CpuTimeMs();
  Zn zn = ZnCreate(n);
  const Verdict test = ZnIsProbablePrime(zn);
  if (test != kProbablePrime) {
    PrintVerdict(VerdictCode(test == kSquare ? kComposite : test));
    return 0;
  }

  std::vector<cert> tabcert(kTabCertSize);
  int k = -1;
  // The proofs kept beside the history are checked before the square roots are computed: a
  // step whose proof holds needs none.
  std::string kept;
  std::vector<ResumedProof> proofs;
  const auto proved = [&](const cert* tab, int last) {
    std::vector<char> has(last + 1, 0);
    if (settings.noproof) return has;
    proofs = CheckedProofs(file, tab, last, kept);
    for (const ResumedProof& p : proofs) has[p.k] = 1;
    return has;
  };
  // Without its history (or with a refused one) nothing was resumed.
  if (ReadRestart(tabcert.data(), k, file, n, proved) != RestartRead::kRead) return 1;
  printf("%% Went to depth %d\n", k);
  // The history goes on from what was read back and checked.
  HistoryFile history;
  const std::string path = HistoryPathFor(n, co, opts, file);
  if (!path.empty()) StartHistory(history, path, RebuiltSteps(tabcert.data(), k), kept);
  HistoryScope scope(&history);
  ProgressStartNumber(n);
  const Zn cur = tabcert[k].N;
  const int rg = tabcert[k].rgD;
  tabcert[k] = cert{};
  tabcert[k].rgD = rg;

  Verdict result = kPrime;
  int stop = 0;
  if (!settings.delay && !settings.noproof)
    result = ProveRebuilt(tabcert.data(), k, cur, stop, proofs);
  const auto building = [t0](const ProofResult&) {
    printf("%% Time for building is %lf s\n\n", CpuSecondsSince(t0));
  };
  int depth = k - 1;
  if (result == kPrime) {
    const ProofResult r = ProveChain(tabcert.data(), k - 1, cur, building, nullptr, &proofs);
    if (!r.chained) {
      history.Finish(opts.keep);
      return 0;
    }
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
  PrintVerdict(VerdictCode(result));
  const bool written = !(result == kPrime && co.enabled && !PrintCertif(co, tabcert.data(), depth));
  // The history of a proof whose certificate was lost is kept: it resumes the proof.
  history.Finish(opts.keep || !written);
  return written ? 0 : 1;
}

}  // namespace

int Restart(FILE* in, CertOutput& co, const std::string& file, const HistoryOptions& opts) {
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
  const int status = ResumeNumber(n, co, file, opts);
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
