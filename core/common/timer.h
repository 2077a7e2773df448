// core/common/timer.h — the process's CPU clock.
#pragma once

namespace orpa {

// User CPU time of the process in milliseconds (times(2), 100 ticks per second).
long double CpuTimeMs();

}  // namespace orpa
