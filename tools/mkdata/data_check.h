// tools/mkdata/data_check.h — the checker of the shipped data: it reads the discriminant list
// and the class-invariant records the way the prover reads them, and validates them by
// independent means (reduced forms for the list; curves modulo 60-64-bit primes for the
// records). Needs GMP only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/classpoly/list_format.h"

namespace orpa::mkdata {

// The list format, forms and class records live in the core, shared with the prover.
using namespace orpa::classpoly;

// What the list must hold. The first part, which has shipped records: lines 1 to 3 are
// D = 0, 3, 4; the others are fundamental D up to max_D with class number at most max_h, by
// increasing (h/g, D), none left out before the last one, at most max_lines lines. The
// extension after it, whose records are computed when a proof needs them: the fundamental D
// up to ext_max_D not in the first part whose odd prime factors are all at most
// ext_max_prime (so that a step needs square roots of a bounded set of characters only), by
// increasing (h/g, D), none left out before the last one, at most ext_lines lines.
struct ListRules {
  long max_D = 100000;
  long max_h = 200;
  size_t max_lines = 3677;
  long ext_max_D = 4000000;
  long ext_max_prime = 5000;
  size_t ext_lines = 146323;
};

// One record of a .wwdx file in the Weber encoding.
struct WeberRecord {
  ListEntry head;
  int invcode = 0;
  int g0 = 0;
  std::vector<long> q;               // q_1, q_2, q_4, ... when the genus encoding is used
  long denominator = 1;              // 2^e
  std::vector<std::string> numbers;  // G numbers for each of X^(m-1) .. X^0

  long GenusDegree() const { return g0 != 0 ? head.Genera() : 1; }  // G
};

struct CheckReport {
  long entries = 0;              // list lines checked
  long records = 0;              // records checked
  long roots = 0;                // roots turned into curves of the right order
  long hints = 0;                // twist hints computed and found right
  std::map<int, long> per_code;  // records checked per invariant code
  std::map<int, long> hints_per_code;
  std::vector<std::string> failures;

  bool Ok() const { return failures.empty(); }
};

// Reads the discriminant list. False with a message on a malformed line.
bool ReadDiscriminantList(const std::string& path, std::vector<ListEntry>& out, std::string& error);
// Reads every record of a .wwdx file; records must begin a line, hold no parenthesis inside
// and end with ")" at the end of a line. False with a message on the first malformed one.
bool ReadWeberFile(const std::string& path, std::vector<WeberRecord>& out, std::string& error);

// Checks every line of the list against the rules: its D, its class number and its genus
// factors recomputed from the reduced forms of D, the order and the completeness.
void CheckDiscriminantList(const std::vector<ListEntry>& list, const ListRules& rules,
                           CheckReport& report);

// Checks one record: it must use a code that the curve construction for its D accepts;
// modulo primes N of 60 to 64 bits with 4N = A^2 + D B^2 it is decoded as the prover decodes
// it (square roots of the q_t, denominator 2^e); every root of the polynomial must give, by
// the code's formula, a j whose curve or twist has N + 1 -+ A points, and every twist hint
// that the construction derives from the root must pick the curve of order N + 1 - A.
void CheckWeberRecord(const WeberRecord& record, CheckReport& report);

// Checks a data directory: the list, and for every list entry other than D = 0, 3, 4 its
// single record in Weber/h|h|g<g>.wwdx (no record without a list entry).
CheckReport CheckDataDirectory(const std::string& data_dir, const ListRules& rules);

}  // namespace orpa::mkdata
