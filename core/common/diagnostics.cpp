#include "core/common/diagnostics.h"

#include <cstdarg>
#include <cstdlib>

namespace orpa {

void Fatal(int status, FILE* stream, const char* format, ...) {
  fflush(stdout);
  va_list ap;
  va_start(ap, format);
  vfprintf(stream, format, ap);
  va_end(ap);
  fflush(stream);
  exit(status);
}

void OutOfMemory() { Fatal(1, stderr, "%%!%% Out of memory\n"); }

}  // namespace orpa
