// The history file of the prover's proofs: where it goes, when there is one, what -R does with
// a kept one (also a damaged one), and the progress line, which only a terminal gets.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/run_program.h"

namespace orpa::test {
namespace {

// The 100- and 200-digit primes of the thread tests.
std::string ThreadPrime(size_t digits) {
  std::istringstream in(ReadFile(std::string(ORPA_SOURCE_DIR) + "/tests/e2e/thread_primes.txt"));
  for (std::string line; std::getline(in, line);)
    if (line.size() == digits && line[0] != '#') return line;
  return "";
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(History, LongProofsAndProofsAskedForKeepOneUntilTheyEnd) {
  const std::string p100 = ThreadPrime(100), p200 = ThreadPrime(200);
  ASSERT_FALSE(p100.empty() || p200.empty());
  TempDir dir;
  const std::string cert = dir.path() + "/c", asked = dir.path() + "/asked";
  struct Case {
    std::string name, number;
    std::vector<std::string> options;
    std::string path;  // the history announced, "" for none
  } cases[] = {
      {"200 digits with a certificate", p200, {"-C", cert}, cert + ".history"},
      {"200 digits, --no-history", p200, {"-A", cert, "--no-history"}, ""},
      {"100 digits", p100, {"-C", cert}, ""},
      {"100 digits, --history", p100, {"--history", asked}, asked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {Data(), "-f", "-", "-j2"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult r = RunOrpa(args, c.number + "\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("\nThis number is prime\n"), std::string::npos) << r.out;
    const size_t at = r.out.find("% History of this proof in ");
    if (c.path.empty()) {
      EXPECT_EQ(at, std::string::npos) << r.out;
    } else {
      // Announced before the descent begins, removed when the proof ends.
      EXPECT_LT(at, r.out.find("% N_0=")) << r.out;
      EXPECT_NE(r.out.find("% History of this proof in " + c.path + "\n"), std::string::npos);
      EXPECT_FALSE(std::filesystem::exists(c.path));
      EXPECT_FALSE(std::filesystem::exists(c.path + ".proofs"));
    }
  }
  // Without a certificate the history goes to the current directory, under the run's own name.
  const RunResult r = RunOrpa({Data(), "-f", "-"}, p200 + "\n");
  std::smatch m;
  const std::regex kAnnounced("% History of this proof in (orpa-[0-9]+\\.history)\n");
  ASSERT_TRUE(std::regex_search(r.out, m, kAnnounced)) << r.out;
  EXPECT_FALSE(std::filesystem::exists(m[1].str()));
}

TEST(History, AKeptHistoryResumesWithoutProvingAgainAndADamagedProofIsMadeAgain) {
  const std::string p200 = ThreadPrime(200);
  TempDir dir;
  const std::string input = dir.Write("n.txt", p200 + "\n"), cert = dir.path() + "/c";
  const RunResult first = RunOrpa({Data(), "-f", input, "-C", cert, "--keep-history", "-j2"});
  ASSERT_EQ(first.status, 0);
  const std::string history = ReadFile(cert + ".history"),
                    proofs = ReadFile(cert + ".history.proofs");
  const std::string certificate = ReadFile(cert);
  ASSERT_NE(history, "");
  const int steps = Count(history, "% End of depth ");
  EXPECT_EQ(Count(proofs, "% Proof[["), steps);

  // Resumed from the copy: the chain is the one of the history, and only the final step (its
  // next number is the final prime) may be proved again.
  const std::string copy = dir.Write("copy.history", history);
  dir.Write("copy.history.proofs", proofs);
  const std::string again = dir.path() + "/again";
  RunResult r = RunOrpa({Data(), "-f", input, "-R", copy, "-C", again, "-v1", "-j1"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("% Proofs read back from the history and checked: " + std::to_string(steps) +
                       "\n"),
            std::string::npos)
      << r.out;
  EXPECT_LE(Count(r.out, "%T% ProveStep("), 1) << r.out;
  EXPECT_EQ(ReadFile(again), certificate);
  // The resumed run kept its history beside its certificate and removed it; the file it read
  // from is left alone.
  EXPECT_FALSE(std::filesystem::exists(again + ".history"));
  EXPECT_EQ(ReadFile(copy), history);

  // The point of an elliptic step's proof changed by one digit: that proof does not hold and
  // is made again.
  std::smatch m;
  const std::regex kElliptic(
      "% Proof\\[\\[([0-9]+)\\]\\] N=[0-9]+ D=([2-9]|[1-9][0-9]+) [^\n]* P=");
  ASSERT_TRUE(std::regex_search(proofs, m, kElliptic));
  const std::string k = m[1];
  std::string damaged = proofs;
  const size_t p = static_cast<size_t>(m.position(0) + m.length(0));
  damaged[p] = damaged[p] == '9' ? '1' : static_cast<char>(damaged[p] + 1);
  dir.Write("copy.history.proofs", damaged);
  r = RunOrpa({Data(), "-f", input, "-R", copy, "-C", again, "-v1", "-j1"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("%W% The proof of step " + k +
                       " kept in the history does not hold: it is made again\n"),
            std::string::npos)
      << r.out;
  EXPECT_GE(Count(r.out, "%T% ProveStep("), 1);
  EXPECT_EQ(ReadFile(again), certificate);
  EXPECT_EQ(RunOrpacheck({"-f", again}).status, 0);
}

// Runs orpa with standard error on a pseudo-terminal; what the terminal received.
std::string ErrorStreamAtTerminal(const std::vector<std::string>& args, const std::string& input,
                                  int& status) {
  TempDir dir;
  status = -1;
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "";
  const std::string slave = ptsname(master), in = dir.Write("in", input);
  pid_t pid = fork();
  if (pid == 0)
    ExecChild(ORPA_BIN, "orpa", args, open(in.c_str(), O_RDONLY), dir.path() + "/out", slave);
  std::string got;
  char buf[4096];
  for (;;) {
    struct pollfd pfd = {master, POLLIN, 0};
    if (poll(&pfd, 1, 100) > 0) {
      const ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) got.append(buf, static_cast<size_t>(n));
      if (n > 0) continue;
    }
    int ws = 0;
    if (waitpid(pid, &ws, WNOHANG) == pid) {
      status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
      break;
    }
  }
  // What was still on its way.
  struct pollfd pfd = {master, POLLIN, 0};
  while (poll(&pfd, 1, 50) > 0) {
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  close(master);
  return got;
}

TEST(ProgressLine, OnlyATerminalAtTheDefaultLevelGetsIt) {
  const std::string p200 = ThreadPrime(200) + "\n";
  int status = -1;
  const std::string tty = ErrorStreamAtTerminal({Data(), "-f", "-", "-j1"}, p200, status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(tty.find("[descent: step 0, 200/200 digits, "), std::string::npos) << tty;
  EXPECT_NE(tty.find(" left]"), std::string::npos) << tty;
  EXPECT_NE(tty.find("[proofs: step "), std::string::npos) << tty;
  // Rewritten in place: the cursor goes back to where it was, and the line is erased at the end.
  EXPECT_NE(tty.find("\0338"), std::string::npos);
  EXPECT_EQ(tty.substr(tty.size() - 3), "\033[K");

  EXPECT_EQ(ErrorStreamAtTerminal({Data(), "-f", "-", "-j1", "-v1"}, p200, status), "");
  EXPECT_EQ(status, 0);
  // Never into a file or a pipe.
  const RunResult r = RunOrpa({Data(), "-f", "-", "-j1"}, p200);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace orpa::test
