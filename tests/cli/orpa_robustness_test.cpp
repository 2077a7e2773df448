// Arbitrary bytes on the prover's input: it must end normally (status 0) or with its
// token-limit message (status 1), never by a signal or a sanitizer report.
#include <gtest/gtest.h>

#include <random>

#include "tests/cli/run_program.h"

namespace orpa::test {
namespace {

// Feeds 300 random inputs to the prover and checks how each run ends. RandomInput joins up to
// eleven pieces built by RandomBytes and Digits, and the test passes the result by file or
// standard input. One generator with a fixed seed is handed through by reference, so an added or
// removed draw changes the inputs that follow. When whitespace is unwanted, RandomBytes draws
// again instead of shortening the string, so it returns n bytes either way.
std::string RandomBytes(std::mt19937& rng, int n, bool spaces) {
  std::string s;
  while (static_cast<int>(s.size()) < n) {
    char c = static_cast<char>(rng() & 0xff);
    if (!spaces && isspace(static_cast<unsigned char>(c))) continue;
    s += c;
  }
  return s;
}

std::string Digits(std::mt19937& rng, int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += static_cast<char>('0' + rng() % 10);
  return s;
}

// Numbers, labels, comments, binary bytes and NULs, tokens around the 3000-character limit,
// in random order; a quarter of the inputs end inside a comment.
std::string RandomInput(std::mt19937& rng) {
  static const char kBlanks[] = " \t\n\r\v\f";
  std::string s;
  int pieces = static_cast<int>(rng() % 12);
  for (int i = 0; i < pieces; i++) {
    switch (rng() % 8) {
      case 0:
        s += RandomBytes(rng, rng() % 40, true);
        break;
      case 1:
        s += Digits(rng, 1 + rng() % 40);
        break;
      case 2:
        s += "#" + RandomBytes(rng, rng() % 60, true);
        break;
      case 3:
        s += "%" + RandomBytes(rng, rng() % 80, false);
        break;
      case 4:
        // 2990 to 3010 bytes without whitespace, so a single token can fall on either side of the
        // limit.
        s += RandomBytes(rng, 2990 + rng() % 21, false);
        break;
      case 5:
        // 2986 to 3013 characters, nearly all leading zeros: the token is long while its value has
        // at most four digits.
        s += std::string(2985 + rng() % 25, '0') + Digits(rng, 1 + rng() % 4);
        break;
      case 6:
        s += std::string(1 + rng() % 3, '\0') + Digits(rng, rng() % 5) + std::string(1, '\0');
        break;
      default:
        s += Digits(rng, 1 + rng() % 3);
        break;
    }
    // One time in five no blank follows, so neighbouring pieces merge into one token. The index
    // stops at 5 to leave out the terminating NUL of kBlanks.
    if (rng() % 5 != 0) s += kBlanks[rng() % 6];
  }
  // These bytes hold no newline, so nothing can close the comment before the input ends.
  if (rng() % 4 == 0) s += "#" + RandomBytes(rng, rng() % 10, false);
  return s;
}

TEST(OrpaRobustness, RandomInputsEndNormally) {
  std::mt19937 rng(20240611);
  const std::vector<std::vector<std::string>> levels = {{"-Q"}, {"-q"}, {"-v", "2"}};
  TempDir dir;
  for (int run = 0; run < 300; run++) {
    std::string input = RandomInput(rng);
    // The level changes with run % 3 and the input route with run % 2, so six runs cover every
    // pairing and 300 runs give each pairing 50 inputs.
    std::vector<std::string> args = levels[run % 3];
    args.push_back(Data());
    args.push_back("-f");
    bool from_stdin = run % 2 == 0;
    args.push_back(from_stdin ? "-" : dir.Write("in.txt", input));
    RunResult r = RunOrpa(args, from_stdin ? input : "");
    ASSERT_EQ(r.signal, 0) << "run " << run;
    EXPECT_EQ(r.err, "") << "run " << run;
    ASSERT_TRUE(r.status == 0 || r.status == 1) << "run " << run << " status " << r.status;
    const std::string limit = "%!% _runorpa_buf too small, modify ORPASTRMAX\n";
    if (r.status == 1) {
      // Verdicts on earlier numbers may come before the message, so only the end is compared. The
      // size is asserted first because the subtraction below would wrap around on shorter output.
      ASSERT_GE(r.out.size(), limit.size()) << "run " << run;
      EXPECT_EQ(r.out.substr(r.out.size() - limit.size()), limit) << "run " << run;
    } else {
      EXPECT_EQ(r.out.back(), '\n') << "run " << run;
    }
  }
}

}  // namespace
}  // namespace orpa::test
