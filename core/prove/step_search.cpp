#include "core/prove/step_search.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <exception>
#include <limits>
#include <optional>
#include <vector>

#include "core/bignum/smin.h"
#include "core/bignum/word.h"
#include "core/common/diagnostics.h"
#include "core/common/output.h"
#include "core/common/parallel.h"
#include "core/common/settings.h"
#include "core/common/timer.h"
#include "core/modular/zn_prime.h"
#include "core/prove/batch_sieve.h"
#include "core/prove/descent.h"
#include "core/prove/factor_order.h"
#include "core/prove/format_step.h"

namespace orpa {
namespace {

constexpr double kEulerGamma = 0.5772156649015329;
// How much more than a typical step a candidate may cost per bit and still be tested at once.
constexpr double kCostSlack = 3.0;
// The entries a search reads ahead, at least, when it sieves them in batches: a batch of a few
// dozen orders costs several times less per order than a batch of two.
constexpr int kBatchBlock = 128;

// The probability that a cofactor of `bits` bits with no prime factor up to pmax is prime.
double PrimeChance(int bits, double pmax) {
  if (bits < 2) return 1.0;
  return std::min(1.0, std::exp(kEulerGamma) * std::log(pmax) / (bits * std::log(2.0)));
}

// The minimum gain of a ranked first search with sieve bound pmax: half the bits of the bound
// and one more.
int MinGainBits(double pmax) {
  return static_cast<int>(std::log2(pmax) / 2) + 1;
}

// The expected cost of proving a step whose class polynomial has degree hg (0 for the
// classical steps), in units of one probable-prime test of N: the root of the polynomial and
// the curve's scalar multiplications.
double StepProofUnits(int hg) {
  // Measured on 1000-digit steps (one core): a step of degree 1 costs about ten tests, one of
  // degree 4 about 25, one of degree 9 about 65.
  return 8.0 + 2.2 * std::pow(static_cast<double>(hg), 1.5);
}

// The D of the step that candidate i of res makes: the classical entry offers N - 1
// (recorded as D = -1) and N + 1 (D = 1).
int StepD(const NormResult& res, size_t i) {
  return res.D <= 1 ? (i == 0 ? -1 : 1) : res.D;
}

// The degree of the class polynomial of an entry (0 for the classical entry and D = 3, 4).
int EntryDegree(const NormResult& res) {
  return res.D > 4 ? std::abs(res.h / res.g) : 0;
}

// One admissible entry of the list with its norm test and the sieve of its candidates.
struct EntryUnit {
  enum Kind { kEntry, kEnd, kError } kind = kEntry;
  CapturedOutput pre;   // what reading the list printed on the way to this entry
  CapturedOutput work;  // what the norm test and the sieves printed
  int rank = 0;
  DEntry e;
  bool solved = false;
  int normResult = 0;  // 1 a norm, 0 not, -1 the search ends here
  NormResult res;
  Residue root;
  std::vector<int> gain;     // bits the sieve took off each candidate
  std::vector<int> cofBits;  // bits of what is left
  std::exception_ptr error;  // what stopped the work on this entry, printed lines kept
};

// One candidate of a window, with its place in the ranking.
struct RankedCandidate {
  int unit = 0, cand = 0;
  double score = 0;
};

// The test of one candidate, as a single thread makes it.
struct CandidateTest {
  CapturedOutput lines;
  SearchResult r = kSearchFailed;
  bool accept = false;
  Zn next;
  std::exception_ptr error;
};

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

// One candidate order of the entry res after its sieve: the factoring of the order and the
// checks of the step it would make. Returns the result of FactorOrder (cnext set) and sets
// accept; the candidates that options rule out return kSearchFailed.
SearchResult TryCandidate(Zn& cnext, bool& accept, Candidate& c, const NormResult& res, int i,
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
  const SearchResult r =
      ToSearchResult(FactorOrder(cnext, c.factors, c.m, zn, c.hasAB ? &c.A : nullptr,
                                 c.hasAB ? &c.B : nullptr, D, depth, hg, redo));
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

// The bits that the primes of the sieve list take off m.
int SieveGain(const BigNat& m, const Factor* list, int& cofBits) {
  BigInt cof = IntFromNat(m);
  for (const Factor* f = list; f; f = f->next.get()) {
    BigInt p = IntFromNat(f->f);
    if (p > 1) mpz_remove(cof.get_mpz_t(), cof.get_mpz_t(), p.get_mpz_t());
  }
  cofBits = cof == 0 ? 0 : static_cast<int>(mpz_sizeinbase(cof.get_mpz_t(), 2));
  return NatBits(m) - cofBits;
}

class StepSearch {
 public:
  StepSearch(Zn& zn, const SearchPolicy& policy, DList& dl, const SieveTables* sieve,
             SieveTables* spare)
      : zn_(zn),
        n_(ZnModulus(zn)),
        policy_(policy),
        dl_(dl),
        sieve_(sieve),
        spare_(spare),
        rank_(0),
        roots_(zn) {
    if (policy.batchBound > 0) table_ = SmoothTableFor(policy.batchBound);
    search_ = 1.5 / PrimeChance(NatBits(n_), Bound());
    const double meanGain = 1.5 * std::log2(std::max(2.0, Bound()));
    maxScore_ = policy.redo == 0 && !policy.inListOrder
                    ? kCostSlack * (search_ + StepProofUnits(4)) / meanGain
                    : std::numeric_limits<double>::infinity();
  }

  SearchResult Run(Zn& next, cert& step);

 private:
  // The bound the candidates are sieved to.
  double Bound() const {
    return static_cast<double>(policy_.batchBound > 0 ? policy_.batchBound : policy_.pmax);
  }
  void Presieve();
  void BatchSieve(const std::vector<EntryUnit*>& units);
  bool Read(size_t upto);
  void Solve(size_t from, size_t to);
  void SolveUnit(EntryUnit& u);
  // The context a task works on: a copy of its own on several threads, the search's on one.
  Zn& Local(std::optional<Zn>& copy) {
    if (policy_.threads <= 1) return zn_;
    copy.emplace(zn_);
    return *copy;
  }
  size_t WindowEnd(size_t from, bool& stop);
  double Eligible(const EntryUnit& u, size_t c) const;
  double Score(const EntryUnit& u, size_t c) const;
  std::vector<RankedCandidate> Reserve(size_t to) const;
  std::vector<RankedCandidate> Rank(size_t from, size_t to) const;
  void ReplayEntries(size_t from, size_t to);
  int Test(const std::vector<RankedCandidate>& order, std::vector<CandidateTest>& tests);
  void ReplayTests(std::vector<CandidateTest>& tests, int upto);
  SearchResult Accept(Zn& next, cert& step, const RankedCandidate& rc, CandidateTest& t);
  bool RunInListOrder(Zn& next, cert& step, size_t from, size_t to, SearchResult& r);

  Zn& zn_;
  const BigNat n_;
  const SearchPolicy policy_;
  DList& dl_;
  const SieveTables* sieve_;
  SieveTables* spare_;
  SieveTables own_;
  int rank_;
  int startRank_ = 0;
  size_t startNext_ = 0;
  size_t widened_ = 0;  // the bounds of policy_.widen taken so far
  SharedRoots roots_;
  std::shared_ptr<const SmoothTable> table_;  // the batch sieve's primes (batchBound > 0)
  CapturedOutput presieve_;
  bool presieveShown_ = false;
  bool ended_ = false;
  std::deque<EntryUnit> units_;
  int nbD_ = 0;          // entries with a norm shown so far
  double search_ = 0;    // the search's share of a step, in probable-prime tests
  double maxScore_ = 0;  // the largest cost per bit that is tested
};

// The residues of N + 1 that the sieves need are made before any worker reads them.
void StepSearch::Presieve() {
  if (spare_ == nullptr) spare_ = &own_;
  const int reach = settings.force ? 2 * policy_.pmax : policy_.pmax;
  if (SieveTablesFit(sieve_, n_, reach) || SieveTablesFit(spare_, n_, reach)) return;
  OutputCapture capture(presieve_);
  PreSieveWithTabCompactMax(*spare_, n_, DataFile(kPrimeDiffFile), reach);
}

// Reads the list until `upto` units are known or the list stops; false when it stopped.
bool StepSearch::Read(size_t upto) {
  while (units_.size() < upto && !ended_) {
    units_.emplace_back();
    EntryUnit& u = units_.back();
    int r;
    {
      OutputCapture capture(u.pre);
      r = NextD(dl_, rank_, n_, u.e);
    }
    u.rank = rank_;
    if (r == 0 && widened_ < policy_.widen.size()) {
      // More characters: the entries built from them, from the top of the list.
      dl_.minPrime = dl_.maxPrime;
      dl_.maxPrime = policy_.widen[widened_++];
      dl_.next = startNext_;
      rank_ = startRank_;
      units_.pop_back();
      continue;
    }
    if (r <= 0) {
      u.kind = r < 0 ? EntryUnit::kError : EntryUnit::kEnd;
      ended_ = true;
    }
  }
  return units_.size() >= upto;
}

void StepSearch::SolveUnit(EntryUnit& u) {
  std::optional<Zn> copy;
  Zn& local = Local(copy);
  SharedRootsScope shared(&roots_);
  OutputCapture capture(u.work);
  if (u.e.D >= 2) u.root = ZnNew(local);
  u.normResult = TestNorm(u.res, u.root, u.e, local, n_);
  if (u.normResult != 1) return;
  NormResult& res = u.res;
  FactorList slots[6];
  int e = 0;
  u.gain.assign(res.cands.size(), 0);
  u.cofBits.assign(res.cands.size(), 0);
  if (table_) return;  // sieved with the other entries of its block
  for (size_t i = 0; i < res.cands.size(); ++i) {
    Candidate& c = res.cands[i];
    if (e == 0) SieveCandidates(n_, policy_.pmax, res.D, c.A, c.B, slots, sieve_, spare_);
    c.factors = std::move(slots[e]);
    e = res.D == 3 ? e + 1 : 1 - e;
    u.gain[i] = SieveGain(c.m, c.factors.get(), u.cofBits[i]);
  }
}

// The norm tests and sieves of the units [from, to) not yet solved, on all threads.
void StepSearch::Solve(size_t from, size_t to) {
  std::vector<EntryUnit*> todo;
  for (size_t i = from; i < to && i < units_.size(); ++i)
    if (units_[i].kind == EntryUnit::kEntry && !units_[i].solved) todo.push_back(&units_[i]);
  auto work = [&](int i) {
    EntryUnit& u = *todo[i];
    try {
      SolveUnit(u);
    } catch (...) {
      u.error = std::current_exception();
    }
    u.solved = true;
  };
  if (policy_.threads > 1)
    ParallelFor(static_cast<int>(todo.size()), work);
  else
    for (size_t i = 0; i < todo.size(); ++i) work(static_cast<int>(i));
  if (table_) BatchSieve(todo);
}

// The candidates of the units with a norm, sieved as one batch: the smooth part of each order,
// then its primes, pushed as the per-prime sieve pushes them. What the sieve found does not
// depend on the other members of the batch.
void StepSearch::BatchSieve(const std::vector<EntryUnit*>& units) {
  std::vector<EntryUnit*> sieved;  // the units with a norm, their orders at first[i] in xs
  std::vector<size_t> first;
  std::vector<BigInt> xs;
  for (EntryUnit* u : units) {
    if (u->error || u->normResult != 1) continue;
    sieved.push_back(u);
    first.push_back(xs.size());
    for (const Candidate& c : u->res.cands) xs.push_back(IntFromNat(c.m));
  }
  if (xs.empty()) return;
  std::vector<BigInt> parts;
  BatchSmoothParts(parts, xs, *table_, policy_.threads);
  // One unit per task: its candidates, its gains and its error are its task's alone.
  auto work = [&](int i) {
    EntryUnit& u = *sieved[i];
    try {
      for (size_t k = 0; k < u.res.cands.size(); ++k) {
        Candidate& c = u.res.cands[k];
        if (!FactorSmoothPart(c.factors, parts[first[i] + k], table_->bound))
          Fatal(kInternalErrorStatus, stderr,
                "%%!%% The smooth part of a candidate order has a prime above %llu\n",
                static_cast<unsigned long long>(table_->bound));
        u.gain[k] = SieveGain(c.m, c.factors.get(), u.cofBits[k]);
      }
    } catch (...) {
      u.error = std::current_exception();
    }
  };
  const int count = static_cast<int>(sieved.size());
  if (policy_.threads > 1)
    ParallelFor(count, work);
  else
    for (int i = 0; i < count; ++i) work(i);
}

// The end of the window that starts at unit `from`: one past its last unit. stop is set when
// the window ends at the end of the list, at an error, or at the limit of entries.
size_t StepSearch::WindowEnd(size_t from, bool& stop) {
  // On one thread an entry is solved when the walk reaches it: nothing is done ahead.
  // A batch sieve works on a block of entries: on one thread too, a block is read ahead.
  const int perThreads = policy_.threads > 1 ? 8 * policy_.threads : 1;
  const int block = table_ ? std::max(kBatchBlock, perThreads) : perThreads;
  double expected = 0;
  int norms = nbD_;
  stop = false;
  for (size_t i = from;; ++i) {
    if (i >= units_.size()) {
      // Read and solve the next block at once, so that every thread has work.
      Read(i + block);
      Solve(i, i + block);
      if (i >= units_.size()) {
        stop = true;
        return i;
      }
    }
    const EntryUnit& u = units_[i];
    if (u.kind != EntryUnit::kEntry || u.error || u.normResult < 0) {
      stop = true;
      return i + 1;
    }
    if (u.normResult != 1) continue;
    ++norms;
    for (size_t c = 0; c < u.res.cands.size(); ++c)
      if (Eligible(u, c) >= 0) expected += PrimeChance(u.cofBits[c], Bound());
    if (policy_.maxEntries > 0 && norms > policy_.maxEntries) {
      stop = true;
      return i + 1;
    }
    if (policy_.inListOrder ? norms - nbD_ >= policy_.windowNorms : expected >= policy_.target)
      return i + 1;
  }
}

// The expected cost per bit of candidate c of u, or -1 when the first search of a step does
// not test it: the search of a step costs about 1.5 probable-prime tests per chance of a prime
// cofactor, and the proof of the step adds its own. A candidate must take minGain bits off its
// order, and cost at most twice what a step of degree 4 with one and a half times the mean gain
// of the sieve costs: a larger class polynomial pays only for a much longer stride.
double StepSearch::Eligible(const EntryUnit& u, size_t c) const {
  if (u.gain[c] < policy_.minGain) return -1;
  const double score = Score(u, c);
  return score <= maxScore_ ? score : -1;
}

double StepSearch::Score(const EntryUnit& u, size_t c) const {
  return (search_ + StepProofUnits(EntryDegree(u.res))) / std::max(1, u.gain[c]);
}

// The candidates of the units [0, to) that were not tested for their gain or their cost, ranked.
std::vector<RankedCandidate> StepSearch::Reserve(size_t to) const {
  std::vector<RankedCandidate> order;
  for (size_t i = 0; i < to && i < units_.size(); ++i) {
    const EntryUnit& u = units_[i];
    if (u.kind != EntryUnit::kEntry || u.error || u.normResult != 1) continue;
    for (size_t c = 0; c < u.res.cands.size(); ++c)
      if (Eligible(u, c) < 0)
        order.push_back({static_cast<int>(i), static_cast<int>(c), Score(u, c)});
  }
  std::stable_sort(
      order.begin(), order.end(),
      [](const RankedCandidate& a, const RankedCandidate& b) { return a.score < b.score; });
  return order;
}

// The candidates of the window ranked by expected cost per bit, list order between equals (and
// always in prime-order mode).
std::vector<RankedCandidate> StepSearch::Rank(size_t from, size_t to) const {
  std::vector<RankedCandidate> order;
  for (size_t i = from; i < to; ++i) {
    const EntryUnit& u = units_[i];
    if (u.kind != EntryUnit::kEntry || u.error || u.normResult != 1) continue;
    for (size_t c = 0; c < u.res.cands.size(); ++c) {
      const double score = Eligible(u, c);
      if (score >= 0) order.push_back({static_cast<int>(i), static_cast<int>(c), score});
    }
  }
  if (!policy_.inListOrder)
    std::stable_sort(
        order.begin(), order.end(),
        [](const RankedCandidate& a, const RankedCandidate& b) { return a.score < b.score; });
  return order;
}

// What the units [from, to) printed, in list order.
void StepSearch::ReplayEntries(size_t from, size_t to) {
  const int verbose = settings.orpaverbose;
  for (size_t i = from; i < to && i < units_.size(); ++i) {
    EntryUnit& u = units_[i];
    u.pre.Replay();
    if (u.kind != EntryUnit::kEntry) continue;
    if (u.normResult == 1) {
      ++nbD_;
      if (verbose > 0) OutPrintf("%% next D is D_%d = %d at %lfs\n", u.rank, u.res.D, CpuSeconds());
      if (!presieveShown_) {
        presieve_.Replay();
        presieveShown_ = true;
      }
    }
    u.work.Replay();
    if (u.error) std::rethrow_exception(u.error);
  }
}

// Tests the candidates in rank order, a chunk of one per thread at a time; the first
// acceptable one becomes the step.
// Tests the candidates in their order into tests; returns the index of the first acceptable one
// in that order, or -1. The candidates go out in order, one to each thread that is free; once
// one is accepted no further one goes out. Every candidate before it has been handed out, so
// the first accepted one in order is among those tested, whatever the number of threads. Lines
// are kept in the tests, not printed.
int StepSearch::Test(const std::vector<RankedCandidate>& order, std::vector<CandidateTest>& tests) {
  tests.clear();
  tests.resize(order.size());
  auto work = [&](int j) {
    const RankedCandidate& rc = order[j];
    EntryUnit& u = units_[rc.unit];
    CandidateTest& t = tests[j];
    OutputCapture capture(t.lines);
    try {
      std::optional<Zn> copy;
      Zn& local = Local(copy);
      t.r = TryCandidate(t.next, t.accept, u.res.cands[rc.cand], u.res, rc.cand, n_, local,
                         policy_.depth, policy_.redo);
    } catch (...) {
      t.error = std::current_exception();
    }
    return !t.accept && !t.error;
  };
  const int count = static_cast<int>(order.size());
  if (policy_.threads > 1) {
    ParallelForWhile(count, work);
  } else {
    for (int j = 0; j < count && work(j);) ++j;
  }
  for (int j = 0; j < count; ++j)
    if (tests[j].accept || tests[j].error) return tests[j].accept ? j : -1;
  return -1;
}

// The lines of the tests [0, upto] (all with upto < 0) in order; a test that stopped on an error
// rethrows it after its lines.
void StepSearch::ReplayTests(std::vector<CandidateTest>& tests, int upto) {
  for (size_t j = 0; j < tests.size() && (upto < 0 || static_cast<int>(j) <= upto); ++j) {
    tests[j].lines.Replay();
    if (tests[j].error) std::rethrow_exception(tests[j].error);
  }
}

// Candidate `at` of the order becomes the step.
SearchResult StepSearch::Accept(Zn& next, cert& step, const RankedCandidate& rc, CandidateTest& t) {
  EntryUnit& u = units_[rc.unit];
  RecordStep(step, zn_, StepD(u.res, rc.cand), u.rank, u.res, u.res.cands[rc.cand], u.root);
  next = std::move(t.next);
  if (settings.orpaverbose > 0) OutPrintf("%% Number of D tried was %d\n", nbD_);
  return t.r;
}

// A window in list order prints what the walk of one entry at a time prints: each entry's
// lines, then the tests of its candidates, up to the accepted one. Returns whether the window
// ends the search there (a step, or the entry where the search stops), with r set.
bool StepSearch::RunInListOrder(Zn& next, cert& step, size_t from, size_t to, SearchResult& r) {
  const std::vector<RankedCandidate> order = Rank(from, to);
  std::vector<CandidateTest> tests;
  const int accepted = Test(order, tests);
  size_t k = 0;
  for (size_t i = from; i < to; ++i) {
    ReplayEntries(i, i + 1);
    const EntryUnit& u = units_[i];
    if (u.kind == EntryUnit::kError || (u.kind == EntryUnit::kEntry && u.normResult < 0)) {
      r = kSearchFailed;
      return true;
    }
    for (; k < order.size() && order[k].unit == static_cast<int>(i); ++k) {
      tests[k].lines.Replay();
      if (tests[k].error) std::rethrow_exception(tests[k].error);
      if (static_cast<int>(k) == accepted) {
        r = Accept(next, step, order[k], tests[k]);
        return true;
      }
    }
  }
  return false;
}

SearchResult StepSearch::Run(Zn& next, cert& step) {
  rank_ = startRank_ = step.rgD;
  startNext_ = dl_.next;
  Presieve();
  size_t from = 0;
  std::vector<CandidateTest> tests;
  for (;;) {
    bool stop = false;
    const size_t to = WindowEnd(from, stop);
    const EntryUnit* last = to > from ? &units_[to - 1] : nullptr;
    SearchResult r = kSearchFailed;
    if (policy_.inListOrder) {
      if (RunInListOrder(next, step, from, to, r)) return r;
    } else {
      ReplayEntries(from, to);
      if (last != nullptr && (last->kind == EntryUnit::kError || last->normResult < 0))
        return kSearchFailed;
      const std::vector<RankedCandidate> order = Rank(from, to);
      const int accepted = Test(order, tests);
      ReplayTests(tests, accepted);
      if (accepted >= 0) return Accept(next, step, order[accepted], tests[accepted]);
    }
    if (stop) {
      // Before the search gives up: the candidates passed over for their gain or their cost,
      // cheapest first.
      const std::vector<RankedCandidate> reserve = Reserve(to);
      const int accepted = Test(reserve, tests);
      ReplayTests(tests, accepted);
      if (accepted >= 0) return Accept(next, step, reserve[accepted], tests[accepted]);
      if (last != nullptr && last->kind == EntryUnit::kEnd && settings.orpaverbose >= 0)
        OutPrintf("%%!%% No next D\n");
      if (policy_.maxEntries > 0 && nbD_ > policy_.maxEntries)
        OutPrintf("%% EAS activated: nbD > nbDmax\n");
      return kSearchFailed;
    }
    from = to;
  }
}

}  // namespace

uint64_t BatchSieveBound(int bits) {
  // Measured on one core (AMD EPYC, portable kernel, CPU seconds). From 2048 to 3072 bits the
  // size class sieves to 5e5 only, and there the batch sieve to 2^21 pays: two 700-digit
  // proofs took 18.3 s against 22.2 s, with 188 steps against 223 (2^20: 23.0 s, 2^22:
  // 21.5 s). Elsewhere the per-prime sieve stays: up to 2048 bits its probable-prime tests are
  // cheap and 2^20 to 2^22 took 27 to 47% longer (two 500-digit primes); above 3072 bits it sieves
  // to 4.9e6, and the batch sieve to 2^24, 2^26 or 2^28 removed 20 to 40% fewer bits per second in
  // the first four minutes of a 2000- and a 3000-digit descent, for no longer strides.
  if (bits > 2048 && bits <= 3072) return uint64_t{1} << 21;
  return 0;
}

bool RankedSearchAt(int bits) {
  // Measured on one core, both kernels: ranked, 500-digit chains were 66 steps long against 94
  // in list order in the same time (3 primes, +1 and +4%), 700-digit ones 88 against 128 in 3 to
  // 5% less time; the 1000-digit chains 113 against 167 steps, but the proofs took 20 to 60%
  // longer, the norm tests of the many entries a window reads costing more than the steps
  // saved. Below 1024 bits (24 primes of 100 to 300 digits, 40 of 200) the ranked search took
  // 6 to 15% longer: its windows cost more than the few cheap tests of the first acceptable.
  return bits > 1024 && bits <= 2048;
}

SearchPolicy MakeSearchPolicy(int bits, int pmax, int redo, int depth) {
  SearchPolicy p;
  p.pmax = pmax;
  p.redo = redo;
  p.depth = depth;
  constexpr int kMaxDiscriminants = 100000;
  p.maxEntries = settings.eas ? settings.eas : kMaxDiscriminants;
  // Forced factoring and the early-abort search change the search as it goes: one thread.
  const bool serial = settings.kestin || settings.eas || settings.force || InParallelWork();
  p.threads = serial ? 1 : ThreadCount();
  p.inListOrder = settings.kestin || !RankedSearchAt(bits);
  if (!settings.kestin && !settings.force) {
    const uint64_t batch = BatchSieveBound(bits);
    if (batch > static_cast<uint64_t>(pmax)) p.batchBound = batch;
  }
  if (p.inListOrder) {
    // Every thread has candidates of its own in a window; FactorOrder keeps its own rule on
    // small gains.
    p.windowNorms = p.threads;
    return p;
  }
  // Where a method could still shrink the cofactor, any gain will do.
  const bool methodsOff = MethodsOff(ReadFactorParams(bits, 5, 2, redo));
  p.minGain = redo == 0 && methodsOff
                  ? MinGainBits(p.batchBound > 0 ? static_cast<double>(p.batchBound) : pmax)
                  : 0;
  return p;
}

SearchResult RunStepSearch(Zn& next, Zn& zn, cert& step, const SearchPolicy& policy, DList& dl,
                           const SieveTables* sieve, SieveTables* spare) {
  StepSearch search(zn, policy, dl, sieve, spare);
  return search.Run(next, step);
}

}  // namespace orpa
