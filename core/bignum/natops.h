// core/bignum/natops.h — gcd, inverse, square roots, random digits, prime counts.
#pragma once

#include <string>
#include <vector>

#include "core/bignum/bignat.h"

namespace orpa {

// g := gcd(u, v); at least one operand non-zero. Returns 0 (−1 is reserved for out of memory).
int NatGcd(BigNat& g, const BigNat& u, const BigNat& v);

// g := gcd(x, m) and y := the cofactor of x reduced into [0, m), so y*x ≡ g (mod m).
// Returns 0 when g == 1 (y is the inverse), 1 otherwise.
int NatInvert(BigNat& g, BigNat& y, const BigNat& x, const BigNat& m);

// 1 when n is a perfect square; r holds the root whenever the residue of n modulo 16 passed
// the filter (0, 1, 4, 9), otherwise r is left unchanged.
int NatIsSquare(BigNat& r, const BigNat& n);

// floor((x + x*1.5/ln x) / ln x).
int PrimeCountEstimate(int x);

// Fills primes with 3, 5, 7, ... read from the prime-difference file at path, up to and
// including the first prime >= bound. Returns 1 when the bound was reached, 0 when the file
// ended first, -1 when the file cannot be opened (primes empty). The numbers are read as
// fscanf("%lld") reads them; the first one that is not a number, not positive, or that would
// take the prime past the int range ends the table.
int ReadPrimeDiffs(std::vector<int>& primes, const std::string& path, int bound);

}  // namespace orpa
