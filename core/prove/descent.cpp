#include "core/prove/descent.h"

#include <algorithm>
#include <string>

#include "core/bignum/smin.h"
#include "core/bignum/word.h"
#include "core/common/diagnostics.h"
#include "core/common/output.h"
#include "core/common/parallel.h"
#include "core/common/settings.h"
#include "core/common/timer.h"
#include "core/modular/zn_prime.h"
#include "core/prove/dlist.h"
#include "core/prove/factor_order.h"
#include "core/prove/format_step.h"
#include "core/prove/history.h"
#include "core/prove/prove_phase.h"
#include "core/prove/sieve.h"
#include "core/prove/step_search.h"

namespace orpa {

namespace {

// The sieve tables reach at least this far, so that the shrinking numbers of a chain do not
// rebuild them.
constexpr int kSieveTableMin = 350000;
// A failed search is redone up to this many times, each time with the bounds of a larger size
// class.
constexpr int kRedoLevels = 2;
// The first pass of a ranked search reads the discriminants built from the odd primes up to
// 200: at most 46 prime characters, of which about half are squares mod N and need a root.
// Without the cap a 1000-digit step computed a root for most of the primes up to 5000 that the
// list holds, which cost more than its probable-prime tests. The second pass takes the primes
// up to 1000, the third all.
constexpr int kRankedCharacterCap = 200;
constexpr int kWiderCharacterCap = 1000;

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

}  // namespace

bool StepIsProvable(int D, SearchResult result, Factor* list, const BigNat& n, const BigNat& next) {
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

SearchResult SearchStep(Zn& next, Zn& zn, cert& step, int depth, int pmax, int redo, bool wholeList,
                        const SieveTables* sieve, SieveTables* spare) {
  DList dl;
  DListOpen(dl, DataFile("Data/orpa.pkg.DfD"), step.rgD);
  const int bits = NatBits(ZnModulus(zn));
  SearchPolicy policy = MakeSearchPolicy(bits, pmax, redo, depth);
  if (!wholeList && !settings.kestin) {
    dl.maxDegree = DegreeCap(bits);
    // A ranked first search that reads its list to the end reads it again for the entries of
    // larger characters, before it gives up.
    if (!policy.inListOrder) dl.maxPrime = kRankedCharacterCap;
    if (dl.maxPrime > 0) policy.widen = {kWiderCharacterCap, 0};
  }
  GenusCacheClear();
  return RunStepSearch(next, zn, step, policy, dl, sieve, spare);
}

DescentResult Descend(cert* tabcert, int& depth, const Zn& zn, BigNat& p, int ntab,
                      DescentStats* stats, const AcceptedStep* accepted) {
  const int verbose = settings.orpaverbose;
  const std::string primefile = DataFile(kPrimeDiffFile);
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
      return DescentResult::kUndecided;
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
    SearchResult r = SearchStep(next, cur, tabcert[k], k, pmax, 0, false, &sieve, &spare);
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
          if (verbose >= 0)
            OutPrintf(redo == 1 ? "%%W%% REDO\n" : "%%W%% REDO with deeper factoring\n");
          // A step that cannot backtrack reads the whole list in its redos, and so does a
          // ranked search, whose first pass has tested every candidate of its list.
          r = SearchStep(next, cur, tabcert[k], k, ReadPmax(NatBits(n), redo), redo,
                         levels == kRedoLevels || RankedSearchAt(NatBits(n)), &sieve, &spare);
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
      return DescentResult::kUndecided;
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
      const Verdict pr = ProveStepNow(st, k, nx);
      if (pr != kPrime) {
        if (k > 0) {
          if (Backtrack()) continue;
          return DescentResult::kUndecided;
        }
        if (pr == kComposite && verbose >= 0) OutPrintf("%% Original number composite\n");
        return pr == kComposite ? DescentResult::kComposite : DescentResult::kUndecided;
      }
    }
    if (verbose > 0) OutPrintf("%% End of depth %d at %lf s\n\n", k, CpuSeconds());
    // Prime-order mode wants the curve of the first step only.
    if (settings.kestin) break;
  }
  if (k == first) p = n;
  depth = k;
  return DescentResult::kChainBuilt;
}

}  // namespace orpa
