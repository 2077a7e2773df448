// bench_prove: the whole proof (descent, then the proving phase) of the fixed primes of
// bench/primes.txt, in this process and at verbosity -1.
//
// For every prime it prints the digits, the steps of the chain, the largest degree h/g of the
// class polynomials its steps need, the CPU seconds of building the chain and of proving it,
// the seconds spent computing class polynomials that are not shipped (part of both), the
// searches that failed on their first pass, and the square roots of characters computed per
// step (on average, and the most for one step). It ends with the figures
// `prove_seconds_<digits>: <median total>` per size, and `prove_vs_goal_<digits>: <median /
// goal>` where the goal is half the reference time of a widely used prover on one core of
// this kind of machine (0.13 s at 100 digits, 0.6 s at 200, 1.5 s at 300, 9 s at 500, 31 s at
// 700, 140 s at 1000): below 1 the goal is met. A number that is not proved is reported with
// a line "NOT PROVED" and makes the status 1 (the other numbers are still proved).
//
// Reach mode (--reach) proves the 40 primes of bench/reach_primes.txt (30 of 500 digits, 10
// of 1000) and adds the figures reach_proved, reach_not_proved, reach_failed_searches (first
// passes that found no step), reach_redo_successes and reach_search_failures (searches that
// failed after their redos, each followed by a backtrack). Goal: every prime proved.
//
// Threads: -j<N> proves with N threads (1 by default). Speed-up mode (--speedup) proves the
// primes of bench/speedup_primes.txt (500, 1000 and 1500 digits; pick sizes with digits) with
// 1, 2, 4 and 8 threads, each size in turn, and prints the wall-clock seconds of each run and
// the figures prove_speedup_j<N>_<digits>: <wall seconds with 1 thread / with N>. Every run
// must give the same chain (the same steps and discriminants), which it checks.
//
// Usage: bench_prove [-l<data prefix>] [-f<prime list>] [-j<threads>] [--reach] [--speedup]
//        [digits ...]
//   the shipped data and all primes of bench/primes.txt by default; -f reads another list
//   (one prime a line, # for comments); digits picks the primes of those sizes.
#include <gmpxx.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "core/bignum/bignat.h"
#include "core/classpoly/record_text.h"
#include "core/common/parallel.h"
#include "core/common/settings.h"
#include "core/common/timer.h"
#include "core/prove/cert.h"
#include "core/prove/dlist.h"

namespace {

using namespace orpa;
using namespace orpa::bench;

// The chain as a text: the discriminant and the rank of every step.
std::string ChainOf(const std::vector<cert>& tab, int steps) {
  std::string s;
  for (int k = 0; k < steps; ++k)
    s += std::to_string(tab[k].D) + "@" + std::to_string(tab[k].rgD) + " ";
  return s;
}

int SpeedUps(const std::string& list, const std::set<int>& sizes) {
  std::ifstream in(list);
  if (!in) {
    printf("cannot read %s\n", list.c_str());
    return 1;
  }
  std::vector<cert> tab(kTabCertSize);
  int status = 0;
  printf("%8s %8s %6s %10s %10s %8s\n", "digits", "threads", "steps", "wall_s", "cpu_s", "speedup");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const int digits = static_cast<int>(line.size());
    if (!sizes.empty() && !sizes.count(digits)) continue;
    const BigNat n = NatFromString(line.c_str(), 10);
    double one = 0;
    std::string chain1;
    for (int threads : {1, 2, 4, 8}) {
      SetThreadCount(threads);
      int steps = 0, ncert = -1;
      double build = 0, prove = 0;
      const long double w0 = WallTimeMs();
      const Verdict r = ProveForBench(tab, n, steps, ncert, build, prove);
      const double wall = WallSecondsSince(w0);
      const std::string chain = ChainOf(tab, steps);
      ReleaseCerts(tab.data(), ncert);
      if (r != orpa::kPrime) {
        printf("NOT PROVED (%d) with %d threads: %d digits\n", orpa::VerdictCode(r), threads,
               digits);
        status = 1;
        break;
      }
      if (threads == 1) {
        one = wall;
        chain1 = chain;
      } else if (chain != chain1) {
        printf("DIFFERENT CHAIN with %d threads: %d digits\n", threads, digits);
        status = 1;
      }
      printf("%8d %8d %6d %10.3f %10.3f %8.2f\n", digits, threads, steps, wall, build + prove,
             one / wall);
      if (threads > 1) printf("prove_speedup_j%d_%d: %.2f\n", threads, digits, one / wall);
      fflush(stdout);
    }
  }
  SetThreadCount(1);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const BenchArgs args = ParseBenchArgs(argc, argv, "fj");
  const std::set<int>& sizes = args.sizes;
  const bool reach = args.flags.count("--reach") != 0;
  std::string list = std::string(ORPA_SOURCE_DIR) + "/bench/primes.txt";
  if (reach) list = std::string(ORPA_SOURCE_DIR) + "/bench/reach_primes.txt";
  if (args.values.count('f')) list = args.values.at('f');
  settings.orpaverbose = -1;
  DeriveModuleVerbosity(settings);
  if (args.values.count('j')) SetThreadCount(atoi(args.values.at('j').c_str()));
  if (args.flags.count("--speedup"))
    return SpeedUps(args.values.count('f')
                        ? args.values.at('f')
                        : std::string(ORPA_SOURCE_DIR) + "/bench/speedup_primes.txt",
                    sizes);

  std::ifstream in(list);
  if (!in) {
    printf("cannot read %s\n", list.c_str());
    return 1;
  }
  const std::map<int, double> reference = {{100, 0.13}, {200, 0.6}, {300, 1.5},
                                           {500, 9},    {700, 31},  {1000, 140}};
  std::map<int, std::vector<double>> totals;
  std::vector<cert> tab(kTabCertSize);
  DescentStats all;
  int proved = 0, failed = 0;
  printf("%8s %6s %6s %10s %10s %10s %6s %7s %6s\n", "digits", "steps", "deg", "build_s", "prove_s",
         "poly_s", "fails", "roots", "max");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const int digits = static_cast<int>(line.size());
    if (!sizes.empty() && !sizes.count(digits)) continue;
    const BigNat n = NatFromString(line.c_str(), 10);
    int steps = 0, ncert = -1;
    double build = 0, prove = 0;
    DescentStats stats;
    const double poly0 = classpoly::ComputedRecordTotals().seconds;
    const long roots0 = CharacterRootsComputed();
    const Verdict r = ProveForBench(tab, n, steps, ncert, build, prove, &stats);
    const double poly = classpoly::ComputedRecordTotals().seconds - poly0;
    const long roots = CharacterRootsComputed() - roots0;
    int degree = 0;
    for (int k = 0; k < steps; ++k)
      if (tab[k].D >= 2 && tab[k].g > 0) degree = std::max(degree, std::abs(tab[k].h) / tab[k].g);
    ReleaseCerts(tab.data(), ncert);
    all.failedSearches += stats.failedSearches;
    all.redoSuccesses += stats.redoSuccesses;
    all.backtracks += stats.backtracks;
    if (r != orpa::kPrime) {
      printf("NOT PROVED (%d) after %.3f s: %s\n", orpa::VerdictCode(r), build + prove,
             line.c_str());
      fflush(stdout);
      ++failed;
      continue;
    }
    ++proved;
    printf("%8d %6d %6d %10.3f %10.3f %10.3f %6d %7.1f %6d\n", digits, steps, degree, build, prove,
           poly, stats.failedSearches, steps ? static_cast<double>(roots) / steps : 0.0,
           stats.maxRootsPerStep);
    fflush(stdout);
    totals[digits].push_back(build + prove);
  }
  if (reach) {
    printf("reach_proved: %d\n", proved);
    printf("reach_not_proved: %d\n", failed);
    printf("reach_failed_searches: %d\n", all.failedSearches);
    printf("reach_redo_successes: %d\n", all.redoSuccesses);
    printf("reach_search_failures: %d\n", all.backtracks);
  }
  for (const auto& [digits, v] : totals) {
    const double med = Median(v);
    printf("prove_seconds_%d: %.3f\n", digits, med);
    auto ref = reference.find(digits);
    if (ref != reference.end()) printf("prove_vs_goal_%d: %.2f\n", digits, med / (ref->second / 2));
  }
  return failed == 0 ? 0 : 1;
}
