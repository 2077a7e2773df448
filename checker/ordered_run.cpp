// A fixed pool of threads over the items of a file: an atomic index hands out the next item,
// each item has its own completion flag, and the calling thread waits on the flags in order.
#include "checker/ordered_run.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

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
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  std::unique_ptr<std::atomic<bool>[]> done(new std::atomic<bool>[count]);
  for (size_t i = 0; i < count; ++i) done[i].store(false, std::memory_order_relaxed);
  auto worker = [&] {
    for (;;) {
      if (stop.load(std::memory_order_relaxed)) return;
      const size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= count) return;
      work(i);
      done[i].store(true, std::memory_order_release);
      done[i].notify_one();
    }
  };
  const size_t n = static_cast<size_t>(threads) < count ? threads : count;
  std::vector<std::thread> pool;
  pool.reserve(n);
  for (size_t t = 0; t < n; ++t) pool.emplace_back(worker);
  for (size_t i = 0; i < count; ++i) {
    done[i].wait(false, std::memory_order_acquire);
    if (!take(i)) {
      stop.store(true, std::memory_order_relaxed);
      break;
    }
  }
  for (std::thread& t : pool) t.join();
}

}  // namespace orpa
