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
// Then every prime is proved again as with -F primo (the descent takes only steps the Primo
// format expresses), its certificate written in both formats and both checked: per size the
// medians `primo_check_vs_c_<digits>` (the Primo check over the "c" check of the same proof),
// `primo_write_vs_prove_<digits>` (writing the Primo certificate, with its choice of T and
// witnesses, over that proof's time), `primo_prove_vs_c_<digits>` (that proof and its writing
// over the proof of the first pass) and `primo_records_vs_c_<digits>` (chain lengths).
//
// Usage: bench_check [-l<data prefix>] [-c<orpacheck>] [digits ...]
//   the shipped data, the orpacheck built beside this program and all primes by default;
//   digits picks the primes of those sizes.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "core/bignum/bignat.h"
#include "core/cert/primo_output.h"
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

// Checks the certificate text with the checker; false (after a line saying why) unless the
// checker calls it valid.
bool CheckText(const std::string& checker, const std::string& text, const std::string& cert,
               const std::string& out_path, const std::string& what, CheckRun& run) {
  FILE* f = fopen(cert.c_str(), "w");
  if (f == nullptr) {
    perror(cert.c_str());
    return false;
  }
  fputs(text.c_str(), f);
  fclose(f);
  run = RunChecker(checker, cert, out_path);
  if (run.status != 0 || run.out.find("is valid\n") == std::string::npos) {
    printf("%s not checked (status %d):\n%s", what.c_str(), run.status, run.out.c_str());
    return false;
  }
  return true;
}

// The format "c" certificate of the proof as text.
std::string CText(const std::vector<orpa::cert>& tab, int ncert) {
  char* buf = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&buf, &size);
  orpa::WriteCertif(f, "c", "", tab.data(), ncert);
  fclose(f);
  std::string text(buf, size);
  free(buf);
  return text;
}

// Proves the decimal prime in the table; prove receives the CPU seconds of the descent and the
// proving phase. Returns ProveForBench's result.
int Prove(std::vector<orpa::cert>& tab, const std::string& prime, int& ncert, double& prove) {
  int steps = 0;
  double build = 0, proving = 0;
  const int r = orpa::bench::ProveForBench(tab, orpa::NatFromString(prime.c_str(), 10), steps,
                                           ncert, build, proving);
  prove = build + proving;
  return r;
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
  std::map<std::string, double> first_prove, first_records;  // of the first pass, per prime
  std::vector<cert> tab(kTabCertSize);
  int status = 0;
  printf("%8s %8s %10s %10s %12s\n", "digits", "records", "prove_s", "check_s", "check/prove");
  std::vector<std::string> primes;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    if (sizes.empty() || sizes.count(static_cast<int>(line.size()))) primes.push_back(line);
  }
  for (const std::string& line : primes) {
    if (status != 0) break;
    const int digits = static_cast<int>(line.size());
    int ncert = -1;
    double prove = 0;
    const int r = Prove(tab, line, ncert, prove);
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
          first_prove[line] = prove;
          first_records[line] = ncert + 1;
          ratios[digits].push_back(run.seconds / prove);
        }
      }
    }
    ReleaseCerts(tab.data(), ncert);
  }
  // The second pass: the same primes proved for the Primo format.
  std::map<int, std::vector<double>> primo_check, primo_write, primo_prove, primo_records;
  if (status == 0) {
    printf("\n%8s %8s %10s %10s %10s %10s %10s\n", "digits", "records", "prove_s", "write_s",
           "check_c_s", "check_p_s", "primo/c");
    strcpy(settings.cert.format, kPrimoFormatName);
  }
  for (const std::string& line : primes) {
    if (status != 0) break;
    const int digits = static_cast<int>(line.size());
    const BigNat n = NatFromString(line.c_str(), 10);
    int ncert = -1;
    double prove = 0;
    if (Prove(tab, line, ncert, prove) != 1) {
      printf("not proved for the Primo format: %s\n", line.c_str());
      status = 1;
      break;
    }
    const double t0 = CpuSeconds();
    std::string primo;
    const bool written = BuildPrimoCertificate(primo, "", tab.data(), ncert, n);
    const double write = CpuSeconds() - t0;
    CheckRun c_run, p_run;
    if (!written || !CheckText(checker, CText(tab, ncert), cert_path, out_path, "c", c_run) ||
        !CheckText(checker, primo, cert_path, out_path, "primo", p_run)) {
      printf("no Primo certificate checked for %s\n", line.c_str());
      status = 1;
      break;
    }
    printf("%8d %8d %10.3f %10.3f %10.3f %10.3f %10.2f\n", digits, ncert + 1, prove, write,
           c_run.seconds, p_run.seconds, p_run.seconds / std::max(c_run.seconds, 1e-3));
    fflush(stdout);
    if (c_run.seconds > 0) primo_check[digits].push_back(p_run.seconds / c_run.seconds);
    primo_write[digits].push_back(write / prove);
    primo_prove[digits].push_back((prove + write) / first_prove[line]);
    primo_records[digits].push_back((ncert + 1.0) / first_records[line]);
    ReleaseCerts(tab.data(), ncert);
  }
  std::filesystem::remove_all(dir);
  if (status != 0) return status;
  for (const auto& [digits, v] : checks) {
    printf("check_seconds_%d: %.3f\n", digits, Median(v));
    printf("check_vs_prove_%d: %.2f\n", digits, Median(ratios[digits]));
  }
  for (const auto& [digits, v] : primo_write) {
    if (!primo_check[digits].empty())
      printf("primo_check_vs_c_%d: %.2f\n", digits, Median(primo_check[digits]));
    printf("primo_write_vs_prove_%d: %.3f\n", digits, Median(v));
    printf("primo_prove_vs_c_%d: %.2f\n", digits, Median(primo_prove[digits]));
    printf("primo_records_vs_c_%d: %.3f\n", digits, Median(primo_records[digits]));
  }
  return 0;
}
