#include "core/common/parallel.h"

#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orpa {

namespace {

int thread_count = 1;
thread_local bool in_work = false;
thread_local bool is_worker = false;

// One loop: the indices are taken one at a time from `next`.
struct Job {
  const std::function<bool(int)>* fn = nullptr;
  int count = 0;
  std::atomic<int> next{0};
  std::atomic<bool> stop{false};
  std::atomic<int> done{0};
  std::mutex error_mutex;
  std::exception_ptr error;

  void Work() {
    const bool saved = in_work;
    in_work = true;
    int finished = 0;
    for (int i; !stop.load() && (i = next.fetch_add(1)) < count;) {
      try {
        if (!(*fn)(i)) stop = true;
      } catch (...) {
        stop = true;
        std::lock_guard<std::mutex> lock(error_mutex);
        if (!error) error = std::current_exception();
      }
      ++finished;
    }
    in_work = saved;
    done.fetch_add(finished);
  }
};

// Workers sleep until a job is posted; the poster works on it too and waits for its end.
class Pool {
 public:
  explicit Pool(int workers) {
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { Run(); });
  }
  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
  }

  void RunJob(Job& job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = &job;
      ++generation_;
      busy_ = static_cast<int>(threads_.size());
    }
    wake_.notify_all();
    job.Work();
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return busy_ == 0; });
    job_ = nullptr;
  }

 private:
  void Run() {
    is_worker = true;
    long seen = 0;
    for (;;) {
      Job* job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_) return;
        seen = generation_;
        job = job_;
      }
      job->Work();
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (--busy_ == 0) idle_.notify_all();
      }
    }
  }

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  Job* job_ = nullptr;
  long generation_ = 0;
  int busy_ = 0;
  bool stop_ = false;
};

// The pool of the current thread count, made anew when the count has changed.
std::unique_ptr<Pool> pool;
int pool_workers = 0;

Pool& ThePool() {
  if (!pool || pool_workers != thread_count - 1) {
    pool.reset();
    pool = std::make_unique<Pool>(thread_count - 1);
    pool_workers = thread_count - 1;
  }
  return *pool;
}

// One loop at a time uses the pool; a second caller (another thread outside the pool) runs
// its loop alone rather than wait.
std::mutex pool_owner;

}  // namespace

int ParseThreadCount(const char* text) {
  int n = 0;
  if (*text == '\0') return 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return 0;
    n = n * 10 + (*p - '0');
    if (n > kMaxThreads) return 0;
  }
  return n;
}

void PrintBadThreadCount(const char* text) {
  fprintf(stderr, "%%!%% -j wants a number of threads from 1 to %d: %s\n", kMaxThreads, text);
}

void SetThreadCount(int threads) {
  thread_count = threads < 1 ? 1 : threads;
}

int ThreadCount() {
  return thread_count;
}

int AvailableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int n = CPU_COUNT(&set);
  return n < 1 ? 1 : n;
}

bool InParallelWork() {
  return in_work;
}

bool IsOutputThread() {
  return !is_worker;
}

void ParallelFor(int count, const std::function<void(int)>& fn) {
  ParallelForWhile(count, [&fn](int i) {
    fn(i);
    return true;
  });
}

void ParallelForWhile(int count, const std::function<bool(int)>& fn) {
  if (count <= 0) return;
  Job job;
  job.fn = &fn;
  job.count = count;
  std::unique_lock<std::mutex> owner(pool_owner, std::defer_lock);
  if (thread_count > 1 && count > 1 && !in_work && owner.try_lock())
    ThePool().RunJob(job);
  else
    job.Work();
  if (job.error) std::rethrow_exception(job.error);
}

}  // namespace orpa
