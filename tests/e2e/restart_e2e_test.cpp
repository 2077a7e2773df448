// The prover resumed from its own history: histories cut in three ways are proved to the end,
// damaged ones are refused, and prime-order mode writes its script and stops.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/cli/run_program.h"

namespace orpa::test {
namespace {

// Runs the orpa program and judges it by exit status and printed lines. One verbose run on an
// 80-digit prime supplies the history that the restart tests share: they cut it, alter a digit or
// pair it with another number, then feed it back through -R. The fixture checks that run before a
// test body starts, since a bad history would make the later expectations meaningless. The
// prime-order tests need no history; they share the verdict extraction, which must come back empty
// for them.
const char* const kPrime80 =
    "90342077063069671479429711324312248967886812951911814828354171275079522218332873";

// The history of a verbose run, produced once.
const RunResult& History() {
  // The static local is initialised on the first call, so the costly proof runs once per process
  // and the tests read the same text.
  static const RunResult r = RunOrpa({Data(), "-f", "-", "-v1"}, std::string(kPrime80) + "\n");
  return r;
}

// Position just after the end of the line that holds the n-th occurrence (from 1) of marker.
size_t AfterLine(const std::string& s, const std::string& marker, int n = 1) {
  size_t at = 0;
  for (int i = 0; i < n; ++i) {
    // Restarting one character past the previous hit makes the loop move on; searching again from
    // the hit itself would find it forever.
    at = s.find(marker, i ? at + 1 : 0);
    if (at == std::string::npos) return std::string::npos;
  }
  return s.find('\n', at) + 1;
}

std::vector<std::string> VerdictLines(const std::string& out) {
  std::vector<std::string> v;
  // The newline is matched but kept out of group 1, so callers compare bare text and a verdict cut
  // off before its newline does not count.
  static const std::regex kVerdict("(This number is [a-z]+|Cannot conclude[^\n]*)\n");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), kVerdict);
       it != std::sregex_iterator(); ++it)
    v.push_back((*it)[1]);
  return v;
}

class RestartEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal assertion in SetUp keeps the test body from running on an unusable history.
    ASSERT_EQ(History().status, 0);
    ASSERT_EQ(VerdictLines(History().out), std::vector<std::string>{"This number is prime"});
    input_ = dir_.Write("n.txt", std::string(kPrime80) + "\n");
  }

  // Writes the history to a file and restarts on input_, which a test may replace beforehand; the
  // extra options go last on the command line.
  RunResult Restart(const std::string& history, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {Data(), "-f", input_, "-R", dir_.Write("h.txt", history)};
    args.insert(args.end(), more.begin(), more.end());
    return RunOrpa(args);
  }

  TempDir dir_;
  std::string input_;
};

TEST_F(RestartEndToEnd, HistoriesCutAnywhereAreProvedToTheEnd) {
  const std::string& h = History().out;
  const size_t n3 = h.find("% N_3=");
  // The run must get past depth 4, so that cuts in steps 2 and 3 really leave work to do.
  ASSERT_NE(AfterLine(h, "% End of depth 4"), std::string::npos) << h;
  struct Case {
    std::string name;
    // Number of history characters kept. The first case searches only from N_3 on and adds n3
    // back, because AfterLine counts from the start of the substring. In the last case the marker
    // takes 6 of the 20 characters, so 14 characters of N_3 survive.
    size_t cut;
    // Depth the restart must report: 3 once any of step 3 is present, even a truncated N_3, and 2
    // when the cut falls right after step 2.
    int depth;
  } cases[] = {
      // After the first discriminant line of step 3.
      {"inside a step", AfterLine(h.substr(n3), "% next D is D_") + n3, 3},
      // The blank line that ends the step included.
      {"after the end of a step", AfterLine(h, "% End of depth 2") + 1, 2},
      {"inside a number", n3 + 20, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string cert = dir_.path() + "/n.cert";
    const RunResult r = Restart(h.substr(0, c.cut), {"-C", cert});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("% Entering restart procedure, good luck!\n% Restarting job for N=" +
                         std::string(kPrime80) + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("% Went to depth " + std::to_string(c.depth) + "\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(VerdictLines(r.out), std::vector<std::string>{"This number is prime"}) << r.out;
    EXPECT_EQ(r.out.find("%!%"), std::string::npos) << r.out;
    // The resumed proof must also give a certificate that the separate checker accepts, which ties
    // the steps taken from the history to the new ones.
    const RunResult check = RunOrpacheck({"-f", cert});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_NE(check.out.find("% Certificate of 9034207706...2218332873 is valid\n"),
              std::string::npos)
        << check.out;
    EXPECT_EQ(check.out.find(" n "), std::string::npos) << check.out;
  }
}

TEST_F(RestartEndToEnd, DamagedHistoriesAreRefusedWithoutAVerdict) {
  std::string h = History().out;
  // The A of the first elliptic step after step 0, changed in one digit.
  int k = 1;
  while (h.find("A[[" + std::to_string(k) + "]]=") == std::string::npos) {
    ASSERT_NE(h.find("% N_" + std::to_string(k) + "="), std::string::npos) << h;
    ++k;
  }
  const std::string key = "A[[" + std::to_string(k) + "]]=";
  const size_t a = h.find(key) + key.size();
  h[a + 3] = h[a + 3] == '9' ? '1' : static_cast<char>(h[a + 3] + 1);
  const RunResult r = Restart(h);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(
      r.out.find("%!% Step " + std::to_string(k) + " of the history fails 4N = A^2 + D*B^2\n"),
      std::string::npos)
      << r.out;
  EXPECT_TRUE(VerdictLines(r.out).empty()) << r.out;

  // An exponent of 10^9 in a factor line is refused at once, before any power is built.
  std::string huge = History().out;
  const size_t e = huge.find("^", huge.find("% Factor [P]="));
  huge.replace(e + 1, huge.find('\n', e) - e - 1, "999999999");
  const RunResult refused = Restart(huge);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.out.find("%!% The history does not chain: the factors of step 0 do not divide "
                             "its order\n"),
            std::string::npos)
      << refused.out;
  EXPECT_TRUE(VerdictLines(refused.out).empty()) << refused.out;

  const RunResult other =
      RunOrpa({Data(), "-f", dir_.Write("o.txt", "1000000000000000000000000000057\n"), "-R",
               dir_.Write("h.txt", History().out)});
  EXPECT_EQ(other.status, 1);
  EXPECT_NE(other.out.find("%!% The history is not that of this number"), std::string::npos);
  EXPECT_TRUE(VerdictLines(other.out).empty()) << other.out;
}

TEST_F(RestartEndToEnd, OnlyTheFirstNumberOfTheInputIsRestarted) {
  // Labels and comments before the number are taken as the input loop takes them; what follows
  // the number is left alone, and the named input is closed once.
  input_ = dir_.Write("n.txt", "%label # a comment\n" + std::string(kPrime80) + "\n1009\n7\n");
  const std::string cert = dir_.path() + "/n.cert";
  const RunResult r =
      Restart(History().out.substr(0, AfterLine(History().out, "% End of depth 1")), {"-A", cert});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("# a comment\n"), std::string::npos) << r.out;
  // With position 0, rfind is a prefix test. The certificate folds the number after 70 digits with
  // a backslash, and the label comes before it.
  EXPECT_EQ(ReadFile(cert).rfind("%label\n" + std::string(kPrime80).substr(0, 70) + "\\\n", 0), 0u);
  // A single verdict shows that 1009 and 7 were not processed.
  EXPECT_EQ(VerdictLines(r.out), std::vector<std::string>{"This number is prime"}) << r.out;
}

TEST_F(RestartEndToEnd, AMissingHistoryEndsWithoutAVerdictAndFails) {
  const RunResult r = RunOrpa({Data(), "-f", input_, "-R", dir_.path() + "/none"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "No such file: " + dir_.path() + "/none\n");
  EXPECT_TRUE(VerdictLines(r.out).empty()) << r.out;
}

TEST(PrimeOrderEndToEnd, CurveOutputStopsAfterTheScript) {
  const std::string p = "61092565655137129249221574315985011194757694253751";
  const RunResult d = RunOrpa({Data(), "-f", "-", "-D"}, p + "\n");
  EXPECT_EQ(d.status, 0);
  EXPECT_NE(d.out.find("\np:=" + p + ";\n"), std::string::npos) << d.out;
  // The end-of-computations line must follow the script's last line directly, so nothing of a
  // proof may be printed between them.
  EXPECT_NE(d.out.find("\np * Pn; // should yield [0, 1, 0]\n%T% End of computations at "),
            std::string::npos)
      << d.out;
  EXPECT_TRUE(VerdictLines(d.out).empty()) << d.out;

  const RunResult t = RunOrpa({Data(), "-f", "-", "-T"}, p + "\n");
  EXPECT_EQ(t.status, 0);
  EXPECT_NE(t.out.find("%Kestin: E:=["), std::string::npos) << t.out;
  EXPECT_NE(t.out.find("%Kestin: we stop here!\n%T% End of computations at "), std::string::npos)
      << t.out;
  // The -T mode prints the curve but not the script that -D writes.
  EXPECT_EQ(t.out.find("p:="), std::string::npos) << t.out;
}

TEST(PrimeOrderEndToEnd, ASearchWithoutAPrimeOrderEndsTheProgram) {
  // A list with the classical entry only, which prime-order mode skips.
  TempDir dir;
  // A private data directory links the real prime and parameter files and replaces just the
  // discriminant list; -l takes its path with a trailing slash, as a prefix.
  std::filesystem::create_directory(dir.path() + "/Data");
  for (const char* f : {"difnp5e6.data", "factorm.params"})
    std::filesystem::create_symlink(DataPrefix() + "Data/" + f, dir.path() + "/Data/" + f);
  dir.Write("Data/orpa.pkg.DfD", "((0) 0 1\n");
  const RunResult r =
      RunOrpa({"-l" + dir.path() + "/", "-f", "-", "-T"}, "1000000000000000000000000000057\n");
  // An exhausted search is a normal end: status 0, a message and no verdict.
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("%!% No next D\n%Kestin: no result\n"), std::string::npos) << r.out;
  EXPECT_TRUE(VerdictLines(r.out).empty()) << r.out;
}

}  // namespace
}  // namespace orpa::test
