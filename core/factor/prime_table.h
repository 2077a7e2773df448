// core/factor/prime_table.h — the small odd primes of a prime-difference file, read once.
//
// Each file is read whole the first time it is asked for and kept, unchanged, until the
// process ends; every user walks the primes it needs from the front and stops at its own
// bound. Any thread may ask for a table at any time.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace orpa {

// Consecutive primes of a table, from the smallest.
struct PrimeSpan {
  const int* first = nullptr;
  const int* last = nullptr;

  const int* begin() const { return first; }
  const int* end() const { return last; }
  size_t size() const { return static_cast<size_t>(last - first); }
  bool empty() const { return first == last; }
  int back() const { return last[-1]; }
  int operator[](size_t i) const { return first[i]; }
};

// The odd primes 3, 5, 7, ... of one prime-difference file.
class PrimeFileTable {
 public:
  PrimeFileTable(std::string path, std::vector<int> primes)
      : path_(std::move(path)), primes_(std::move(primes)) {}
  PrimeFileTable(const PrimeFileTable&) = delete;
  PrimeFileTable& operator=(const PrimeFileTable&) = delete;

  const std::string& path() const { return path_; }
  const std::vector<int>& primes() const { return primes_; }
  // The primes up to and including the first prime >= bound; all of them when the file ends
  // before the bound.
  PrimeSpan UpTo(int bound) const;
  // Whether the file holds a prime >= bound.
  bool Reaches(int bound) const { return !primes_.empty() && primes_.back() >= bound; }

  // The users that report on the primes they take (the factoring methods, the quick trial
  // division, the sieve) say so when a call asks for more than any call of theirs before,
  // as they did when they kept growing copies of their own. Grow(who, bound, reach) is true
  // for such a call and records reach (the bound, or the last prime it took) for `who`.
  enum Reporter { kFactoring, kQuickDivision, kSieve, kReporters };
  bool Grow(Reporter who, int bound, int reach) const;

 private:
  std::string path_;
  std::vector<int> primes_;
  mutable std::atomic<int> reach_[kReporters] = {};
};

// The table of the file at path, read on the first call for that path; nullptr when the file
// cannot be opened (nothing is kept then, a later call tries again).
const PrimeFileTable* FindPrimeTable(const std::string& path);
// FindPrimeTable for a file that must exist: one that cannot be opened is fatal (status 1).
const PrimeFileTable& PrimeTableOf(const std::string& path);

// The primes of P-1 and ECM: those of the file at path up to the first prime >= bound. A file
// that ends before the bound gives a warning and what it holds; a file that cannot be opened
// is fatal.
PrimeSpan FactoringPrimes(const std::string& path, int bound);

// The largest power of p (p >= 2) that does not exceed bound (p itself when p > bound).
long LargestPowerAtMost(long p, long bound);

}  // namespace orpa
