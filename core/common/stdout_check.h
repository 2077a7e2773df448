// core/common/stdout_check.h — a program whose standard output cannot be written (a full disk,
// /dev/full) must not end as if it had said what it had to say.
#pragma once

namespace orpa {

// Makes the end of the program (exit, or a return from main) flush and close standard output
// and, when a write or the close failed, print "<prog>: cannot write standard output" (with
// ": <reason>" when the close names one) on the error stream and end with status 1 instead of
// the status asked for. Call once, early in main.
void CheckStdoutAtExit(const char* prog);

}  // namespace orpa
