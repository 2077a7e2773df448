// orpacheck's memory is bounded by its largest record, not by the length of its file: long
// files of labels, of end tokens, of labels before a certificate, and of Primo sections are
// checked within a fixed amount of memory.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>
#include <regex>
#include <string>

#include "tests/cli/run_program.h"

namespace orpa::test {
namespace {

// The peak resident memory of orpacheck on file, in kilobytes, and its status. A sanitizer
// build keeps freed memory in quarantine, which would pass for growth: it is kept small.
long PeakKilobytes(const std::string& file, int& status) {
  TempDir dir;
  const std::string out = dir.path() + "/stdout", err = dir.path() + "/stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    const char* asan = getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan ? asan : "") + ":quarantine_size_mb=1";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
    ExecChild(ORPACHECK_BIN, "orpacheck", {"-j1", file}, open("/dev/null", O_RDONLY), out, err);
  }
  int ws = 0;
  struct rusage ru {};
  wait4(pid, &ws, 0, &ru);
  status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  return ru.ru_maxrss;
}

// A valid certificate of 1000003 in format "c".
std::string SmallCertificate() {
  TempDir dir;
  const std::string file = dir.path() + "/cert";
  RunOrpa({Data(), "-Q", "-f", "-", "-C", file}, "1000003");
  return ReadFile(file);
}

TEST(OrpacheckBounds, MemoryDoesNotGrowWithTheFile) {
  // The growth from a file of a thousandth of the lines to the whole: before the reading was
  // bounded it was 150 to 300 MB.
  constexpr long kGrowthKb = 32 * 1024;
  TempDir dir;
  struct Case {
    const char* name;
    std::string head, line;
    long count;
    std::string tail;
    int status;
  };
  const std::string cert = SmallCertificate();
  ASSERT_FALSE(cert.empty());
  const std::string primo =
      "[PRIMO - Primality Certificate]\nFormat=4\nTestCount=500000\n\n"
      "[Candidate]\nN=$C9F2C9CD04674EDEA40000039\n";
  const Case cases[] = {
      {"labels", "", "%x\n", 2000000, "", 1},
      {"ends", "", "0\n", 2000000, "", 1},
      {"labels before a certificate", "", "%x\n", 1000000, cert, 0},
      {"Primo sections", primo, "\n[1]\nS=$2\nB=$3\n", 500000, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    long kb[2] = {0, 0};
    for (int whole = 0; whole < 2; ++whole) {
      const std::string path = dir.path() + "/f";
      {
        std::ofstream f(path, std::ios::binary);
        f << c.head;
        for (long i = 0, n = whole ? c.count : c.count / 1000; i < n; ++i) f << c.line;
        f << c.tail;
      }
      int status = -1;
      kb[whole] = PeakKilobytes(path, status);
      EXPECT_EQ(status, c.status);
      EXPECT_GT(kb[whole], 0);
    }
    EXPECT_LT(kb[1] - kb[0], kGrowthKb) << kb[0] << " KB, then " << kb[1] << " KB";
  }
}

// Certificates that run across the pieces of the reading: a Primo file of 400 certificates
// (4000 sections, so four pieces), every second one with a failing test, gives every verdict,
// and the same lines on one thread and on three.
TEST(OrpacheckBounds, CertificatesAcrossPiecesKeepTheirVerdicts) {
  const std::string good =
      ReadFile(std::string(ORPA_SOURCE_DIR) + "/tests/checker/fixtures/primo/example_10e55_21.out");
  ASSERT_NE(good.find("S=$D766"), std::string::npos);
  std::string bad = good;
  bad.replace(bad.find("S=$D766"), 7, "S=$D768");
  TempDir dir;
  std::string text;
  constexpr int kCerts = 400;
  for (int i = 0; i < kCerts; ++i) text += (i % 2 == 0 ? good : bad) + "\n";
  const std::string file = dir.Write("many.out", text);
  const RunResult one = RunOrpacheck({"-j1", file});
  const RunResult three = RunOrpacheck({"-j3", file});
  EXPECT_EQ(one.status, 1);
  size_t valid = 0, invalid = 0;
  for (size_t at = one.out.find(" is valid\n"); at != std::string::npos;
       at = one.out.find(" is valid\n", at + 1))
    ++valid;
  for (size_t at = one.out.find(" is NOT valid: "); at != std::string::npos;
       at = one.out.find(" is NOT valid: ", at + 1))
    ++invalid;
  EXPECT_EQ(valid, kCerts / 2u);
  EXPECT_EQ(invalid, kCerts / 2u);
  // The times of the test lines and of the totals aside.
  static const std::regex kTestTime("( [yn]) +[0-9]+\\.[0-9]+s\n");
  EXPECT_EQ(std::regex_replace(MaskTimes(one.out), kTestTime, "$1 #s\n"),
            std::regex_replace(MaskTimes(three.out), kTestTime, "$1 #s\n"));
}

}  // namespace
}  // namespace orpa::test
