// core/classpoly/list_format.h — the entry header shared by the discriminant list and the
// class-invariant records: "((f1 f2 ... fk) D h".
#pragma once

#include <string>
#include <vector>

namespace orpa::classpoly {

struct ListEntry {
  std::vector<long> factors;  // f1 .. fk as written
  long D = 0;
  long h = 0;  // as written: -1 marks class number one (other than D = 3, 4)

  long ClassNumber() const { return h < 0 ? -h : h; }
  long Genera() const { return 1L << (factors.size() - 1); }
  bool operator==(const ListEntry& o) const { return factors == o.factors && D == o.D && h == o.h; }
};

// "((f1 f2 ... fk) D h" with single blanks, no line end.
std::string FormatHeader(const ListEntry& e);

// Parses a header that starts at text[pos] (which must be "(("): the first factor may be
// signed and preceded by blanks, the others are unsigned and preceded by exactly one blank,
// at most 19 of them. On success pos is just past h. Returns false with a message otherwise.
bool ParseHeader(const std::string& text, size_t& pos, ListEntry& e, std::string& error);

}  // namespace orpa::classpoly
