// orpacheck: the certificate checker.
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "checker/check_file.h"
#include "checker/check_pari.h"
#include "checker/check_primo.h"
#include "checker/ordered_run.h"
#include "core/common/build_info.h"
#include "core/common/diagnostics.h"
#include "core/common/output.h"
#include "core/common/parallel.h"
#include "core/common/stdout_check.h"
#include "core/common/timer.h"
#include "core/modular/kernel.h"
#include "prover/option_word.h"

namespace orpa {
namespace {

enum { kLongVersion = 256 };
constexpr struct option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kLongVersion},
    {nullptr, 0, nullptr, 0},
};

void CheckerUsage(FILE* out, const char* prog) {
  fprintf(out, "Usage: %s file\n", prog);
  fprintf(out, "-f          file\n");
  fprintf(out, "-j<N>       checks on N threads (default: the CPUs this process may use)\n");
  fprintf(out, "-q          quiet mode\n");
  fprintf(out, "-v          orpaverbose mode\n");
  fprintf(out, "-h, --help  this help on standard output\n");
  fprintf(out, "--version   the version\n");
}

// A usage error: the help on the error stream, and a status that no script takes for success.
[[noreturn]] void CheckerUsageExit(const char* prog) {
  CheckerUsage(stderr, prog);
  exit(1);
}

void PrintHeader() {
  printf("%% Each line has the following shape:\n");
  printf("%%\n");
  printf("%% i: D y/n time\n");
  printf("%% where i is the rank of the certificate,\n");
  printf("%% D the discriminant\n");
  printf("%% y if the certificate is correct and n otherwise,\n");
  printf("%% time is the time needed\n");
}

int Main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  CheckStdoutAtExit("orpacheck");
  const char* prog = argv[0];
  if (!CheckKernelRequest(stderr)) exit(1);
  long double t0 = CpuTimeMs();
  const long double wall0 = WallTimeMs();
  int threads = std::min(AvailableCpus(), kMaxThreads);
  bool header = false;
  std::string file;
  bool named = false;  // -f or a lone argument named the file
  opterr = 0;
  for (;;) {
    int before = optind;
    int c = getopt_long(argc, argv, "hvqf:j:", kLongOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'h':
        CheckerUsage(stdout, prog);
        exit(0);
      case kLongVersion:
        printf("orpacheck %s\nkernel: %s\n", OrpaVersion(), KernelName());
        exit(0);
      case 'v':
        header = true;
        break;
      case 'q':
        header = false;
        break;
      case 'f':
        if (named) CheckerUsageExit(prog);
        file = optarg;
        named = true;
        break;
      case 'j':
        threads = ParseThreadCount(optarg);
        if (threads == 0) {
          PrintBadThreadCount(optarg);
          CheckerUsageExit(prog);
        }
        break;
      default:
        fprintf(stderr, "Unknown option %s\n", RefusedOptionWord(argc, argv, before));
        CheckerUsageExit(prog);
    }
  }
  // getopt has moved the words that are not options to the end: one of them is the file to
  // check ("orpacheck file").
  for (; optind < argc; ++optind) {
    if (named) CheckerUsageExit(prog);
    file = argv[optind];
    named = true;
  }
  if (file.empty()) CheckerUsageExit(prog);
  FILE* in = fopen(file.c_str(), "r");
  // Nothing was checked, so this must not look like a success to a calling script.
  if (in == nullptr) {
    printf("%%!%% Cannot open %s\n", file.c_str());
    exit(1);
  }
  struct stat st;
  if (fstat(fileno(in), &st) == 0 && S_ISDIR(st.st_mode)) {
    printf("%%!%% Cannot open %s: it is a directory\n", file.c_str());
    exit(1);
  }
  if (header) PrintHeader();
  const bool valid = IsPariFile(in)    ? CheckPariFile(in, threads)
                     : IsPrimoFile(in) ? CheckPrimoFile(in, threads)
                                       : CheckFile(in, threads);
  fclose(in);
  // CPU time of all threads, then the time a user waits.
  printf("%% Total time is %10.2lf s\n", CpuSecondsSince(t0));
  printf("%% Wall-clock time is %10.2lf s\n", WallSecondsSince(wall0));
  exit(valid ? 0 : 1);
}

}  // namespace
}  // namespace orpa

// A condition the library reports as ending the program ends it here, with its status and
// message.
int main(int argc, char** argv) {
  try {
    orpa::Main(argc, argv);
  } catch (const orpa::FatalError& e) {
    exit(orpa::ReportFatal(e));
  }
}
