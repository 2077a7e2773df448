// core/common/parallel.h — the worker threads of the process.
//
// The front end sets the number of threads once, before any work starts. Work is handed out
// as index ranges: ParallelFor(count, fn) runs fn(0) ... fn(count - 1) on the workers and the
// calling thread and returns when all have run. Results go into slots owned by the index, so
// what a loop computes never depends on which thread ran which index. A ParallelFor started
// from inside another runs its indices on the calling thread alone.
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

// Whether the calling thread is running an index of a ParallelFor.
bool InParallelWork();

// Whether the calling thread is not one of the pool's workers: the thread that owns the
// output streams (it may print what the tasks kept for it).
bool IsOutputThread();

}  // namespace orpa
