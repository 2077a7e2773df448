// The number of threads changes nothing but the times: for labelled primes of 100 to 400
// digits, in delay and in nodelay mode, orpa -j 1, -j 2 and -j 8 print the same lines (at
// verbosity 1, where every discriminant tried and every candidate has its lines) and append
// byte-identical certificates, which the checker accepts. A batch of numbers, which several
// threads prove side by side, gives the lines, verdict characters and certificates of one
// thread in every format, and a fatal token ends it after the numbers before it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/run_program.h"
#include "tests/e2e/prime_list.h"

namespace orpa::test {
namespace {

// The lines of a file of tests/e2e, comments left out.
std::vector<std::string> Lines(const char* name) {
  std::istringstream in(ReadFile(std::string(ORPA_SOURCE_DIR) + "/tests/e2e/" + name));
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
  const std::vector<std::string> primes = Lines("thread_primes.txt");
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

// Labelled primes of 10 to 150 digits mixed with composites, comments, invalid tokens,
// expressions, small numbers and one large number.
std::string BatchInput() {
  const std::vector<std::string> primes = Primes(), composites = Lines("composites.txt");
  std::string input = "# a batch\n";
  for (size_t i = 0; i < primes.size(); ++i) {
    input += "%p" + std::to_string(i) + " " + primes[i] + "\n";
    if (i < composites.size()) input += composites[i] + " # composite " + std::to_string(i) + "\n";
    if (i % 5 == 2) input += "12a 91 7/2 2^127-1 (10^23-1)/9 10403 97\n";
    // A number of 1001 digits is proved alone, between two batches (it has the factor 17).
    if (i == primes.size() / 2) input += "10^1000+1\n";
  }
  return input;
}

// Every file of the directory, by name: its name and bytes.
std::string FilesOf(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string all;
  for (const std::string& name : names) all += "== " + name + "\n" + ReadFile(dir + "/" + name);
  return all;
}

TEST(Threads, BatchesPrintAndCertifyAsOneThread) {
  const std::string input = BatchInput();
  const std::vector<std::vector<std::string>> runs = {
      {"-A"},
      {"-A", "-Q"},
      {"-C", "-v1"},
      {"-A", "-Fmaple"},
      {"-C", "-Fmathematica"},
      {"-A", "-Fprimo"},
      {"-A", "-m", "fps"},
  };
  for (const std::vector<std::string>& run : runs) {
    std::string what;
    for (const std::string& a : run) what += a + " ";
    std::string lines1, files1;
    for (const char* threads : {"1", "4", "8"}) {
      TempDir dir;
      std::vector<std::string> args = {Data(), "-f", "-", "-j", threads};
      for (const std::string& a : run) {
        args.push_back(a);
        if (a == "-A" || a == "-C") args.push_back(dir.path() + "/cert");
      }
      const RunResult r = RunOrpa(args, input);
      ASSERT_EQ(r.status, 0) << what << "-j" << threads << "\n" << r.err;
      // The certificate files are named in the lines: the directory differs from run to run.
      const std::string lines =
          std::regex_replace(MaskAllTimes(r.out), std::regex(dir.path()), "DIR");
      const std::string files = FilesOf(dir.path());
      if (std::string(threads) == "1") {
        lines1 = lines;
        files1 = files;
        ASSERT_NE(files, "") << what;
        continue;
      }
      EXPECT_EQ(lines, lines1) << what << "-j" << threads;
      EXPECT_TRUE(files == files1) << what << "-j" << threads << ": the certificates differ";
    }
  }
}

TEST(Threads, AFatalTokenEndsABatchAfterTheNumbersBeforeIt) {
  const std::vector<std::string> primes = Primes();
  std::string input;
  for (size_t i = 0; i < primes.size(); ++i) {
    input += primes[i] + "\n";
    if (i == primes.size() / 2) input += std::string(3001, '7') + "\n";
  }
  std::string out1, cert1;
  for (const char* threads : {"1", "8"}) {
    TempDir dir;
    const std::string file = dir.path() + "/cert";
    const RunResult r = RunOrpa({Data(), "-f", "-", "-A", file, "-j", threads}, input);
    EXPECT_EQ(r.status, 1) << threads;
    const std::string out = MaskAllTimes(r.out);
    const std::string fatal = "\n%!% _runorpa_buf too small, modify ORPASTRMAX\n";
    ASSERT_GT(out.size(), fatal.size());
    EXPECT_EQ(out.substr(out.size() - fatal.size()), fatal) << threads;
    if (std::string(threads) == "1") {
      out1 = out;
      cert1 = ReadFile(file);
      continue;
    }
    EXPECT_EQ(out, out1);
    EXPECT_TRUE(ReadFile(file) == cert1) << "the certificates differ";
  }
  // The numbers before the token were proved, those after it were not (the certificate
  // breaks its numbers after 70 digits).
  const std::string before = primes[primes.size() / 2], after = primes.back();
  EXPECT_NE(cert1.find(before.substr(0, 70)), std::string::npos) << before;
  EXPECT_EQ(cert1.find(after.substr(0, 70)), std::string::npos) << after;
}

// A program that writes one number into a pipe and waits for its answer before it writes
// the next gets every answer: from a pipe the numbers are not read ahead.
TEST(Threads, APipeGetsEachAnswerBeforeTheNextNumber) {
  TempDir dir;
  const std::string out = dir.path() + "/out", err = dir.path() + "/err";
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[1]);
    ExecChild(ORPA_BIN, "orpa", {Data(), "-f", "-", "-Q", "-j", "4"}, fds[0], out, err);
  }
  close(fds[0]);
  // Waits up to a minute for the output to be `want`.
  auto answered = [&](const std::string& want) {
    for (int i = 0; i < 600; ++i) {
      if (ReadFile(out) == want) return true;
      usleep(100000);
    }
    return false;
  };
  const std::string first = "1000003\n", second = "1000001\n";
  EXPECT_EQ(write(fds[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
  EXPECT_TRUE(answered("1")) << ReadFile(out);
  EXPECT_EQ(write(fds[1], second.data(), second.size()), static_cast<ssize_t>(second.size()));
  EXPECT_TRUE(answered("10")) << ReadFile(out);
  close(fds[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(out), "10\n");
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
