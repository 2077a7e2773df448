#include "core/common/stdout_check.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orpa {

namespace {

const char* g_prog = "";

// At exit: a write that failed earlier left the error flag; the close flushes what is left.
void CloseStdout() {
  const bool failed_before = ferror(stdout) != 0;
  errno = 0;
  const bool closed = fclose(stdout) == 0;
  if (closed && !failed_before) return;
  const int err = closed ? 0 : errno;
  fprintf(stderr, "%s: cannot write standard output%s%s\n", g_prog, err != 0 ? ": " : "",
          err != 0 ? strerror(err) : "");
  _exit(1);
}

}  // namespace

void CheckStdoutAtExit(const char* prog) {
  g_prog = prog;
  atexit(CloseStdout);
}

}  // namespace orpa
