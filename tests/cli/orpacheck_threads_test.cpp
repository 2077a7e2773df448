// orpacheck -j: the same lines and the same status for every number of threads, on valid
// certificates made by the prover, on broken copies of them and on Primo files.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/run_program.h"

namespace orpa::test {
namespace {

// The seconds of the record and test lines replaced by " #" (the thread times differ).
std::string MaskRecordTimes(const std::string& out) {
  static const std::regex kRecordTime("( [yn]) +[0-9]+\\.[0-9]+s\n");
  return std::regex_replace(out, kRecordTime, "$1 #s\n");
}

// The least prime above k * 10^e, in decimal.
std::string PrimeAbove(unsigned long k, unsigned long e) {
  mpz_class x;
  mpz_ui_pow_ui(x.get_mpz_t(), 10, e);
  x *= k;
  mpz_nextprime(x.get_mpz_t(), x.get_mpz_t());
  return x.get_str();
}

// Three labelled certificates of 110, 250 and 390 digits, appended by the prover with -A.
const std::string& ProvedFile() {
  static const std::string text = [] {
    TempDir dir;
    const std::string file = dir.path() + "/proofs.c";
    const std::string input = "%first\n" + PrimeAbove(3, 109) + "\n%second\n" + PrimeAbove(5, 249) +
                              "\n%third\n" + PrimeAbove(7, 389) + "\n";
    const RunResult r = RunOrpa({Data(), "-f", "-", "-A", file, "-Q"}, input);
    EXPECT_EQ(r.out, "111\n") << r.err;
    return ReadFile(file);
  }();
  return text;
}

std::string PrimoFixture(const std::string& name) {
  return ReadFile(std::string(ORPA_SOURCE_DIR) + "/tests/checker/fixtures/primo/" + name);
}

// Checks text with -j 1, 2 and 8; expects the same masked output and status from each, and
// returns the run with -j 1.
RunResult SameForEveryThreadCount(const std::string& text, const std::string& what) {
  TempDir dir;
  const std::string file = dir.Write("cert", text);
  const RunResult one = RunOrpacheck({"-j", "1", file});
  const std::string masked = MaskRecordTimes(MaskTimes(one.out));
  for (const char* j : {"2", "8"}) {
    const RunResult r = RunOrpacheck({"-j", j, file});
    EXPECT_EQ(MaskRecordTimes(MaskTimes(r.out)), masked) << what << " -j " << j;
    EXPECT_EQ(r.status, one.status) << what << " -j " << j;
    EXPECT_EQ(r.signal, 0) << what << " -j " << j;
  }
  return one;
}

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

TEST(OrpacheckThreads, ProvedCertificatesGiveTheSameLines) {
  const std::string& text = ProvedFile();
  ASSERT_FALSE(text.empty());
  const RunResult r = SameForEveryThreadCount(text, "proved");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Count(r.out, " is valid\n"), 3u) << r.out;
  EXPECT_EQ(Count(r.out, " n "), 0u) << r.out;
  // Longer than the piece of the file that is read ahead (1024 records): twelve copies, the
  // last but one with a point moved off its curve.
  std::string copies;
  for (int i = 0; i < 12; ++i) copies += text;
  const size_t record = copies.find("\n%first\n", 10 * text.size());
  ASSERT_NE(record, std::string::npos);
  const size_t x = copies.find('\n', copies.find("\n0\n", record + 1) + 3);
  const size_t end = copies.find('\n', x + 1);
  copies[end - 1] = copies[end - 1] == '1' ? '2' : '1';
  const RunResult many = SameForEveryThreadCount(copies, "copies");
  EXPECT_EQ(many.status, 1);
  EXPECT_EQ(Count(many.out, " is valid\n"), 35u);
  EXPECT_EQ(Count(many.out, " is NOT valid: "), 1u);
  EXPECT_GT(Count(many.out, " y "), 1024u);
}

// One digit changed in several places (a record fails, or the chain breaks; a few values, such
// as the class number, do not enter the proof), and the file cut inside a record: the
// verdicts, the lines after the fault and the status must not depend on the threads.
TEST(OrpacheckThreads, BrokenCertificatesGiveTheSameLines) {
  const std::string& text = ProvedFile();
  ASSERT_FALSE(text.empty());
  int refused = 0;
  for (int tenth = 1; tenth <= 9; tenth += 2) {
    std::string broken = text;
    // The last digit of the first number at least tenth/10 into the file.
    size_t at = broken.find('\n', broken.size() * tenth / 10);
    while (at > 0 && !isdigit(static_cast<unsigned char>(broken[at - 1])))
      at = broken.find('\n', at + 1);
    ASSERT_NE(at, std::string::npos);
    broken[at - 1] = broken[at - 1] == '1' ? '2' : '1';
    const RunResult r = SameForEveryThreadCount(broken, "digit at " + std::to_string(at - 1));
    if (r.status == 1 && r.out.find(" is NOT valid: ") != std::string::npos) ++refused;
  }
  EXPECT_GE(refused, 3);
  const RunResult r = SameForEveryThreadCount(text.substr(0, text.size() * 6 / 10), "cut");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("NOT valid"), std::string::npos) << r.out;
}

TEST(OrpacheckThreads, PrimoFilesGiveTheSameLines) {
  const std::string valid = PrimoFixture("pari_nextprime10299.out");
  const RunResult ok = SameForEveryThreadCount(valid, "pari_nextprime10299");
  EXPECT_EQ(ok.status, 0) << ok.out;
  // A test that fails early: the one-thread check stops there, and so must every other.
  const RunResult forged =
      SameForEveryThreadCount(PrimoFixture("forged_s_not_dividing.out"), "forged");
  EXPECT_EQ(forged.status, 1) << forged.out;
  // The W of test 10 of 44 changed: tests 11 to 44, checked ahead on other threads, print
  // nothing.
  std::string broken = valid;
  const size_t section = broken.find("\n[10]");
  ASSERT_NE(section, std::string::npos);
  const size_t w = broken.find("\nW=", section);
  ASSERT_NE(w, std::string::npos);
  const size_t end = broken.find('\n', w + 1);
  broken[end - 1] = broken[end - 1] == 'E' ? 'D' : 'E';
  const RunResult r = SameForEveryThreadCount(broken, "W of test 10");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find(" 10:"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(" 11:"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace orpa::test
