#include "core/prove/descent.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/bignum/smin.h"
#include "core/bignum/word.h"
#include "core/common/settings.h"
#include "core/common/timer.h"
#include "core/modular/zn_prime.h"
#include "core/prove/dlist.h"
#include "core/prove/factor_order.h"
#include "core/prove/format_step.h"
#include "core/prove/history.h"
#include "core/prove/prove_phase.h"
#include "core/prove/sieve.h"
#include "core/common/diagnostics.h"
#include "core/common/output.h"
#include "core/common/parallel.h"

namespace orpa {

namespace {

// The sieve tables reach at least this far, so that the shrinking numbers of a chain do not
// rebuild them.
constexpr int kSieveTableMin = 350000;
// A search gives up after this many discriminants unless -E sets another limit.
constexpr int kMaxDiscriminants = 100000;
// A failed search is redone up to this many times, each time with the bounds of a larger size
// class.
constexpr int kRedoLevels = 2;

}  // namespace

int DegreeCap(int bits) {
  // Up to 2048 bits a backtrack, which replaces the step's number by another and searches
  // again, costs less than the root of a class polynomial of larger degree than the shipped
  // ones: measured on three 500-digit primes, the median proof took 5.1 s with the cap and
  // 6.2 s without. At 700 digits (21.4 s against 24.3 s with a cap of 10) and 1000 digits
  // (100 s against 155 s with a cap of 12) the whole list is the faster.
  return bits <= 2048 ? 8 : 0;
}

namespace {

bool AboveStop(const BigNat& x) {
  return x.len() > 1 || x.d[0] > kDescentStop;
}

bool IsProvenWord(const BigNat& x) {
  return x.len() == 1 && WordIsPrime(x.d[0]);
}

// The next number is a probable prime (tested unless a method has already done so).
bool IsProbablePrimeFactor(const Factor& f) {
  if (f.f.len() == 1) return WordIsPrime(f.f.d[0]);
  if (f.status == kFactorPrime || f.status == kFactorProbablePrime) return true;
  Zn z = ZnCreate(f.f);
  return ZnIsProbablePrime(z) == kProbablePrime;
}

// Whether the theorem of the step can do with the next number q alone: q at least Smin for an
// elliptic step, (2q + 1)^2 > N for N - 1, (2q - 1)^2 > N for N + 1.
bool NextIsLargeEnough(int D, const BigNat& n, const BigNat& q) {
  if (!AboveStop(q)) return false;
  if (D >= 2) return NatCmp(q, Smin(n)) >= 0;
  BigInt t = 2 * IntFromNat(q) + (D == -1 ? 1 : -1);
  return t * t > IntFromNat(n);
}

// Takes one power of node off the list (the node goes when its exponent was 1).
void RemoveOnePower(FactorList& head, Factor* node) {
  if (node->e > 1) {
    --node->e;
    return;
  }
  FactorList* link = &head;
  while (link->get() != node) link = &(*link)->next;
  FactorList rest = std::move(node->next);
  *link = std::move(rest);
}

// Why the search of step k, the last one left, found nothing.
void PrintNoOrderReason(int k) {
  OutPrintf("%%!%% No usable order for N_%d: ", k);
  if (settings.eas)
    OutPrintf("the search was limited to %d discriminants (-E)\n", settings.eas);
  else if (!settings.again)
    OutPrintf("the discriminant list is exhausted and redoing is off (-a0)\n");
  else
    OutPrintf("the discriminant list is exhausted, also with larger bounds\n");
}

void RecordStep(cert& step, Zn& zn, int D, int rank, const NormResult& res, Candidate& c,
                const Residue& root) {
  step.N = zn;
  step.D = D;
  step.rgD = rank;
  step.h = res.h;
  step.g = res.g;
  if (D >= 2) {
    step.A = c.A;
    step.B = c.B;
    step.root = ZnDup(root);
    step.m = c.m;
    step.mlen = c.m.len();
  } else {
    step.A = step.B = 0;
    step.root = Residue{};
    step.m = BigNat{};
    step.mlen = 0;
  }
  step.factors = std::move(c.factors);
  step.proof.reset();
}

}  // namespace

bool StepIsProvable(int D, int result, Factor* list, const BigNat& n, const BigNat& next) {
  Factor* skip = nullptr;
  if (result == kSearchFactored) {
    skip = LargestFactor(list);
    if (!skip || !IsProbablePrimeFactor(*skip)) return false;
  } else if (NextIsLargeEnough(D, n, next)) {
    return true;
  }
  for (Factor* f = list; f; f = f->next.get())
    if (f != skip && !IsProvenWord(f->f)) return false;
  return true;
}

BigNat NextOfFactoredOrder(FactorList& list) {
  Factor* big = LargestFactor(list.get());
  BigNat q = big->f;
  if (AboveStop(q)) RemoveOnePower(list, big);
  return q;
}

Factor* LargestFactor(Factor* list) {
  Factor* best = list;
  for (Factor* f = list; f; f = f->next.get())
    if (NatCmp(f->f, best->f) > 0) best = f;
  return best;
}

namespace {

// The D of the step that candidate i of res makes: the classical entry offers N - 1
// (recorded as D = -1) and N + 1 (D = 1).
int StepD(const NormResult& res, size_t i) {
  return res.D <= 1 ? (i == 0 ? -1 : 1) : res.D;
}

// One candidate order of the entry res after its sieve: the factoring of the order and the
// checks of the step it would make. Returns the result of FactorOrder (cnext set) and sets
// accept; the candidates that options rule out return kSearchFailed.
int TryCandidate(Zn& cnext, bool& accept, Candidate& c, const NormResult& res, int i,
                 const BigNat& n, Zn& zn, int depth, int redo) {
  const int verbose = settings.orpaverbose;
  accept = false;
  const int D = StepD(res, static_cast<size_t>(i));
  if (D == -1 && settings.noNminus1) {
    if (verbose > 0) OutPrintf("%% No N-1 test\n");
    return kSearchFailed;
  }
  if (D == 1 && settings.noNplus1) {
    if (verbose > 0) OutPrintf("%% No N+1 test\n");
    return kSearchFailed;
  }
  const int hg = res.D >= 2 ? std::abs(res.h / res.g) : 0;
  const int r = FactorOrder(cnext, c.factors, c.m, zn, c.hasAB ? &c.A : nullptr,
                            c.hasAB ? &c.B : nullptr, D, depth, hg, redo);
  accept = settings.kestin ? (r == kSearchPrp && !c.factors) : r != kSearchFailed;
  if (accept && !StepIsProvable(D, r, c.factors.get(), n, ZnModulus(cnext))) {
    if (verbose > 0) OutPrintf("%% A prime of m cannot be proved, we forget about it\n");
    accept = false;
  }
  if (accept && !CertFormatExpressesStep(D, r, c.factors.get(), n, ZnModulus(cnext))) {
    if (verbose > 0) OutPrintf("%% The certificate format cannot express this step\n");
    accept = false;
  }
  return r;
}

int SearchStepInOrder(Zn& next, Zn& zn, cert& step, int depth, int pmax, int redo, DList& dl,
                      const SieveTables* sieve, SieveTables* spare) {
  const int verbose = settings.orpaverbose;
  const int nbDmax = settings.eas ? settings.eas : kMaxDiscriminants;
  int nbD = 0, rank = step.rgD;
  BigNat n = ZnModulus(zn);
  Residue root = ZnNew(zn);
  NormResult res;
  SieveTables own;  // the presieve of a search that was given none that fits, and no spare
  if (spare == nullptr) spare = &own;
  for (;;) {
    if (FindNextNormD(res, rank, root, dl, zn, n) != 1) return kSearchFailed;
    ++nbD;
    if (verbose > 0) OutPrintf("%% next D is D_%d = %d at %lfs\n", rank, res.D, CpuSeconds());
    FactorList slots[6];
    int e = 0;
    for (size_t i = 0; i < res.cands.size(); ++i) {
      Candidate& c = res.cands[i];
      if (e == 0) SieveCandidates(n, pmax, res.D, c.A, c.B, slots, sieve, spare);
      c.factors = std::move(slots[e]);
      e = res.D == 3 ? e + 1 : 1 - e;
      Zn cnext;
      bool accept;
      const int r = TryCandidate(cnext, accept, c, res, static_cast<int>(i), n, zn, depth, redo);
      if (!accept) continue;
      const int D = StepD(res, i);
      RecordStep(step, zn, D, rank, res, c, root);
      next = std::move(cnext);
      if (verbose > 0) OutPrintf("%% Number of D tried was %d\n", nbD);
      return r;
    }
    if (nbD > nbDmax) {
      OutPrintf("%% EAS activated: nbD > nbDmax\n");
      return kSearchFailed;
    }
  }
}


// The parallel search meets the entries of the list in the order of the serial one and keeps
// what each would have printed; the owner of the search prints those lines in that order and
// accepts the first acceptable candidate, so the step and the lines are the serial ones.
struct CandidateOutcome {
  CapturedOutput lines;
  int r = kSearchFailed;
  bool accept = false;
  Zn next;
};

enum UnitKind { kUnitEntry, kUnitEnd, kUnitError };

struct SearchUnit {
  UnitKind kind = kUnitEntry;
  CapturedOutput pre;   // what reading the list printed on the way to this entry
  CapturedOutput norm;  // what the norm test printed
  int rank = 0;
  DEntry e;
  int normResult = 0;  // 1 a norm, 0 not, -1 the search ends here
  NormResult res;
  Residue root;
  std::vector<CandidateOutcome> outs;
  std::exception_ptr error;  // what stopped the work on this entry, printed lines kept
};

// The candidates of one entry in their serial order, up to the first one accepted; zn is the
// worker's own context of N. Returns whether one was accepted.
bool EvaluateCandidates(SearchUnit& u, const BigNat& n, Zn& zn, int depth, int pmax, int redo,
                        const SieveTables* sieve, SieveTables* spare) {
  NormResult& res = u.res;
  FactorList slots[6];
  int e = 0;
  for (size_t i = 0; i < res.cands.size(); ++i) {
    CandidateOutcome& o = u.outs[i];
    OutputCapture capture(o.lines);
    Candidate& c = res.cands[i];
    if (e == 0) SieveCandidates(n, pmax, res.D, c.A, c.B, slots, sieve, spare);
    c.factors = std::move(slots[e]);
    e = res.D == 3 ? e + 1 : 1 - e;
    o.r = TryCandidate(o.next, o.accept, c, res, static_cast<int>(i), n, zn, depth, redo);
    if (o.accept) return true;
  }
  return false;
}

// The norm test of one entry, as the serial search makes it; zn is the worker's context.
void SolveUnit(SearchUnit& u, const BigNat& n, Zn& zn) {
  OutputCapture capture(u.norm);
  if (u.e.D >= 2) u.root = ZnNew(zn);
  u.normResult = TestNorm(u.res, u.root, u.e, zn, n);
  u.outs.resize(u.res.cands.size());
}

int SearchStepInParallel(Zn& next, Zn& zn, cert& step, int depth, int pmax, int redo,
                         DList& dl, const SieveTables* sieve, SieveTables* spare) {
  const int verbose = settings.orpaverbose;
  const BigNat n = ZnModulus(zn);
  // The residues of N + 1 that the sieves need are made before the workers read them; their
  // lines go where the serial search prints them, before the first sieve.
  CapturedOutput presieve;
  SieveTables own;
  if (spare == nullptr) spare = &own;
  {
    if (!SieveTablesFit(sieve, n, pmax) && !SieveTablesFit(spare, n, pmax)) {
      OutputCapture capture(presieve);
      PreSieveWithTabCompactMax(*spare, n, DataFile("Data/difnp5e6.data"), pmax);
    }
  }
  // Entries are read in list order, under a lock, as the workers ask for them.
  std::deque<SearchUnit> units;
  std::mutex reading;
  bool ended = false;
  int rank = step.rgD;
  auto unit = [&](int i) -> SearchUnit* {
    std::lock_guard<std::mutex> lock(reading);
    while (static_cast<int>(units.size()) <= i && !ended) {
      units.emplace_back();
      SearchUnit& u = units.back();
      int r;
      {
        OutputCapture capture(u.pre);
        r = NextD(dl, rank, n, u.e);
      }
      u.rank = rank;
      if (r <= 0) {
        u.kind = r < 0 ? kUnitError : kUnitEnd;
        ended = true;
      }
    }
    return i < static_cast<int>(units.size()) ? &units[i] : nullptr;
  };
  // The first entry at which the serial search ends (a step accepted, an error, the end of
  // the list). Entries after it are not needed; every entry before it is worked out.
  std::atomic<int> last{INT_MAX};
  auto lower_last = [&](int i) {
    int seen = last.load();
    while (i < seen && !last.compare_exchange_weak(seen, i)) {
    }
  };
  // A thread works at most `window` entries ahead of the first unfinished one: the entries
  // far ahead are rarely needed, and their square roots and tests would be spent in vain.
  // About one entry in four is a norm with candidates to test: the window holds work for
  // every thread.
  const int window = 8 * ThreadCount();
  std::mutex frontier_mutex;
  std::condition_variable frontier_moved;
  std::vector<char> finished;
  int frontier = 0;
  auto finish = [&](int i) {
    std::lock_guard<std::mutex> lock(frontier_mutex);
    if (static_cast<int>(finished.size()) <= i) finished.resize(i + 1, 0);
    finished[i] = 1;
    while (frontier < static_cast<int>(finished.size()) && finished[frontier]) ++frontier;
    frontier_moved.notify_all();
  };
  SharedRoots roots(zn);
  ParallelForWhile(INT_MAX, [&](int i) {
    {
      std::unique_lock<std::mutex> lock(frontier_mutex);
      frontier_moved.wait(lock, [&] { return i < frontier + window || i > last.load(); });
    }
    struct Finish {
      std::function<void(int)> f;
      int i;
      ~Finish() { f(i); }
    } finish_on_exit{finish, i};
    if (i > last.load()) return false;
    SearchUnit* u = unit(i);
    if (!u) return false;
    if (u->kind != kUnitEntry) {
      lower_last(i);
      return false;
    }
    try {
      Zn local = zn;
      SharedRootsScope shared(&roots);
      SolveUnit(*u, n, local);
      if (u->normResult < 0) {
        lower_last(i);
      } else if (u->normResult == 1 &&
                 EvaluateCandidates(*u, n, local, depth, pmax, redo, sieve, spare)) {
        lower_last(i);
      }
    } catch (...) {
      // The serial search would stop here, after the lines of the entries before this one.
      u->error = std::current_exception();
      lower_last(i);
      return false;
    }
    return true;
  });
  // What the serial search would have printed, up to its decision.
  int nbD = 0;
  for (size_t i = 0; i < units.size(); ++i) {
    SearchUnit& u = units[i];
    u.pre.Replay();
    if (u.kind == kUnitEnd && verbose >= 0) OutPrintf("%%!%% No next D\n");
    if (u.kind != kUnitEntry) return kSearchFailed;
    if (u.error) {
      u.norm.Replay();
      for (CandidateOutcome& o : u.outs) o.lines.Replay();
      std::rethrow_exception(u.error);
    }
    u.norm.Replay();
    if (u.normResult < 0) return kSearchFailed;
    if (u.normResult == 0) continue;
    ++nbD;
    if (verbose > 0) OutPrintf("%% next D is D_%d = %d at %lfs\n", u.rank, u.res.D, CpuSeconds());
    if (!presieve.empty()) {
      presieve.Replay();
    }
    for (size_t c = 0; c < u.outs.size(); ++c) {
      CandidateOutcome& o = u.outs[c];
      o.lines.Replay();
      if (!o.accept) continue;
      RecordStep(step, zn, StepD(u.res, c), u.rank, u.res, u.res.cands[c], u.root);
      next = std::move(o.next);
      if (verbose > 0) OutPrintf("%% Number of D tried was %d\n", nbD);
      return o.r;
    }
  }
  // Not reached: the list ends with an end entry.
  return kSearchFailed;
}

}  // namespace

int SearchStep(Zn& next, Zn& zn, cert& step, int depth, int pmax, int redo, bool wholeList,
               const SieveTables* sieve, SieveTables* spare) {
  DList dl;
  DListOpen(dl, DataFile("Data/orpa.pkg.DfD"), step.rgD);
  if (!wholeList && !settings.kestin) dl.maxDegree = DegreeCap(NatBits(ZnModulus(zn)));
  GenusCacheClear();
  // Prime-order mode stops at its first step, and the early-abort search (-E) and forced
  // factoring (-Z) change the search as it goes: these search on one thread.
  if (ThreadCount() > 1 && !settings.kestin && !settings.eas && !settings.force &&
      !InParallelWork())
    return SearchStepInParallel(next, zn, step, depth, pmax, redo, dl, sieve, spare);
  return SearchStepInOrder(next, zn, step, depth, pmax, redo, dl, sieve, spare);
}

int Descend(cert* tabcert, int& depth, const Zn& zn, BigNat& p, int ntab, DescentStats* stats,
            const AcceptedStep* accepted) {
  const int verbose = settings.orpaverbose;
  const std::string primefile = DataFile("Data/difnp5e6.data");
  Zn cur = zn;
  BigNat n = ZnModulus(cur);
  const int first = depth;
  int k = depth;
  // After a failed step: step k - 1 is searched again, after the discriminant it used. False
  // when that is not allowed or there is no step before.
  auto Backtrack = [&]() {
    if (!settings.back) {
      OutPrintf("%%W%% no backtrack authorized\n");
      return false;
    }
    if (k == 0) {
      if (verbose >= 0) OutPrintf("%%!%% Sorry: couldn't do that one\n");
      return false;
    }
    if (verbose >= 0) OutPrintf("%%W%% BACKTRACK\n");
    cur = tabcert[k - 1].N;
    n = ZnModulus(cur);
    k -= 2;
    if (verbose > 0) OutPrintf("%% End of depth %d at %lf s\n\n", k, CpuSeconds());
    return true;
  };
  while (AboveStop(n)) {
    ++k;
    // The last record is kept for the final small prime.
    if (k >= ntab - 1) {
      OutPrintf("%%!%% The chain needs more than %d steps: no room is left for step %d\n", ntab - 1,
             k);
      return kUndecided;
    }
    HistoryStepBegins(k, n);
    int pmax = ReadPmax(NatBits(n));
    long double t0 = ThreadCpuTimeMs();
    // Forced factoring sieves the discriminants above 4 to twice the bound.
    SieveTables sieve, spare;  // the step's presieve; the redos presieve further into spare
    PreSieveWithTabCompactMax(sieve, n, primefile, settings.force ? 2 * pmax : pmax,
                              kSieveTableMin);
    if (verbose > 0) OutPrintf("%%T%% Presieve: %lf\n", ThreadCpuSecondsSince(t0));

    Zn next;
    const long roots0 = CharacterRootsComputed();
    int r = SearchStep(next, cur, tabcert[k], k, pmax, 0, false, &sieve, &spare);
    if (r == kSearchFailed) {
      if (stats) ++stats->failedSearches;
      if (settings.kestin) {
        OutPrintf("%%Kestin: no result\n");
        throw StopProgram{0};
      }
      if (!settings.again) {
        OutPrintf("%%W%% Again not authorized\n");
      } else {
        // Each redo level looks up a larger size class: larger sieve bounds, then factoring
        // of the cofactors. The deeper level costs far more than a backtrack, which gives the
        // step a new number to search for: it is for the steps that cannot backtrack.
        const int levels = k == 0 || !settings.back ? kRedoLevels : 1;
        for (int redo = 1; redo <= levels && r == kSearchFailed; ++redo) {
          if (verbose >= 0) OutPrintf(redo == 1 ? "%%W%% REDO\n" : "%%W%% REDO with deeper factoring\n");
          // A step that cannot backtrack reads the whole list in its redos.
          r = SearchStep(next, cur, tabcert[k], k, ReadPmax(NatBits(n), redo), redo,
                         levels == kRedoLevels, &sieve, &spare);
          if (r == kSearchFailed && redo == 1 && verbose >= 0)
            OutPrintf("%%!%%\n%%!%% One redo was not enough...\n%%!%%\n");
        }
        if (r != kSearchFailed && stats) ++stats->redoSuccesses;
      }
    }
    if (stats)
      stats->maxRootsPerStep =
          std::max(stats->maxRootsPerStep, static_cast<int>(CharacterRootsComputed() - roots0));
    if (r == kSearchFailed) {
      if (stats) ++stats->backtracks;
      if (Backtrack()) continue;
      if (verbose >= 0) PrintNoOrderReason(k);
      return kUndecided;
    }

    cert& st = tabcert[k];
    // The step after this one proves a new number: its search starts at the top of the list.
    if (k + 1 < ntab) tabcert[k + 1].rgD = 0;
    HistoryStepAccepted(k, st);
    if (r == kSearchFactored) {
      if (verbose > 0) OutPrintf("%% Cofactor is 1\n");
      BigNat q = NextOfFactoredOrder(st.factors);
      if (AboveStop(q)) {
        cur = ZnCreate(q);
      } else {
        p = q;
        cur = ZnCreate(NatFromUint(1));
      }
    } else {
      cur = std::move(next);
    }
    n = ZnModulus(cur);
    if (r == kSearchPrp && !AboveStop(n)) p = n;
    if (accepted && settings.delay && AboveStop(n)) (*accepted)(k, st, cur);
    if (!settings.delay) {
      // Nodelay mode proves each step as soon as it is found.
      Zn pz;
      const Zn* nx = &cur;
      if (!AboveStop(n)) {
        pz = ZnCreate(p);
        nx = NextOfLastStep(st, pz);
      }
      const int pr = ProveStepNow(st, k, nx);
      if (pr != kPrime) {
        if (k > 0) {
          if (Backtrack()) continue;
          return kUndecided;
        }
        if (pr == kComposite && verbose >= 0) OutPrintf("%% Original number composite\n");
        return pr;
      }
    }
    if (verbose > 0) OutPrintf("%% End of depth %d at %lf s\n\n", k, CpuSeconds());
    // Prime-order mode wants the curve of the first step only.
    if (settings.kestin) break;
  }
  if (k == first) p = n;
  depth = k;
  return 1;
}

}  // namespace orpa
