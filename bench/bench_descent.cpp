// bench_descent: the descent (orpa -N) on the fixed primes of bench/primes.txt.
//
// For every prime it prints the digits, the steps of the chain, the discriminants tried and the
// CPU seconds of the run, after checking every printed link of the chain: 4N = A^2 + D*B^2 and
// m = N + 1 - A for an elliptic step, N_(k+1) dividing m (or N -/+ 1), the listed factors times
// N_(k+1) giving m, and a last cofactor of at most 100. It ends with the figures
// `descent_seconds_<digits>: <total>` per size and `descent_seconds_total: <total>`.
//
// Usage: bench_descent [-l<data prefix>] [digits ...]
//   the shipped data and all primes by default; digits picks the primes of those sizes.
#include <gmpxx.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Run {
  std::string out;
  double seconds = 0;
  int status = -1;
};

std::string ProgramDir() {
  char buf[PATH_MAX];
  ssize_t len = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (len <= 0) return ".";
  std::string path(buf, len);
  return path.substr(0, path.rfind('/'));
}

// Runs argv with its standard output captured; seconds is the child's user + system CPU time.
Run RunProgram(const std::vector<std::string>& args) {
  Run run;
  int fd[2];
  if (pipe(fd) != 0) return run;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fd[1], 1);
    close(fd[0]);
    close(fd[1]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(fd[1]);
  char buf[65536];
  ssize_t n;
  while ((n = read(fd[0], buf, sizeof buf)) > 0) run.out.append(buf, n);
  close(fd[0]);
  int status = 0;
  struct rusage ru {};
  wait4(pid, &status, 0, &ru);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.seconds = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec +
                ru.ru_stime.tv_usec / 1e6;
  return run;
}

struct Step {
  mpz_class N, A, B, m;
  int D = 0;
  std::vector<std::pair<mpz_class, int>> factors;
};

// The value after the first '=' of a line such as "% A[[3]]=-12345".
mpz_class ValueAfterEquals(const std::string& line) {
  return mpz_class(line.substr(line.find('=') + 1));
}

int IndexIn(const std::string& line, const std::string& open) {
  return atoi(line.c_str() + line.find(open) + open.size());
}

// Parses the -v1 history of one number into its chain (the last visit of every step counts).
std::vector<Step> ParseChain(const std::string& out, int& ndisc) {
  std::map<int, Step> steps;
  int last = -1, cur = -1;
  bool in_factors = false;
  ndisc = 0;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("% N_", 0) == 0) {
      cur = IndexIn(line, "% N_");
      steps[cur] = Step();
      steps[cur].N = ValueAfterEquals(line);
      in_factors = false;
    } else if (line.rfind("% next D is", 0) == 0) {
      ++ndisc;
    } else if (line.rfind("% D[[", 0) == 0) {
      steps[cur].D = atoi(line.c_str() + line.find('=') + 1);
      last = cur;
      in_factors = true;
    } else if (line.rfind("% A[[", 0) == 0) {
      steps[cur].A = ValueAfterEquals(line);
    } else if (line.rfind("% B[[", 0) == 0) {
      steps[cur].B = ValueAfterEquals(line);
    } else if (line.rfind("% m[[", 0) == 0) {
      steps[cur].m = ValueAfterEquals(line);
    } else if (in_factors && line.rfind("% Factor ", 0) == 0) {
      // "% Factor [P]=p^e"
      size_t eq = line.find('='), caret = line.find('^');
      steps[cur].factors.push_back(
          {mpz_class(line.substr(eq + 1, caret - eq - 1)), atoi(line.c_str() + caret + 1)});
    } else {
      in_factors = false;
    }
  }
  std::vector<Step> chain;
  for (int k = 0; k <= last; ++k) chain.push_back(steps[k]);
  return chain;
}

// Checks every link; returns an empty text or what failed.
std::string CheckChain(const std::vector<Step>& chain, const mpz_class& n0) {
  if (chain.empty()) return "no step";
  if (chain[0].N != n0) return "N_0 is not the input";
  for (size_t k = 0; k < chain.size(); ++k) {
    const Step& s = chain[k];
    mpz_class order;
    if (s.D >= 2) {
      if (4 * s.N != s.A * s.A + s.D * s.B * s.B)
        return "4N != A^2 + D*B^2 at step " + std::to_string(k);
      if (s.m != s.N + 1 - s.A) return "m != N + 1 - A at step " + std::to_string(k);
      order = s.m;
    } else if (s.D == -1 || s.D == 1) {
      order = s.N + s.D;
    } else {
      return "bad D at step " + std::to_string(k);
    }
    mpz_class F = 1;
    for (const auto& [p, e] : s.factors) {
      mpz_class pe;
      mpz_pow_ui(pe.get_mpz_t(), p.get_mpz_t(), e);
      F *= pe;
    }
    if (order % F != 0) return "the factors do not divide the order at step " + std::to_string(k);
    mpz_class next = order / F;
    // A completely factored order hands on its largest prime.
    if (next == 1) {
      for (const auto& [q, e] : s.factors)
        if (q > next) next = q;
      if (next <= 100) next = 1;
    }
    if (k + 1 < chain.size()) {
      if (next != chain[k + 1].N) return "N_(k+1) * factors != order at step " + std::to_string(k);
      if (chain[k + 1].N >= s.N) return "the chain does not descend at step " + std::to_string(k);
    } else if (next > 100) {
      return "the chain ends above 100";
    }
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string src = ORPA_SOURCE_DIR;
  std::string data = "-l" + src + "/";
  std::set<int> sizes;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-' && argv[i][1] == 'l')
      data = argv[i];
    else
      sizes.insert(atoi(argv[i]));
  }
  const std::string orpa = ProgramDir() + "/../orpa";
  std::ifstream list(src + "/bench/primes.txt");
  if (!list) {
    fprintf(stderr, "bench_descent: cannot read %s/bench/primes.txt\n", src.c_str());
    return 1;
  }
  char tmpl[] = "/tmp/bench_descent_XXXXXX";
  int tfd = mkstemp(tmpl);
  if (tfd < 0) return 1;
  close(tfd);

  std::map<int, double> per_size;
  double total = 0;
  int failures = 0;
  printf("%8s %6s %8s %10s  %s\n", "digits", "steps", "D tried", "seconds", "chain");
  std::string p;
  while (std::getline(list, p)) {
    if (p.empty() || p[0] == '#') continue;
    int digits = static_cast<int>(p.size());
    if (!sizes.empty() && !sizes.count(digits)) continue;
    {
      std::ofstream f(tmpl);
      f << p << "\n";
    }
    Run r = RunProgram({orpa, "-N", "-v1", data, "-f", tmpl});
    int ndisc = 0;
    std::vector<Step> chain = ParseChain(r.out, ndisc);
    std::string why;
    if (r.status != 0)
      why = "orpa exited with status " + std::to_string(r.status);
    else if (r.out.find("This number is prime\n") == std::string::npos)
      why = "no chain was built";
    else
      why = CheckChain(chain, mpz_class(p));
    printf("%8d %6zu %8d %10.2f  %s\n", digits, chain.size(), ndisc, r.seconds,
           why.empty() ? "verified" : why.c_str());
    fflush(stdout);
    if (!why.empty()) ++failures;
    per_size[digits] += r.seconds;
    total += r.seconds;
  }
  unlink(tmpl);
  for (const auto& [digits, seconds] : per_size)
    printf("descent_seconds_%d: %.2f\n", digits, seconds);
  printf("descent_seconds_total: %.2f\n", total);
  printf("descent_failures: %d\n", failures);
  return failures == 0 ? 0 : 1;
}
