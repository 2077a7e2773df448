#include "core/data/dlist_entry.h"

#include <string>

#include "core/common/output.h"
#include "core/common/settings.h"

namespace orpa {

namespace {

// Nine decimal digits always fit in an int; longer values are not part of the format.
constexpr int kMaxValueDigits = 9;

bool IsBlank(int c) {
  return c == ' ' || c == '\t';
}

// The characters of a header, from a file or from memory.
struct FileSource {
  FILE* f;
  int Get() { return getc(f); }
  void Unget(int c) { ungetc(c, f); }
};
struct MemorySource {
  const char*& p;
  const char* end;
  int Get() { return p < end ? static_cast<unsigned char>(*p++) : EOF; }
  void Unget(int) { --p; }
};

// Reads an unsigned decimal whose first digit is c (already read). Leaves the first character
// after the digits in c. Returns false when c is not a digit or the value is too long.
template <class Source>
bool ReadDigits(Source& in, int& c, int& value) {
  if (c < '0' || c > '9') return false;
  int v = 0, count = 0;
  while (c >= '0' && c <= '9') {
    if (++count > kMaxValueDigits) return false;
    v = v * 10 + (c - '0');
    c = in.Get();
  }
  value = v;
  return true;
}

// Optional sign, then digits, starting at c.
template <class Source>
bool ReadSigned(Source& in, int& c, int& value) {
  int sign = 1;
  if (c == '-' || c == '+') {
    if (c == '-') sign = -1;
    c = in.Get();
  }
  if (!ReadDigits(in, c, value)) return false;
  value *= sign;
  return true;
}

template <class Source>
int SkipBlanks(Source& in) {
  int c = in.Get();
  while (IsBlank(c)) c = in.Get();
  return c;
}

template <class Source>
DEntryStatus ReadHeader(Source& in, DEntry& e) {
  int c = in.Get();
  if (c == EOF) return kDEntryEof;
  if (c != '(' || in.Get() != '(') return kDEntryMalformed;

  int values[kDEntryMaxFactors + 1];
  int count = 0;
  c = SkipBlanks(in);
  if (!ReadSigned(in, c, values[count++])) return kDEntryMalformed;
  while (c == ' ') {
    if (count > kDEntryMaxFactors) return kDEntryMalformed;
    c = in.Get();
    if (!ReadDigits(in, c, values[count++])) return kDEntryMalformed;
  }
  if (c != ')') return kDEntryMalformed;
  // Only the last value may be a zero (it stands for an empty list); a zero factor elsewhere
  // would be a character that no number passes.
  if (values[count - 1] == 0) --count;
  if (count > kDEntryMaxFactors) return kDEntryMalformed;
  for (int i = 0; i < count; ++i)
    if (values[i] == 0) return kDEntryMalformed;

  c = SkipBlanks(in);
  int D, h;
  if (!ReadDigits(in, c, D)) return kDEntryMalformed;
  if (!IsBlank(c)) return kDEntryMalformed;
  c = SkipBlanks(in);
  if (!ReadSigned(in, c, h)) return kDEntryMalformed;
  if (c != EOF) in.Unget(c);

  e.nfac = count;
  for (int i = 0; i < count; ++i) e.fac[i] = values[i];
  e.D = D;
  e.h = h;
  e.g = count > 0 ? 1 << (count - 1) : 1;
  return kDEntryOk;
}

}  // namespace

DEntryStatus ReadDEntryHeader(FILE* f, DEntry& e) {
  FileSource in{f};
  return ReadHeader(in, e);
}

DEntryStatus ReadDEntryHeader(const char*& p, const char* end, DEntry& e) {
  MemorySource in{p, end};
  return ReadHeader(in, e);
}

int SkipRestOfLine(FILE* f) {
  int c;
  while ((c = getc(f)) != EOF)
    if (c == '\n') return 1;
  return 0;
}

int LookupHG(int D, int& h, int& g) {
  const std::string path = DataFile("Data/orpa.pkg.DfD");
  FILE* f = fopen(path.c_str(), "r");
  if (!f) {
    OutPrintf("%%!%% Cannot open the discriminant list %s\n", path.c_str());
    return 0;
  }
  const int want = D <= 1 ? 0 : D;
  int found = 0;
  DEntry e;
  while (!found) {
    if (ReadDEntryHeader(f, e) != kDEntryOk) break;
    if (e.D == want) {
      h = e.h;
      g = e.g;
      found = 1;
    }
    if (!SkipRestOfLine(f)) break;
  }
  fclose(f);
  return found;
}

}  // namespace orpa
