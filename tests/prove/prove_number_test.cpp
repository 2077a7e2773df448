// ProveNumber around the descent: the verdicts, the early-abort rule, the runs with -N and
// the proofs in delay and nodelay mode.
#include "core/prove/prove_number.h"

#include <gtest/gtest.h>

#include "core/common/settings.h"
#include "tests/prove/prove_test_util.h"

namespace orpa::test {
namespace {

class ProveNumberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.orpaverbose = 0;
    tab_.resize(kTabCertSize);
    data_.WriteList(FixtureList(2000, 8));
    data_.WriteParams("64 2000 300 0 500 5000 0 0 0\n100000 10000 1000 0 2000 50000 0 0 0\n");
  }
  Verdict Run(const mpz_class& n, std::string& out) {
    BigNat nn = Nat(n);
    ::testing::internal::CaptureStdout();
    auto r = ProveNumber(tab_.data(), ncert_, nn.data(), nn.len());
    out = ::testing::internal::GetCapturedStdout();
    ReleaseCerts(tab_.data(), ncert_);
    return r;
  }
  static bool Has(const std::string& out, const std::string& text) {
    return out.find(text) != std::string::npos;
  }
  SettingsGuard guard_;
  FixtureData data_;
  std::vector<cert> tab_;
  int ncert_ = -1;
  const mpz_class prime_ = mpz_class("1000000000000000000000000000057");
};

TEST_F(ProveNumberTest, CompositesAndSquaresAreDecidedByTheTest) {
  std::string out;
  EXPECT_EQ(Run(mpz_class(1000003) * 1000033, out), kComposite);
  EXPECT_EQ(ncert_, -1);
  EXPECT_EQ(Run(mpz_class(1000003) * 1000003, out), kSquare);
  EXPECT_EQ(out, "");
}

TEST_F(ProveNumberTest, WithoutProofTheChainIsOnlyAProbablePrime) {
  settings.noproof = 1;
  settings.cert.enabled = 1;
  for (int verbose : {-1, 0, 1}) {
    settings.orpaverbose = verbose;
    std::string out;
    EXPECT_EQ(Run(prime_, out), kProbablePrime);
    EXPECT_GE(ncert_, 0);
    const std::string tail =
        "%W% No proof was made (-N): the number is only a probable prime\n"
        "%!% No certificate is written for a run with -N\n";
    // Without this check the unsigned subtraction below would wrap on a short output and substr
    // would throw.
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << verbose;
    // The two closing lines are due even at verbosity -1, while the N_0 line appears only from 0
    // on.
    EXPECT_EQ(Has(out, "% N_0=1000000000000000000000000000057\n"), verbose >= 0) << out;
  }
}

TEST_F(ProveNumberTest, ProvesThePrimeInBothModes) {
  for (int delay : {1, 0}) {
    settings.delay = delay;
    std::string out;
    EXPECT_EQ(Run(prime_, out), kPrime) << out;
    // At verbosity 0 the progress line belongs to delay mode alone; its absence is what tells the
    // nodelay run apart.
    EXPECT_EQ(Has(out, "% Proofs: [0]"), delay == 1) << out;
    EXPECT_FALSE(Has(out, "No proof was made")) << out;
  }
}

TEST_F(ProveNumberTest, EarlyAbortForbidsTheRedo) {
  std::string list;
  // Ten entries exceed the limit of 5 set below, and with both classical kinds switched off none
  // of them yields a step, so the run ends undecided.
  for (int i = 0; i < 10; ++i) list += "((1) 0 1\n";
  data_.WriteList(list);
  settings.noNminus1 = settings.noNplus1 = 1;
  // As the option parser leaves them for -E5 (it turns -a off); the run only reads them.
  settings.eas = 5;
  settings.again = 0;
  std::string out;
  EXPECT_EQ(Run(prime_, out), kUndecided);
  EXPECT_EQ(settings.again, 0);
  EXPECT_EQ(settings.eas, 5);
  EXPECT_TRUE(Has(out, "% EAS activated: nbD > nbDmax\n%W% Again not authorized\n")) << out;
  EXPECT_FALSE(Has(out, "REDO")) << out;
}

TEST_F(ProveNumberTest, PhaseMessagesAtVerbosityOne) {
  settings.orpaverbose = 1;
  settings.noproof = 1;
  std::string out;
  EXPECT_EQ(Run(prime_, out), kProbablePrime);
  EXPECT_TRUE(Has(out,
                  "% This number might be prime\n% Entering ORPA: delay mode\n"
                  "% Starting phase 1: building the sequence of primes\n% N_0="))
      << out;
  // Phase 2 is announced even though noproof is set, so this line does not show that a proof was
  // made.
  EXPECT_TRUE(Has(out, "% Starting phase 2: proving\n")) << out;
  EXPECT_TRUE(Has(out, "% Total time is        ")) << out;
}

}  // namespace
}  // namespace orpa::test
