// What the prover says, and the status it ends with, when it cannot do all that was asked:
// certificates that cannot be written, a history that is missing, prime-order mode with a
// certificate file, runs without a proof; and the lines that end a resumed run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/cli/run_program.h"

namespace orpa::test {
namespace {

// A prime above the quick trial division whose proof takes no time.
const char kPrime[] = "1000003";

bool Has(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

TEST(OrpaStatus, ACertificateThatCannotBeWrittenFailsTheRunThatGoesOn) {
  TempDir dir;
  const std::string file = "/nonexistent/x.c";
  for (const char* opt : {"-A", "-C"}) {
    RunResult r = RunOrpa({Data(), "-f", "-", opt, file}, std::string(kPrime) + " 1000001 15");
    EXPECT_EQ(r.status, 1) << opt;
    EXPECT_TRUE(Has(r.out, "This number is prime\n%!% Cannot open certificate file " + file))
        << r.out;
    // The run went on with the next numbers.
    EXPECT_TRUE(Has(r.out, "Working on 1000001\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "% ==> Total time for the computations is ")) << r.out;
  }
  // Written: status 0.
  RunResult r = RunOrpa({Data(), "-Q", "-f", "-", "-C", dir.path() + "/x.c"}, kPrime);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "1\n");
}

TEST(OrpaStatus, WithoutAProofTheVerdictIsProbablePrime) {
  RunResult r = RunOrpa({Data(), "-f", "-", "-N"}, std::string(kPrime) + " 7");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(Has(r.out,
                  "%W% No proof was made (-N): the number is only a probable prime\n"
                  "This number is a probable prime (no proof was made: -N)\n"))
      << r.out;
  // 7 is answered from the table, which is a proof.
  EXPECT_TRUE(Has(r.out, "\nThis number is prime\n")) << r.out;
  r = RunOrpa({Data(), "-Q", "-f", "-", "-N"}, std::string(kPrime) + " 7 1000001");
  EXPECT_EQ(r.out,
            "%W% No proof was made (-N): the number is only a probable prime\n"
            "p10\n");
}

TEST(OrpaStatus, PrimeOrderModeSaysThatNoCertificateIsWritten) {
  TempDir dir;
  const std::string file = dir.path() + "/x.c";
  for (const char* mode : {"-T", "-D"}) {
    for (const char* opt : {"-A", "-C"}) {
      RunResult r = RunOrpa({Data(), "-f", "-", mode, opt, file}, kPrime);
      EXPECT_EQ(r.status, 0);
      EXPECT_TRUE(Has(r.out, "%!% No certificate is written in prime-order mode (-T, -D)\n"))
          << mode << opt << r.out;
      EXPECT_FALSE(std::filesystem::exists(file));
    }
    RunResult r = RunOrpa({Data(), "-f", "-", mode}, kPrime);
    EXPECT_FALSE(Has(r.out, "No certificate")) << r.out;
  }
}

TEST(OrpaStatus, AMissingHistoryFailsTheRestart) {
  TempDir dir;
  const std::string missing = dir.path() + "/none.txt";
  RunResult r = RunOrpa({Data(), "-f", "-", "-R", missing}, kPrime);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "No such file: " + missing + "\n");
  EXPECT_FALSE(Has(r.out, "This number is")) << r.out;
}

TEST(OrpaStatus, AResumedRunEndsWithTheTimeLinesOfARun) {
  TempDir dir;
  // A history cut before its first step: the proof starts afresh.
  const std::string history = dir.Write("h.txt", "");
  RunResult r = RunOrpa({Data(), "-f", "-", "-R", history}, kPrime);
  EXPECT_EQ(r.status, 0);
  const std::string tail =
      "This number is prime\n"
      "% Time for this number is #s\n\n"
      "% ==> Total time for the computations is #s\n";
  const std::string out = MaskTimes(r.out);
  ASSERT_GE(out.size(), tail.size()) << out;
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
  r = RunOrpa({Data(), "-Q", "-f", "-", "-R", history}, kPrime);
  EXPECT_EQ(r.out.substr(r.out.size() - 2), "1\n") << r.out;
}

}  // namespace
}  // namespace orpa::test
