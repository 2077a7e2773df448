// The records of a file on the thread pool (core/common/parallel.h), taken in file order.
#include "checker/ordered_run.h"

#include "core/common/parallel.h"

namespace orpa {

void RunInOrder(size_t count, int threads, const std::function<void(size_t)>& work,
                const std::function<bool(size_t)>& take) {
  if (threads <= 1 || count <= 1) {
    for (size_t i = 0; i < count; ++i) {
      work(i);
      if (!take(i)) return;
    }
    return;
  }
  // The pool gets the size asked for (no loop of the pool runs here).
  if (ThreadCount() != threads) SetThreadCount(threads);
  ParallelForInOrder(
      static_cast<int>(count), [&work](int i) { work(static_cast<size_t>(i)); },
      [&take](int i) { return take(static_cast<size_t>(i)); });
}

}  // namespace orpa
