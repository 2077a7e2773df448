// checker/checks.h — reading and checking one record of a certificate.
//
// A record is read first (ReadRecordBody), then checked (VerifyRecord): the check verifies
// every condition of the theorem the record names. A record proves that N is prime provided
// the one prime it may leave (`left`) is proven by the next record; every other prime it
// relies on must pass the deterministic word test (below 2^64). Failures print a "%!%" line
// through OutPrintf (core/common/output.h).
#pragma once

#include <cstdint>
#include <vector>

#include "checker/cert_reader.h"
#include "core/bignum/bignat.h"

namespace orpa {

// What a classical record proves by, as its h names it: N - 1 with h = 0 (the final small
// prime: a primitive-root certificate), 1 (complete factorisation) or 3 (Theorem 3); N + 1 with
// h = 13 or 1 (complete factorisation: condition III) or 15 (Theorem 15). kUnknown for any
// other h.
enum class ClassicalKind {
  kUnknown,
  kSmallPrime,
  kNMinus1Factored,
  kNMinus1Theorem3,
  kNPlus1Factored,
  kNPlus1Theorem15,
};
// The kind that h names for a classical record of the given D (-1 or 1).
ClassicalKind ClassicalKindOf(int D, int h);

// A record as read, before any check: its N and D, the values of its kind in file order, and
// the chain value its reading fixes.
struct RecordData {
  BigNat N;
  int D = 0;
  int h = 0;  // CM: the class number; classical: the code of its kind, as read
  ClassicalKind kind = ClassicalKind::kUnknown;  // classical: what h names
  BigNat m, a, b, x, y;                          // complex multiplication
  BigNat w;                                      // N + 1: the algebra parameter
  std::vector<ReadFactor> list;   // CM: the factors of m; N - 1 and N + 1: the factor list
  std::vector<ReadFactor> proof;  // CM: the proof list
  std::vector<BigNat> values;     // the witnesses, or the primitive-root certificate (h = 0)
  bool sets_oldm = false;         // the chain value the next record's N must divide
  BigNat oldm;
};

// Result codes of the record checks: 1 the record holds; 0, 3 or 4 it does not (3: N is shown
// composite or fails a pseudoprime condition; 4: the witnesses show nothing; 0: malformed).
struct RecordOutcome {
  int code = 0;
  bool has_left = false;  // the record relies on the prime `left`, which the next record proves
  BigNat left;
  bool small_prime = false;  // a primitive-root record (the end of a chain)
};

// Reads the rest of the record whose N and D are in r (D is -1 for N - 1, 1 for N + 1, any
// other value for complex multiplication). False when the reader failed (after its message).
bool ReadRecordBody(CertReader& in, RecordData& r);
// Checks a record read by ReadRecordBody. Prints only through OutPrintf, touches nothing but
// r and out, and so may run on any thread.
void VerifyRecord(const RecordData& r, RecordOutcome& out);

// The parts of ReadRecordBody and VerifyRecord per kind. Complex multiplication: h, m, the
// factors of m, a, b, x, y, the proof list. N - 1: h, then the primitive-root certificate
// (h = 0) or the factors and witnesses. N + 1: h, the factors, the algebra parameter and the
// witnesses.
bool ReadCM(CertReader& in, RecordData& r);
bool ReadNminus1(CertReader& in, RecordData& r);
bool ReadNplus1(CertReader& in, RecordData& r);
void VerifyCM(const RecordData& r, RecordOutcome& out);
void VerifyNminus1(const RecordData& r, RecordOutcome& out);
void VerifyNplus1(const RecordData& r, RecordOutcome& out);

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
