// core/common/settings.h — the process-wide settings, set once by the front end.
//
// The front end fills `settings` while it parses its options and settles everything the options
// imply there; from then on the library only reads it, from any thread.
#pragma once

#include <string>

namespace orpa {

// The -F name of the Primo format 4 certificates.
constexpr const char* kPrimoFormatName = "primo";
// The -F name of the PARI/GP ECPP certificates.
constexpr const char* kPariFormatName = "pari";

// Certificate output settings, passed by value to the certificate writer.
struct CertOutput {
  int enabled = 0;        // 1 once -A or -C appeared
  char label[50] = "";    // last input token that began with '%' (the '%' included)
  std::string file;       // certificate file name from -A / -C
  char format[20] = "c";  // certificate format name from -F
  char mode[4] = "";      // "a" after -A, "w" after -C
};

// Whether format names the Primo format.
bool IsPrimoFormat(const char* format);
// Whether format names the PARI/GP format.
bool IsPariFormat(const char* format);

// Settings of the polynomial arithmetic (core/poly), settings.pm.
struct PmSettings {
  int useKaratsuba = 1;  // 0 forces schoolbook products and plain gcds
  int useFFT = 1;        // 0 forbids the multi-prime FFT
  // Below the FFT thresholds, balanced products and squares go through one integer product
  // of the packed coefficients (Kronecker substitution) when this is 1, else Karatsuba.
  int useKronecker = 1;
  // The multi-prime transform (thresholds below, cached transforms of marked polynomials) is
  // chosen only when this is 1 or Kronecker products are off: one GMP product of the packed
  // coefficients measured two to three times faster at every size up to degree 4096 and
  // 3300-bit N.
  int transformOverKronecker = 0;
  int fftMulLow[2] = {0, 1024}, fftMulMid[2] = {0, 1024}, fftMulHigh[2] = {0, 1024};
  int fftSqrLow[2] = {0, 512}, fftSqrMid[2] = {0, 512}, fftSqrHigh[2] = {0, 512};
  // (digit count from which the pair applies, degree threshold) for the half-gcd.
  int gcdFast[8][2] = {{1, 400}, {2, 400}, {3, 380},  {4, 350},
                       {5, 300}, {6, 220}, {13, 200}, {10000, 200}};
};

struct Settings {
  int orpaverbose = 0;    // global verbosity: -v#, -q (0), -Q (-1)
  std::string datapath;   // -l<path>: prefix of Data/..., ends with the path separator
  int delay = 1;          // delay mode; -m fps and -D clear it
  int again = 1;          // -a
  int back = 1;           // -b
  int eas = 0;            // -E
  int force = 0;          // -Z
  int initrank = 0;       // -r: initial discriminant rank of the first step
  int cyclic = 0;         // -c
  int noproof = 0;        // -N
  int noNminus1 = 0;      // -n m
  int noNplus1 = 0;       // -n p
  int noquickfactor = 0;  // -n r
  int kestin = 0;         // prime-order mode: -T, -D
  int kestindebug = 0;    // -D
  int certradix = 10;     // fixed
  int threads = 0;        // -j: threads of the proof; 0 until the front end resolves it
  CertOutput cert;

  // Module verbosity levels, derived from orpaverbose by the front end.
  int tdverbose = 0;   // trial division
  int rhoverbose = 0;  // rho
  int pm1verbose = 0;  // P-1
  int pp1verbose = 0;  // P+1
  int ecmverbose = 0;  // ECM
  int PmVerbose = 0;   // polynomial arithmetic
  int PmTrace = 0;     // polynomial trace, set to 1 by -D
  PmSettings pm;       // polynomial arithmetic: product, transform and gcd choices
};

// The one settings record of the process.
extern Settings settings;

// Sets the module levels from orpaverbose (all -1 when it is at most 0, else 0).
void DeriveModuleVerbosity(Settings& s);

// The path of a data file under the data path prefix, e.g. DataFile(kPrimeDiffFile).
std::string DataFile(const char* name);

// The halved differences of the odd primes up to 5,000,000 (the prime table of the factoring
// methods and the sieve), relative to the data path prefix.
constexpr const char* kPrimeDiffFile = "Data/difnp5e6.data";

}  // namespace orpa
