// Certificates written by the prover: -A appends one certificate per proved number with its
// label, -C keeps only the last, a file that cannot be opened does not stop the proofs, and a
// run with -N writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/run_program.h"

namespace orpa::test {
namespace {

const char* const kP31 = "1000000000000000000000000000057";
const char* const kP39 = "170141183460469231731687303715884105727";  // 2^127 - 1

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) v.push_back(line);
  return v;
}

// The certificates of a file in format "c": the text from one label line to the next.
std::vector<std::string> ByLabel(const std::string& file) {
  std::vector<std::string> blocks;
  for (const std::string& line : Lines(file)) {
    if (!line.empty() && line[0] == '%') blocks.emplace_back();
    if (blocks.empty()) blocks.emplace_back();
    blocks.back() += line + "\n";
  }
  return blocks;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A complete certificate in format "c" for n: its label, n as the first record's number,
// and the end of the final small-prime record: its "0" line and the "0" that ends the
// certificate.
void ExpectCertificate(const std::string& block, const std::string& label, const std::string& n) {
  EXPECT_EQ(block.rfind(label + "\n" + n + "\n", 0), 0u) << block;
  ASSERT_GE(block.size(), 4u);
  EXPECT_EQ(block.substr(block.size() - 4), "0\n0\n") << block;
}

TEST(CertificateOutput, AppendWritesEveryProvedNumberUnderItsLabel) {
  TempDir dir;
  const std::string file = dir.path() + "/cert";
  const std::string input =
      std::string("%first ") + kP31 + " %second 97 %composite 1000001 %third " + kP39 + "\n";
  const RunResult r = RunOrpa({Data(), "-f", "-", "-A", file}, input);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Count(r.out, "This number is prime\n%T% PrintCertif: "), 3u) << r.out;
  const std::vector<std::string> blocks = ByLabel(ReadFile(file));
  ASSERT_EQ(blocks.size(), 3u) << ReadFile(file);
  ExpectCertificate(blocks[0], "%first", kP31);
  // 97 is answered at once: its entry is the label line alone; 1000001 gets no entry.
  EXPECT_EQ(blocks[1], "%second\n");
  ExpectCertificate(blocks[2], "%third", kP39);

  // A second run appends to what is there.
  EXPECT_EQ(RunOrpa({Data(), "-f", "-", "-A", file, "-Q"}, "%again 97\n").status, 0);
  const std::vector<std::string> after = ByLabel(ReadFile(file));
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[3], "%again\n");
}

TEST(CertificateOutput, ReplaceKeepsTheLastCertificateOnly) {
  TempDir dir;
  const std::string file = dir.path() + "/cert";
  dir.Write("cert", "old contents\n");
  const std::string input = std::string("%first ") + kP39 + " %second " + kP31 + "\n";
  const RunResult r = RunOrpa({Data(), "-f", "-", "-C", file, "-Fmaple"}, input);
  EXPECT_EQ(r.status, 0);
  const std::string text = ReadFile(file);
  EXPECT_EQ(
      text.rfind(std::string("%second\nlprint(`Next certificate`):\n[\n [\n") + kP31 + ",\n", 0),
      0u)
      << text;
  const std::string end = "]]:\nCheckCertificate(\");\n";
  EXPECT_EQ(text.substr(text.size() - end.size()), end);
  EXPECT_EQ(Count(text, "lprint("), 1u);
}

TEST(CertificateOutput, AFileThatCannotBeOpenedLeavesTheProofsGoingOnAndFailsTheRun) {
  TempDir dir;
  const std::string file = dir.path() + "/no/such/dir/cert";
  const RunResult r = RunOrpa({Data(), "-f", "-", "-C", file}, std::string(kP31) + " " + kP39);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Count(r.out, "This number is prime\n%!% Cannot open certificate file " + file + "\n"),
            2u)
      << r.out;
  EXPECT_NE(r.out.find("% ==> Total time"), std::string::npos);
}

TEST(CertificateOutput, NoCertificateWithoutAProof) {
  TempDir dir;
  const std::string file = dir.path() + "/cert";
  const RunResult r = RunOrpa({Data(), "-f", "-", "-C", file, "-N"}, kP31);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("%!% No certificate is written for a run with -N\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("PrintCertif"), std::string::npos);
  EXPECT_NE(r.out.find("\nThis number is a probable prime (no proof was made: -N)\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("This number is prime"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace orpa::test
