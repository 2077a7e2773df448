// bench_prove: the whole proof (descent, then the proving phase) of the fixed primes of
// bench/primes.txt, in this process and at verbosity -1.
//
// For every prime it prints the digits, the steps of the chain, and the CPU seconds of building
// the chain and of proving it. A number that is not proved ends the benchmark with status 1.
// It ends with the figures `prove_seconds_<digits>: <median total>` per size, and
// `prove_vs_goal_<digits>: <median / goal>` where the goal is half the reference time of a
// widely used prover on one core of this kind of machine (0.13 s at 100 digits, 0.6 s at 200,
// 1.5 s at 300, 9 s at 500, 31 s at 700, 140 s at 1000): below 1 the goal is met.
//
// Usage: bench_prove [-l<data prefix>] [-f<prime list>] [digits ...]
//   the shipped data and all primes of bench/primes.txt by default; -f reads another list
//   (one prime a line, # for comments); digits picks the primes of those sizes.
#include <gmpxx.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "core/bignum/bignat.h"
#include "core/common/settings.h"
#include "core/prove/cert.h"

int main(int argc, char** argv) {
  using namespace orpa;
  using namespace orpa::bench;
  settings.datapath = std::string(ORPA_SOURCE_DIR) + "/";
  std::set<int> sizes;
  std::string list = std::string(ORPA_SOURCE_DIR) + "/bench/primes.txt";
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-' && argv[i][1] == 'l') {
      settings.datapath = argv[i] + 2;
    } else if (argv[i][0] == '-' && argv[i][1] == 'f') {
      list = argv[i] + 2;
    } else {
      sizes.insert(atoi(argv[i]));
    }
  }
  settings.orpaverbose = -1;
  DeriveModuleVerbosity(settings);

  std::ifstream in(list);
  if (!in) {
    printf("cannot read %s\n", list.c_str());
    return 1;
  }
  const std::map<int, double> reference = {{100, 0.13}, {200, 0.6}, {300, 1.5},
                                           {500, 9},    {700, 31},  {1000, 140}};
  std::map<int, std::vector<double>> totals;
  std::vector<cert> tab(kTabCertSize);
  printf("%8s %6s %10s %10s\n", "digits", "steps", "build_s", "prove_s");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const int digits = static_cast<int>(line.size());
    if (!sizes.empty() && !sizes.count(digits)) continue;
    const BigNat n = NatFromString(line.c_str(), 10);
    int steps = 0, ncert = -1;
    double build = 0, prove = 0;
    const int r = ProveForBench(tab, n, steps, ncert, build, prove);
    ReleaseCerts(tab.data(), ncert);
    if (r != 1) {
      printf("not proved (%d): %s\n", r, line.c_str());
      return 1;
    }
    printf("%8d %6d %10.3f %10.3f\n", digits, steps, build, prove);
    fflush(stdout);
    totals[digits].push_back(build + prove);
  }
  for (const auto& [digits, v] : totals) {
    const double med = Median(v);
    printf("prove_seconds_%d: %.3f\n", digits, med);
    auto ref = reference.find(digits);
    if (ref != reference.end()) printf("prove_vs_goal_%d: %.2f\n", digits, med / (ref->second / 2));
  }
  return 0;
}
