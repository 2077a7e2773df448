// The factoring bounds per size class. A class applies to numbers of at most that many bits;
// bounds never decrease with the size, since a repeated search looks up four times the size
// of its number to get larger bounds. The sieve bound stays below the last prime of the
// prime-difference file (5,000,000).
#include <cstdio>

#include "tools/mkdata/mkdata.h"

namespace orpa::mkdata {

namespace {

struct SizeClass {
  int bits;
  int pmax;      // sieve bound for the candidate orders
  int rho_iter;  // rho iterations
  int unused;
  int pm1_b1, pm1_b2;
  int ecm_b1, ecm_b2, ecm_curves;
};

constexpr SizeClass kClasses[] = {
    {32, 1000, 200, 0, 0, 0, 0, 0, 0},
    {48, 2000, 500, 0, 100, 2000, 0, 0, 0},
    {64, 3000, 1000, 0, 200, 5000, 0, 0, 0},
    {96, 6000, 1000, 0, 500, 10000, 0, 0, 0},
    {128, 10000, 2000, 0, 1000, 30000, 100, 5000, 1},
    {160, 15000, 2000, 0, 1500, 50000, 200, 10000, 1},
    {192, 20000, 2000, 0, 2000, 80000, 300, 15000, 2},
    {224, 30000, 3000, 0, 3000, 100000, 400, 20000, 2},
    {256, 40000, 3000, 0, 4000, 150000, 500, 25000, 2},
    {320, 60000, 3000, 0, 5000, 200000, 700, 35000, 3},
    {384, 80000, 4000, 0, 6000, 250000, 1000, 50000, 3},
    {448, 100000, 4000, 0, 8000, 300000, 1000, 50000, 4},
    {512, 150000, 5000, 0, 10000, 400000, 1500, 75000, 4},
    {640, 200000, 5000, 0, 12000, 500000, 2000, 100000, 4},
    {768, 300000, 5000, 0, 15000, 600000, 2000, 100000, 5},
    {896, 400000, 5000, 0, 15000, 700000, 2500, 125000, 5},
    {1024, 500000, 5000, 0, 20000, 800000, 3000, 150000, 5},
    {1280, 700000, 5000, 0, 20000, 1000000, 3000, 150000, 5},
    {1536, 1000000, 5000, 0, 25000, 1200000, 4000, 200000, 5},
    {2048, 1500000, 5000, 0, 30000, 1500000, 5000, 250000, 5},
    {2560, 2000000, 5000, 0, 30000, 1500000, 5000, 250000, 6},
    {3072, 2500000, 5000, 0, 40000, 2000000, 6000, 300000, 6},
    {4096, 3000000, 5000, 0, 50000, 2500000, 8000, 400000, 6},
    {5120, 3500000, 5000, 0, 50000, 2500000, 10000, 500000, 6},
    {6144, 4000000, 5000, 0, 60000, 3000000, 10000, 500000, 8},
    {8192, 4500000, 5000, 0, 80000, 4000000, 12000, 600000, 8},
    {10000, 4900000, 5000, 0, 100000, 5000000, 15000, 750000, 8},
};

}  // namespace

bool WriteFactorParams(const std::string& path) {
  FILE* f = fopen(path.c_str(), "w");
  if (!f) {
    fprintf(stderr, "mkdata: cannot write %s\n", path.c_str());
    return false;
  }
  for (const SizeClass& c : kClasses)
    fprintf(f, "%d %d %d %d %d %d %d %d %d\n", c.bits, c.pmax, c.rho_iter, c.unused, c.pm1_b1,
            c.pm1_b2, c.ecm_b1, c.ecm_b2, c.ecm_curves);
  return fclose(f) == 0;
}

}  // namespace orpa::mkdata
