// orpacheck on Primo certificates: the committed valid ones (the format's own example and
// certificates written by PARI/GP), forged ones that each fail one check, and reading.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/cli/run_program.h"

namespace orpa::test {
namespace {

// ORPA_SOURCE_DIR must expand to a string; with it the path does not depend on the directory the
// test is run from.
std::string Fixture(const std::string& name) {
  return std::string(ORPA_SOURCE_DIR) + "/tests/checker/fixtures/primo/" + name;
}

// dir is a local that lives until the return, so the written file is still in place while
// orpacheck reads it.
RunResult CheckPrimoText(const std::string& text) {
  TempDir dir;
  return RunOrpacheck({"-f", dir.Write("cert.out", text)});
}

// The y/n letters of the test lines, in order.
std::string TestVerdicts(const std::string& out) {
  // Group 1 is the kind of test and group 2 the letter, so "  3: N-1 y 0.01s" gives "y". The + of
  // N+1 and the ? are escaped to stand for themselves. A line of another shape is skipped without
  // notice, so callers compare the whole string of letters: a missing or misprinted line then
  // shows as a shorter string.
  static const std::regex kLine(" *[0-9]+: +(EC-J|EC-AB|N-1|N\\+1|small|\\?) ([yn]) +[0-9.]+s\n");
  std::string v;
  for (std::sregex_iterator it(out.begin(), out.end(), kLine), end; it != end; ++it)
    v += (*it)[2].str();
  return v;
}

// Read once and shared by the tests. It has 7 test sections, and the final small-prime test adds
// one more line, hence the 8 letters expected of it. Callers change copies of it, as Replace takes
// its string by value.
const std::string& Example() {
  static const std::string text = ReadFile(Fixture("example_10e55_21.out"));
  return text;
}

// `tests` counts printed lines: the test sections plus the final small-prime test. The comparison
// is exact, so an extra line fails as well as a missing one, and no "%!%" message may appear
// anywhere.
void ExpectValid(const RunResult& r, size_t tests) {
  EXPECT_EQ(TestVerdicts(r.out), std::string(tests, 'y')) << r.out;
  EXPECT_NE(r.out.find(" is valid\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("%!%"), std::string::npos) << r.out;
  EXPECT_EQ(r.status, 0) << r.out;
}

// Looks at the message and the way the run ended, not at the letters; a caller that knows which
// test must fail compares TestVerdicts itself. Signal 0 with status 1 tells an orderly refusal
// from a crash.
void ExpectRefused(const RunResult& r, const std::string& message) {
  EXPECT_NE(r.out.find(message), std::string::npos) << message << "\n" << r.out;
  EXPECT_NE(r.out.find(" is NOT valid: "), std::string::npos) << r.out;
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_EQ(r.signal, 0);
}

TEST(PrimoCheck, CommittedCertificatesAreValid) {
  struct Case {
    const char* file;
    size_t tests;  // test sections + the final small-prime test
    // As the checker prints it: the 20-digit number in full, the longer ones as their first ten
    // and last ten digits around "...".
    const char* number;
  } cases[] = {
      {"example_10e55_21.out", 8, "1000000000...0000000021"},
      {"pari_nextprime1019.out", 1, "10000000000000000051"},
      {"pari_nextprime1049.out", 4, "1000000000...0000000009"},
      {"pari_nextprime2333.out", 15, "1749800579...6184430877"},
      {"pari_nextprime10299.out", 44, "1000000000...0000000669"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    RunResult r = RunOrpacheck({"-f", Fixture(c.file)});
    ExpectValid(r, c.tests);
    EXPECT_NE(r.out.find(std::string("% Certificate of ") + c.number + " is valid"),
              std::string::npos);
  }
}

TEST(PrimoCheck, ForgedCertificatesAreRefused) {
  struct Case {
    const char* file;
    const char* verdicts;  // the test lines printed
    const char* message;
  } cases[] = {
      {"forged_wrong_w.out", "n", "[R][S]P is not the point at infinity"},
      {"forged_s_not_dividing.out", "yyn", "S does not divide N + 1 - W"},
      {"forged_r_even.out", "n", "R is even"},
      {"forged_r_too_small.out", "n", "R is not larger than (N^(1/4) + 1)^2"},
      {"forged_singular.out", "yyn", "the curve is singular"},
      {"forged_l_zero.out", "n", "L = T^3 + AT + B is 0 modulo N"},
      // Its N is composite, which the strong test refuses before any point multiplication;
      // the guard of the multiplications themselves is tested in ec_guarded_test.cpp.
      {"forged_z_shares_factor.out", "n", "N is not a strong probable prime to base 2"},
      {"forged_nm1_r_not_above_s.out", "yyyn", "R is not larger than S"},
      {"forged_nm1_witness.out", "yyyn", "gcd(B^S - 1, N) is not 1"},
      {"forged_np1_witness.out", "yyyyyn", "Jacobi(Q, N) is not -1"},
      {"forged_final_r_large.out", "yyyyyyn", "The last R is not in (0, 2^64)"},
      {"forged_final_r_composite.out", "n", "The last R is not prime"},
      {"forged_testcount_low.out", "yyyyyyy", "TestCount is 6 but 7 test sections follow"},
      {"forged_testcount_high.out", "yyyyyyy", "TestCount is 8 but 7 test sections follow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    RunResult r = RunOrpacheck({"-f", Fixture(c.file)});
    EXPECT_EQ(TestVerdicts(r.out), c.verdicts) << r.out;
    ExpectRefused(r, c.message);
  }
}

// Replaces every occurrence. The search resumes after the inserted text, so `to` may contain
// `from` (as in "S=" to "  S =  ") without looping. `from` must not be empty, or the loop would
// not end. When `from` is absent the text comes back unchanged, so a case built on a misspelt key
// would run the valid example.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// What other writers produce: "0x" and lower-case digits, CRLF line ends, a byte-order mark,
// unknown sections and keys, zero written "0x0", blanks around "=".
TEST(PrimoCheck, ReadsOtherWritersConventions) {
  std::string lower = Example();
  for (size_t i = 0; i < lower.size(); ++i) {
    if (lower[i] != '$') continue;
    lower.replace(i, 1, "0x");
    for (size_t j = i + 2; j < lower.size() && isxdigit(lower[j]); ++j)
      lower[j] = tolower(lower[j]);
  }
  const std::string variants[] = {
      lower,
      Replace(Example(), "$", "0X"),
      Replace(Example(), "\n", "\r\n"),
      "\xEF\xBB\xBF" + Example(),
      Replace(Replace(Example(), "B=0\n", "B=0x0\n"), "[Candidate]\n",
              "[Unknown Section]\nN=$4\nS=$5\n\n[Candidate]\nExtra=1\n"),
      Replace(Example(), "S=", "  S =  "),
  };
  for (const std::string& text : variants) ExpectValid(CheckPrimoText(text), 8);
}

TEST(PrimoCheck, SeveralCertificatesInOneFile) {
  RunResult both = CheckPrimoText(Example() + Example());
  EXPECT_EQ(TestVerdicts(both.out), std::string(16, 'y'));
  EXPECT_EQ(both.status, 0);
  RunResult one_bad = CheckPrimoText(Example() + ReadFile(Fixture("forged_r_even.out")));
  EXPECT_EQ(TestVerdicts(one_bad.out), std::string(8, 'y') + "n");
  ExpectRefused(one_bad, "R is even");
}

TEST(PrimoCheck, MalformedFilesEndWithAMessage) {
  const std::string head = "[PRIMO - Primality Certificate]\nFormat=4\n";
  const std::string huge_number(80000, 'F');
  struct Case {
    std::string text, message;
  } cases[] = {
      {"[Candidate]\nN=$7\n" + Example(), "The file does not begin with"},
      // Not recognised as Primo: read as format "c", which refuses it.
      {"\n" + Example(), "%!% Malformed number: [PRIMO"},
      {Replace(Example(), "Format=4", "Format=3"), "the format is not 4"},
      {Replace(Example(), "TestCount=7\n", ""), "it has no TestCount"},
      {Replace(Example(), "TestCount=7", "TestCount=99999999999999999999999"),
       "TestCount cannot be read"},
      {Replace(Example(), "TestCount=7", "TestCount=4000000000000"),
       "TestCount is 4000000000000 but 7 test sections follow"},
      {Replace(Example(), "[Candidate]", "[Not the candidate]"),
       "a test comes before the candidate"},
      {Replace(Example(), "[3]", "[9]"), "section [9] is out of order"},
      {Replace(Example(), "S=$D766\n", "S=$D766\nS=$D766\n"), "S is given twice in section [4]"},
      {Replace(Example(), "S=$D766", "S=$D7G6"), "The value of S in section [4] cannot be read"},
      {Replace(Example(), "S=$D766", "S=$"), "The value of S in section [4] cannot be read"},
      {Replace(Example(), "S=$D766", "S=- $D766"), "The value of S in section [4] cannot be read"},
      {Replace(Example(), "S=$D766\n", ""), "An N-1 test lacks S"},
      {Replace(Example(), "S=$D766\nB=$2\n", "S=$D766\n"), "A test section has none of W, Q and B"},
      {Replace(Example(), "[Comments]\n", "[Comments]\n" + std::string(100000, 'x') + "\n"),
       "Line 11 is longer than"},
      {head + "TestCount=1\n\n[Candidate]\nN=$" + huge_number + "\n", "is longer than"},
      {head + "TestCount=0\n\n[Candidate]\nN=$" + huge_number.substr(0, 66000) + "\n",
       "The value of N in section [Candidate] cannot be read"},
      {head + "TestCount=0\n\n[Candidate]\nN=1\n", "the candidate N is below 2"},
      {head + "TestCount=0\n", "it has no candidate"},
      {head + "TestCount=0\n[Candidate]\nN=$7\n[Candidate]\nN=$7\n", "two candidates"},
      {Replace(
           Example(), "[4]\n",
           "[4]\n" + std::string(20, 'X') + "\n" + Replace(std::string(20, 'x'), "x", "B=$2\n")),
       "Section [4] has more than 16 keys"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    RunResult r = CheckPrimoText(c.text);
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out.substr(0, 2000);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.signal, 0);
  }
}

// A small file whose one elliptic test holds every condition that costs nothing, on an N of
// 3000 digits that is composite: refused by one modular power, before the point
// multiplications by S and R (of about 10^4 bits each) are ever made.
TEST(PrimoCheck, ACompositeNIsRefusedBeforeAnyPointMultiplication) {
  mpz_class n;
  mpz_ui_pow_ui(n.get_mpz_t(), 10, 2999);
  n = n * 7 + 5 - (n * 7) % 12;  // N = 5 mod 12: R = (N + 1)/2 is odd
  ASSERT_EQ(mpz_probab_prime_p(n.get_mpz_t(), 25), 0);
  const std::string text =
      "[PRIMO - Primality Certificate]\nFormat=4\nTestCount=1\n\n"
      "[Candidate]\nN=$" +
      n.get_str(16) + "\n\n[1]\nS=$2\nW=0\nA=1\nB=0\nT=1\n";
  const RunResult r = CheckPrimoText(text);
  EXPECT_EQ(TestVerdicts(r.out), "n") << r.out;
  ExpectRefused(r, "N is not a strong probable prime to base 2");
}

// With TestCount=0 the candidate goes straight to the final small-prime test, so one line is
// printed. The values sit at the edges of its range: 2 is the smallest candidate accepted, and
// 0x10000000000000000 is 2^64, the first one too large.
TEST(PrimoCheck, SmallCandidatesNeedNoTest) {
  const std::string head = "[PRIMO - Primality Certificate]\nFormat=4\nTestCount=0\n[Candidate]\n";
  ExpectValid(CheckPrimoText(head + "N=2\n"), 1);
  ExpectValid(CheckPrimoText(head + "N=0xFFFFFFFFFFFFFFC5\n"), 1);  // 2^64 - 59
  ExpectRefused(CheckPrimoText(head + "N=0x10000000000000000\n"), "not in (0, 2^64)");
  // 2^64 - 61, in range but composite, so the refusal comes from the primality test and not from
  // the bound.
  ExpectRefused(CheckPrimoText(head + "N=$FFFFFFFFFFFFFFC3\n"), "The last R is not prime");
}

}  // namespace
}  // namespace orpa::test
