#include "core/common/parallel.h"

#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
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

// While alive, the calling thread counts as running work: loops started inside run inline.
class InWork {
 public:
  InWork() : saved_(in_work) { in_work = true; }
  ~InWork() { in_work = saved_; }
  InWork(const InWork&) = delete;
  InWork& operator=(const InWork&) = delete;

 private:
  bool saved_;
};

// One loop: the indices are taken one at a time from `next`.
struct Job {
  const std::function<bool(int)>* fn = nullptr;
  int count = 0;
  std::atomic<int> next{0};
  std::atomic<bool> stop{false};
  std::mutex error_mutex;
  std::exception_ptr error;

  bool HasWork() const { return !stop.load() && next.load() < count; }

  // Runs index i; false when the loop is to hand out no further index.
  bool RunIndex(int i) {
    try {
      if (!(*fn)(i)) stop = true;
    } catch (...) {
      stop = true;
      std::lock_guard<std::mutex> lock(error_mutex);
      if (!error) error = std::current_exception();
    }
    return !stop.load();
  }

  void Work() {
    InWork work;
    for (int i; !stop.load() && (i = next.fetch_add(1)) < count;) RunIndex(i);
  }
};

// One background task, the group it belongs to and the group's count of running tasks (guarded
// by the pool's mutex).
struct Task {
  const void* group;
  int* running;
  std::function<void()> fn;
};

// count - 1 workers and the thread that posts a loop. A worker takes an index of the loop under
// way when there is one to hand out, else the oldest background task; it joins a loop posted
// while it runs a task once that task has ended. So loops and tasks together keep at most
// count threads busy, and a loop always has its poster.
class Pool {
 public:
  explicit Pool(int workers) {
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { Run(); });
  }
  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      tasks_.clear();
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
  }

  // Makes job the loop under way; the caller works on it too and ends it with EndJob.
  void BeginJob(Job& job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = &job;
    }
    wake_.notify_all();
  }
  // No worker enters the job any more; returns once those inside have left it.
  void EndJob() {
    std::unique_lock<std::mutex> lock(mutex_);
    job_ = nullptr;
    idle_.wait(lock, [this] { return in_job_ == 0; });
  }

  void Post(const void* group, int* running, std::function<void()> fn) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back(Task{group, running, std::move(fn)});
    }
    wake_.notify_all();
  }
  // Drops the group's queued tasks and waits for its running ones.
  void Finish(const void* group, const int* running) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (auto it = tasks_.begin(); it != tasks_.end();)
      it = it->group == group ? tasks_.erase(it) : it + 1;
    idle_.wait(lock, [running] { return *running == 0; });
  }

 private:
  void Run() {
    is_worker = true;
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || (job_ && job_->HasWork()) || !tasks_.empty(); });
      if (stop_) return;
      if (job_ && job_->HasWork()) {
        Job* job = job_;
        ++in_job_;
        lock.unlock();
        job->Work();
        lock.lock();
        if (--in_job_ == 0) idle_.notify_all();
        continue;
      }
      // The loop's last index may have gone since the wait ended.
      if (tasks_.empty()) continue;
      Task task = std::move(tasks_.front());
      tasks_.pop_front();
      ++*task.running;
      lock.unlock();
      {
        InWork work;
        task.fn();
      }
      lock.lock();
      if (--*task.running == 0) idle_.notify_all();
    }
  }

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  Job* job_ = nullptr;
  int in_job_ = 0;  // workers inside job_
  std::deque<Task> tasks_;
  bool stop_ = false;
};

// The pool of the current thread count, made anew when the count has changed.
std::mutex pool_mutex;
std::unique_ptr<Pool> pool;
int pool_workers = 0;

Pool& ThePool() {
  std::lock_guard<std::mutex> lock(pool_mutex);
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
  if (thread_count > 1 && count > 1 && !in_work && owner.try_lock()) {
    Pool& p = ThePool();
    p.BeginJob(job);
    job.Work();
    p.EndJob();
  } else {
    job.Work();
  }
  if (job.error) std::rethrow_exception(job.error);
}

void ParallelForInOrder(int count, const std::function<void(int)>& work,
                        const std::function<bool(int)>& take) {
  if (count <= 0) return;
  std::unique_lock<std::mutex> owner(pool_owner, std::defer_lock);
  if (thread_count <= 1 || count <= 1 || in_work || !owner.try_lock()) {
    for (int i = 0; i < count; ++i) {
      {
        InWork busy;
        work(i);
      }
      if (!take(i)) return;
    }
    return;
  }
  std::unique_ptr<std::atomic<bool>[]> done(new std::atomic<bool>[count]);
  for (int i = 0; i < count; ++i) done[i].store(false, std::memory_order_relaxed);
  // An index counts as done once its work has ended, also when it threw.
  const std::function<bool(int)> fn = [&](int i) {
    struct Mark {
      std::atomic<bool>& flag;
      ~Mark() {
        flag.store(true, std::memory_order_release);
        flag.notify_all();
      }
    } mark{done[i]};
    work(i);
    return true;
  };
  Job job;
  job.fn = &fn;
  job.count = count;
  Pool& p = ThePool();
  p.BeginJob(job);
  for (int t = 0; t < count; ++t) {
    // The caller works too while the next index to take is not done. Indices are handed out in
    // increasing order, so once none is left t is under way and ends.
    while (!done[t].load(std::memory_order_acquire) && !job.stop.load()) {
      const int i = job.next.fetch_add(1);
      if (i < count) {
        InWork busy;
        job.RunIndex(i);
      } else {
        done[t].wait(false, std::memory_order_acquire);
      }
    }
    // An index that threw stops the loop (stop is only set then).
    if (job.stop.load() || !take(t)) break;
  }
  job.stop = true;
  p.EndJob();
  if (job.error) std::rethrow_exception(job.error);
}

BackgroundTasks::~BackgroundTasks() {
  Finish();
}

void BackgroundTasks::Post(std::function<void()> fn) {
  if (thread_count <= 1) {
    InWork busy;
    fn();
    return;
  }
  if (!pool_) pool_ = &ThePool();
  static_cast<Pool*>(pool_)->Post(this, &running_, std::move(fn));
}

void BackgroundTasks::Finish() {
  if (pool_) static_cast<Pool*>(pool_)->Finish(this, &running_);
}

}  // namespace orpa
