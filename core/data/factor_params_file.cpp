/*
 * Picks the row of factoring bounds for a number of a given bit size. The table is read from the
 * top, one text line at a time; blank lines are skipped and any other line must parse completely.
 * The scan ends at the first row large enough, so the rows have to stand in ascending order of
 * size class.
 */
#include "core/data/factor_params_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/common/diagnostics.h"
#include "core/common/settings.h"

namespace orpa {

namespace {

// Parses one line of nine integers; false when it holds anything else.
bool ParseParamLine(const char* s, FactorParamLine& line) {
  // The order of these pointers is the column order of the file.
  int* fields[9] = {&line.bits,  &line.pmax,  &line.rhoit, &line.unused,   &line.pm1B1,
                    &line.pm1B2, &line.ecmB1, &line.ecmB2, &line.ecmcurves};
  for (int* field : fields) {
    char* end;
    errno = 0;
    long v = strtol(s, &end, 10);
    if (end == s || errno != 0 || v < -2147483647L || v > 2147483647L) return false;
    *field = static_cast<int>(v);
    s = end;
  }
  while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n') ++s;
  return *s == '\0';
}

bool IsBlankLine(const char* s) {
  for (; *s; ++s)
    if (*s != ' ' && *s != '\t' && *s != '\r' && *s != '\n') return false;
  return true;
}

}  // namespace

FactorParamLine LookupFactorParams(int bits) {
  std::string path = DataFile("Data/factorm.params");
  FILE* f = fopen(path.c_str(), "r");
  if (!f) Fatal(1, stdout, "%%!%% Cannot open the parameter file %s\n", path.c_str());
  FactorParamLine line, last;
  bool any = false;
  char buf[512];
  for (int lineno = 1; fgets(buf, sizeof buf, f); ++lineno) {
    if (IsBlankLine(buf)) continue;
    if (!ParseParamLine(buf, line)) {
      fclose(f);
      Fatal(1, stdout, "%%!%% Malformed line %d in the parameter file %s\n", lineno, path.c_str());
    }
    any = true;
    last = line;
    // With size classes 100 and 200, a request for 150 returns the 200 row and one for 300 also
    // ends on it, through last. Lines after the match are not checked.
    if (line.bits >= bits) break;
  }
  fclose(f);
  if (!any) Fatal(1, stdout, "%%!%% The parameter file %s is empty\n", path.c_str());
  return last;
}

}  // namespace orpa
