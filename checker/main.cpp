// orpacheck: the certificate checker.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "checker/check_file.h"
#include "checker/check_primo.h"
#include "core/common/option_word.h"
#include "core/common/timer.h"

namespace orpa {
namespace {

void CheckerUsage(const char* prog) {
  fprintf(stderr, "Usage: %s file\n", prog);
  fprintf(stderr, "-f          file\n");
  fprintf(stderr, "-q          quiet mode\n");
  fprintf(stderr, "-v          orpaverbose mode\n");
}

[[noreturn]] void CheckerUsageExit(const char* prog) {
  CheckerUsage(prog);
  exit(0);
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
  const char* prog = argv[0];
  if (argc == 1) CheckerUsageExit(prog);
  long double t0 = CpuTimeMs();
  bool header = false;
  std::string file;
  opterr = 0;
  for (;;) {
    int before = optind;
    int c = getopt(argc, argv, "vqf:");
    if (c == -1) break;
    switch (c) {
      case 'v':
        header = true;
        break;
      case 'q':
        header = false;
        break;
      case 'f':
        file = optarg;
        break;
      default:
        fprintf(stderr, "Unknown option %s\n", RefusedOptionWord(argc, argv, before));
        CheckerUsageExit(prog);
    }
  }
  if (file.empty()) CheckerUsageExit(prog);
  FILE* in = fopen(file.c_str(), "r");
  // Nothing was checked, so this must not look like a success to a calling script.
  if (in == nullptr) {
    printf("%%!%% Cannot open %s\n", file.c_str());
    exit(1);
  }
  if (header) PrintHeader();
  const bool valid = IsPrimoFile(in) ? CheckPrimoFile(in) : CheckFile(in);
  fclose(in);
  printf("%% Total time is %10.2lf s\n", static_cast<double>((CpuTimeMs() - t0) / 1000));
  exit(valid ? 0 : 1);
}

}  // namespace
}  // namespace orpa

int main(int argc, char** argv) {
  orpa::Main(argc, argv);
}
