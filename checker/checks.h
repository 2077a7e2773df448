// checker/checks.h — reading and checking one record of a certificate.
//
// Each Check routine reads the rest of a record whose N and D have been read, then verifies
// every condition of the theorem the record names. A record proves that N is prime provided
// the one prime it may leave (`left`) is proven by the next record; every other prime it
// relies on must pass the deterministic word test (below 2^64). Failures print a "%!%" line.
#pragma once

#include <cstdint>
#include <vector>

#include "checker/cert_reader.h"
#include "core/bignum/bignat.h"

namespace orpa {

// Result codes of the record checks: 1 the record holds; 0, 3 or 4 it does not (3: N is shown
// composite or fails a pseudoprime condition; 4: the witnesses show nothing; 0: malformed).
struct RecordOutcome {
  int code = 0;
  bool has_left = false;  // the record relies on the prime `left`, which the next record proves
  BigNat left;
  bool sets_oldm = false;  // the chain value the next record's N must divide
  BigNat oldm;
  bool small_prime = false;  // a primitive-root record (the end of a chain)
};

// Complex-multiplication record: h, m, the factors of m, a, b, x, y, the proof list.
void CheckCM(CertReader& in, const BigNat& N, RecordOutcome& out);
// N - 1 record: h, then the primitive-root certificate (h = 0) or the factors and witnesses.
void CheckNminus1(CertReader& in, const BigNat& N, RecordOutcome& out);
// N + 1 record: h, the factors, the algebra parameter and the witnesses.
void CheckNplus1(CertReader& in, const BigNat& N, RecordOutcome& out);

// The primitive-root certificate values (file order) of the prime N: 1 when they prove N
// prime, 0 otherwise.
int CheckSmallPrime(const std::vector<BigNat>& values, const BigNat& N);

// Records that p is a prime the record relies on: below 2^64 it must pass the word test;
// otherwise it becomes the record's left prime, of which there may be only one. Returns false
// (after a message) when p cannot be relied on.
bool RelyOnPrime(const BigNat& p, RecordOutcome& out);

// Values read as witnesses are one-digit numbers (below 2^32); false otherwise.
bool WitnessValue(const BigNat& w, uint64_t& v);

}  // namespace orpa
