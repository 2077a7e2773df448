// tests/e2e/prime_list.h — the committed primes of the end-to-end tests, and the short form in
// which orpacheck names a certificate.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/run_program.h"

namespace orpa::test {

// The first 300-digit prime of bench/primes.txt.
inline const char* const kP300 =
    "3141592653589793238462643383279502884197169399375105820974944592307816406286208998628034825342"
    "1170679821480865132823066470938446095505822317253594081284811174502841027019385211055596446229"
    "4895493038196442881097566593344612847564823378678316527120190914564856692346034861045432664821"
    "339360726024914817";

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

// orpacheck calls the file a valid certificate of n: of its lines that match `test` (whose
// second group is the y or n), at least one and every one says y; no "%!%" line; status 0.
inline void ExpectCheckerAccepts(const std::string& file, const std::string& n,
                                 const std::regex& test) {
  const RunResult check = RunOrpacheck({"-f", file});
  int yes = 0, no = 0;
  std::istringstream in(check.out);
  std::smatch m;
  for (std::string line; std::getline(in, line);)
    if (std::regex_match(line, m, test)) (m[2] == "y" ? yes : no)++;
  EXPECT_EQ(check.status, 0) << n << "\n" << check.out;
  EXPECT_GE(yes, 1) << check.out;
  EXPECT_EQ(no, 0) << check.out;
  EXPECT_NE(check.out.find("% Certificate of " + Short(n) + " is valid\n"), std::string::npos)
      << check.out;
  EXPECT_EQ(check.out.find("%!%"), std::string::npos) << check.out;
}

}  // namespace orpa::test
