// The certificate writer: the formats "c" and "maple" on a small proof that holds every kind
// of record, the 70-digit line breaks, the label line and the other formats, and the file
// handling of PrintCertif (append, replace, a file that cannot be opened).
#include "core/cert/print_certif.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "core/common/settings.h"
#include "core/modular/zn.h"
#include "core/prove/early_proofs.h"
#include "core/prove/history.h"
#include "tests/cli/run_program.h"

namespace orpa::test {
namespace {

BigNat Dec(const char* text) {
  return NatFromString(text, 10);
}

void Add(FactorList& list, const char* p, int e = 1) {
  AppendFactor(list, Dec(p), e, kFactorPrime);
}

// A proof of the 24-digit prime 143466438408163691768221 (the prover's routines filled the
// curve, the point and the witnesses; every record checks):
//   0: CM step, D = 3, m = 3^2 7^2 13^2 19^2 73 * 73045751393137
//   1: N - 1 with one large prime (h = 3):  N - 1 = 2^4 * 3 * 1521786487357
//   2: N + 1 with one large prime (h = 15): N + 1 = 2 * 71 * 10716806249
//   3: N + 1 completely factored (h = 13):  N + 1 = 2 * 3^4 * 5^5 * 21169
//   4: N - 1 completely factored (h = 1):   N - 1 = 2^4 * 3^3 * 7^2
//   5: the final prime 7 and its primitive-root certificate.
class SmallProof : public ::testing::Test {
 protected:
  void SetUp() override {
    tab_.resize(6);
    cert& cm = Record(0, "143466438408163691768221", 3, StepKind::kCm);
    cm.m = Dec("143466438407426219235969");
    for (auto [p, e] : {std::pair{"73", 1}, {"19", 2}, {"13", 2}, {"7", 2}, {"3", 2}})
      Add(cm.factors, p, e);
    cm.E = EcModCurveNew(cm.N);
    ZnSetNat(cm.E.a, Dec("0"), cm.N);
    ZnSetNat(cm.E.b, Dec("8046337574858672"), cm.N);
    cm.P = EcModPointNew(cm.N);
    ZnSetNat(cm.P.x, Dec("57548446805288579427436"), cm.N);
    ZnSetNat(cm.P.y, Dec("107390139015779768562900"), cm.N);
    Add(cm.proof, "73045751393137");

    cert& a = Record(1, "73045751393137", -1, StepKind::kNMinus1Theorem3);
    Add(a.factors, "3");
    Add(a.factors, "2", 4);
    Add(a.proof, "5");

    cert& b = Record(2, "1521786487357", 1, StepKind::kNPlus1Theorem15);
    Add(b.factors, "71");
    Add(b.factors, "2");
    Witness(b, 2);
    Add(b.proof, "2");

    cert& c = Record(3, "10716806249", 1, StepKind::kNPlus1Factored);
    Add(c.factors, "5", 5);
    Add(c.factors, "3", 4);
    Add(c.factors, "2");
    Witness(c, 3);
    for (const char* w : {"1", "1", "1", "3"}) Add(c.proof, w);

    cert& d = Record(4, "21169", -1, StepKind::kNMinus1Factored);
    Add(d.factors, "7", 2);
    Add(d.factors, "3", 3);
    Add(d.factors, "2", 4);
    for (const char* w : {"13", "13", "13"}) Add(d.proof, w);

    cert& f = Record(5, "7", -1, StepKind::kSmallPrime);
    for (const char* v : {"7", "3", "2", "2", "1", "3", "2", "1", "2", "1"}) Add(f.proof, v);
  }

  cert& Record(int k, const char* n, int D, StepKind kind) {
    cert& c = tab_[k];
    c.N = ZnCreate(Dec(n));
    c.D = D;
    // The class number of D = 3; a classical step keeps the h of its list entry, also 1, and
    // its kind decides what is written.
    c.h = 1;
    c.kind = kind;
    return c;
  }
  // The first witness of an N + 1 step (the algebra parameter).
  void Witness(cert& c, Digit w) { c.algebraParam = w; }

  std::vector<cert> tab_;
};

// What WriteCertif writes, and what it prints on standard output meanwhile.
struct Written {
  std::string file, out;
};

Written Write(const char* format, const char* label, const cert* tab, int ncert) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  ::testing::internal::CaptureStdout();
  WriteCertif(f, format, label, tab, ncert);
  Written w;
  w.out = ::testing::internal::GetCapturedStdout();
  fclose(f);
  w.file.assign(buf, len);
  free(buf);
  return w;
}

// The expected texts, written out line by line from the values above (the end-to-end tests
// check the "c" one with orpacheck).
std::string Fixture(const char* name) {
  return ReadFile(std::string(ORPA_SOURCE_DIR) + "/tests/cert/fixtures/" + name);
}
const std::string kSmallProofC = Fixture("small_proof.c");
const std::string kSmallProofMaple = Fixture("small_proof.maple");

TEST_F(SmallProof, FormatC) {
  const Written w = Write("c", "%small", tab_.data(), 5);
  EXPECT_EQ(w.file, kSmallProofC);
  EXPECT_EQ(w.out, "");
}

TEST_F(SmallProof, FormatMaple) {
  const Written w = Write("maple", "%small", tab_.data(), 5);
  EXPECT_EQ(w.file, kSmallProofMaple);
  EXPECT_EQ(w.out, "");
}

TEST_F(SmallProof, OtherFormatsAndTheLabelLine) {
  const std::string na = "%!% Not implemented\n";
  struct Case {
    const char* format;
    const char* label;
    int first, ncert;
    std::string file, out;
  } cases[] = {
      {"lelisp", "%small", 0, 5, "; %small\n", ""},
      // Only the final prime, as a fragment; the other N - 1 records say they are not written.
      {"mathematica", "%small", 0, 5, "%small\n7, 3, {{2, 1}, {3, 2, {{2, 1}}}}}}\n", na + na},
      {"mathematica", "", 5, 0, "{7, 3, {{2, 1}, {3, 2, {{2, 1}}}}}}\n", ""},
      {"tex", "%small", 0, 5, "%small\n", ""},
      // A number answered without a proof (ncert -1) gets its label line only.
      {"c", "%small", 0, -1, "%small\n", ""},
      {"maple", "%small", 0, -1, "%small\n", ""},
      {"c", "", 0, -1, "", ""},
  };
  for (const Case& c : cases) {
    const Written w = Write(c.format, c.label, tab_.data() + c.first, c.ncert);
    EXPECT_EQ(w.file, c.file) << c.format << " " << c.ncert;
    EXPECT_EQ(w.out, c.out) << c.format << " " << c.ncert;
  }
}

TEST_F(SmallProof, AnNPlus1RecordNotProvedWarns) {
  // A record as the search left it has no witnesses; its h is written in their place.
  tab_[2].kind = StepKind::kSearched;
  tab_[2].h = 7;
  const Written w = Write("c", "", tab_.data() + 2, 0);
  EXPECT_EQ(w.file, "1521786487357\n1\n7\n71\n2\n0\n0\n0\n");
  EXPECT_EQ(w.out, "%W% Case cert.h = 7 NYI\n");
}

// Every kind of step record through the history's proof record and back: the record rebuilt
// from the line, on the step as the search left it, writes the same certificate text.
TEST_F(SmallProof, EveryKindOfProofRoundTripsThroughTheHistory) {
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE("record " + std::to_string(k));
    const cert& st = tab_[k];
    const BigNat next = ZnModulus(tab_[k + 1].N);
    const std::string line = ProofRecordLine(k, st, &next);
    ProofRecord r;
    ASSERT_TRUE(ParseProofRecord(line.substr(0, line.size() - 1), r)) << line;
    cert back = CopyStep(st);
    EXPECT_EQ(back.kind, StepKind::kSearched);
    ASSERT_TRUE(ApplyProofRecord(back, r)) << line;
    EXPECT_EQ(back.kind, st.kind);
    EXPECT_EQ(back.algebraParam, st.algebraParam);
    EXPECT_EQ(Write("c", "", &back, 0).file, Write("c", "", &st, 0).file);
    EXPECT_EQ(Write("maple", "", &back, 0).file, Write("maple", "", &st, 0).file);
  }
  // The h of a line names the kind for its D; the final prime's 0, or a code of the other
  // family, is the proof of no step.
  struct Case {
    int D, code;
    bool known;
    StepKind kind;
  } cases[] = {
      {-1, 3, true, StepKind::kNMinus1Theorem3},
      {-1, 1, true, StepKind::kNMinus1Factored},
      {1, 15, true, StepKind::kNPlus1Theorem15},
      {1, 13, true, StepKind::kNPlus1Factored},
      {7, -3, true, StepKind::kCm},
      {-1, 0, false, StepKind::kSearched},
      {-1, 13, false, StepKind::kSearched},
      {1, 1, false, StepKind::kSearched},
      {1, 3, false, StepKind::kSearched},
      {0, 1, false, StepKind::kSearched},
  };
  for (const Case& c : cases) {
    StepKind kind = StepKind::kSearched;
    EXPECT_EQ(StepKindOfCode(c.D, c.code, kind), c.known) << c.D << " " << c.code;
    EXPECT_EQ(kind, c.kind) << c.D << " " << c.code;
  }
}

TEST(WriteCertNumber, BreaksAfterEvery70Digits) {
  std::string digits;
  for (int i = 0; i < 141; ++i) digits += static_cast<char>('1' + i % 9);
  const std::string d70 = digits.substr(0, 70), d140 = digits.substr(0, 140);
  struct Case {
    std::string number, written;
  } cases[] = {
      {"0", "0"},
      {d70, d70},
      {digits.substr(0, 71), d70 + "\\\n" + digits.substr(70, 1)},
      {d140, d70 + "\\\n" + digits.substr(70, 70)},
      {digits, d70 + "\\\n" + digits.substr(70, 70) + "\\\n" + digits.substr(140)},
  };
  for (const Case& c : cases) {
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    WriteCertNumber(f, Dec(c.number.c_str()));
    fclose(f);
    EXPECT_EQ(std::string(buf, len), c.written) << c.number.size() << " digits";
    free(buf);
  }
}

TEST_F(SmallProof, LongNumbersAreBrokenInsideRecords) {
  // A 71-digit modulus: its first 70 digits, a backslash, and the last digit on its own line.
  const std::string n = "1" + std::string(68, '0') + "39";
  tab_[1].N = ZnCreate(Dec(n.c_str()));
  const std::string broken = n.substr(0, 70) + "\\\n9";
  const Written c = Write("c", "", tab_.data() + 1, 0);
  EXPECT_EQ(c.file.substr(0, broken.size() + 4), broken + "\n-1\n");
  const Written m = Write("maple", "", tab_.data() + 1, 0);
  const std::string head = "lprint(`Next certificate`):\n[\n [\n" + broken + ",\n-1, 3,\n";
  EXPECT_EQ(m.file.substr(0, head.size()), head);
}

class PrintCertifFile : public SmallProof {
 protected:
  void SetUp() override {
    SmallProof::SetUp();
    settings.orpaverbose = 0;
  }
  void TearDown() override { settings = saved_; }

  CertOutput Output(const std::string& file, const char* mode, const char* format = "c") {
    CertOutput co;
    co.enabled = 1;
    co.file = file;
    snprintf(co.mode, sizeof co.mode, "%s", mode);
    snprintf(co.format, sizeof co.format, "%s", format);
    snprintf(co.label, sizeof co.label, "%s", "%small");
    return co;
  }
  // PrintCertif's result and what it printed.
  int Print(const CertOutput& co, int ncert, std::string& out) {
    ::testing::internal::CaptureStdout();
    const int r = PrintCertif(co, tab_.data(), ncert);
    out = ::testing::internal::GetCapturedStdout();
    return r;
  }

  Settings saved_ = settings;
  TempDir dir_;
};

TEST_F(PrintCertifFile, AppendKeepsEveryCertificateReplaceOnlyTheLast) {
  const std::string path = dir_.path() + "/cert";
  std::string out;
  EXPECT_EQ(Print(Output(path, "a"), 5, out), 1);
  EXPECT_TRUE(std::regex_match(out, std::regex("%T% PrintCertif: [0-9]+\\.[0-9]{6}\n"))) << out;
  EXPECT_EQ(Print(Output(path, "a"), 5, out), 1);
  EXPECT_EQ(ReadFile(path), kSmallProofC + kSmallProofC);
  EXPECT_EQ(Print(Output(path, "w"), 5, out), 1);
  EXPECT_EQ(ReadFile(path), kSmallProofC);
  // Below verbosity 0 the timing line is left out.
  settings.orpaverbose = -1;
  EXPECT_EQ(Print(Output(path, "w", "maple"), 5, out), 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(ReadFile(path), kSmallProofMaple);
}

TEST_F(PrintCertifFile, AFileThatCannotBeOpenedIsReported) {
  const std::string path = dir_.path() + "/missing/cert";
  std::string out;
  EXPECT_EQ(Print(Output(path, "w"), 5, out), 0);
  EXPECT_EQ(out, "%!% Cannot open certificate file " + path + "\n");
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(PrintCertifFile, AnIncompleteProofIsNotWritten) {
  // Without its final small-prime record (as after a run with -N) the table proves nothing.
  const std::string path = dir_.path() + "/cert";
  std::string out;
  tab_[4].proof.reset();
  tab_[4].kind = StepKind::kSmallPrime;
  for (int ncert : {0, 3, 4}) {
    EXPECT_EQ(Print(Output(path, "a"), ncert, out), 0) << ncert;
    EXPECT_EQ(out, "%!% The proof is not complete: no certificate is written\n");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(CertIsComplete(tab_.data(), 4));
  EXPECT_TRUE(CertIsComplete(tab_.data(), 5));
  EXPECT_TRUE(CertIsComplete(tab_.data(), -1));
}

}  // namespace
}  // namespace orpa::test
