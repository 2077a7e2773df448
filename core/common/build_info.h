// core/common/build_info.h — what the build fixes for both programs: the version, and where
// an installed orpa finds its data.
#pragma once

namespace orpa {

// The version of the programs, e.g. "6.4.5a".
const char* OrpaVersion();

// The data path prefix used when -l is not given: the directory that holds Data/ after
// `make install`, ending with the path separator.
const char* DefaultDataPrefix();

}  // namespace orpa
