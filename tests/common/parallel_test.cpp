// The thread pool: loops and background tasks together keep at most the thread count busy, a
// loop never waits for a worker that is inside a task, loops inside tasks run inline, and the
// in-order loop takes its results in order.
#include "core/common/parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace orpa {
namespace {

using std::chrono::milliseconds;

class ThreadCountScope {
 public:
  explicit ThreadCountScope(int n) : saved_(ThreadCount()) { SetThreadCount(n); }
  ~ThreadCountScope() { SetThreadCount(saved_); }

 private:
  int saved_;
};

// The threads inside some work now, and the most there were at once.
struct Busy {
  std::atomic<int> now{0}, most{0};
  void Enter() {
    const int n = ++now;
    int m = most.load();
    while (n > m && !most.compare_exchange_weak(m, n)) {
    }
  }
  void Leave() { --now; }
};

TEST(Pool, LoopsAndBackgroundTasksKeepAtMostTheThreadCountBusy) {
  ThreadCountScope three(3);
  Busy busy;
  std::atomic<int> finished{0};
  BackgroundTasks tasks;
  for (int t = 0; t < 4; ++t)
    tasks.Post([&] {
      busy.Enter();
      EXPECT_TRUE(InParallelWork());
      // A loop inside a task runs on the task's thread alone.
      const auto self = std::this_thread::get_id();
      ParallelFor(8, [&](int) { EXPECT_EQ(std::this_thread::get_id(), self); });
      std::this_thread::sleep_for(milliseconds(20));
      busy.Leave();
      ++finished;
    });
  for (int round = 0; round < 5; ++round) {
    std::vector<int> hits(40, 0);
    ParallelFor(40, [&](int i) {
      busy.Enter();
      std::this_thread::sleep_for(milliseconds(1));
      ++hits[i];
      busy.Leave();
    });
    EXPECT_EQ(std::count(hits.begin(), hits.end(), 1), 40) << round;
  }
  // The tasks run once no loop needs the workers.
  for (int wait = 0; wait < 1000 && finished < 4; ++wait)
    std::this_thread::sleep_for(milliseconds(5));
  tasks.Finish();
  EXPECT_EQ(finished, 4);
  EXPECT_LE(busy.most, 3);
  EXPECT_GE(busy.most, 2);
}

TEST(Pool, ALoopDoesNotWaitForAWorkerInsideATask) {
  ThreadCountScope two(2);  // one worker
  std::atomic<bool> started{false}, release{false};
  BackgroundTasks tasks;
  tasks.Post([&] {
    started = true;
    while (!release) std::this_thread::sleep_for(milliseconds(1));
  });
  while (!started) std::this_thread::sleep_for(milliseconds(1));
  // The only worker is held by the task: the loop runs on the caller alone and returns.
  std::vector<int> hits(10, 0);
  ParallelFor(10, [&](int i) { ++hits[i]; });
  EXPECT_EQ(std::count(hits.begin(), hits.end(), 1), 10);
  // A task still queued when the group finishes never starts; Finish waits for the one under
  // way, which is released well after Finish has begun.
  std::atomic<bool> late{false};
  tasks.Post([&] { late = true; });
  std::thread releaser([&] {
    std::this_thread::sleep_for(milliseconds(200));
    release = true;
  });
  tasks.Finish();
  releaser.join();
  EXPECT_FALSE(late);
}

TEST(Pool, InOrderTakesEveryResultInOrderAndStopsWhenAsked) {
  ThreadCountScope four(4);
  std::vector<long> value(200, 0);
  std::vector<int> taken;
  ParallelForInOrder(
      200, [&](int i) { value[i] = static_cast<long>(i) * i; },
      [&](int i) {
        EXPECT_EQ(value[i], static_cast<long>(i) * i);
        taken.push_back(i);
        return true;
      });
  ASSERT_EQ(taken.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(taken[i], i);

  taken.clear();
  ParallelForInOrder(
      200, [](int) {},
      [&](int i) {
        taken.push_back(i);
        return i < 9;
      });
  EXPECT_EQ(taken, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

  EXPECT_THROW(ParallelForInOrder(
                   50,
                   [](int i) {
                     if (i == 20) throw std::runtime_error("index 20");
                   },
                   [](int) { return true; }),
               std::runtime_error);
}

}  // namespace
}  // namespace orpa
