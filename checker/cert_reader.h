// checker/cert_reader.h — bounded reading of certificate files (format "c").
//
// Every read is bounded: tokens, numbers and lists have a maximal size, and a read that
// meets the end of the file, an over-long token or number, a malformed token or an over-long
// list prints one "%!%" line, sets the reader's failed state and returns false. Once failed,
// every further read fails at once without printing, so that callers may read a whole record
// and look at the state once.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/bignum/bignat.h"

namespace orpa {

// Longest token (labels, pieces of numbers, small integers).
constexpr int kCertTokenMax = 3100;
// Most decimal digits in one number (the prover's numbers have at most 3000, their curve
// orders one more).
constexpr int kCertDigitsMax = 3100;
// Most values in a primitive-root certificate, and most primes on one of its levels.
constexpr int kSmallCertMax = 30;

// One node of a factor list as read: a number and how many times it was written in a row.
struct ReadFactor {
  BigNat p;
  int e = 1;
};

class CertReader {
 public:
  explicit CertReader(FILE* in) : in_(in) {}

  // The next whitespace-delimited token. Returns false at the end of the file without
  // printing (there the file may end) and on an over-long token (with its message).
  bool NextToken(std::string& tok);
  // As NextToken, but the end of the file is an error: the file ends inside a record.
  bool RecordToken(std::string& tok);

  // A natural number in decimal whose pieces may be cut by backslashes: a piece that ends in
  // a backslash continues on the next token. first, when given, is the first piece, already
  // read. Every character must be a digit; at most kCertDigitsMax digits.
  bool ReadNumber(BigNat& x);
  bool ReadNumberFrom(BigNat& x, const std::string& first);
  // A signed integer that fits an int.
  bool ReadInt(int& v);

  // Numbers up to the next 0, in file order, at most max_count of them. A number equal to
  // the one just before it raises that node's exponent.
  bool ReadFactorList(std::vector<ReadFactor>& list, int max_count);
  // Numbers up to the next 0, in file order, at most max_count of them.
  bool ReadWitnessList(std::vector<BigNat>& list, int max_count);

  bool failed() const { return failed_; }
  bool at_eof() const { return eof_; }
  // Characters of the tokens read so far.
  size_t bytes_read() const { return bytes_; }

 private:
  bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));

  FILE* in_;
  bool failed_ = false;
  bool eof_ = false;
  size_t bytes_ = 0;
};

// The longest list a record of N may hold: each entry is at least 2 and all of them divide
// (or multiply to at most) about N, so more than bits(N) + 3 entries cannot be a proof.
int ListBound(const BigNat& N);

// The decimal text of N, shortened to its first and last 10 digits with "..." between them
// when it has more than 40.
std::string ShortDecimal(const BigNat& N);

}  // namespace orpa
