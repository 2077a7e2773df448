// Valid certificates: every record kind, several certificates in one file, labels, long
// numbers.
#include "tests/checker/checker_fixture.h"

namespace orpa::test {
namespace {

// The first and last 10 digits of a number of more than 40.
std::string ShortDecimalOf(const mpz_class& n) {
  std::string s = n.get_str();
  return s.size() > 40 ? s.substr(0, 10) + "..." + s.substr(s.size() - 10) : s;
}

const std::vector<std::vector<Step>> kPlans = {
    {Step::kNm1Large}, {Step::kNm1Full},
    {Step::kNp1Large}, {Step::kNp1Full},
    {Step::kCm3},      {Step::kCm4},
    {Step::kCm3Whole}, {Step::kCm3, Step::kNm1Large, Step::kNp1Large},
};

TEST(ValidCertificates, EveryRecordKindIsAccepted) {
  for (size_t i = 0; i < kPlans.size(); ++i) {
    const Certificate& c = Built(kPlans[i], 40, 1);
    ASSERT_FALSE(c.records.empty()) << i;
    RunResult r = CheckText(Render(c));
    EXPECT_EQ(Verdicts(r.out), std::string(c.records.size(), 'y')) << i << "\n" << r.out;
    EXPECT_NE(r.out.find("% Certificate of " + c.records[0].N.get_str() + " is valid\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 0) << i;
  }
}

// An N + 1 record proved by complete factorisation may carry h = 1 as well as 13.
TEST(ValidCertificates, AnNPlus1RecordWithH1IsTheFactoredForm) {
  Certificate c = Built({Step::kNp1Full}, 40, 1);
  ASSERT_FALSE(c.records.empty());
  c.records[0].h = 1;
  RunResult r = CheckText(Render(c));
  EXPECT_EQ(Verdicts(r.out), std::string(c.records.size(), 'y')) << r.out;
  EXPECT_EQ(r.status, 0);
}

// Numbers of more than 70 digits are written across lines ending in a backslash.
TEST(ValidCertificates, NumbersAcrossLines) {
  const Certificate& c = Built({Step::kCm3, Step::kNm1Large}, 80, 1);
  ASSERT_FALSE(c.records.empty());
  const std::string text = Render(c);
  ASSERT_NE(text.find("\\\n"), std::string::npos);
  RunResult r = CheckText(text);
  EXPECT_EQ(Verdicts(r.out), std::string(c.records.size(), 'y')) << r.out;
  EXPECT_NE(r.out.find("% Certificate of " + ShortDecimalOf(c.records[0].N) + " is valid\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.status, 0);
}

}  // namespace
}  // namespace orpa::test

namespace orpa::test {
namespace {

// The factor list of an elliptic record is not part of its proof, which rests on the proof
// list: a composite in it (here 15, and the list's primes multiplied into one) changes
// nothing; in an N - 1 record's factor list the same composite fails the record.
TEST(ValidCertificates, AnEllipticRecordsFactorListIsNotChecked) {
  Certificate c = Built({Step::kCm3, Step::kNm1Full}, 40, 1);
  ASSERT_GE(c.records.size(), 2u);
  ASSERT_EQ(c.records[0].step, Step::kCm3);
  mpz_class all = 1;
  for (const mpz_class& f : c.records[0].mfactors) all *= f;
  c.records[0].mfactors = {15, all};
  RunResult r = CheckText(Render(c));
  EXPECT_EQ(Verdicts(r.out), std::string(c.records.size(), 'y')) << r.out;
  EXPECT_EQ(r.status, 0) << r.out;

  c = Built({Step::kNm1Full}, 40, 1);
  ASSERT_FALSE(c.records.empty());
  c.records[0].factors.push_back(15);
  r = CheckText(Render(c));
  EXPECT_EQ(Verdicts(r.out).substr(0, 1), "n") << r.out;
  EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace orpa::test
