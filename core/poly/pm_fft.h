// core/poly/pm_fft.h — products of polynomials modulo N by a multi-prime number-theoretic
// transform: coefficients reduced modulo word primes p = k*2^20 + 1, one cyclic convolution
// per prime, and the coefficients modulo N rebuilt by the explicit Chinese remainder theorem
// with a floating-point estimate of the quotient.
//
// The transform context is process-wide and belongs to one modulus; it is rebuilt when N
// changes or a longer transform is needed. Beyond its limits (N of more than about 6098 bits,
// transforms of more than 2^20 points) the products report 0 and the caller uses another method.
#pragma once

#include <cstdint>
#include <vector>

#include "core/modular/zn.h"
#include "core/poly/pm_poly.h"

namespace orpa {

// The 401 primes k*2^20 + 1 below 2^32 in decreasing order (computed and checked once).
const std::vector<uint32_t>& FftPrimes();
// At the same index: g^k mod p, a primitive 2^20-th root of unity, g the least primitive root.
const std::vector<uint32_t>& FftRoots();

struct FftPrime {
  uint32_t p = 0;
  uint64_t pinv = 0;            // floor(2^64 / p), for the reductions of the transforms
  std::vector<uint32_t> pow32;  // 2^(32 j) mod p, j = 1..k-1 (k: 32-bit digit count of N)
};

// Per-prime constants for an N of k 32-bit digits.
FftPrime SmallPrimeInit(uint32_t p, int k);
// a^-1 mod m by the extended Euclidean algorithm on words, in [0, m) (a, m coprime).
uint32_t SmallInverse(uint32_t a, uint32_t m);

// Cyclic convolutions of length 2^L modulo p with omega a primitive 2^L-th root of unity.
// x := x * y (y is spoiled); x := x^2; x := x * y for y already transformed (bit-reversed).
void NttMultiply(uint32_t* x, uint32_t* y, int L, uint32_t omega, const FftPrime& fp);
void NttSquare(uint32_t* x, int L, uint32_t omega, const FftPrime& fp);
void NttMultiplyPre(uint32_t* x, const uint32_t* y, int L, uint32_t omega, const FftPrime& fp);
// Forward transform (natural order in, bit-reversed out) and inverse (bit-reversed in,
// natural out, not scaled), with w[i] = omega^i resp. omega^-i for i < 2^(L-1).
void NttForward(uint32_t* x, int L, const uint32_t* w, const FftPrime& fp);
void NttInverse(uint32_t* x, int L, const uint32_t* w, const FftPrime& fp);

struct FftPrimeEntry {
  FftPrime fp;
  uint32_t omega = 0;  // primitive 2^(a+1)-th root of unity for the current log length a
  uint32_t c = 0;      // (P/p)^-1 mod p
  Residue pmodn;       // (P/p) mod N
};

struct FftContext {
  std::vector<Digit> modulus;  // the N it was built for
  Residue pmodn;               // P mod N, P the product of the primes in use
  int nprimes = 0;
  std::vector<FftPrimeEntry> primes;
  int largest = 0;   // the log length it was built for
  int current = -1;  // the log length the roots serve
};

// The process-wide context ready for log length a (transforms of 2^(a+1) points): reused when
// built for this N and a length >= a, rebuilt otherwise. True on success; false when the
// primes run out (no context is left) or the length exceeds 2^20 points.
bool FftPolySetup(int a, Zn& zn);
// Sets the roots for log length a; false (roots unchanged) when 2^(a+1) exceeds 2^20.
bool FftPolyInit(FftContext& ctx, int a);
// Frees the process-wide context (the next FFT product builds a new one).
void FftPolyRelease();
// The process-wide context, or null.
const FftContext* FftCurrentContext();

// Cached transforms attached to a polynomial; empty (nprimes 0) until the first product that
// uses them. They describe the polynomial's coefficients when they were filled.
struct PreFft {
  int nprimes = 0;
  int length = 0;  // transform length
  std::vector<std::vector<uint32_t>> spectra;
};

// R := A*B for deg A = deg B = n, deg R := 2n. Returns 1, or 0 beyond the transform's limits
// (R untouched).
int PmMultiplyFFT(PmPoly& r, const PmPoly& a, const PmPoly& b, Zn& zn);
int PmSquareFFT(PmPoly& r, const PmPoly& a, Zn& zn);
// R := coefficients start..end of A*B with B carrying a PreFft record (filled here when
// empty); deg A < 2^L where 2^L >= 2 deg B. deg R := end - start, not normalised. 1, or 0
// beyond the limits.
int PmMultiplyWindowPreFFT(PmPoly& r, const PmPoly& a, const PmPoly& b, int start, int end, Zn& zn);
// The full product, floor(A*B / X^n) and A*B mod X^n with cached transforms of whichever
// operand carries a record (the first if both do). 1, or 0 when the transform does not apply.
int PmMultiplyWithPreFFT(PmPoly& r, const PmPoly& a, const PmPoly& b, Zn& zn);
int PmMultiplyHighWithPreFFT(PmPoly& r, const PmPoly& a, const PmPoly& b, int n, Zn& zn);
int PmMultiplyLowWithPreFFT(PmPoly& r, const PmPoly& a, const PmPoly& b, int n, Zn& zn);

}  // namespace orpa
