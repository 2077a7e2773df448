// checker/report.h — where the checks write their lines, and the clocks of the record lines.
//
// The checks print through Say. On a thread with no Collect alive, Say writes to standard
// output; while a Collect is alive on the thread, Say appends to its buffer instead, so that a
// worker can check a record and its lines be printed later, in file order, by the thread that
// owns standard output. The sink is per thread: nothing here is shared between threads.
#pragma once

#include <string>

namespace orpa {

// printf on standard output, or into the buffer of this thread's Collect.
void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));

// While alive, Say on this thread appends to buf. Collects nest: the innermost one wins.
class Collect {
 public:
  explicit Collect(std::string& buf);
  ~Collect();
  Collect(const Collect&) = delete;
  Collect& operator=(const Collect&) = delete;

 private:
  std::string* outer_;
};

// CPU seconds of the calling thread (CLOCK_THREAD_CPUTIME_ID).
double ThreadCpuSeconds();
// Seconds of a monotonic wall clock (CLOCK_MONOTONIC), for differences only.
double WallSeconds();

}  // namespace orpa
