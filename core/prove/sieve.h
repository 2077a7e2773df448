// core/prove/sieve.h — sieving the candidate orders N + 1 - t of one step by the small primes.
//
// Once per step the residues (N + 1) mod p of every table prime are computed (the presieve);
// each candidate sieve then needs only A (and 3B) modulo the primes. The output lists hold the
// primes found, exponent 0, status [P], pushed at the head: 2 first, then the odd primes in
// increasing order, so the largest prime found is the head and 2 the tail.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/bignum/bignat.h"
#include "core/factorlist/factor_list.h"

namespace orpa {

// The table primes in consecutive batches whose product P is below 2^60, each with the
// residues 2^(64k) mod P for k = 1..5, so that a number is reduced modulo P four digits at a
// time without a division per digit. Made once per prime table and size (BatchTableFor),
// then only read.
struct SieveBatch {
  uint64_t P = 1;
  uint64_t pw[5] = {};
  int first = 0, last = 0;  // table indices [first, last)
};
struct SieveBatchTable {
  std::vector<SieveBatch> batches;
  int count = 0;  // the table indices [0, count) that the batches cover
};
// The batch table of the first count primes of the table at primes (shared, immutable).
std::shared_ptr<const SieveBatchTable> BatchTableFor(const int* primes, int count);
// x mod b.P for the magnitude of x given by its n digits.
uint64_t ModBatch(const uint64_t* x, size_t n, const SieveBatch& b);

// The sieve tables of one number N: the residues (N + 1) mod p of the table primes, made by
// the presieve of a step and then only read (by any number of threads) while its candidates
// are sieved. The primes are those of the shared prime table (prime_table.h), not a copy.
struct SieveTables {
  const int* primes = nullptr;  // 3, 5, 7, ... up to the first prime >= bound
  int nprimes = 0;
  int bound = 0;         // the bound the prime view reaches; 0 while there is none
  std::vector<int> res;  // (N + 1) mod p for the primes <= resbound, in step with primes
  int resbound = 0;      // the sieves never walk past it
  BigNat resN;           // that N
  BigInt M;              // N + 1
  std::shared_ptr<const SieveBatchTable> batches;  // of the primes up to resbound
};

// Presieve of n: makes t's primes reach max(bound, tablemin) and stores (N + 1) mod p for every
// table prime up to bound; the candidate sieves of t never walk past bound. A prime file that
// cannot be opened is fatal.
void PreSieveWithTabCompactMax(SieveTables& t, const BigNat& n, const std::string& path, int bound,
                               int tablemin = 0);
// The classical pair: primes of N + 1 onto plus, of N - 1 onto minus (2 onto both).
void SievePMWithTab(const SieveTables& t, FactorList& plus, FactorList& minus, int bound);

// The six orders of D = 3 for 4N = A^2 + 3B^2 (A, B taken in absolute value), into slots 0..5:
// N+1-A, N+1+A, N+1-(A+3B)/2, N+1+(A+3B)/2, N+1-|A-3B|/2, N+1+|A-3B|/2. With all = 0 the
// primes p = 2 mod 3 are skipped (they divide an order only squared).
void SieveD3(const SieveTables& t, FactorList slots[6], int bound, const BigInt& A, const BigInt& B,
             int all);

// The pair N + 1 + A (plus) and N + 1 - A (minus) of any D other than 3. With all = 0 the primes
// with (-D/p) = -1 are skipped: only the few primes that divide a candidate need the symbol.
void SieveDWithTab(const SieveTables& t, FactorList& plus, FactorList& minus, int bound, int D,
                   const BigInt& A, int all);
// SieveDWithTab with the bound doubled for D > 4 when forced factoring is on; the primes that
// divide a candidate are decided by a Jacobi symbol.
void SieveD(const SieveTables& t, FactorList& plus, FactorList& minus, int bound, int D,
            const BigInt& A, int all);

// Divides n by p (>= 2) as often as p divides it; returns the number of divisions.
int DivideOut(BigNat& n, const BigNat& p);
// DivideOut by every prime of the list; a positive count becomes the node's exponent, a zero
// count is reported ("Error in DivideMax?") and leaves the node as it is.
void DivideMax(BigNat& n, Factor* list);

}  // namespace orpa
