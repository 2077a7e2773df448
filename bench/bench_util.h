// bench/bench_util.h — what the proof benchmarks share: their command line, medians, and the
// whole proof of one number as the prover makes it.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/bignum/bignat.h"
#include "core/common/settings.h"
#include "core/common/timer.h"
#include "core/modular/zn.h"
#include "core/modular/zn_prime.h"
#include "core/prove/cert.h"
#include "core/prove/descent.h"
#include "core/prove/prove_number.h"
#include "core/prove/prove_phase.h"

namespace orpa::bench {

// The command line of a benchmark: -l<data prefix> (the source tree's Data/ by default) sets
// the data path of the settings; the letters in `valued` take a value joined to them
// (-f<file>); words that begin with "--" are flags; any other word is a size in digits.
struct BenchArgs {
  std::set<int> sizes;                 // the sizes asked for; empty: all of them
  std::map<char, std::string> values;  // -X<value> for the letters in `valued`
  std::set<std::string> flags;         // the --words given
};

inline BenchArgs ParseBenchArgs(int argc, char** argv, const std::string& valued) {
  BenchArgs args;
  settings.datapath = std::string(ORPA_SOURCE_DIR) + "/";
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word.size() >= 2 && word[0] == '-' && word[1] == 'l') {
      settings.datapath = word.substr(2);
    } else if (word.size() >= 2 && word[0] == '-' && valued.find(word[1]) != std::string::npos) {
      args.values[word[1]] = word.substr(2);
    } else if (word.rfind("--", 0) == 0) {
      args.flags.insert(word);
    } else {
      args.sizes.insert(atoi(word.c_str()));
    }
  }
  return args;
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The proof of n in tab (whose ranks it resets), with the prover's driver. Returns 1 when n
// is proved, with ncert the index of the last record (the final small prime) and the CPU
// seconds of building the chain and of proving it; otherwise the failing code (0 when n is
// not a probable prime). steps is the length of the chain; stats, when given, receives the
// descent's counts. The caller releases the records 0 to ncert.
inline Verdict ProveForBench(std::vector<cert>& tab, const BigNat& n, int& steps, int& ncert,
                             double& build_s, double& prove_s, DescentStats* stats = nullptr) {
  for (cert& c : tab) c.rgD = 0;
  const long double t0 = CpuTimeMs();
  Zn zn = ZnCreate(n);
  steps = ncert = 0;
  build_s = prove_s = 0;
  const Verdict test = ZnIsProbablePrime(zn);
  if (test != kProbablePrime) return test;
  const double test_s = CpuSecondsSince(t0);
  const ProofResult r = ProveChain(tab.data(), -1, zn, nullptr, stats);
  ncert = r.depth;
  steps = r.chained ? r.steps : r.depth + 1;
  build_s = test_s + r.build_s;
  prove_s = r.prove_s;
  return r.verdict;
}

}  // namespace orpa::bench
