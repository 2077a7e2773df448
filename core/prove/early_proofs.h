// core/prove/early_proofs.h — the proofs of the steps of a chain, started while the descent
// goes on.
//
// In delay mode a step accepted by the descent can be proved at once: its number and its next
// number are known. Each accepted step is handed over as a snapshot (its own copy of the
// record) and proved as a background task of the thread pool (core/common/parallel.h): the
// pool's workers take the indices of the descent's loops first and prove steps when they have
// none, so the proofs and the descent together keep at most ThreadCount() threads busy. The proving
// phase then takes the result of every step whose record is still the one that was proved (a
// backtrack replaces records) and proves the others itself. A result holds what the step would
// print: the lines come out in chain order, the same as when the step is proved in the proving
// phase.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/bignum/bignat.h"
#include "core/common/output.h"
#include "core/common/parallel.h"
#include "core/modular/zn_prime.h"
#include "core/prove/cert.h"

namespace orpa {

// A copy of a step record as the descent leaves it (no proof, curve or point).
cert CopyStep(const cert& st);

class EarlyProofs {
 public:
  // The proved form of one step.
  struct Result {
    cert step;                     // the record after its proof
    BigNat next;                   // the next number it was proved with
    Verdict verdict = kUndecided;  // what ProveStep returned
    double seconds = 0;            // thread CPU seconds of the proof
    CapturedOutput lines;          // what ProveStep printed
  };

  EarlyProofs() = default;
  ~EarlyProofs();
  EarlyProofs(const EarlyProofs&) = delete;
  EarlyProofs& operator=(const EarlyProofs&) = delete;

  // Step k was accepted with the next number next (called by the descent's thread).
  void Submit(int k, const cert& step, const Zn& next);
  // A proof made before (read back from a history and checked): step is the proved record.
  void Add(int k, cert step, const BigNat& next);
  // Called on the proving thread with every step proved prime (before the first Submit).
  using Proved = std::function<void(int k, const cert& step, const Zn& next)>;
  void OnProved(Proved proved) { proved_ = std::move(proved); }
  // No queued proof starts any more; returns once the ones under way have ended.
  void Finish();
  // The result for step k when its record and next number are still those it was proved
  // with (compared on N, D, rank, A, B and m); null otherwise. Call after Finish.
  Result* Take(int k, const cert& current, const BigNat* next);

 private:
  struct Task {
    int k;
    int cost;
    std::unique_ptr<Result> result;
    bool has_next = false;
    Zn next;
  };
  // One background task: proves the costliest queued step.
  void ProveOne();

  std::mutex mutex_;
  std::vector<std::unique_ptr<Task>> queued_, done_;
  bool stop_ = false;
  Proved proved_;
  BackgroundTasks tasks_;  // last: its destructor waits for the proofs under way
};

}  // namespace orpa
