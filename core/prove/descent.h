// core/prove/descent.h — the chain of probable primes N_0 > N_1 > ... down to a prime of at
// most 100: one step record per link, with redo, backtracking and the early-abort search.
#pragma once

#include <functional>

#include "core/bignum/bignat.h"
#include "core/modular/zn.h"
#include "core/modular/zn_prime.h"
#include "core/prove/cert.h"
#include "core/prove/factor_order.h"
#include "core/prove/sieve.h"

namespace orpa {

// The chain stops at the first number that is at most this.
constexpr int kDescentStop = 100;

// Results of SearchStep: nothing found, the order factored completely, the order is
// (factored part) * q with q a probable prime. A scoped type; the names are used unqualified.
enum class SearchResult { kSearchFailed = 0, kSearchFactored = 1, kSearchPrp = 2 };
using enum SearchResult;
// The search's result for a candidate order accepted with this result of FactorOrder.
inline SearchResult ToSearchResult(OrderResult r) {
  switch (r) {
    case kOrderFactored:
      return kSearchFactored;
    case kOrderPrp:
      return kSearchPrp;
    case kOrderRejected:
      break;
  }
  return kSearchFailed;
}

// The largest degree |h|/g of the discriminants that the search of a step of a `bits`-bit
// number reads: 8 (the degrees of the shipped records) up to 2048 bits, else 0, the whole
// list. The redos of a step that cannot backtrack, and those of a ranked search, always read
// the whole list.
int DegreeCap(int bits);

// One step: walks the discriminant list from step.rgD until a candidate order of the modulus
// of zn is accepted, and records it in step (N, D, rgD, h, g, A, B, root, m, mlen, factors).
// next receives the next number of the chain (1 for a completely factored order).
// Below 2048 bits only the degrees up to DegreeCap are read, unless wholeList is set (the
// redos of a step that cannot backtrack or of a ranked search, and prime-order mode); a ranked
// first search reads the discriminants of small characters first (step_search.h). sieve is the
// presieve of the step; when it is null or does not reach the bound of the search, the search
// presieves into *spare (kept by the caller across the searches of one step) or into tables of its
// own.
SearchResult SearchStep(Zn& next, Zn& zn, cert& step, int depth, int pmax, int redo,
                        bool wholeList = false, const SieveTables* sieve = nullptr,
                        SieveTables* spare = nullptr);

// What Descend ends with (a scoped type: a built chain is no verdict, the chain is still to be
// proved).
enum class DescentResult {
  kChainBuilt,  // depth and p are set
  kUndecided,   // no step found, no room for the chain, or (nodelay) a step's proof failed
  kComposite,   // nodelay mode: the proof of step 0 showed the number composite
};
// The verdict on the number when no chain was built (kChainBuilt gives kUndecided).
inline Verdict ToVerdict(DescentResult r) {
  return r == DescentResult::kComposite ? kComposite : kUndecided;
}

// Builds the chain from the number of zn, starting after step `depth` (-1 for a new number).
// On kChainBuilt, depth is the index of the last step and p the final prime (at most 100);
// kUndecided when a step could not be found after the redos and backtracking (or the chain
// would not fit in the ntab records of tabcert). Prime-order mode stops after the first step
// (p is then not set).
// stats, when given, counts the searches that failed on their first pass, the redos that
// found a step, and the searches that failed altogether (each then backtracks or ends).
struct DescentStats {
  int failedSearches = 0;
  int redoSuccesses = 0;
  int backtracks = 0;
  int maxRootsPerStep = 0;  // square roots of characters that one step's searches computed
};
// accepted, when given, is told of every step k accepted in delay mode whose next number is
// above the stop bound, with that number (the step may still be replaced by a backtrack).
using AcceptedStep = std::function<void(int k, const cert& step, const Zn& next)>;
DescentResult Descend(cert* tabcert, int& depth, const Zn& zn, BigNat& p, int ntab = kTabCertSize,
                      DescentStats* stats = nullptr, const AcceptedStep* accepted = nullptr);

// The largest node of a factor list (null for an empty list).
Factor* LargestFactor(Factor* list);

// Whether every prime the proof of a step rests on can be proved: the next number is proved by
// the chain; the primes of the factored part, when the proof needs them, must be below 2^64
// (where WordIsPrime is exact). They are needed when the order factored completely
// (kSearchFactored: the largest prime is handed on and must be a probable prime) and when the next
// number is too small for the theorem of the step (Smin for D >= 2, (2q +/- 1)^2 > N for N -/+ 1).
bool StepIsProvable(int D, SearchResult result, Factor* list, const BigNat& n, const BigNat& next);

// The next number of a completely factored order: its largest prime. Above the stop bound one
// power of it leaves the list (the chain proves it); otherwise it stays and ends the chain.
BigNat NextOfFactoredOrder(FactorList& list);

}  // namespace orpa
