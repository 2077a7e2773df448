#include "core/prove/prove_phase.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "core/bignum/smin.h"
#include "core/bignum/word.h"
#include "core/classical/classical_util.h"
#include "core/classical/nminus1.h"
#include "core/classical/nplus1.h"
#include "core/common/diagnostics.h"
#include "core/common/output.h"
#include "core/common/parallel.h"
#include "core/common/settings.h"
#include "core/common/task_random.h"
#include "core/common/timer.h"
#include "core/curves/ec_prove.h"
#include "core/curves/find_e.h"
#include "core/modular/zn_prime.h"
#include "core/prove/dlist.h"
#include "core/prove/early_proofs.h"
#include "core/prove/history.h"
#include "core/prove/progress.h"

namespace orpa {

namespace {

bool InList(const Factor* list, const BigNat& x) {
  for (const Factor* f = list; f; f = f->next.get())
    if (NatCmp(f->f, x) == 0) return true;
  return false;
}

// A classical proof by complete factorisation may rely on its list only when every entry is
// the next number or a prime below 2^64.
bool ListIsProven(const Factor* list, const BigNat* q) {
  for (const Factor* f = list; f; f = f->next.get()) {
    if (q && NatCmp(f->f, *q) == 0) continue;
    if (f->f.len() > 1 || !WordIsPrime(f->f.d[0])) {
      OutPrintf("%%!%% A prime of the factored part cannot be proved: no proof\n");
      return false;
    }
  }
  return true;
}

// The elliptic proof: the curve of trace A from FindE, then up to kProveStepTries attempts of
// the large form (next number at least Smin) or the small one.
EcProveResult ProveCM(cert& st, const BigNat* q) {
  const int verbose = settings.orpaverbose;
  Zn& zn = st.N;
  long double t0 = ThreadCpuTimeMs();
  // A step rebuilt from a history whose proof was at hand has no root yet.
  if (st.root.d.empty()) {
    BigInt a, b;
    st.root = ZnNew(zn);
    if (SolveNorm(a, b, st.root, st.D, zn) < 0) return kEcRetry;
  }
  st.E = EcModCurveNew(zn);
  int hint = 0;
  const int found = FindE(st.E, hint, st.D, st.h, st.g, st.A, st.B, st.root, zn);
  if (verbose > 0) OutPrintf("%%T%% find E: %lf\n", ThreadCpuSecondsSince(t0));
  // A curve that could not be built (an inversion failed) proves nothing.
  if (found != 1) return kEcRetry;
  st.P = EcModPointNew(zn);
  if (hint != 0 && verbose > 0)
    OutPrintf("%% Suggested twist(%ld)=%d\n", static_cast<long>(st.D), hint);
  const BigNat smin = Smin(ZnModulus(zn));
  const bool large = q && NatCmp(*q, smin) >= 0;
  EcProveResult r = kEcRetry;
  for (int t = 0; t < kProveStepTries && r == kEcRetry; ++t) {
    st.proof.reset();
    r = large ? AEcModProveLarge(st.proof, zn, st.m, *q, st.E, st.P, hint)
              : AEcModProveSmall(st.proof, zn, st.m, q, st.factors.get(), smin, st.E, st.P, hint);
    // The first attempt may have moved the curve to its twist already.
    if (hint != 0) hint = 1;
  }
  if (r != kEcProved) st.proof.reset();
  st.kind = StepKind::kCm;
  if (settings.kestin) {
    OutPrintf("%%Kestin: E:=");
    EcModCurvePrint(st.E);
    OutPrintf(";\n");
  }
  return r;
}

ClassicalResult ProveNMinus1(cert& st, const BigNat* q) {
  Zn& zn = st.N;
  const BigNat n = ZnModulus(zn);
  if (q && LucasApplyTh3(n, *q)) {
    int a = 0;
    st.kind = StepKind::kNMinus1Theorem3;
    const ClassicalResult r = Theorem3(a, zn, *q);
    if (r == kClassicalProved) AppendWitness(st.proof, static_cast<uint64_t>(a));
    return r == kClassicalNotDivisor ? kClassicalUndecided : r;
  }
  if (q && !InList(st.factors.get(), *q)) PushFactor(st.factors, *q, 1, kFactorUndecided);
  if (settings.orpaverbose > 0) OutPrintf("%% Using complete factorization theorem\n");
  st.kind = StepKind::kNMinus1Factored;
  if (!ListIsProven(st.factors.get(), q)) return kClassicalUndecided;
  return ConditionI(st.proof, zn, st.factors.get());
}

// The first witness (the algebra parameter) has its own field, the others go into the proof
// list.
void StoreNPlus1Witnesses(cert& st, FactorList& w, StepKind kind) {
  st.kind = kind;
  st.algebraParam = w->f.d[0];
  FactorList rest = std::move(w->next);
  SpliceWitnesses(st.proof, rest);
}

ClassicalResult ProveNPlus1(cert& st, const BigNat* q) {
  Zn& zn = st.N;
  const BigNat n = ZnModulus(zn);
  FactorList w;
  if (q && NPlusOneSizeTest(n, *q)) {
    const ClassicalResult r = CLTheorem15(w, zn, *q);
    if (r == kClassicalProved) {
      StoreNPlus1Witnesses(st, w, StepKind::kNPlus1Theorem15);
    }
    return r;
  }
  // The next number takes part in the proof without joining the stored list.
  FactorList list;
  if (q && !InList(st.factors.get(), *q)) AppendFactor(list, *q, 1, kFactorUndecided);
  for (const Factor* f = st.factors.get(); f; f = f->next.get())
    AppendFactor(list, f->f, f->e, f->status);
  if (!ListIsProven(list.get(), q)) return kClassicalUndecided;
  const ClassicalResult r = ProveByConditionIII(w, zn, list.get());
  if (r == kClassicalProved) {
    StoreNPlus1Witnesses(st, w, StepKind::kNPlus1Factored);
  }
  return r;
}

PrimeOrderScript prime_order_script = nullptr;

void AppendValue(FactorList& out, int v) {
  AppendWitness(out, static_cast<uint64_t>(v));
}

}  // namespace

int StepProofCost(const cert& st) {
  return st.D >= 2 && st.g != 0 ? std::abs(st.h / st.g) : 0;
}

Verdict ProveStep(cert& step, const Zn* next) {
  long double t0 = ThreadCpuTimeMs();
  BigNat qv;
  if (next) qv = ZnModulus(*next);
  const BigNat* q = next ? &qv : nullptr;
  step.N.mty = 0;
  // What the proof draws depends on the step alone, not on what was proved before it.
  SeedTaskRandom(static_cast<uint64_t>(step.N.n[0]) ^ (static_cast<uint64_t>(step.N.nl) << 56));
  Verdict r;
  if (step.D >= 2) {
    r = ToVerdict(ProveCM(step, q));
  } else if (step.D == -1) {
    r = ToVerdict(ProveNMinus1(step, q));
  } else {
    r = ToVerdict(ProveNPlus1(step, q));
  }
  if (settings.orpaverbose > 0)
    OutPrintf("%%T%% ProveStep(%d): %lf\n", step.D, ThreadCpuSecondsSince(t0));
  return r;
}

void PrintProofOutcome(int k, Verdict result, double seconds) {
  if (result == kPrime) {
    OutPrintf("%% N_%d is prime\n", k);
  } else if (result == kComposite) {
    OutPrintf("%% N_%d is not prime\n", k);
  } else {
    OutPrintf("%% N_%d is ?\n", k);
  }
  OutPrintf("%% Time for proof[%d] is %lf s\n", k, seconds);
}

void SetPrimeOrderScript(PrimeOrderScript script) {
  prime_order_script = script;
}

Verdict ProveStepNow(cert& step, int k, const Zn* next) {
  const int verbose = settings.orpaverbose;
  if (verbose > 0) OutPrintf("%% Proving for that step\n");
  long double t0 = ThreadCpuTimeMs();
  const Verdict r = ProveStep(step, next);
  if (r == kPrime && !settings.kestin) HistoryStepProved(CurrentHistory(), k, step, next);
  if (verbose > 0) PrintProofOutcome(k, r, ThreadCpuSecondsSince(t0));
  if (settings.kestin) {
    if (!settings.kestindebug || !prime_order_script) {
      OutPrintf("%%Kestin: we stop here!\n");
    } else if (r == kPrime && next) {
      prime_order_script(*next, step);
    } else {
      OutPrintf("%%!%% The curve of prime order was not proved: no script\n");
    }
    OutPrintf("%%T%% End of computations at %lf\n", CpuSeconds());
    throw StopProgram{0};
  }
  return r;
}

const Zn* NextOfLastStep(const cert& step, const Zn& p) {
  const BigNat pv = ZnModulus(p);
  if (NatCmp(pv, NatFromUint(1)) <= 0 || InList(step.factors.get(), pv)) return nullptr;
  return &p;
}

int PrimitiveRootCertificate(FactorList& out, int p) {
  if (p == 2) {
    AppendValue(out, 2);
    AppendValue(out, 1);
    return 1;
  }
  if (p < 2 || p % 2 == 0 || p > 100) return 0;
  int primes[6], count = 0, g = 0;
  SmallPrimeFactors(p - 1, primes, count);
  // Lucas: g^(p-1) = 1 with no smaller power (p-1)/q equal to 1 makes g of order p - 1.
  if (!PrimitiveRoot(g, p, primes, count) || WordPowMod(g, p - 1, p) != 1) return 0;
  AppendValue(out, p);
  AppendValue(out, g);
  AppendValue(out, count);
  for (int i = 0; i < count; ++i)
    if (!PrimitiveRootCertificate(out, primes[i])) return 0;
  return 1;
}

namespace {

// The digits of the number of step k, and the weight of the proof of each step in the
// estimate of the progress line.
int StepDigits(const cert& st) {
  std::string s;
  NatToString(s, ZnModulus(st.N), 10);
  return static_cast<int>(s.size());
}

std::vector<double> ProofWeights(int ncert, const cert* tabcert) {
  std::vector<double> w(ncert + 1, 0);
  if (!ProgressEnabled()) return w;
  for (int k = 0; k <= ncert; ++k) w[k] = ProgressWeight(StepDigits(tabcert[k]));
  return w;
}

// Phase 2 on one thread: the steps in chain order, each printed as it ends. The steps that
// early holds a proof of (read back from a history) take it.
Verdict ProveStepsInOrder(int& stop, int ncert, cert* tabcert, const Zn& pz, EarlyProofs* early) {
  const int verbose = settings.orpaverbose;
  HistoryFile* history = CurrentHistory();
  const std::vector<double> weights = ProofWeights(ncert, tabcert);
  double total = 0, done = 0;
  for (double w : weights) total += w;
  for (int k = 0; k <= ncert; ++k) {
    if (verbose > 0) OutPrintf("%% Starting proving job for step %d\n", k);
    if (verbose == 0) {
      ProgressClear();
      OutPrintf("[%d]", k);
      OutFlush(stdout);
    }
    long double t0 = ThreadCpuTimeMs();
    const Zn* next = k < ncert ? &tabcert[k + 1].N : NextOfLastStep(tabcert[k], pz);
    BigNat nv;
    if (next) nv = ZnModulus(*next);
    EarlyProofs::Result* taken = early ? early->Take(k, tabcert[k], next ? &nv : nullptr) : nullptr;
    Verdict r;
    double seconds;
    if (taken) {
      tabcert[k] = std::move(taken->step);
      taken->lines.Replay();
      r = taken->verdict;
      seconds = taken->seconds;
    } else {
      r = ProveStep(tabcert[k], next);
      seconds = ThreadCpuSecondsSince(t0);
      if (r == kPrime) HistoryStepProved(history, k, tabcert[k], next);
    }
    if (verbose > 0) {
      PrintProofOutcome(k, r, seconds);
      if (k < ncert) OutPrintf("\n");
    }
    if (r != kPrime) {
      stop = k;
      if (verbose == 0) OutPrintf("\n");
      return r;
    }
    done += weights[k];
    ProgressProofs(k, ncert + 1, StepDigits(tabcert[k]), done, total);
  }
  ProgressClear();
  return kPrime;
}

// The steps as independent tasks, the costliest first: a CM step costs about the degree of
// its class polynomial. Each task keeps its lines; they are printed in chain order, as the
// steps would print them one after the other, up to the first step that fails.
Verdict ProveStepsAsTasks(int& stop, int ncert, cert* tabcert, const Zn& pz, EarlyProofs* early) {
  const int verbose = settings.orpaverbose;
  const int count = ncert + 1;
  // Every task reads its next number from a copy of its own.
  std::vector<Zn> nexts(count);
  std::vector<bool> has_next(count, false);
  for (int k = 0; k < count; ++k) {
    const Zn* next = k < ncert ? &tabcert[k + 1].N : NextOfLastStep(tabcert[k], pz);
    if (next) {
      nexts[k] = ZnCreate(ZnModulus(*next));
      has_next[k] = true;
    }
  }
  std::vector<Verdict> results(count, kUndecided);
  std::vector<CapturedOutput> lines(count);
  std::vector<std::exception_ptr> errors(count);
  std::vector<char> finished(count, 0);
  // Each task keeps the lines the step prints, and the outcome lines after them.
  auto outcome = [&](int k, Verdict r, double seconds) {
    OutputCapture capture(lines[k]);
    if (verbose > 0) {
      PrintProofOutcome(k, r, seconds);
      if (k < ncert) OutPrintf("\n");
    }
    results[k] = r;
  };
  std::vector<int> order;
  for (int k = 0; k < count; ++k) {
    const BigNat nv = has_next[k] ? ZnModulus(nexts[k]) : BigNat{};
    EarlyProofs::Result* done =
        early ? early->Take(k, tabcert[k], has_next[k] ? &nv : nullptr) : nullptr;
    if (!done) {
      order.push_back(k);
      continue;
    }
    tabcert[k] = std::move(done->step);
    lines[k] = std::move(done->lines);
    outcome(k, done->verdict, done->seconds);
    finished[k] = 1;
  }
  auto cost = [&](int k) { return StepProofCost(tabcert[k]); };
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    if (cost(a) != cost(b)) return cost(a) > cost(b);
    return tabcert[a].N.nl > tabcert[b].N.nl;
  });
  std::mutex progress;
  int printed = 0;
  bool failed = false;
  HistoryFile* history = CurrentHistory();
  const std::vector<double> weights = ProofWeights(ncert, tabcert);
  double total = 0;
  for (double w : weights) total += w;
  // The owner of the streams prints the steps that are done, in order, whenever it is free.
  auto print_ready = [&]() {
    std::lock_guard<std::mutex> lock(progress);
    while (!failed && printed < count && finished[printed]) {
      const int k = printed++;
      if (verbose > 0) OutPrintf("%% Starting proving job for step %d\n", k);
      if (verbose == 0) {
        ProgressClear();
        OutPrintf("[%d]", k);
      }
      lines[k].Replay();
      // What stopped a proof stops the phase there, as it would on one thread.
      if (errors[k]) {
        failed = true;
        break;
      }
      if (results[k] != kPrime) {
        stop = k;
        failed = true;
        if (verbose == 0) OutPrintf("\n");
      }
    }
    if (ProgressEnabled() && !failed && printed > 0) {
      double done = 0;
      for (int k = 0; k < count; ++k)
        if (finished[k]) done += weights[k];
      ProgressProofs(printed - 1, count, StepDigits(tabcert[printed - 1]), done, total);
    }
  };
  ParallelFor(static_cast<int>(order.size()), [&](int i) {
    const int k = order[i];
    {
      long double t0 = ThreadCpuTimeMs();
      Verdict r = kUndecided;
      try {
        OutputCapture capture(lines[k]);
        r = ProveStep(tabcert[k], has_next[k] ? &nexts[k] : nullptr);
        if (r == kPrime)
          HistoryStepProved(history, k, tabcert[k], has_next[k] ? &nexts[k] : nullptr);
      } catch (...) {
        errors[k] = std::current_exception();
      }
      if (!errors[k]) outcome(k, r, ThreadCpuSecondsSince(t0));
    }
    {
      std::lock_guard<std::mutex> lock(progress);
      finished[k] = 1;
    }
    if (IsOutputThread()) print_ready();
  });
  print_ready();
  ProgressClear();
  for (int k = 0; k < printed; ++k)
    if (errors[k]) std::rethrow_exception(errors[k]);
  return failed ? results[stop] : kPrime;
}

}  // namespace

Verdict ProvePhase(int& stop, int& ncert, cert* tabcert, const BigNat& p, EarlyProofs* early) {
  const int verbose = settings.orpaverbose;
  const Zn pz = ZnCreate(NatIsZero(p) ? NatFromUint(1) : p);
  stop = ncert + 1;
  if (settings.delay) {
    if (verbose == 0) OutPrintf("%% Proofs: ");
    const Verdict r = ThreadCount() > 1 ? ProveStepsAsTasks(stop, ncert, tabcert, pz, early)
                                        : ProveStepsInOrder(stop, ncert, tabcert, pz, early);
    if (r != kPrime) return r;
    if (verbose == 0) OutPrintf("\n");
  }
  FactorList certificate;
  const int pv = p.len() == 1 && p.d[0] <= 100 ? static_cast<int>(p.d[0]) : 0;
  if (!PrimitiveRootCertificate(certificate, pv)) {
    OutPrintf("%%!%% Error, not a prime\n");
    OutPrintf("%%!%% Not a prime %d\n", pv);
    return kUndecided;
  }
  ++ncert;
  cert& last = tabcert[ncert];
  last = cert{};
  last.N = pz;
  last.D = -1;
  last.kind = StepKind::kSmallPrime;
  last.proof = std::move(certificate);
  return kPrime;
}

}  // namespace orpa
