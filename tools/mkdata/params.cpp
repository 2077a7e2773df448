// The factoring bounds per size class. A class applies to numbers of at most that many bits;
// bounds never decrease with the size, since a repeated search looks up four (then sixteen)
// times the size of its number to get larger bounds. The sieve bound stays below the last prime of
// the prime-difference file (5,000,000).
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

// Tuned with bench/bench_descent: the descent is fastest with the sieve alone. A candidate
// costs one probable-prime test, while rho, P-1 or ECM on its cofactor cost many times that
// for a small gain in the chance that the cofactor is prime; a larger sieve bound costs time
// for every discriminant; at 700 digits a bound of 500000 gave the same chains as 2000000 in
// less time, and with the list's extension 2,000,000 and 4,900,000 were no faster there.
// From 3073 bits the bound is the largest the prime file allows: at 1000 digits it took
// the median proof from 148 s (2,000,000) to 100 s, where P-1 (B1 = 500) on the cofactors
// gave 133 s. The rows above 10000 bits serve the redos of a failed search, which look up
// four and sixteen times the size of their number.
constexpr SizeClass kClasses[] = {
    {32, 2000, 0, 0, 0, 0, 0, 0, 0},
    {64, 5000, 0, 0, 0, 0, 0, 0, 0},
    {128, 20000, 0, 0, 0, 0, 0, 0, 0},
    {256, 50000, 0, 0, 0, 0, 0, 0, 0},
    {512, 100000, 0, 0, 0, 0, 0, 0, 0},
    {1024, 200000, 0, 0, 0, 0, 0, 0, 0},
    {2048, 300000, 0, 0, 0, 0, 0, 0, 0},
    {3072, 500000, 0, 0, 0, 0, 0, 0, 0},
    {4096, 4900000, 0, 0, 0, 0, 0, 0, 0},
    {10000, 4900000, 0, 0, 0, 0, 0, 0, 0},
    // Redos only (four and sixteen times the size of the largest numbers): P-1, then ECM too,
    // on the cofactors of the candidate orders.
    {40000, 4900000, 0, 0, 2000, 100000, 0, 0, 0},
    {160000, 4900000, 0, 0, 10000, 500000, 2000, 100000, 4},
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
