// The prover end to end on committed lists: every prime of 10 to 150 digits is proved in delay
// and in nodelay mode, and no composite is ever called prime.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/run_program.h"

namespace orpa::test {
namespace {

std::vector<std::string> Numbers(const std::string& file) {
  std::istringstream in(ReadFile(std::string(ORPA_SOURCE_DIR) + "/tests/e2e/" + file));
  std::vector<std::string> v;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') v.push_back(line);
  return v;
}

// For every "Working on N" of the output, the verdict line that follows it.
std::vector<std::pair<std::string, std::string>> Verdicts(const std::string& out) {
  std::vector<std::pair<std::string, std::string>> v;
  std::istringstream in(out);
  std::string number;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Working on ", 0) == 0) number = line.substr(11);
    if (line.rfind("This number is ", 0) == 0 || line.rfind("Cannot conclude", 0) == 0)
      v.push_back({number, line});
  }
  return v;
}

RunResult Prove(const std::string& file, const std::vector<std::string>& mode) {
  std::vector<std::string> args = {Data(), "-f",
                                   std::string(ORPA_SOURCE_DIR) + "/tests/e2e/" + file};
  args.insert(args.end(), mode.begin(), mode.end());
  return RunOrpa(args);
}

TEST(ProveEndToEnd, EveryPrimeIsProvedInBothModes) {
  const std::vector<std::string> primes = Numbers("primes.txt");
  ASSERT_GE(primes.size(), 20u);
  for (const auto& mode : {std::vector<std::string>{}, std::vector<std::string>{"-m", "fps"}}) {
    const RunResult r = Prove("primes.txt", mode);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const auto verdicts = Verdicts(r.out);
    ASSERT_EQ(verdicts.size(), primes.size()) << r.out;
    for (size_t i = 0; i < primes.size(); ++i) {
      EXPECT_EQ(verdicts[i].first, primes[i]);
      EXPECT_EQ(verdicts[i].second, "This number is prime")
          << primes[i] << (mode.empty() ? "" : " fps");
    }
    // No error line; a first search that reads its list to the end is followed by a redo.
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("%!%", 0) == 0) {
        EXPECT_EQ(line, "%!% No next D") << r.out;
      }
    }
  }
}

TEST(ProveEndToEnd, CompositesAreNeverCalledPrime) {
  const std::vector<std::string> composites = Numbers("composites.txt");
  for (const auto& mode : {std::vector<std::string>{}, std::vector<std::string>{"-m", "fps"}}) {
    const RunResult r = Prove("composites.txt", mode);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("This number is prime"), std::string::npos) << r.out;
    // Those with a factor below 10000 end with the quick trial division's line instead.
    size_t decided = 0;
    for (const auto& [n, verdict] : Verdicts(r.out)) {
      EXPECT_EQ(verdict, "This number is composite") << n;
      ++decided;
    }
    size_t small = 0;
    for (size_t at = r.out.find("because it has a small factor"); at != std::string::npos;
         at = r.out.find("because it has a small factor", at + 1))
      ++small;
    EXPECT_EQ(decided + small, composites.size()) << r.out;
  }
}

}  // namespace
}  // namespace orpa::test
