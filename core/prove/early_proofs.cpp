#include "core/prove/early_proofs.h"

#include <algorithm>

#include "core/common/timer.h"
#include "core/modular/zn_prime.h"
#include "core/prove/prove_phase.h"

namespace orpa {

namespace {

// One record is already proved and the other is not. h and the factors are left out because an N -
// 1 proof rewrites h and can add the next number to the list, so they could differ for the same
// step.
bool SameStep(const cert& a, const cert& b) {
  return a.D == b.D && a.rgD == b.rgD && a.A == b.A && a.B == b.B && NatCmp(a.m, b.m) == 0 &&
         NatCmp(ZnModulus(a.N), ZnModulus(b.N)) == 0;
}

}  // namespace

cert CopyStep(const cert& st) {
  cert c;
  c.N = st.N;
  c.D = st.D;
  c.rgD = st.rgD;
  c.root = st.root;
  c.h = st.h;
  c.g = st.g;
  c.A = st.A;
  c.B = st.B;
  c.m = st.m;
  c.mlen = st.mlen;
  // The list is rebuilt node by node, so the worker's copy shares none with the descent's record,
  // which may change meanwhile.
  for (const Factor* f = st.factors.get(); f; f = f->next.get())
    AppendFactor(c.factors, f->f, f->e, f->status);
  return c;
}

EarlyProofs::~EarlyProofs() {
  Finish();
}

void EarlyProofs::Submit(int k, const cert& step, const Zn& next) {
  auto task = std::make_unique<Task>();
  task->k = k;
  task->cost = StepProofCost(step);
  task->result = std::make_unique<Result>();
  task->result->step = CopyStep(step);
  task->next = ZnCreate(ZnModulus(next));
  task->has_next = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_) return;
    queued_.push_back(std::move(task));
  }
  // Each task proves one step, the costliest of those still queued when it starts.
  tasks_.Post([this] { ProveOne(); });
}

void EarlyProofs::Add(int k, cert step, const BigNat& next) {
  auto task = std::make_unique<Task>();
  task->k = k;
  task->result = std::make_unique<Result>();
  task->result->step = std::move(step);
  task->result->next = next;
  task->result->verdict = kPrime;
  std::lock_guard<std::mutex> lock(mutex_);
  done_.push_back(std::move(task));
}

void EarlyProofs::ProveOne() {
  std::unique_ptr<Task> task;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_ || queued_.empty()) return;
    // The costliest step first; among equals the one found first.
    auto best = std::max_element(queued_.begin(), queued_.end(),
                                 [](const auto& a, const auto& b) { return a->cost < b->cost; });
    task = std::move(*best);
    queued_.erase(best);
  }
  Result& r = *task->result;
  try {
    OutputCapture capture(r.lines);
    const long double t0 = ThreadCpuTimeMs();
    r.verdict = ProveStep(r.step, task->has_next ? &task->next : nullptr);
    r.seconds = ThreadCpuSecondsSince(t0);
    if (r.verdict == kPrime && proved_) proved_(task->k, r.step, task->next);
  } catch (...) {
    // The proving phase proves this step again, and what stopped this proof stops that one.
    task->result.reset();
    std::lock_guard<std::mutex> lock(mutex_);
    done_.push_back(std::move(task));
    return;
  }
  r.next = ZnModulus(task->next);
  std::lock_guard<std::mutex> lock(mutex_);
  done_.push_back(std::move(task));
}

void EarlyProofs::Finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    queued_.clear();
  }
  tasks_.Finish();
}

EarlyProofs::Result* EarlyProofs::Take(int k, const cert& current, const BigNat* next) {
  // A backtrack may have replaced the record of step k after its proof was made.
  for (auto& t : done_) {
    if (t->k != k || !t->result || !SameStep(t->result->step, current)) continue;
    // A null next matches nothing, so a last step without a next number is left to the proving
    // phase. The pointer leads into done_, which keeps ownership.
    if (next && NatCmp(*next, t->result->next) == 0) return t->result.get();
  }
  return nullptr;
}

}  // namespace orpa
