// core/data/dlist_entry.h — the entry header shared by the discriminant list and the
// class-invariant files: "((f1 f2 ... fk) D h".
//
// f1 is a signed decimal that blanks may precede; every further factor follows exactly one blank
// and is unsigned; the last factor is kept only when it is non-zero. D follows after optional
// blanks, h (signed) after at least one blank. The reader works on one line: a newline or the end
// of the file inside the header makes it malformed.
#pragma once

#include <cstdio>

namespace orpa {

constexpr int kDEntryMaxFactors = 19;

struct DEntry {
  int nfac = 0;                     // k
  int fac[kDEntryMaxFactors] = {};  // the prime factors v (genus characters (d/N))
  int D = 0;
  int h = 0;  // class number as stored (its sign kept)
  int g = 1;  // number of genera, 2^(k-1) (1 for an empty factor list)
};

enum class DEntryStatus { kDEntryMalformed = -1, kDEntryEof = 0, kDEntryOk = 1 };
using enum DEntryStatus;

// Reads one header at the current position of f, stopping right after h (the rest of the line
// is left to the caller). kDEntryEof when the file ends before the first character;
// kDEntryMalformed on anything outside the format (e is then unspecified).
DEntryStatus ReadDEntryHeader(FILE* f, DEntry& e);
// The same from memory: reads from p (not beyond end, which counts as the end of the file) and
// leaves p right after h.
DEntryStatus ReadDEntryHeader(const char*& p, const char* end, DEntry& e);

// Consumes the rest of the current line, its newline included. Returns 0 when the file ended
// before a newline, 1 otherwise.
int SkipRestOfLine(FILE* f);

// h and g of the first entry of the discriminant list with that D (the entry with D = 0 for
// D <= 1), reading at most 3678 entries. Returns 1, or 0 when there is none.
int LookupHG(int D, int& h, int& g);

}  // namespace orpa
