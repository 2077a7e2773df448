// core/bignum/natops.h — gcd, inverse, square roots, random digits, prime counts.
#pragma once

#include <string>
#include <vector>

#include "core/bignum/bignat.h"

namespace orpa {

// g := gcd(u, v); at least one operand non-zero.
void NatGcd(BigNat& g, const BigNat& u, const BigNat& v);

// g := gcd(x, m) and y := the cofactor of x reduced into [0, m), so y*x ≡ g (mod m).
// Returns true when g == 1 (y is the inverse of x), false otherwise, as ZnInverse does.
bool NatInvert(BigNat& g, BigNat& y, const BigNat& x, const BigNat& m);

// 1 when n is a perfect square; r holds the root whenever the residue of n modulo 16 passed
// the filter (0, 1, 4, 9), otherwise r is left unchanged.
int NatIsSquare(BigNat& r, const BigNat& n);

// floor((x + x*1.5/ln x) / ln x).
int PrimeCountEstimate(int x);

// Fills primes with 3, 5, 7, ... read from the prime-difference file at path, up to and
// including the first prime >= bound. Returns kReachedBound, kFileEnded when the file ended
// first, kCannotOpen when the file cannot be opened (primes empty). The numbers are read as
// fscanf("%lld") reads them; the first one that is not a number, not positive, or that would
// take the prime past the int range ends the table.
enum class PrimeDiffRead { kReachedBound, kFileEnded, kCannotOpen };
PrimeDiffRead ReadPrimeDiffs(std::vector<int>& primes, const std::string& path, int bound);

}  // namespace orpa
