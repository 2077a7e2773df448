// core/common/diagnostics.h — ending the program on a fatal condition.
#pragma once

#include <cstdio>

namespace orpa {

// Flushes standard output, prints the printf-style message on `stream` and exits with `status`.
[[noreturn]] void Fatal(int status, FILE* stream, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Ends the program when memory runs out (allocation failure is fatal throughout).
[[noreturn]] void OutOfMemory();

}  // namespace orpa
