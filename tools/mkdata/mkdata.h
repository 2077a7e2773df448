// tools/mkdata — the generator of the shipped data directory.
#pragma once

#include <string>

namespace mkdata {

// Writes the prime-difference file for every odd prime up to limit.
bool WritePrimeDiffs(const std::string& path, int limit);

}  // namespace mkdata
