// Reading certificate files: several certificates with labels, long numbers, and every kind
// of unreadable input ends the check with a "%!%" line, never a crash.
#include <algorithm>

#include "tests/checker/checker_fixture.h"

namespace orpa::test {
namespace {

const Certificate& Small(unsigned long seed) {
  return Built({Step::kNm1Large}, 30, seed);
}

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

TEST(Reading, SeveralCertificatesWithLabels) {
  Certificate a = Small(1), b = Small(2);
  ASSERT_FALSE(a.records.empty());
  ASSERT_FALSE(b.records.empty());
  a.label = "%first";
  b.label = "%second";
  RunResult r = CheckText(Render(std::vector<Certificate>{a, b}));
  EXPECT_EQ(r.out.rfind("%first\n  0: ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("% Certificate of " + a.records[0].N.get_str() +
                       " is valid\n\n%second\n"
                       "  0: "),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("% Certificate of " + b.records[0].N.get_str() + " is valid\n\n% Total"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(Verdicts(r.out), std::string(a.records.size() + b.records.size(), 'y'));
  EXPECT_EQ(r.status, 0);

  // One wrong certificate makes the file fail; the other is still reported valid.
  Certificate wrong = Mutated(b, [](Certificate& m) { m.records[0].witnesses[0] = 1; });
  r = CheckText(Render(std::vector<Certificate>{wrong, a}));
  EXPECT_EQ(Count(r.out, "is NOT valid"), 1u) << r.out;
  EXPECT_EQ(Count(r.out, "is valid\n"), 1u) << r.out;
  EXPECT_EQ(r.status, 1);
}

TEST(Reading, FilesWithoutCertificates) {
  for (const char* text : {"", "%label\n", "%label\n0\n"}) {
    RunResult r = CheckText(text);
    EXPECT_NE(r.out.find("%!% No certificate in the file\n"), std::string::npos) << text;
    EXPECT_EQ(r.status, 1) << text;
  }
}

// Numbers of up to 3100 digits are read across their line breaks: the chain message prints
// them back in full. One digit more ends the check.
TEST(Reading, LongNumbers) {
  mpz_class m, n;
  mpz_ui_pow_ui(m.get_mpz_t(), 10, 3099);
  m = 7 * m + 12345;  // 3100 digits
  mpz_ui_pow_ui(n.get_mpz_t(), 10, 2999);
  n = 3 * n + 1;  // 3000 digits, not a divisor of m
  Record cm;
  cm.N = 1000003;
  cm.D = 3;
  cm.m = m;
  cm.a = 0;
  cm.b = 1;
  cm.x = 0;
  cm.y = 1;
  cm.proof = {2};
  Record next = cm;
  next.N = n;
  Certificate c;
  c.records = {cm, next};
  RunResult r = CheckText(Render(c));
  EXPECT_NE(r.out.find("%!% oldm=" + m.get_str() + "\n%!% p   =" + n.get_str() + "\n"),
            std::string::npos);
  EXPECT_EQ(r.status, 1);

  c.records[1].N = m * 10 + 1;
  r = CheckText(Render(c));
  EXPECT_NE(r.out.find("%!% Number longer than 3100 digits\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("is NOT valid: a record cannot be read\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.status, 1);
}

// Input that cannot be read ends the check of the file with its message; the certificate is
// not valid and the status is 1.
TEST(Reading, UnreadableInput) {
  const std::string seven = "7\n-1\n0\n7\n3\n2\n2\n1\n3\n2\n1\n2\n1\n0\n0\n";
  std::string values = "7\n-1\n0\n";
  for (int i = 0; i < 31; ++i) values += "3\n";
  // A proof list of 24 entries for N = 1000003 (20 bits): at most 23 are allowed.
  std::string proof = "1000003\n3\n1\n6\n2\n3\n0\n0\n1\n0\n1\n";
  for (int i = 0; i < 24; ++i) proof += "2\n";
  struct Case {
    std::string text, message;
  } cases[] = {
      {"%" + std::string(3100, 'x') + "\n" + seven, "%!% Token longer than 3100 characters\n"},
      {"12a4\n-1\n0\n0\n0\n", "%!% Malformed number: 12a4\n"},
      {"7\n-1\n0\n7\n3\n2\n2\n1\n3\n2\n1\n2\nx\n0\n0\n", "%!% Malformed number: x\n"},
      {"7\n-1\n0\n7\\\n3\\x\n0\n", "%!% Malformed number: 3\\x\n"},
      {"7\n-1\nzero\n", "%!% Malformed integer: zero\n"},
      {"7\n99999999999\n", "%!% Malformed integer: 99999999999\n"},
      {values + "0\n0\n", "%!% List longer than 30 entries\n"},
      {proof + "0\n0\n", "%!% List longer than 23 entries\n"},
      {"7\n-1\n0\n7\n3\n2\n2\n1\n", "%!% The file ends inside a record\n"},
      {"7\n-1\n0\n7\n3\\\n", "%!% The file ends inside a record\n"},
  };
  for (const Case& c : cases) {
    RunResult r = CheckText(c.text);
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.message << r.out;
    EXPECT_NE(r.out.find(" is NOT valid: "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("is valid"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(r.signal, 0) << c.message;
  }
}

// Every proper prefix of a valid file, cut at a line end, is refused: the records read in
// full before the cut are checked, the one that is cut gets " n", and nothing is valid.
TEST(Reading, TruncatedFiles) {
  const Certificate& c = Built({Step::kCm3, Step::kNp1Large}, 30, 1);
  ASSERT_FALSE(c.records.empty());
  const std::string text = Render(c);
  size_t complete = 0;       // records whose text lies wholly before the cut
  std::vector<size_t> ends;  // offset just after each record's text
  for (size_t k = 1; k <= c.records.size(); ++k) {
    Certificate head = c;
    head.records.resize(k);
    std::string t = Render(head);
    // Rendered as the last record, a record is followed by the end line "0" (and a blank
    // line after a CM record).
    const bool cm = c.records[k - 1].D != 1 && c.records[k - 1].D != -1;
    ends.push_back(t.size() - (cm ? 3 : 2));
  }
  for (size_t cut = text.find('\n'); cut + 1 < text.size(); cut = text.find('\n', cut + 1)) {
    while (complete < ends.size() && ends[complete] <= cut + 1) ++complete;
    RunResult r = CheckText(text.substr(0, cut + 1));
    std::string v = Verdicts(r.out);
    EXPECT_EQ(v.substr(0, complete), std::string(complete, 'y')) << cut << "\n" << r.out;
    EXPECT_LE(v.size(), complete + 1) << r.out;
    if (v.size() == complete + 1) {
      EXPECT_EQ(v.back(), 'n') << r.out;
    }
    EXPECT_EQ(r.out.find("is valid"), std::string::npos) << cut << "\n" << r.out;
    EXPECT_EQ(r.status, 1) << cut;
    EXPECT_EQ(r.signal, 0) << cut;
  }
}

}  // namespace
}  // namespace orpa::test
