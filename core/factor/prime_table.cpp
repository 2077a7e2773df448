#include "core/factor/prime_table.h"

#include <cstdio>

#include "core/bignum/natops.h"
#include "core/common/diagnostics.h"
#include "core/common/settings.h"
#include "core/common/output.h"

namespace orpa {

namespace {

struct Table {
  std::vector<int> primes;
  int ptmax = 0;
};

Table& TheTable() {
  static Table table;
  return table;
}

}  // namespace

const std::vector<int>& PrimeTable() {
  return TheTable().primes;
}
int PrimeTableMax() {
  return TheTable().ptmax;
}

int LoadPrimes(std::vector<int>& primes, const std::string& path, int bound) {
  const int r = ReadPrimeDiffs(primes, path, bound);
  if (r < 0) Fatal(1, stdout, "%%!%% Cannot open the prime file %s\n", path.c_str());
  return r;
}

int BuildPrimeTable(const std::string& path, int bound) {
  Table& t = TheTable();
  if (t.ptmax > 0 && t.ptmax >= bound) return 1;
  if (settings.tdverbose > 1) OutPrintf("%% Building new prime tables: ");
  t.primes.clear();
  t.ptmax = 0;
  const int ntpth = PrimeCountEstimate(bound < 3 ? 3 : bound);
  const int reached = LoadPrimes(t.primes, path, bound);
  const int ntp = static_cast<int>(t.primes.size());
  int result = 1;
  if (!reached) {
    OutPrintf("%%W%% Not enough primes <= %d in file?\n", bound);
    result = 0;
  }
  if (settings.tdverbose > 1) OutPrintf(" ntpth=%d <-> ntp=%d\n", ntpth, ntp);
  if (ntp > ntpth) {
    OutPrintf("%%!%% ntp=%d > ntpth=%d\n", ntp, ntpth);
    result = 0;
  }
  t.ptmax = ntp > 0 ? t.primes.back() : 0;
  return result;
}

long LargestPowerAtMost(long p, long bound) {
  long q = p;
  while (q <= bound / p) q *= p;
  return q;
}

}  // namespace orpa
