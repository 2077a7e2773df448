// How the prover's certificates reach their files: whole, one run at a time, never spoiling
// what the file held; and the status of runs whose output or input fails.
#include <gmpxx.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/run_program.h"

namespace orpa::test {
namespace {

const char kPrime[] = "1000003";

bool Has(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

// A prover run in the background, its output in files of dir.
struct Background {
  pid_t pid = -1;
  std::string out, err;
};

Background StartOrpa(const TempDir& dir, const std::string& tag,
                     const std::vector<std::string>& args, const std::string& input) {
  Background b;
  const std::string in = dir.Write(tag + ".in", input);
  b.out = dir.path() + "/" + tag + ".out";
  b.err = dir.path() + "/" + tag + ".err";
  b.pid = fork();
  if (b.pid == 0) ExecChild(ORPA_BIN, "orpa", args, open(in.c_str(), O_RDONLY), b.out, b.err);
  return b;
}

int Wait(const Background& b) {
  int ws = 0;
  waitpid(b.pid, &ws, 0);
  return WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
}

// The primes of `count` proofs of about `digits` digits: the least primes above 10^digits*k.
std::string Primes(int digits, int count, int k) {
  std::string text;
  mpz_class p;
  mpz_ui_pow_ui(p.get_mpz_t(), 10, digits);
  p *= k;
  for (int i = 0; i < count; ++i) {
    mpz_nextprime(p.get_mpz_t(), p.get_mpz_t());
    text += "%p" + std::to_string(k) + "_" + std::to_string(i) + " " + p.get_str() + "\n";
  }
  return text;
}

// The status of orpacheck on file and its count of valid certificates.
int CheckedValid(const std::string& file, int& valid) {
  const RunResult r = RunOrpacheck({"-j1", file});
  valid = 0;
  for (size_t at = r.out.find("is valid\n"); at != std::string::npos;
       at = r.out.find("is valid\n", at + 1))
    ++valid;
  return r.status;
}

TEST(CertificateFiles, AppendWaitsForTheLockAndStartsOnANewLine) {
  TempDir dir;
  // A file that does not end with a line end, locked as another run appending to it holds it.
  const std::string file = dir.Write("cert", "%junk");
  // Close-on-exec: the run must not inherit the lock it waits for.
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  const Background b =
      StartOrpa(dir, "run", {Data(), "-f", "-", "-A", file}, std::string("%mine ") + kPrime + "\n");
  // The proof is done once the verdict is out; the certificate must wait for the lock.
  bool proved = false;
  for (int i = 0; i < 600 && !proved; ++i) {
    proved = Has(ReadFile(b.out), "This number is prime\n");
    if (!proved) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(proved) << ReadFile(b.out);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int ws = 0;
  EXPECT_EQ(waitpid(b.pid, &ws, WNOHANG), 0) << "the run did not wait for the lock";
  EXPECT_EQ(ReadFile(file), "%junk");
  close(fd);
  if (!proved) kill(b.pid, SIGKILL);
  EXPECT_EQ(Wait(b), 0) << ReadFile(b.err);
  const std::string text = ReadFile(file);
  EXPECT_EQ(text.rfind(std::string("%junk\n%mine\n") + kPrime + "\n", 0), 0u) << text;
  int valid = 0;
  EXPECT_EQ(CheckedValid(file, valid), 0) << text;
  EXPECT_EQ(valid, 1);
}

TEST(CertificateFiles, TwoRunsAppendingToOneFileLeaveEveryCertificateWhole) {
  TempDir dir;
  const std::string file = dir.path() + "/cert";
  constexpr int kEach = 10;
  std::vector<Background> runs;
  for (int k = 1; k <= 2; ++k)
    runs.push_back(StartOrpa(dir, "run" + std::to_string(k),
                             {Data(), "-Q", "-j1", "-f", "-", "-A", file}, Primes(250, kEach, k)));
  for (const Background& b : runs) EXPECT_EQ(Wait(b), 0) << ReadFile(b.err);
  int valid = 0;
  EXPECT_EQ(CheckedValid(file, valid), 0) << ReadFile(file);
  EXPECT_EQ(valid, 2 * kEach);
}

TEST(CertificateFiles, ReplaceWritesANewFileOverTheOld) {
  for (const char* format : {"c", "primo"}) {
    TempDir dir;
    // A second name of the old file shows whether it was rewritten in place.
    const std::string file = dir.Write("cert", "old contents\n");
    const std::string other = dir.path() + "/other";
    ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
    const RunResult r = RunOrpa({Data(), "-Q", "-f", "-", "-C", file, "-F", format},
                                std::string("%new 1000000000000000000000000000057\n"));
    EXPECT_EQ(r.status, 0) << format << r.out;
    EXPECT_EQ(ReadFile(other), "old contents\n") << format;
    int valid = 0;
    EXPECT_EQ(CheckedValid(file, valid), 0) << format << ReadFile(file);
    EXPECT_EQ(valid, 1) << format;
    // Nothing else is left in the directory.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      (void)e;
      ++entries;
    }
    EXPECT_EQ(entries, 2) << format;
  }
}

TEST(CertificateFiles, AFileThatMayNotBeWrittenIsNotReplaced) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  TempDir dir;
  const std::string file = dir.Write("cert", "old contents\n");
  chmod(file.c_str(), 0444);
  const RunResult r = RunOrpa({Data(), "-f", "-", "-C", file}, kPrime);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.out, "%!% Cannot open certificate file " + file)) << r.out;
  EXPECT_EQ(ReadFile(file), "old contents\n");
}

// Runs bin with standard output on /dev/full.
RunResult RunToFullDevice(const std::string& bin, const std::string& name,
                          const std::vector<std::string>& args, const std::string& input) {
  TempDir dir;
  const std::string in = dir.Write("stdin", input), err = dir.path() + "/stderr";
  const pid_t pid = fork();
  if (pid == 0) ExecChild(bin, name, args, open(in.c_str(), O_RDONLY), "/dev/full", err);
  RunResult r;
  int ws = 0;
  waitpid(pid, &ws, 0);
  if (WIFEXITED(ws)) r.status = WEXITSTATUS(ws);
  r.err = ReadFile(err);
  return r;
}

TEST(OutputStatus, AStandardOutputThatCannotBeWrittenFailsBothPrograms) {
  TempDir dir;
  const std::string cert = dir.path() + "/cert";
  ASSERT_EQ(RunOrpa({Data(), "-Q", "-f", "-", "-C", cert}, kPrime).status, 0);
  ASSERT_EQ(RunOrpacheck({cert}).status, 0);
  for (const char* level : {"-Q", "-v1"}) {
    const RunResult r = RunToFullDevice(ORPA_BIN, "orpa", {Data(), level, "-f", "-"}, kPrime);
    EXPECT_EQ(r.status, 1) << level;
    EXPECT_TRUE(Has(r.err, "orpa: cannot write standard output")) << r.err;
  }
  const RunResult r = RunToFullDevice(ORPACHECK_BIN, "orpacheck", {cert}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.err, "orpacheck: cannot write standard output")) << r.err;
}

TEST(OutputStatus, ADirectoryIsNoInputFile) {
  TempDir dir;
  const RunResult r = RunOrpa({Data(), "-f", dir.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.err, dir.path() + " is a directory, not a file")) << r.err;
  const RunResult c = RunOrpacheck({dir.path()});
  EXPECT_EQ(c.status, 1);
  EXPECT_TRUE(Has(c.out, "%!% Cannot open " + dir.path() + ": it is a directory\n")) << c.out;
}

// (4^37 + 1)/5 is a strong pseudoprime to base 2, the base the strong test takes for it, and
// fails the Lucas test: the line that says so is a diagnostic like the others, on standard
// output before the verdict.
TEST(OutputStatus, APseudoprimeIsReportedOnStandardOutput) {
  const RunResult r = RunOrpa({Data(), "-nr", "-f", "-"}, "3777893186295716170957\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(
      Has(r.out, "%Z% PSP but not LPSP: 3777893186295716170957\nThis number is composite\n"))
      << r.out;
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace orpa::test
