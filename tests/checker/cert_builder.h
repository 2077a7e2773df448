// tests/checker/cert_builder.h — certificates in format "c" built for the tests from numbers
// of known structure, with GMP's integers only (independent of the checker's arithmetic).
//
// A chain starts at a random probable prime and takes one step per record: N - 1 or N + 1
// with one large prime (h = 3, 15) or completely factored (h = 1, 13), or a complex-
// multiplication step with D = 3 (y^2 = x^3 + b) or D = 4 (y^2 = x^3 + a*x) whose curve
// orders come from 4N = t^2 + D*u^2. The chain goes on while the next number is 2^64 or more
// and ends with the primitive-root record of a prime below 100 that divides the last chain
// value. Every record keeps its fields, so that a wrong certificate is one field changed.
#pragma once

#include <gmpxx.h>

#include <string>
#include <vector>

#include "tests/curves/curve_oracle.h"

namespace orpa::test {

enum class Step {
  kNm1Large,  // N - 1, h = 3
  kNm1Full,   // N - 1, h = 1 (the next number, if any, first in the factor list)
  kNp1Large,  // N + 1, h = 15
  kNp1Full,   // N + 1, h = 13
  kCm3,       // D = 3, proof list {q} with q >= Smin(N)
  kCm4,       // D = 4, proof list {q}
  kCm3Whole,  // D = 3, proof list = every prime of m with its exponent
  kSmall,     // the final primitive-root record
};

struct Record {
  Step step = Step::kSmall;
  mpz_class N;
  int D = 0;
  int h = 0;
  // CM records.
  mpz_class m;
  std::vector<mpz_class> mfactors;  // written in this order (a prime repeated e times)
  mpz_class a, b, x, y;
  std::vector<mpz_class> proof;  // written in this order
  // Classical records: the factor list (each prime once), the algebra parameter (N + 1), the
  // witnesses; the primitive-root record keeps its values in `witnesses`.
  std::vector<mpz_class> factors;
  mpz_class param;
  std::vector<mpz_class> witnesses;
};

struct Certificate {
  std::string label;  // written on its own line when not empty
  std::vector<Record> records;
};

// A number in the certificate layout: its digits with a backslash and a newline after every
// 70 digits when more follow, then a newline.
std::string CertNumber(const mpz_class& x);
// The certificate as the writer lays it out, ending with the extra "0" line.
std::string Render(const Certificate& c);
std::string Render(const std::vector<Certificate>& certs);

// The primitive-root record of a prime p < 100, its values built as the prover builds them.
Record SmallPrimeRecord(unsigned p);

// A valid certificate whose first records take the given steps in order, from a probable
// prime of the given digit count; the search draws numbers from seed until the steps fit.
// Steps after the plan are chosen freely until the chain reaches a number below 2^64. No
// records when nothing fitted.
Certificate BuildCertificate(const std::vector<Step>& plan, int digits, unsigned long seed);

// floor(sqrt(N)) + 2*floor(sqrt(floor(sqrt(N)))) + 6.
mpz_class SminOf(const mpz_class& N);

// A curve y^2 = x^3 + a*x + b2 modulo a prime p2 > min_p (found by counting points) with a
// point P2 of prime order ell.
void TorsionPoint(unsigned ell, long a, long min_p, long& p2, long& b2, test::RefPoint& P2);
// The x modulo n1*n2 with x = x1 mod n1 and x = x2 mod n2 (n1, n2 coprime).
mpz_class Crt(const mpz_class& x1, const mpz_class& n1, const mpz_class& x2, const mpz_class& n2);

}  // namespace orpa::test
