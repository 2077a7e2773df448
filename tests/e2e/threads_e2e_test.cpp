// The number of threads changes nothing but the times: for labelled primes of 100 to 400
// digits, in delay and in nodelay mode, orpa -j 1, -j 2 and -j 8 print the same lines (at
// verbosity 1, where every discriminant tried and every candidate has its lines) and append
// byte-identical certificates, which the checker accepts.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/run_program.h"

namespace orpa::test {
namespace {

std::vector<std::string> ThreadPrimes() {
  std::istringstream in(
      ReadFile(std::string(ORPA_SOURCE_DIR) + "/tests/e2e/thread_primes.txt"));
  std::vector<std::string> v;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') v.push_back(line);
  return v;
}

// Every decimal fraction is a time (CPU or wall-clock): all of them become "#".
std::string MaskAllTimes(const std::string& out) {
  static const std::regex kSeconds("[0-9]+\\.[0-9]+");
  return std::regex_replace(out, kSeconds, "#");
}

TEST(Threads, SameLinesAndCertificatesForEveryThreadCount) {
  const std::vector<std::string> primes = ThreadPrimes();
  ASSERT_EQ(primes.size(), 4u);
  std::string input;
  for (size_t i = 0; i < primes.size(); ++i)
    input += "%p" + std::to_string(primes[i].size()) + " " + primes[i] + "\n";
  for (const char* mode : {"fas", "fps"}) {
    std::string lines1, cert1;
    for (const char* threads : {"1", "2", "8"}) {
      TempDir dir;
      const std::string file = dir.path() + "/cert";
      const RunResult r =
          RunOrpa({Data(), "-f", "-", "-A", file, "-v1", "-m", mode, "-j", threads}, input);
      ASSERT_EQ(r.status, 0) << mode << " -j" << threads << "\n" << r.err;
      // The history of a proof is kept beside the certificate, in the run's own directory.
      std::string out = r.out;
      for (size_t at; (at = out.find(dir.path())) != std::string::npos;)
        out.replace(at, dir.path().size(), "<dir>");
      const std::string lines = MaskAllTimes(out), cert = ReadFile(file);
      ASSERT_NE(cert, "");
      EXPECT_GT(std::count(lines.begin(), lines.end(), '\n'), 100);
      if (std::string(threads) == "1") {
        lines1 = lines;
        cert1 = cert;
        const RunResult check = RunOrpacheck({"-f", file});
        EXPECT_EQ(check.status, 0) << check.out;
        continue;
      }
      EXPECT_EQ(lines, lines1) << mode << " -j" << threads;
      EXPECT_TRUE(cert == cert1) << mode << " -j" << threads << ": the certificates differ";
    }
  }
}

TEST(Threads, RefusesACountOutsideOneTo1024) {
  // Digits only, as orpacheck takes them: a sign or a blank is refused too.
  for (const char* bad :
       {"0", "-3", "x", "2x", "1025", "", "+2", " 2", "2 ", "99999999999999999999"}) {
    const RunResult r = RunOrpa({Data(), "-f", "-", "-j", bad}, "1009\n");
    EXPECT_EQ(r.status, 1) << bad;
    EXPECT_EQ(r.out, "") << bad;
    EXPECT_EQ(r.err, std::string("%!% -j wants a number of threads from 1 to 1024: ") + bad + "\n")
        << bad;
  }
}

}  // namespace
}  // namespace orpa::test
