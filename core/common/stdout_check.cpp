#include "core/common/stdout_check.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orpa {

namespace {

const char* g_prog = "";

void CloseStdout() {
  errno = 0;
  const bool failed_before = ferror(stdout) != 0;
  const int saved = errno;
  if (fclose(stdout) == 0 && !failed_before) return;
  // The error of the write that failed is gone by now; the close's, if any, names the cause.
  const int err = errno != 0 ? errno : saved;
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
