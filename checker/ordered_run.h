// checker/ordered_run.h — checking the records of a file on several threads with the results
// taken in file order.
#pragma once

#include <cstddef>
#include <functional>

namespace orpa {

// Runs work(i) for every i in [0, count) on the thread pool (ParallelForInOrder: the pool's
// workers and the calling thread, items handed out in increasing order of i; the pool is
// first sized to `threads` with SetThreadCount, so no loop of the pool may be under way) and
// calls take(i) on the calling thread for
// i = 0, 1, ... in order, each once work(i) has finished. When take returns false no further
// item is started or taken; items already running finish before RunInOrder returns. work must
// not touch what another item's work touches; take may read what work(i) wrote. With
// threads <= 1 the pool is not used: work(i) runs on the calling thread just before take(i).
void RunInOrder(size_t count, int threads, const std::function<void(size_t)>& work,
                const std::function<bool(size_t)>& take);

}  // namespace orpa
