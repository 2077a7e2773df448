// bench/bench_util.h — what the proof benchmarks share: the process's CPU clock, medians, and
// the whole proof of one number (descent, then proving phase) as the prover makes it.
#pragma once

#include <time.h>

#include <algorithm>
#include <vector>

#include "core/bignum/bignat.h"
#include "core/modular/zn.h"
#include "core/modular/zn_prime.h"
#include "core/prove/cert.h"
#include "core/prove/descent.h"
#include "core/prove/prove_phase.h"

namespace orpa::bench {

inline double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The proof of n in tab (whose ranks it resets). Returns 1 when n is proved, with ncert the
// index of the last record (the final small prime) and the CPU seconds of building the chain
// and of proving it; otherwise the failing code (0 when n is not a probable prime). steps is
// the length of the chain; stats, when given, receives the descent's counts. The caller
// releases the records 0 to ncert.
inline int ProveForBench(std::vector<cert>& tab, const BigNat& n, int& steps, int& ncert,
                         double& build_s, double& prove_s, DescentStats* stats = nullptr) {
  for (cert& c : tab) c.rgD = 0;
  const double t0 = CpuSeconds();
  Zn zn = ZnCreate(n);
  int depth = -1, r = ZnIsProbablePrime(zn) == kProbablePrime ? 1 : 0;
  BigNat p;
  if (r) r = Descend(tab.data(), depth, zn, p, kTabCertSize, stats);
  const double t1 = CpuSeconds();
  int stop = 0;
  ncert = depth;
  if (r == 1) r = ProvePhase(stop, ncert, tab.data(), p);
  const double t2 = CpuSeconds();
  steps = depth + 1;
  build_s = t1 - t0;
  prove_s = t2 - t1;
  return r;
}

}  // namespace orpa::bench
