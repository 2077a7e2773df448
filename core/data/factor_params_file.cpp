#include "core/data/factor_params_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

// The lines of the file at path, in order; a file that cannot be read is fatal.
std::vector<FactorParamLine> ReadParamFile(const std::string& path) {
  FILE* f = fopen(path.c_str(), "r");
  if (!f) Fatal(1, stdout, "%%!%% Cannot open the parameter file %s\n", path.c_str());
  std::vector<FactorParamLine> lines;
  char buf[512];
  for (int lineno = 1; fgets(buf, sizeof buf, f); ++lineno) {
    if (IsBlankLine(buf)) continue;
    FactorParamLine line;
    if (!ParseParamLine(buf, line)) {
      fclose(f);
      Fatal(1, stdout, "%%!%% Malformed line %d in the parameter file %s\n", lineno, path.c_str());
    }
    lines.push_back(line);
  }
  fclose(f);
  if (lines.empty()) Fatal(1, stdout, "%%!%% The parameter file %s is empty\n", path.c_str());
  return lines;
}

// The files read so far, by path; never erased, so a table found stays valid.
const std::vector<FactorParamLine>& ParamTableOf(const std::string& path) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<const std::vector<FactorParamLine>>> tables;
  std::lock_guard<std::mutex> lock(mutex);
  auto& table = tables[path];
  if (!table) {
    // Nothing is kept when the read is fatal.
    try {
      table = std::make_unique<const std::vector<FactorParamLine>>(ReadParamFile(path));
    } catch (...) {
      tables.erase(path);
      throw;
    }
  }
  return *table;
}

}  // namespace

FactorParamLine LookupFactorParams(int bits) {
  const std::vector<FactorParamLine>& lines = ParamTableOf(DataFile("Data/factorm.params"));
  for (const FactorParamLine& line : lines)
    if (line.bits >= bits) return line;
  return lines.back();
}

}  // namespace orpa
