#include "core/common/diagnostics.h"

#include <cstdarg>
#include <vector>

#include "core/common/assert.h"

namespace orpa {

void Fatal(int status, FILE* stream, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  va_list again;
  va_copy(again, ap);
  // Measures the length only. This uses up ap, so the real formatting needs the copy.
  const int len = vsnprintf(nullptr, 0, format, ap);
  va_end(ap);
  std::vector<char> text(len > 0 ? len + 1 : 1, '\0');
  if (len > 0) vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  throw FatalError(status, stream, std::string(text.data(), len > 0 ? len : 0));
}

void AssertionFailed(const char* condition, const char* file, int line) {
  Fatal(kInternalErrorStatus, stderr, "%%!%% Internal error: %s does not hold (%s:%d)\n", condition,
        file, line);
}

int ReportFatal(const FatalError& e) {
  fflush(stdout);
  fputs(e.message.c_str(), e.stream);
  fflush(e.stream);
  return e.status;
}

}  // namespace orpa
