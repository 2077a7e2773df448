// core/prove/sieve.h — sieving the candidate orders N + 1 - t of one step by the small primes.
//
// Once per step the residues (N + 1) mod p of every table prime are computed (the presieve);
// each candidate sieve then needs only A (and 3B) modulo the primes. The output lists hold the
// primes found, exponent 0, status [P], pushed at the head: 2 first, then the odd primes in
// increasing order, so the largest prime found is the head and 2 the tail.
#pragma once

#include <string>
#include <vector>

#include "core/bignum/bignat.h"
#include "core/factorlist/factor_list.h"

namespace orpa {

// The process-wide sieve tables, valid for the N of the last presieve.
struct SieveTables {
  std::vector<int> primes;  // 3, 5, 7, ... up to the first prime >= bound, then 20 closing entries
  std::vector<int> res;     // (N + 1) mod p, in step with primes
  int nprimes = 0;          // primes before the closing entries
  int bound = 0;            // the bound the tables were built for; 0 while there are none
  int resbound = 0;         // residues are those of the current N for every prime <= resbound
  BigNat resN;              // that N
};
const SieveTables& CurrentSieveTables();

// Makes the table reach bound (rebuilt only when a larger bound is asked for). Returns the
// result of ReadPrimeDiffs: 1 bound reached, 0 short file, -1 the file cannot be opened.
int BuildSieveTables(const std::string& path, int bound);

// Makes the tables reach max(bound, tablemin) and stores (N + 1) mod p for every table prime up
// to bound; the candidate sieves never walk past bound until the next presieve. A prime file
// that cannot be opened ends the program.
void PreSieveWithTabCompactMax(const BigNat& n, const std::string& path, int bound,
                               int tablemin = 0);

// The classical pair: primes of N + 1 onto plus, of N - 1 onto minus (2 onto both).
void SievePMWithTab(FactorList& plus, FactorList& minus, int bound);

// The six orders of D = 3 for 4N = A^2 + 3B^2 (A, B taken in absolute value), into slots 0..5:
// N+1-A, N+1+A, N+1-(A+3B)/2, N+1+(A+3B)/2, N+1-|A-3B|/2, N+1+|A-3B|/2. With all = 0 the
// primes p = 2 mod 3 are skipped (they divide an order only squared).
void SieveD3(FactorList slots[6], int bound, const BigInt& A, const BigInt& B, int all);

// Fills tabjac for D: entry r is 1 when the primes p = r mod L have (-D/p) != -1, with L = 4D for
// D = 8 mod 32, else D. Returns 0 (table untouched) when L > 40000.
int BuildTabjac(int D);
// The entry of tabjac for r (as last built).
int TabjacEntry(int r);

// The pair N + 1 + A (plus) and N + 1 - A (minus) of any D other than 3. With all = 0 the primes
// with (-D/p) = -1 are skipped, decided by tabjac when usetab is 1, else by a Jacobi symbol.
void SieveDWithTab(FactorList& plus, FactorList& minus, int bound, int D, const BigInt& A, int all,
                   int usetab);
// SieveDWithTab with the bound doubled for D > 4 when forced factoring is on, and tabjac used
// whenever it can be built for D.
void SieveD(FactorList& plus, FactorList& minus, int bound, int D, const BigInt& A, int all);

// Divides n by p (>= 2) as often as p divides it; returns the number of divisions.
int DivideOut(BigNat& n, const BigNat& p);
// DivideOut by every prime of the list; a positive count becomes the node's exponent, a zero
// count is reported ("Error in DivideMax?") and leaves the node as it is.
void DivideMax(BigNat& n, Factor* list);
// DivideMax, then 1 when n is 1.
int DivideMaxCheck(BigNat& n, Factor* list);

}  // namespace orpa
