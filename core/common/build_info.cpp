#include "core/common/build_info.h"

// The build defines both (CMakeLists.txt); these values serve a build without them.
#ifndef ORPA_VERSION
#define ORPA_VERSION "unknown"
#endif
#ifndef ORPA_DATA_PREFIX
#define ORPA_DATA_PREFIX "/usr/local/share/orpa/"
#endif

namespace orpa {

const char* OrpaVersion() {
  return ORPA_VERSION;
}

const char* DefaultDataPrefix() {
  return ORPA_DATA_PREFIX;
}

}  // namespace orpa
