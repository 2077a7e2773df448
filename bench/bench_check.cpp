// bench_check: orpacheck on the certificates of the fixed primes of bench/primes.txt.
//
// Every prime is proved in this process (descent and proving phase, verbosity -1) and its
// certificate written in format "c" to a temporary file; then the orpacheck program checks
// that file. For every prime it prints the digits, the records of the certificate, the CPU
// seconds of the proof and of orpacheck (user + system time of the child process, from
// wait4), and their ratio. A number that is not proved, or a certificate that orpacheck does
// not call valid, ends the benchmark with status 1. It ends with the figures
// `check_seconds_<digits>: <median>` and `check_vs_prove_<digits>: <median ratio>` per size.
//
// Usage: bench_check [-l<data prefix>] [-c<orpacheck>] [digits ...]
//   the shipped data, the orpacheck built beside this program and all primes by default;
//   digits picks the primes of those sizes.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "core/bignum/bignat.h"
#include "core/cert/print_certif.h"
#include "core/common/settings.h"
#include "core/prove/cert.h"

namespace {

struct CheckRun {
  int status = -1;     // exit status, -1 when the program did not exit normally
  double seconds = 0;  // user + system CPU time
  std::string out;     // standard output
};

// Runs `checker -f cert` with standard output in out_path and its CPU time from wait4.
CheckRun RunChecker(const std::string& checker, const std::string& cert,
                    const std::string& out_path) {
  CheckRun run;
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) _exit(126);
    dup2(fd, 1);
    execl(checker.c_str(), "orpacheck", "-f", cert.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int ws = 0;
  rusage ru{};
  if (pid < 0 || wait4(pid, &ws, 0, &ru) != pid) return run;
  if (WIFEXITED(ws)) run.status = WEXITSTATUS(ws);
  run.seconds = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec +
                ru.ru_stime.tv_usec / 1e6;
  std::ifstream in(out_path);
  std::stringstream ss;
  ss << in.rdbuf();
  run.out = ss.str();
  return run;
}

std::string BesideThisProgram(const char* name) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (self.parent_path().parent_path() / name).string();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orpa;
  using namespace orpa::bench;
  const BenchArgs args = ParseBenchArgs(argc, argv, "c");
  const std::set<int>& sizes = args.sizes;
  const std::string checker =
      args.values.count('c') ? args.values.at('c') : BesideThisProgram("orpacheck");
  settings.orpaverbose = -1;
  DeriveModuleVerbosity(settings);

  char dir_template[] = "/tmp/bench-check-XXXXXX";
  if (mkdtemp(dir_template) == nullptr) {
    perror("mkdtemp");
    return 1;
  }
  const std::string dir = dir_template, cert_path = dir + "/cert", out_path = dir + "/out";
  std::ifstream in(std::string(ORPA_SOURCE_DIR) + "/bench/primes.txt");
  std::map<int, std::vector<double>> checks, ratios;
  std::vector<cert> tab(kTabCertSize);
  int status = 0;
  printf("%8s %8s %10s %10s %12s\n", "digits", "records", "prove_s", "check_s", "check/prove");
  for (std::string line; std::getline(in, line) && status == 0;) {
    if (line.empty() || line[0] == '#') continue;
    const int digits = static_cast<int>(line.size());
    if (!sizes.empty() && !sizes.count(digits)) continue;
    const BigNat n = NatFromString(line.c_str(), 10);
    int steps = 0, ncert = -1;
    double build = 0, proving = 0;
    const int r = ProveForBench(tab, n, steps, ncert, build, proving);
    const double prove = build + proving;
    if (r != 1) {
      printf("not proved (%d): %s\n", r, line.c_str());
      status = 1;
    } else {
      FILE* f = fopen(cert_path.c_str(), "w");
      if (f == nullptr) {
        perror(cert_path.c_str());
        status = 1;
      } else {
        WriteCertif(f, "c", "", tab.data(), ncert);
        fclose(f);
        const CheckRun run = RunChecker(checker, cert_path, out_path);
        if (run.status != 0 || run.out.find("% Certificate of ") == std::string::npos ||
            run.out.find("is valid\n") == std::string::npos) {
          printf("not checked (status %d) for %s:\n%s", run.status, line.c_str(), run.out.c_str());
          status = 1;
        } else {
          printf("%8d %8d %10.3f %10.3f %12.2f\n", digits, ncert + 1, prove, run.seconds,
                 run.seconds / prove);
          fflush(stdout);
          checks[digits].push_back(run.seconds);
          ratios[digits].push_back(run.seconds / prove);
        }
      }
    }
    ReleaseCerts(tab.data(), ncert);
  }
  std::filesystem::remove_all(dir);
  if (status != 0) return status;
  for (const auto& [digits, v] : checks) {
    printf("check_seconds_%d: %.3f\n", digits, Median(v));
    printf("check_vs_prove_%d: %.2f\n", digits, Median(ratios[digits]));
  }
  return 0;
}
