// orpacheck on PARI/GP ECPP certificates: the committed ones that PARI/GP's primecert wrote,
// forged ones that each fail one check (fixtures/pari/forge.py), and reading.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/cli/run_program.h"

namespace orpa::test {
namespace {

std::string Fixture(const std::string& name) {
  return std::string(ORPA_SOURCE_DIR) + "/tests/checker/fixtures/pari/" + name;
}

RunResult CheckPariText(const std::string& text) {
  TempDir dir;
  return RunOrpacheck({"-f", dir.Write("cert.gp", text)});
}

// The y/n letters of the step lines, in order.
std::string StepVerdicts(const std::string& out) {
  static const std::regex kLine(" *[0-9]+: +(EC|small) ([yn]) +[0-9.]+s\n");
  std::string v;
  for (std::sregex_iterator it(out.begin(), out.end(), kLine), end; it != end; ++it)
    v += (*it)[2].str();
  return v;
}

// The run printed the step lines `verdicts` and accepted the certificate (message empty) or
// refused it with a line holding message.
void ExpectRun(const RunResult& r, const std::string& verdicts, const std::string& message = "") {
  EXPECT_EQ(StepVerdicts(r.out), verdicts) << r.out;
  const bool valid = message.empty();
  EXPECT_EQ(r.out.find(valid ? " is valid\n" : " is NOT valid: ") != std::string::npos, true)
      << r.out;
  if (valid) {
    EXPECT_EQ(r.out.find("%!%"), std::string::npos) << r.out;
  } else {
    EXPECT_NE(r.out.find(message), std::string::npos) << message << "\n" << r.out;
  }
  EXPECT_EQ(r.status, valid ? 0 : 1) << r.out;
  EXPECT_EQ(r.signal, 0);
}

TEST(PariCheck, CertificatesOfPariGpAreValid) {
  struct Case {
    const char* file;
    size_t steps;
    const char* number;
  } cases[] = {
      {"p30.gp", 1, "314159265358979323846264338521"}, {"p60.gp", 5, "3141592653...0582097503"},
      {"p100.gp", 16, "3141592653...5342117137"},      {"p200.gp", 29, "3141592653...9549303883"},
      {"p300.gp", 36, "3141592653...6024914817"},      {"p500.gp", 74, "3141592653...1830122219"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    RunResult r = RunOrpacheck({"-j", "2", Fixture(c.file)});
    ExpectRun(r, std::string(c.steps + 1, 'y'));
    EXPECT_NE(r.out.find(std::string("% Certificate of ") + c.number + " is valid"),
              std::string::npos);
  }
}

TEST(PariCheck, ForgedCertificatesAreRefused) {
  struct Case {
    const char* file;
    const char* verdicts;  // the step lines printed
    const char* message;
  } cases[] = {
      {"forged_wrong_t.gp", "yn", "s does not divide m = N + 1 - t"},
      {"forged_s_not_dividing.gp", "yyn", "s does not divide m = N + 1 - t"},
      {"forged_s_negative.gp", "yyyn", "s is not positive"},
      {"forged_point_moved.gp", "n", "[m]P = [q][s]P is not the point at infinity"},
      {"forged_singular.gp", "n", "the curve is singular"},
      {"forged_q_too_small.gp", "n", "q = m/s is not larger than (N^(1/4) + 1)^2"},
      {"forged_t_outside_hasse.gp", "n", "t^2 is not below 4N"},
      {"forged_n_multiple_of_3.gp", "n", "N is not larger than 1 and prime to 6"},
      {"forged_chain_break.gp", "yn", "q = m/s is not the N of the next step"},
      {"forged_final_not_prime.gp", "yyyyyn", "the last q is not a proven small prime"},
      {"forged_lone_pseudoprime.gp", "n", "q is not prime"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ExpectRun(RunOrpacheck({Fixture(c.file)}), c.verdicts, c.message);
  }
}

// GP's write() appends: a file may hold several certificates, each with its verdict; the
// lone integer is the certificate of a prime below 2^64.
TEST(PariCheck, SeveralCertificatesAndLoneIntegers) {
  const std::string p30 = ReadFile(Fixture("p30.gp")), p60 = ReadFile(Fixture("p60.gp"));
  ExpectRun(CheckPariText(p30 + p60 + "18446744073709551557\n"),  // 2^64 - 59
            std::string(2 + 6 + 1, 'y'));
  ExpectRun(CheckPariText(p30 + ReadFile(Fixture("forged_singular.gp"))), "yyn",
            "the curve is singular");
  ExpectRun(CheckPariText(" 41\n"), "y");
  ExpectRun(CheckPariText("18446744073709551616\n"), "n", "q is not in (1, 2^64)");
  ExpectRun(CheckPariText("1\n"), "n", "q is not in (1, 2^64)");
  ExpectRun(CheckPariText("[[-7, 0, 1, 0, [0, 1]]]\n"), "n", "N is not larger than 1");
  EXPECT_NE(CheckPariText("[[-7, 0, 1, 0, [0, 1]]]\n").out.find("Certificate of ? is NOT"),
            std::string::npos);
}

// Blanks and line breaks between the components, a backslash continuing a line (inside a
// number too, as GP reads it) and a closing semicolon are read; anything else that is not a
// certificate ends the reading.
TEST(PariCheck, ReadingTheGpVector) {
  const std::string p30 = ReadFile(Fixture("p30.gp"));
  std::string spread;
  for (char ch : p30) spread += ch == ',' ? std::string(",\n  ") : std::string(1, ch);
  const std::string split = p30.substr(0, 40) + "\\\n" + p30.substr(40);
  for (const std::string& text :
       {spread, "\n\t" + p30, split, p30.substr(0, p30.size() - 1) + ";\n"})
    ExpectRun(CheckPariText(text), "yy");
  for (const std::string& text :
       {std::string("[]\n"), p30.substr(0, 50), p30 + "[[7, 1, 1, 0]]\n", p30 + "x\n",
        "[[" + std::string(65001, '7') + ", 1, 1, 0, [0, 1]]]\n"}) {
    SCOPED_TRACE(text);
    RunResult r = CheckPariText(text);
    EXPECT_NE(r.out.find("cannot be read"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1);
  }
}

}  // namespace
}  // namespace orpa::test
