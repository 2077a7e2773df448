// fuzz/checker_fuzz.h — one run of the checker on arbitrary bytes, with the verdicts it gave.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orpa::fuzz {

// Checks the bytes as a certificate file with standard output sent to a scratch file, and
// returns the numbers the checker called valid (as printed). Ends the process with a
// message when a number called valid is composite, or when the verdict returned disagrees
// with the lines printed.
std::vector<std::string> CheckBytes(const uint8_t* data, size_t size);

}  // namespace orpa::fuzz
