// tests/e2e/prime_list.h — the committed primes of the end-to-end tests, and the short form in
// which orpacheck names a certificate.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/run_program.h"

namespace orpa::test {

inline std::vector<std::string> Primes() {
  std::istringstream in(ReadFile(std::string(ORPA_SOURCE_DIR) + "/tests/e2e/primes.txt"));
  std::vector<std::string> v;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') v.push_back(line);
  return v;
}

// The number as the checker names a certificate: its first and last 10 digits when longer
// than 40.
inline std::string Short(const std::string& n) {
  return n.size() > 40 ? n.substr(0, 10) + "..." + n.substr(n.size() - 10) : n;
}

}  // namespace orpa::test
