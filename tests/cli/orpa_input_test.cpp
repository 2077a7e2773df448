// The prover's input loop end to end: banner, verdicts, labels, comments, verbosity forms,
// limits of the input and of the data.
#include <gtest/gtest.h>

#include "core/modular/kernel.h"
#include "tests/cli/run_program.h"

namespace orpa::test {
namespace {

const char kBannerTop[] =
    "%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%\n"
    "%                                                          %\n"
    "%                           ORPA                           %\n"
    "%                                                          %\n"
    "%             Elliptic curve primality proving             %\n"
    "%           Questions and reports: see README.md           %\n"
    "%      Version 6.4.5a (config file=Data/orpa.pkg.DfD)      %\n";
const char kBannerBottom[] =
    "%                                                          %\n"
    "%           \"3 is prime, 5 is prime, 7 is prime            %\n"
    "%              so every odd number is prime\"               %\n"
    "%                                                          %\n"
    "%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%\n";

// The banner, whose kernel line names the kernel that this process takes, as orpa does.
std::string Banner() {
  const std::string kernel = std::string(KernelName()) == "portable"
                                 ? "%               Arithmetic kernel: portable                %\n"
                                 : "%              Arithmetic kernel: avx512-ifma              %\n";
  return kBannerTop + kernel + kBannerBottom;
}

const char kTotal[] = "% ==> Total time for the computations is #s\n";
const char kTime[] = "% Time for this number is #s\n\n";
const char kInvalid[] = "% This is not a valid string: I want numbers >= 0\n";
// A probable prime gets the chain of the descent (dropped by DropChain), the progress line of
// its proofs and the verdict.
const char kMightBePrime[] =
    "% Performing a quick factorization\n"
    "% This number might be prime\n"
    "% Proofs: [..]\n"
    "% Total time is # s\n"
    "% Wall-clock time is # s\n"
    "This number is prime\n";

// The output without the lines "% N_k=..." of the descent, the steps of the progress line
// shown as "[..]".
std::string DropChain(const std::string& out) {
  static const std::regex kChain("% N_[0-9]+=[0-9]+\n");
  static const std::regex kProofs("% Proofs: (\\[[0-9]+\\])+\n");
  return std::regex_replace(std::regex_replace(out, kChain, ""), kProofs, "% Proofs: [..]\n");
}

// Output of orpa at the default level on the given input file, banner and total removed.
std::string Answer(const std::string& input, std::vector<std::string> extra = {}) {
  TempDir dir;
  std::vector<std::string> args = {Data(), "-f", dir.Write("in.txt", input)};
  args.insert(args.end(), extra.begin(), extra.end());
  RunResult r = RunOrpa(args);
  EXPECT_EQ(r.status, 0) << input;
  EXPECT_EQ(r.err, "") << input;
  std::string out = MaskTimes(r.out);
  const std::string banner = Banner(), total = kTotal;
  EXPECT_EQ(out.substr(0, banner.size()), banner) << input;
  EXPECT_GE(out.size(), banner.size() + total.size()) << input;
  if (out.size() < banner.size() + total.size()) return out;
  EXPECT_EQ(out.substr(out.size() - total.size()), total) << input;
  return out.substr(banner.size(), out.size() - banner.size() - total.size());
}

TEST(OrpaInput, EmptyInputGivesBannerAndTotal) {
  EXPECT_EQ(Answer(""), "");
  EXPECT_EQ(Answer("\n\n  \t\n"), "");
}

TEST(OrpaInput, VerdictsOfSingleTokens) {
  struct Case {
    const char* token;
    std::string out;
  };
  const std::string composite = std::string("This number is composite\n") + kTime;
  const std::string prime = std::string("This number is prime\n") + kTime;
  const std::vector<Case> cases = {
      {"007", prime},  // small: no "Working on", no quick factorisation
      {"2", prime},
      {"11", prime},
      {"13", prime},
      {"97", prime},
      {"49", composite},
      {"91", composite},
      {"99", composite},
      {"0", "% 0 is NOT a prime\n" + composite},
      {"1", "% 1 is NOT a prime\n" + composite},
      {"-12", kInvalid},
      {"12a", kInvalid},
      {"+5", kInvalid},
      {"100",
       "Working on 100\n% Performing a quick factorization\n"
       "% This number is composite because it has a small factor: 2\n"},
      {"10403",  // 101 * 103
       "Working on 10403\n% Performing a quick factorization\n"
       "% This number is composite because it has a small factor: 101\n"},
      {"1009", std::string("Working on 1009\n") + kMightBePrime + kTime},
      {"000000000000000000000000000000000000000000000000000000000000000007", prime},
  };
  for (const Case& c : cases) EXPECT_EQ(DropChain(Answer(c.token)), c.out) << c.token;
}

TEST(OrpaInput, LargeNumbersReachTheProbablePrimeTest) {
  const std::string composite = "This number is composite\n";
  const std::string open = std::string("% This number might be prime\n") +
                           "% Proofs: [..]\n% Total time is # s\n% Wall-clock time is # s\n" +
                           "This number is prime\n";
  struct Case {
    const char* number;
    std::string verdict;
  };
  const std::vector<Case> cases = {
      {"1000000000000000000000000000057", open},  // 10^30 + 57 is prime
      // Carmichael number 10177 * 20353 * 30529: no factor below 10000.
      {"6323547512449", composite},
      // (10^20 + 39)^2 and 1000003^2, squares of primes.
      {"10000000000000000007800000000000000001521", composite},
      {"1000006000009", composite},
      // (10^19 + 51) * (10^21 + 117)
      {"10000000000000000052170000000000000005967", composite},
  };
  for (const Case& c : cases) {
    std::string lead =
        std::string("Working on ") + c.number + "\n% Performing a quick factorization\n";
    EXPECT_EQ(DropChain(Answer(c.number)), lead + c.verdict + kTime) << c.number;
  }
}

TEST(OrpaInput, WithoutQuickFactorisationTheTestDecides) {
  EXPECT_EQ(Answer("100", {"-n", "r"}),
            std::string("Working on 100\nThis number is composite\n") + kTime);
}

TEST(OrpaInput, LabelsNameTheFollowingNumbers) {
  std::string out = DropChain(Answer("%name 1009 1013 %other 1019 %"));
  std::string expect = std::string("Working on %name\n") + kMightBePrime + kTime +
                       "Working on %name\n" + kMightBePrime + kTime + "Working on %other\n" +
                       kMightBePrime + kTime;
  EXPECT_EQ(out, expect);
  // A label longer than the 49 characters of the certificate field is cut, with a warning.
  std::string label = "%" + std::string(60, 'L');
  std::string cut = label.substr(0, 49);
  EXPECT_EQ(DropChain(Answer(label + " 1009")), "%W% Label longer than 49 characters, cut to " +
                                                    cut + "\nWorking on " + cut + "\n" +
                                                    kMightBePrime + kTime);
}

TEST(OrpaInput, CommentsEchoTheRestOfTheirLine) {
  std::string prime7 = std::string("This number is prime\n") + kTime;
  EXPECT_EQ(Answer("# seven follows 12\n7\n"), "# seven follows 12\n" + prime7);
  EXPECT_EQ(Answer("#\n7"), "#\n" + prime7);
  EXPECT_EQ(Answer("7 #trailing 8 9\n"), prime7 + "#trailing 8 9\n");
  // The input ends inside the comment: the echo stops there and the run ends normally.
  EXPECT_EQ(Answer("7\n# no newline at the end"), prime7 + "# no newline at the end\n");
  EXPECT_EQ(Answer("#"), "#\n");
  // Lines of a CRLF file lose the carriage return that ends them, and only that one.
  EXPECT_EQ(Answer("# dos line\r\n7\r\n"), "# dos line\n" + prime7);
  EXPECT_EQ(Answer("# two\r\r\n#\r"), "# two\r\n#\n");
  EXPECT_EQ(Answer("# inner\r cr\n"), "# inner\r cr\n");
}

TEST(OrpaInput, SuperQuietPrintsOneCharacterPerNumber) {
  TempDir dir;
  RunResult r = RunOrpa({Data(), "-Q", "-f", dir.Write("in.txt", "7 8 9\n")});
  EXPECT_EQ(r.out, "100\n");
  EXPECT_EQ(r.status, 0);
  // The quick factorisation, the probable-prime test and bad tokens in the same form.
  r = RunOrpa({Data(), "-Q", "-f", dir.Write("in2.txt", "100 1009 0 x 6323547512449 %l 97")});
  EXPECT_EQ(r.out, "010% This is not a valid string: I want numbers >= 0\n01\n");
}

TEST(OrpaInput, QuietIsTheDefaultLevel) {
  const std::string input = "7 100 1009 %a 6323547512449 # c\n";
  const std::string plain = Answer(input);
  EXPECT_EQ(Answer(input, {"-q"}), plain);
  EXPECT_EQ(Answer(input, {"-v", "0"}), plain);
  EXPECT_EQ(Answer(input, {"-Q", "-q"}), plain);  // the later option wins
}

TEST(OrpaInput, StandardInputPromptsBeforeEveryTokenAtATerminalOnly) {
  RunResult r = RunProgramAtTerminal(ORPA_BIN, "orpa", {Data(), "-Q", "-f", "-"}, "7 8\n");
  EXPECT_EQ(r.out, "Enter number to test:\n1Enter number to test:\n0Enter number to test:\n\n");
  EXPECT_EQ(r.status, 0);
  // From a pipe or a file: no prompt, so that -Q output can be read by a program.
  r = RunOrpa({Data(), "-Q", "-f", "-"}, "7 8\n");
  EXPECT_EQ(r.out, "10\n");
  EXPECT_EQ(r.status, 0);
}

TEST(OrpaInput, TokenLimitIs3000Characters) {
  TempDir dir;
  // 3000 characters are read whole: 2999 zeros and a 7 make the small prime 7.
  RunResult r = RunOrpa({Data(), "-Q", "-f", dir.Write("ok.txt", std::string(2999, '0') + "7")});
  EXPECT_EQ(r.out, "1\n");
  EXPECT_EQ(r.status, 0);
  for (const std::string& token : {std::string(3001, '9'), std::string(5000, '#')}) {
    r = RunOrpa({Data(), "-Q", "-f", dir.Write("long.txt", "7 " + token + " 8\n")});
    EXPECT_EQ(r.out, "1%!% _runorpa_buf too small, modify ORPASTRMAX\n");
    EXPECT_EQ(r.status, 1);
  }
}

TEST(OrpaInput, MissingPrimeDifferenceFileStopsTheRun) {
  TempDir dir;
  std::string input = dir.Write("in.txt", "7 1009 11\n");
  RunResult r = RunOrpa({"-l" + dir.path() + "/", "-Q", "-f", input});
  EXPECT_EQ(r.out,
            "1%!% Cannot open the prime-difference file " + dir.path() + "/Data/difnp5e6.data\n");
  EXPECT_EQ(r.status, 1);
  // Without the quick factorisation the front end does without the file; the descent of the
  // probable prime 1009 stops at the first data file it lacks.
  r = RunOrpa({"-l" + dir.path() + "/", "-Q", "-n", "r", "-f", input});
  EXPECT_EQ(r.out, "1%!% Cannot open the parameter file " + dir.path() + "/Data/factorm.params\n");
  EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace orpa::test
