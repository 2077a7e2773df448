// Prove, then check, in the PARI/GP format: primes of 10 to 300 digits proved with -F pari in
// delay and nodelay mode, every certificate accepted by orpacheck (which tells the format by
// its first characters); the files that -A and -C name.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/run_program.h"
#include "tests/e2e/prime_list.h"

namespace orpa::test {
namespace {

// orpacheck calls the file a valid certificate of n.
void ExpectAccepted(const std::string& file, const std::string& n) {
  static const std::regex kTest(" *[0-9]+: +(EC|small) ([yn]) +[0-9.]+s");
  ExpectCheckerAccepts(file, n, kTest);
}

TEST(PariProveThenCheck, EveryPrimeOfTheListChecks) {
  std::vector<std::string> primes = Primes();
  ASSERT_GE(primes.size(), 20u);
  primes.push_back(kP300);
  TempDir dir;
  const std::string file = dir.path() + "/cert.gp";
  for (const char* mode : {"fas", "fps"}) {
    for (const std::string& n : primes) {
      SCOPED_TRACE(n.substr(0, 20) + " mode " + mode);
      std::filesystem::remove(file);
      const RunResult proof =
          RunOrpa({Data(), "-f", "-", "-F", "pari", "-C", file, "-Q", "-m", mode}, n);
      ASSERT_EQ(proof.out, "1\n");
      const std::string text = ReadFile(file);
      // A number below 2^64 is its own certificate; above, a GP vector of steps.
      if (mpz_class(n) < mpz_class(1) << 64)
        EXPECT_EQ(text, n + "\n");
      else
        EXPECT_EQ(text.substr(0, 2 + n.size()), "[[" + n);
      ExpectAccepted(file, n);
    }
  }
}

TEST(PariProveThenCheck, EachNumberGetsAFileOfItsOwn) {
  const std::vector<std::string> primes = Primes();
  TempDir dir;
  const std::string base = dir.path() + "/p";
  const std::string input = "%first " + primes[3] + "\n" + primes[5] + " 97\n";
  const RunResult run = RunOrpa({Data(), "-f", "-", "-F", "pari", "-A", base}, input);
  ASSERT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("% PARI certificate in " + base + ".2\n"), std::string::npos) << run.out;
  ExpectAccepted(base, primes[3]);
  ExpectAccepted(base + ".2", primes[5]);
  EXPECT_EQ(ReadFile(base + ".3"), "97\n");
  ExpectAccepted(base + ".3", "97");
  // -C: one file, holding the certificate of the last number proved, the one -A wrote for it.
  const std::string last = dir.path() + "/last";
  const RunResult replaced =
      RunOrpa({Data(), "-f", "-", "-F", "pari", "-C", last, "-Q"}, primes[5] + " " + primes[3]);
  ASSERT_EQ(replaced.out, "11\n");
  EXPECT_EQ(ReadFile(last), ReadFile(base));
  EXPECT_FALSE(std::filesystem::exists(last + ".2"));
}

}  // namespace
}  // namespace orpa::test
