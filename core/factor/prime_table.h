// core/factor/prime_table.h — the process-wide table of small odd primes.
#pragma once

#include <string>
#include <vector>

namespace orpa {

// The odd primes 3, 5, 7, ... read so far (empty while there is no table).
const std::vector<int>& PrimeTable();
// The last prime of the table, 0 while there is none.
int PrimeTableMax();

// Ensures the table reaches bound (its last entry is the first prime >= bound). Returns 1;
// 0 with a warning when the file ends before the bound (the table then holds what the file
// has). A table already reaching the bound is kept without reading the file. A file that
// cannot be opened ends the program.
int BuildPrimeTable(const std::string& path, int bound);

// The odd primes up to and including the first prime >= bound, read from the file at path;
// a file that cannot be opened ends the program. Returns 0 when the file ended first.
int LoadPrimes(std::vector<int>& primes, const std::string& path, int bound);

// The largest power of p (p >= 2) that does not exceed bound (p itself when p > bound).
long LargestPowerAtMost(long p, long bound);

}  // namespace orpa
