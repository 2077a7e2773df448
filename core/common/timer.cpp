#include "core/common/timer.h"

#include <ctime>

namespace orpa {

long double CpuTimeMs() {
  struct timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<long double>(t.tv_sec) * 1000.0L + static_cast<long double>(t.tv_nsec) / 1e6L;
}

double CpuSecondsSince(long double t0) {
  return static_cast<double>((CpuTimeMs() - t0) / 1000);
}

double CpuSeconds() {
  return CpuSecondsSince(0);
}

}  // namespace orpa
