// core/common/timer.h — the process's CPU clock.
#pragma once

namespace orpa {

// CPU time of the process in milliseconds, user and system, from clock_gettime with the
// process CPU-time clock (microsecond resolution or better).
long double CpuTimeMs();

// CPU seconds since the reading t0 of CpuTimeMs.
double CpuSecondsSince(long double t0);

// CPU seconds since the process started.
double CpuSeconds();

}  // namespace orpa
