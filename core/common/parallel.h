// core/common/parallel.h — the worker threads of the process: one pool for every loop and
// background task of the library and of both programs.
//
// The front end sets the number of threads N once, before any work starts; the pool has N - 1
// workers, and the thread that starts a loop works on it too. Loop indices are handed out one
// at a time: ParallelFor(count, fn) runs fn(0) ... fn(count - 1) on the workers and the calling
// thread and returns when all have run. Results go into slots owned by the index, so what a
// loop computes never depends on which thread ran which index. A loop started from inside
// another, or from a background task, runs its indices on the calling thread alone. A worker
// takes an index of the loop under way before any background task, and runs one task at a
// time to its end: loops and tasks together never keep more than N threads busy.
#pragma once

#include <functional>

namespace orpa {

// The most threads a -j option may ask for, in both programs.
constexpr int kMaxThreads = 1024;

// The value of a -j option: a decimal number from 1 to kMaxThreads written with digits only
// (no sign, no blanks), else 0.
int ParseThreadCount(const char* text);
// The refusal of a -j value, on the error stream.
void PrintBadThreadCount(const char* text);

// The number of threads ParallelFor uses (the caller included). Set it while no loop runs;
// 1 (the default) runs every loop on the calling thread.
void SetThreadCount(int threads);
int ThreadCount();

// The number of CPUs this process may run on (sched_getaffinity), at least 1.
int AvailableCpus();

// Runs fn(i) for every i in [0, count), in any order and on any thread, and returns once all
// are done. The first exception thrown by fn is rethrown here once the indices under way have
// ended (no further index starts after it).
void ParallelFor(int count, const std::function<void(int)>& fn);

// Runs fn(0), fn(1), ... handing the indices out in increasing order, until fn returns false
// or count is reached: once some fn(i) has returned false no index is handed out any more
// (those already taken still run). Every index below one that was handed out runs to its end.
void ParallelForWhile(int count, const std::function<bool(int)>& fn);

// Runs work(i) for i in [0, count) on the workers and the calling thread, handing the indices
// out in increasing order, and calls take(i) on the calling thread for i = 0, 1, ... in order,
// each once work(i) has ended. When take returns false no index is handed out any more; the
// call returns once those under way have ended. An exception thrown by work stops the loop in
// the same way and is rethrown here. take may read what work(i) wrote; work(i) must not touch
// what another index's work touches.
void ParallelForInOrder(int count, const std::function<void(int)>& work,
                        const std::function<bool(int)>& take);

// Tasks that the pool's workers run when no loop has an index for them, oldest first, each on
// one worker (never on the thread that posts them), with the loops they start run inline. With
// one thread Post runs the task at once on the caller. The thread count must not change while
// a group has tasks. A task must not throw.
class BackgroundTasks {
 public:
  BackgroundTasks() = default;
  ~BackgroundTasks();  // Finish()
  BackgroundTasks(const BackgroundTasks&) = delete;
  BackgroundTasks& operator=(const BackgroundTasks&) = delete;

  void Post(std::function<void()> fn);
  // No queued task of the group starts any more; returns once those under way have ended.
  // Not to be called from one of the group's tasks.
  void Finish();

 private:
  void* pool_ = nullptr;  // the pool the tasks went to
  int running_ = 0;       // tasks under way, guarded by the pool
};

// Whether the calling thread is running an index of a loop or a background task.
bool InParallelWork();

// Whether the calling thread is not one of the pool's workers: the thread that owns the
// output streams (it may print what the tasks kept for it).
bool IsOutputThread();

}  // namespace orpa
