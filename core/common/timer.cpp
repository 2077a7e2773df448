#include "core/common/timer.h"

#include <sys/times.h>

namespace orpa {

long double CpuTimeMs() {
  struct tms t;
  times(&t);
  return (long double)t.tms_utime * 1000.0L / 100.0L;
}

}  // namespace orpa
