// The per-thread sink of the checks' lines.
#include "checker/report.h"

#include <time.h>

#include <cstdarg>
#include <cstdio>

namespace orpa {

namespace {

// Null means standard output. Each thread starts with its own null pointer.
thread_local std::string* t_sink = nullptr;

double Seconds(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

void Say(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  if (t_sink == nullptr) {
    vprintf(format, ap);
    va_end(ap);
    return;
  }
  va_list again;
  // The first vsnprintf uses up ap, and a long line must be formatted a second time.
  va_copy(again, ap);
  char small[256];
  const int n = vsnprintf(small, sizeof small, format, ap);
  va_end(ap);
  if (n < 0) {
    va_end(again);
    return;
  }
  if (static_cast<size_t>(n) < sizeof small) {
    t_sink->append(small, n);
  } else {
    const size_t at = t_sink->size();
    // vsnprintf also writes a NUL: a line of 300 characters takes 301 bytes, and the last one is
    // cut off again below.
    t_sink->resize(at + n + 1);
    vsnprintf(t_sink->data() + at, n + 1, format, again);
    t_sink->resize(at + n);
  }
  va_end(again);
}

// Saves the previous sink for the destructor to restore, so nested objects must end in reverse
// order, on the thread that made them, and buf must outlive this one.
Collect::Collect(std::string& buf) : outer_(t_sink) {
  t_sink = &buf;
}

Collect::~Collect() {
  t_sink = outer_;
}

double ThreadCpuSeconds() {
  return Seconds(CLOCK_THREAD_CPUTIME_ID);
}

double WallSeconds() {
  return Seconds(CLOCK_MONOTONIC);
}

}  // namespace orpa
