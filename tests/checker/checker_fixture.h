// tests/checker/checker_fixture.h — running orpacheck on built certificates and reading its
// record lines.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <regex>
#include <string>
#include <vector>

#include "tests/checker/cert_builder.h"
#include "tests/cli/run_program.h"

namespace orpa::test {

inline RunResult CheckText(const std::string& text) {
  TempDir dir;
  return RunOrpacheck({"-f", dir.Write("cert.txt", text)});
}

// The y/n letters of the record lines, in order ("yyn").
inline std::string Verdicts(const std::string& out) {
  static const std::regex kLine(" *[0-9]+: +-?[0-9]+ ([yn]) +[0-9.]+s\n");
  std::string v;
  for (std::sregex_iterator it(out.begin(), out.end(), kLine), end; it != end; ++it)
    v += (*it)[1].str();
  return v;
}

// A cached certificate per plan and seed, so that the tests do not search twice. The cache
// never moves what it holds: the reference stays valid across later calls.
inline const Certificate& Built(const std::vector<Step>& plan, int digits, unsigned long seed) {
  static std::deque<std::pair<std::string, Certificate>> cache;
  std::string key = std::to_string(digits) + "/" + std::to_string(seed) + "/";
  for (Step s : plan) key += std::to_string(static_cast<int>(s)) + ",";
  for (const auto& [k, c] : cache)
    if (k == key) return c;
  cache.emplace_back(key, BuildCertificate(plan, digits, seed));
  return cache.back().second;
}

// The checker's run on text must refuse the certificate: record `record` gets " n" (the
// records before it " y"), the output holds `message`, a NOT valid line, and the status is 1.
inline void ExpectRefused(const std::string& text, size_t record, const std::string& message) {
  RunResult r = CheckText(text);
  std::string v = Verdicts(r.out);
  EXPECT_EQ(v.substr(0, record + 1), std::string(record, 'y') + "n") << r.out;
  EXPECT_NE(r.out.find(message), std::string::npos) << message << "\n" << r.out;
  EXPECT_NE(r.out.find(" is NOT valid: "), std::string::npos) << r.out;
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.signal, 0);
}

// A copy of c changed by f.
template <class F>
Certificate Mutated(const Certificate& c, F f) {
  Certificate m = c;
  f(m);
  return m;
}

}  // namespace orpa::test
