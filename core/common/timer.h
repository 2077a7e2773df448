// core/common/timer.h — CPU and wall clocks.
#pragma once

namespace orpa {

// CPU time of the process (all its threads) in milliseconds, user and system, from
// clock_gettime with the process CPU-time clock (microsecond resolution or better).
long double CpuTimeMs();

// CPU seconds of the process since the reading t0 of CpuTimeMs.
double CpuSecondsSince(long double t0);

// CPU seconds of the process since it started.
double CpuSeconds();

// CPU time of the calling thread in milliseconds: what one step or one task took.
long double ThreadCpuTimeMs();

// CPU seconds of the calling thread since the reading t0 of ThreadCpuTimeMs.
double ThreadCpuSecondsSince(long double t0);

// Wall-clock time in milliseconds from a monotonic clock.
long double WallTimeMs();

// Wall-clock seconds since the reading t0 of WallTimeMs.
double WallSecondsSince(long double t0);

}  // namespace orpa
