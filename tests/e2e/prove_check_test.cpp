// Prove, then check: every prime of the committed list is proved with -C (in delay and in
// nodelay mode) and its certificate checked by orpacheck (every record y, the certificate valid,
// status 0); two labelled numbers appended to one file check as two certificates.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/run_program.h"
#include "tests/e2e/prime_list.h"

namespace orpa::test {
namespace {

struct Checked {
  int yes = 0, no = 0;             // record lines ending in y / n
  std::vector<std::string> valid;  // numbers of the certificates called valid
  bool other = false;              // any "%!%" line
};

Checked Parse(const std::string& out) {
  static const std::regex kRecord(" *[0-9]+: +-?[0-9]+ ([yn]) +[0-9]+\\.[0-9]{2}s");
  static const std::regex kValid("% Certificate of ([0-9.]+) is valid");
  Checked c;
  std::istringstream in(out);
  std::smatch m;
  for (std::string line; std::getline(in, line);) {
    if (std::regex_match(line, m, kRecord)) (m[1] == "y" ? c.yes : c.no)++;
    if (std::regex_match(line, m, kValid)) c.valid.push_back(m[1]);
    if (line.rfind("%!%", 0) == 0) c.other = true;
  }
  return c;
}

TEST(ProveThenCheck, EveryPrimeOfTheListChecks) {
  const std::vector<std::string> primes = Primes();
  ASSERT_GE(primes.size(), 20u);
  TempDir dir;
  const std::string file = dir.path() + "/cert";
  // Delay mode, and nodelay mode, where each step is proved as soon as it is found.
  for (const char* mode : {"fas", "fps"}) {
    for (const std::string& n : primes) {
      const RunResult proof = RunOrpa({Data(), "-f", "-", "-C", file, "-Q", "-m", mode}, n);
      ASSERT_EQ(proof.out, "1\n") << n;
      const RunResult check = RunOrpacheck({"-f", file});
      const Checked c = Parse(check.out);
      EXPECT_EQ(check.status, 0) << n << " " << mode << "\n" << check.out;
      EXPECT_GE(c.yes, 2) << n;
      EXPECT_EQ(c.no, 0) << n << "\n" << check.out;
      EXPECT_EQ(c.valid, std::vector<std::string>{Short(n)}) << check.out;
      EXPECT_FALSE(c.other) << check.out;
    }
  }
}

TEST(ProveThenCheck, AppendedCertificatesCheckOneAfterTheOther) {
  const std::vector<std::string> primes = Primes();
  ASSERT_GE(primes.size(), 3u);
  TempDir dir;
  const std::string file = dir.path() + "/cert";
  const std::string input = "%first " + primes[2] + "\n%second " + primes.back() + "\n";
  ASSERT_EQ(RunOrpa({Data(), "-f", "-", "-A", file, "-Q"}, input).status, 0);
  const RunResult check = RunOrpacheck({"-f", file});
  EXPECT_EQ(check.status, 0) << check.out;
  const Checked c = Parse(check.out);
  EXPECT_EQ(c.no, 0) << check.out;
  EXPECT_EQ(c.valid, (std::vector<std::string>{Short(primes[2]), Short(primes.back())}));
  // The labels are echoed, each before the records of its certificate, numbered from 0.
  const size_t first = check.out.find("%first\n  0: ");
  const size_t second = check.out.find("%second\n  0: ");
  EXPECT_NE(first, std::string::npos) << check.out;
  EXPECT_NE(second, std::string::npos) << check.out;
  EXPECT_LT(first, second);
}

TEST(ProveThenCheck, TheWritersFixtureIsAValidCertificate) {
  // The small proof whose layout the writer's tests compare holds every kind of record.
  const RunResult check =
      RunOrpacheck({"-f", std::string(ORPA_SOURCE_DIR) + "/tests/cert/fixtures/small_proof.c"});
  EXPECT_EQ(check.status, 0) << check.out;
  const Checked c = Parse(check.out);
  EXPECT_EQ(c.yes, 6) << check.out;
  EXPECT_EQ(c.no, 0);
  EXPECT_EQ(c.valid, std::vector<std::string>{"143466438408163691768221"});
}

}  // namespace
}  // namespace orpa::test
