#include "core/common/settings.h"

#include <cstring>

namespace orpa {

Settings settings;

void DeriveModuleVerbosity(Settings& s) {
  // Level 0 also silences the modules; PmTrace is left untouched.
  if (s.orpaverbose <= 0) {
    s.tdverbose = s.rhoverbose = s.pm1verbose = s.pp1verbose = s.ecmverbose = s.PmVerbose = -1;
  } else {
    s.tdverbose = s.rhoverbose = s.pm1verbose = s.pp1verbose = s.ecmverbose = s.PmVerbose = 0;
  }
}

bool IsPrimoFormat(const char* format) {
  return strcmp(format, kPrimoFormatName) == 0;
}
bool IsPariFormat(const char* format) {
  return strcmp(format, kPariFormatName) == 0;
}

std::string DataFile(const char* name) {
  return settings.datapath + name;
}

}  // namespace orpa
