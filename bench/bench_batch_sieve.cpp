// bench_batch_sieve: the batch sieve (core/prove/batch_sieve.h) against the per-prime sieve
// (core/prove/sieve.h) on the candidate orders N + 1 -/+ A of random N and random A of half
// the size of N.
//
// For every size in digits, bound and batch size it prints the wall microseconds per candidate
// of BatchSmoothParts, on 1 thread and on the -j thread counts, and those of SieveD after one
// presieve (whose milliseconds per step are printed apart). The per-prime sieve reads the
// prime file, which ends at 5,000,000: it is measured at 2^20, 2^22 and 4.9e6, and its cost at
// the deeper bounds is extrapolated in proportion to the number of primes (the sieve does the
// same work for every prime). Figures:
//   table_seconds_b<B>                      making the shared table of bound B (once per bound)
//   presieve_ms_<digits>                    one presieve of N to 4.9e6 (once per step)
//   perprime_us_<digits>_b<B>_j<T>          SieveD per candidate (measured, wall; the pairs
//                                           of candidates spread over T threads)
//   perprime_extrapolated_us_<digits>_b<B>_j<T>
//   batch_us_<digits>_k<k>_b<B>_j<T>        BatchSmoothParts per candidate, batches of k (wall)
//   perprime_cpu_us_..., batch_cpu_us_...   the same in CPU time of all threads
//   factor_us_<digits>_b<B>                 FactorSmoothPart per smooth part
//   smooth_bits_<digits>_b<B>               mean bits of the smooth parts
//   crossover_<digits>_k<k>_j<T>            the least bound where the batch is faster (wall),
//                                           or none
// B is 20, 22, 24, 26, 28 (for 2^B) or 4.9e6.
//
// Usage: bench_batch_sieve [-l<data prefix>] [-b<log2 bounds, comma-separated>]
//                          [-k<batch sizes>] [-j<thread counts>] [digits ...]
//   defaults: sizes 500 1000 1500 2000 3000, -b20,22,24,26,28, -k64,256,1024,4096, -j1,4.
#include <gmpxx.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "core/common/parallel.h"
#include "core/common/timer.h"
#include "core/prove/batch_sieve.h"
#include "core/prove/sieve.h"

namespace {

using namespace orpa;

std::vector<int> IntList(const std::string& text) {
  std::vector<int> v;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');)
    if (!item.empty()) v.push_back(atoi(item.c_str()));
  return v;
}

struct Bound {
  uint64_t value;
  std::string label;
};

// Seconds of wall and of CPU time (all threads) per call of fn, over at least min_seconds of
// wall time (one call at least).
struct PerCall {
  double wall = 0, cpu = 0;
};
template <class Fn>
PerCall TimePerCall(Fn fn, double min_seconds) {
  int calls = 0;
  const long double w0 = WallTimeMs(), c0 = CpuTimeMs();
  double s;
  do {
    fn();
    ++calls;
    s = WallSecondsSince(w0);
  } while (s < min_seconds);
  return PerCall{s / calls, CpuSecondsSince(c0) / calls};
}

}  // namespace

int main(int argc, char** argv) {
  bench::BenchArgs args = bench::ParseBenchArgs(argc, argv, "bkj");
  settings.orpaverbose = 0;
  settings.force = 0;
  std::vector<int> sizes(args.sizes.begin(), args.sizes.end());
  if (sizes.empty()) sizes = {500, 1000, 1500, 2000, 3000};
  const std::vector<int> logs =
      IntList(args.values.count('b') ? args.values['b'] : "20,22,24,26,28");
  const std::vector<int> batches =
      IntList(args.values.count('k') ? args.values['k'] : "64,256,1024,4096");
  const std::vector<int> threads = IntList(args.values.count('j') ? args.values['j'] : "1,4");
  const std::string primefile = settings.datapath + "Data/difnp5e6.data";
  const int kSieveBound = 4900000;

  // The bounds in increasing order, 4.9e6 among them.
  std::vector<Bound> bounds;
  for (int b : logs) {
    const uint64_t v = uint64_t{1} << b;
    if (v > static_cast<uint64_t>(kSieveBound) &&
        (bounds.empty() || bounds.back().value < static_cast<uint64_t>(kSieveBound)))
      bounds.push_back({static_cast<uint64_t>(kSieveBound), "4.9e6"});
    bounds.push_back({v, std::to_string(b)});
  }
  if (bounds.empty() || bounds.back().value < static_cast<uint64_t>(kSieveBound))
    bounds.push_back({static_cast<uint64_t>(kSieveBound), "4.9e6"});

  std::map<uint64_t, std::shared_ptr<const SmoothTable>> tables;
  for (const Bound& b : bounds) {
    SetThreadCount(1);
    const long double t0 = WallTimeMs();
    tables[b.value] = SmoothTableFor(b.value);
    printf("table_seconds_b%s: %.3f\n", b.label.c_str(), WallSecondsSince(t0));
    fflush(stdout);
  }
  const uint64_t sieve_primes = tables[kSieveBound]->nprimes;

  gmp_randclass rng(gmp_randinit_default);
  rng.seed(20270102);
  const int maxk = *std::max_element(batches.begin(), batches.end());
  for (int digits : sizes) {
    const unsigned long bits = static_cast<unsigned long>(std::ceil(digits * 3.321928));
    mpz_class n = rng.get_z_bits(bits);
    mpz_setbit(n.get_mpz_t(), bits - 1);
    mpz_setbit(n.get_mpz_t(), 0);
    std::vector<BigInt> As(maxk / 2 + 1), xs;
    for (BigInt& a : As) a = rng.get_z_bits(bits / 2);
    for (int i = 0; i < maxk; ++i)
      xs.push_back(i % 2 ? BigInt(n + 1 + As[i / 2]) : BigInt(n + 1 - As[i / 2]));

    SieveTables t;
    const BigNat N = NatFromMpz(n.get_mpz_t());
    const double pre =
        TimePerCall([&] { PreSieveWithTabCompactMax(t, N, primefile, kSieveBound); }, 0.2).cpu;
    printf("presieve_ms_%d: %.3f\n", digits, 1e3 * pre);

    // The per-prime sieve: pairs of candidates, spread over the threads by ParallelFor.
    std::map<int, std::map<uint64_t, double>> perprime;  // threads -> bound -> us per candidate
    for (int T : threads) {
      SetThreadCount(T);
      for (const Bound& b : bounds) {
        if (b.value > static_cast<uint64_t>(kSieveBound)) continue;
        const int pairs = 8 * T;
        const PerCall s = TimePerCall(
            [&] {
              ParallelFor(pairs, [&](int i) {
                FactorList plus, minus;
                SieveD(t, plus, minus, static_cast<int>(b.value), 7, As[i % As.size()], 1);
              });
            },
            0.3);
        perprime[T][b.value] = 1e6 * s.wall / (2 * pairs);
        printf("perprime_us_%d_b%s_j%d: %.2f\n", digits, b.label.c_str(), T, perprime[T][b.value]);
        printf("perprime_cpu_us_%d_b%s_j%d: %.2f\n", digits, b.label.c_str(), T,
               1e6 * s.cpu / (2 * pairs));
      }
      for (const Bound& b : bounds) {
        if (b.value <= static_cast<uint64_t>(kSieveBound)) continue;
        perprime[T][b.value] = perprime[T][kSieveBound] *
                               static_cast<double>(tables[b.value]->nprimes) /
                               static_cast<double>(sieve_primes);
        printf("perprime_extrapolated_us_%d_b%s_j%d: %.1f\n", digits, b.label.c_str(), T,
               perprime[T][b.value]);
      }
    }
    fflush(stdout);

    // The batch sieve.
    std::map<int, std::map<int, std::map<uint64_t, double>>> batch;  // threads -> k -> bound
    for (const Bound& b : bounds) {
      const SmoothTable& table = *tables[b.value];
      std::vector<BigInt> parts;
      for (int k : batches) {
        const std::vector<BigInt> sub(xs.begin(), xs.begin() + k);
        for (int T : threads) {
          SetThreadCount(T);
          const PerCall s = TimePerCall([&] { BatchSmoothParts(parts, sub, table, T); }, 0.3);
          batch[T][k][b.value] = 1e6 * s.wall / k;
          printf("batch_us_%d_k%d_b%s_j%d: %.2f\n", digits, k, b.label.c_str(), T,
                 1e6 * s.wall / k);
          printf("batch_cpu_us_%d_k%d_b%s_j%d: %.2f\n", digits, k, b.label.c_str(), T,
                 1e6 * s.cpu / k);
          fflush(stdout);
        }
      }
      // The parts of the largest batch: their mean size and the cost of their factoring.
      double sbits = 0;
      for (const BigInt& p : parts) sbits += static_cast<double>(mpz_sizeinbase(p.get_mpz_t(), 2));
      int failed = 0;
      const double f = TimePerCall(
                           [&] {
                             for (const BigInt& p : parts) {
                               FactorList list;
                               if (!FactorSmoothPart(list, p, table.bound)) ++failed;
                             }
                           },
                           0.2)
                           .cpu;
      if (failed) printf("%% %d smooth parts did not factor\n", failed);
      printf("smooth_bits_%d_b%s: %.1f\n", digits, b.label.c_str(), sbits / parts.size());
      printf("factor_us_%d_b%s: %.2f\n", digits, b.label.c_str(), 1e6 * f / parts.size());
    }
    for (int T : threads)
      for (int k : batches) {
        std::string cross = "none";
        for (const Bound& b : bounds)
          if (batch[T][k][b.value] < perprime[T][b.value]) {
            cross = b.label;
            break;
          }
        printf("crossover_%d_k%d_j%d: %s\n", digits, k, T, cross.c_str());
      }
    fflush(stdout);
  }
  SetThreadCount(1);
  return 0;
}
