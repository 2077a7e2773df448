/*
 * Reads three POSIX clocks through one helper that returns milliseconds; the elapsed-time
 * functions subtract an earlier reading of the same clock and return seconds.
 */
#include "core/common/timer.h"

#include <ctime>

namespace orpa {

namespace {

long double Ms(clockid_t clock) {
  struct timespec t;
  clock_gettime(clock, &t);
  // 2 s and 500000000 ns give 2000 + 500 = 2500.
  return static_cast<long double>(t.tv_sec) * 1000.0L + static_cast<long double>(t.tv_nsec) / 1e6L;
}

}  // namespace

long double CpuTimeMs() {
  return Ms(CLOCK_PROCESS_CPUTIME_ID);
}

double CpuSecondsSince(long double t0) {
  return static_cast<double>((CpuTimeMs() - t0) / 1000);
}

double CpuSeconds() {
  return CpuSecondsSince(0);
}

long double ThreadCpuTimeMs() {
  return Ms(CLOCK_THREAD_CPUTIME_ID);
}

double ThreadCpuSecondsSince(long double t0) {
  return static_cast<double>((ThreadCpuTimeMs() - t0) / 1000);
}

long double WallTimeMs() {
  return Ms(CLOCK_MONOTONIC);
}

double WallSecondsSince(long double t0) {
  return static_cast<double>((WallTimeMs() - t0) / 1000);
}

}  // namespace orpa
