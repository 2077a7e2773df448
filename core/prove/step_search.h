// core/prove/step_search.h — the search of one step of the descent: candidate orders gathered
// from a window of the discriminant list and tested in a fixed order, list order or ranked by
// their expected cost per bit removed.
//
// A window is a run of consecutive admissible entries of the list. The norm test and the
// sieve of every entry of the window run first (on all threads); the window ends after one
// entry with a norm per thread (list order) or at the first entry where the expected number of
// acceptable orders gathered so far reaches the policy's target (ranked: cheapest expected cost
// per bit first, list order between equals). Its candidates then go out in that order, one to
// each free thread, until one is accepted; the first acceptable one in that order is the step.
// A window without one is followed by the next. The windows, the order and the choice depend
// only on N and the policy, never on the number of threads, and so do the lines printed: in
// list order those of a walk of one entry at a time, ranked the entries of a window in list
// order, then the tested candidates in rank order up to the chosen one.
#pragma once

#include <cstdint>
#include <vector>

#include "core/modular/zn.h"
#include "core/prove/cert.h"
#include "core/prove/descent.h"
#include "core/prove/dlist.h"
#include "core/prove/sieve.h"

namespace orpa {

// How a search chooses its step.
struct SearchPolicy {
  int pmax = 0;         // sieve bound
  int redo = 0;         // redo level (0: the first search of the step)
  int depth = 0;        // index of the step in the chain
  int minGain = 0;      // bits the sieve must take off an order before it is tested
  double target = 1.5;  // expected acceptable orders a window gathers
  // In list order: the first acceptable candidate in list order is the step, as a walk of the
  // list one entry at a time finds it; a window holds `windowNorms` entries with a norm, so that
  // the threads test the candidates of several entries at once. Otherwise ranked by cost.
  bool inListOrder = false;
  int windowNorms = 1;
  int maxEntries = 0;  // entries with a norm after which the search gives up (0: no limit)
  // When nonzero, the candidates of a block of entries are sieved together to this bound by
  // the batch sieve (batch_sieve.h), in place of the per-prime sieve to pmax.
  uint64_t batchBound = 0;
  int threads = 1;  // threads of the search
  // When the list ends, the search reads it again from its first entry with the next bound on
  // the characters (0: every entry), taking only the entries it has not read yet.
  std::vector<int> widen;
};

// The policy of a search of level `redo` for a number of `bits` bits with sieve bound pmax.
SearchPolicy MakeSearchPolicy(int bits, int pmax, int redo, int depth);

// The bound of the batch sieve of the first search of a `bits`-bit number (0: the per-prime
// sieve to the size class's bound).
uint64_t BatchSieveBound(int bits);

// Whether the searches of a `bits`-bit number rank their candidates by cost (else they take the
// first acceptable one in list order).
bool RankedSearchAt(int bits);

// Runs the search on the list dl (opened at step.rgD) for the modulus of zn with the sieve
// tables `sieve` (or *spare, presieved here when the tables do not reach pmax): fills step and
// next as SearchStep does and returns its result (kSearchFailed when the list ends, on an
// error of the list, or after maxEntries).
SearchResult RunStepSearch(Zn& next, Zn& zn, cert& step, const SearchPolicy& policy, DList& dl,
                           const SieveTables* sieve, SieveTables* spare);

}  // namespace orpa
