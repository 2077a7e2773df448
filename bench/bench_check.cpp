// bench_check: orpacheck on the certificates of the fixed primes of bench/primes.txt.
//
// Every prime is proved in this process (descent and proving phase, verbosity -1) and its
// certificate written in format "c" to a temporary file; then orpacheck -j 1 checks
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
//
// bench_check -j[<N>,<N>...] [--quick] [-d<cache>] [-r<runs>] [digits ...] measures threads
// instead: for each size (500, 1000 and 1500 digits by default, 500 only with --quick) the
// certificate of one prime is checked with orpacheck -j 1 and -j N (N = 2, 4, 8 by default),
// the best wall-clock time of <runs> runs each (3 by default), and the outputs compared (they
// must agree but for the times). It prints the figures `check_speedup_j<N>_<digits>` (wall time
// of -j 1 over that of -j N) and `check_cpu_j<N>_<digits>` (their CPU times, the cost of the
// threads). The primes: the first of bench/primes.txt of that size, else the least prime above
// a random number of that many digits (GMP's default generator seeded with the digits, as
// bench/reach_primes.txt was made). Proving 1500 digits takes about a quarter of an hour, so
// the certificates are kept in <cache> (check-cache beside this program by default) and made
// only when missing.
#include <fcntl.h>
#include <gmpxx.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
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
  double wall = 0;     // wall-clock seconds from fork to exit
  std::string out;     // standard output
};

double WallNow() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// Runs `checker -j threads -f cert` with standard output in out_path, its CPU time from wait4
// and its wall-clock time. One thread by default: the CPU times are those of one core.
CheckRun RunChecker(const std::string& checker, const std::string& cert,
                    const std::string& out_path, int threads = 1) {
  CheckRun run;
  const std::string j = std::to_string(threads);
  const double t0 = WallNow();
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) _exit(126);
    dup2(fd, 1);
    execl(checker.c_str(), "orpacheck", "-j", j.c_str(), "-f", cert.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int ws = 0;
  rusage ru{};
  if (pid < 0 || wait4(pid, &ws, 0, &ru) != pid) return run;
  run.wall = WallNow() - t0;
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
orpa::Verdict Prove(std::vector<orpa::cert>& tab, const std::string& prime, int& ncert,
                    double& prove) {
  int steps = 0;
  double build = 0, proving = 0;
  const orpa::Verdict r = orpa::bench::ProveForBench(tab, orpa::NatFromString(prime.c_str(), 10),
                                                     steps, ncert, build, proving);
  prove = build + proving;
  return r;
}

std::string BesideThisProgram(const char* name) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (self.parent_path().parent_path() / name).string();
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The prime of the thread benchmark for a size (see the usage above).
std::string ThreadBenchPrime(int digits, const std::vector<std::string>& listed) {
  for (const std::string& p : listed)
    if (static_cast<int>(p.size()) == digits) return p;
  gmp_randclass rnd(gmp_randinit_default);
  rnd.seed(digits);
  mpz_class lo, hi;
  mpz_ui_pow_ui(lo.get_mpz_t(), 10, digits - 1);
  mpz_ui_pow_ui(hi.get_mpz_t(), 10, digits);
  mpz_class x = lo + rnd.get_z_range(hi - lo);
  mpz_nextprime(x.get_mpz_t(), x.get_mpz_t());
  return x.get_str();
}

// The "c" certificate of prime in dir/c<digits>.cert, proved and written when the cache does
// not hold it (dir/c<digits>.prime names the prime it is for). Empty when it cannot be made.
std::string CachedCertificate(const std::string& dir, const std::string& prime) {
  const std::string base = dir + "/c" + std::to_string(prime.size());
  if (ReadAll(base + ".prime") == prime + "\n" && std::filesystem::exists(base + ".cert"))
    return base + ".cert";
  printf("proving %zu digits for the cache (%s.cert)\n", prime.size(), base.c_str());
  fflush(stdout);
  std::vector<orpa::cert> tab(orpa::kTabCertSize);
  int ncert = -1;
  double prove = 0;
  const orpa::Verdict r = Prove(tab, prime, ncert, prove);
  if (r != orpa::kPrime) {
    printf("not proved (%d): %s\n", orpa::VerdictCode(r), prime.c_str());
    orpa::ReleaseCerts(tab.data(), ncert);
    return "";
  }
  std::filesystem::create_directories(dir);
  FILE* f = fopen((base + ".cert").c_str(), "w");
  if (f == nullptr) {
    perror((base + ".cert").c_str());
    orpa::ReleaseCerts(tab.data(), ncert);
    return "";
  }
  orpa::WriteCertif(f, "c", "", tab.data(), ncert);
  fclose(f);
  orpa::ReleaseCerts(tab.data(), ncert);
  std::ofstream(base + ".prime") << prime << "\n";
  printf("proved in %.1f s\n", prove);
  return base + ".cert";
}

// The output with the numbers of the time lines and record lines taken out.
std::string WithoutTimes(const std::string& out) {
  static const std::regex kTimes("( [yn]) +[0-9]+\\.[0-9]+s\n|(time is) +[0-9]+\\.[0-9]+");
  return std::regex_replace(out, kTimes, "$1$2");
}

// The -j mode of main: speed-ups of orpacheck -j N against -j 1.
int ThreadSpeedups(const orpa::bench::BenchArgs& args, const std::string& checker,
                   const std::vector<std::string>& listed) {
  std::vector<int> counts;
  std::stringstream list(args.values.at('j'));
  for (std::string n; std::getline(list, n, ',');)
    if (atoi(n.c_str()) > 1) counts.push_back(atoi(n.c_str()));
  if (counts.empty()) counts = {2, 4, 8};
  std::set<int> sizes = args.sizes;
  if (sizes.empty())
    sizes = args.flags.count("--quick") ? std::set<int>{500} : std::set<int>{500, 1000, 1500};
  const int runs = args.values.count('r') ? std::max(1, atoi(args.values.at('r').c_str())) : 3;
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::string cache =
      args.values.count('d') ? args.values.at('d') : (self.parent_path() / "check-cache").string();
  char dir_template[] = "/tmp/bench-check-XXXXXX";
  if (mkdtemp(dir_template) == nullptr) {
    perror("mkdtemp");
    return 1;
  }
  const std::string out_path = std::string(dir_template) + "/out";
  std::map<std::string, double> figures;
  int status = 0;
  printf("%8s %8s %8s %10s %10s %10s\n", "digits", "records", "threads", "wall_s", "cpu_s",
         "speed-up");
  for (int digits : sizes) {
    const std::string cert = CachedCertificate(cache, ThreadBenchPrime(digits, listed));
    if (cert.empty()) {
      status = 1;
      break;
    }
    // The best of the runs for each thread count, -j 1 first.
    std::vector<int> all = {1};
    all.insert(all.end(), counts.begin(), counts.end());
    std::map<int, CheckRun> best;
    for (int run = 0; run < runs && status == 0; ++run) {
      for (int j : all) {
        CheckRun r = RunChecker(checker, cert, out_path, j);
        if (r.status != 0 || r.out.find("is valid\n") == std::string::npos ||
            (j != 1 && WithoutTimes(r.out) != WithoutTimes(best[1].out))) {
          printf("-j %d: not checked alike (status %d):\n%s", j, r.status, r.out.c_str());
          status = 1;
          break;
        }
        if (!best.count(j) || r.wall < best[j].wall) best[j] = std::move(r);
      }
    }
    if (status != 0) break;
    const std::string out = best[1].out;
    int records = 0;
    for (size_t at = out.find("s\n"); at != std::string::npos; at = out.find("s\n", at + 1))
      ++records;
    for (int j : all) {
      const double speedup = best[1].wall / std::max(best[j].wall, 1e-6);
      printf("%8d %8d %8d %10.3f %10.3f %10.2f\n", digits, records - 2, j, best[j].wall,
             best[j].seconds, speedup);
      if (j == 1) continue;
      figures["check_speedup_j" + std::to_string(j) + "_" + std::to_string(digits)] = speedup;
      figures["check_cpu_j" + std::to_string(j) + "_" + std::to_string(digits)] =
          best[j].seconds / std::max(best[1].seconds, 1e-6);
    }
    fflush(stdout);
  }
  std::filesystem::remove_all(dir_template);
  if (status != 0) return status;
  for (const auto& [name, value] : figures) printf("%s: %.2f\n", name.c_str(), value);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orpa;
  using namespace orpa::bench;
  const BenchArgs args = ParseBenchArgs(argc, argv, "cjdr");
  const std::set<int>& sizes = args.sizes;
  const std::string checker =
      args.values.count('c') ? args.values.at('c') : BesideThisProgram("orpacheck");
  settings.orpaverbose = -1;
  DeriveModuleVerbosity(settings);

  std::ifstream in(std::string(ORPA_SOURCE_DIR) + "/bench/primes.txt");
  if (args.values.count('j')) {
    std::vector<std::string> listed;
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && line[0] != '#') listed.push_back(line);
    return ThreadSpeedups(args, checker, listed);
  }
  char dir_template[] = "/tmp/bench-check-XXXXXX";
  if (mkdtemp(dir_template) == nullptr) {
    perror("mkdtemp");
    return 1;
  }
  const std::string dir = dir_template, cert_path = dir + "/cert", out_path = dir + "/out";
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
    const orpa::Verdict r = Prove(tab, line, ncert, prove);
    if (r != orpa::kPrime) {
      printf("not proved (%d): %s\n", orpa::VerdictCode(r), line.c_str());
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
    if (Prove(tab, line, ncert, prove) != orpa::kPrime) {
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
