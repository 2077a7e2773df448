// The proving phase: the final prime's certificate, the classical steps by complete
// factorisation, and whole chains of the descent proved step by step.
#include "core/prove/prove_phase.h"

#include <gtest/gtest.h>

#include <regex>
#include <vector>

#include "core/curves/ec_mod.h"
#include "core/prove/descent.h"
#include "tests/prove/prove_test_util.h"

namespace orpa::test {
namespace {

// Tests the proving phase from its smallest part upwards: certificates of small primes, single
// classical steps, then whole chains that Descend writes into tab_ and ProvePhase proves. Factor
// lists are compared through Values, which keeps only the lowest word of each entry and so suits
// small numbers. The fixture's tests share tab_ and ncert_, the index of the last record in use
// (-1 for none); ncert_ must be right before an assertion can fail, because TearDown releases by
// it.
std::vector<long> Values(const Factor* list) {
  std::vector<long> v;
  for (const Factor* f = list; f; f = f->next.get()) v.push_back(static_cast<long>(f->f.d[0]));
  return v;
}

TEST(PrimitiveRootCertificate, SmallPrimesAndNonPrimes) {
  struct Case {
    int p;
    // The flattened certificate: p, a primitive root, the number of distinct primes of p - 1, then
    // the certificate of each of these primes in turn. For 7 this is 7, 3, 2, then {2, 1} for 2
    // and {3, 2, 1, 2, 1} for 3. Exponents are not recorded, and 2 ends the recursion.
    std::vector<long> values;
  } cases[] = {
      {2, {2, 1}},
      {7, {7, 3, 2, 2, 1, 3, 2, 1, 2, 1}},
      {97, {97, 5, 2, 2, 1, 3, 2, 1, 2, 1}},
      // 59 - 1 = 2 * 29: the cofactor 29 gets a certificate of its own.
      {59, {59, 2, 2, 2, 1, 29, 2, 2, 2, 1, 7, 3, 2, 2, 1, 3, 2, 1, 2, 1}},
  };
  for (const Case& c : cases) {
    FactorList out;
    ASSERT_EQ(PrimitiveRootCertificate(out, c.p), 1) << c.p;
    EXPECT_EQ(Values(out.get()), c.values) << c.p;
  }
  // 91 = 7 * 13: 2^45, 2^30 and 2^18 differ from 1 modulo 91, but 2^90 does too.
  for (int n : {0, 1, 4, 9, 91, 100, 101}) {
    FactorList out;
    // 101 is prime and must still give 0, so a result of 0 means "no certificate", not
    // "composite".
    EXPECT_EQ(PrimitiveRootCertificate(out, n), 0) << n;
  }
}

class ProvePhaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseShippedData();
    settings.orpaverbose = 0;
    // Takes the settings as its input, so it has to follow the change of orpaverbose.
    DeriveModuleVerbosity(settings);
    tab_.resize(kTabCertSize);
  }
  void TearDown() override { ReleaseCerts(tab_.data(), ncert_); }

  // A step record for a classical step of n with the given factored part.
  cert& Classical(const mpz_class& n, int D, std::vector<std::pair<int, int>> primes) {
    // Every call reuses record 0 and appends to its factor list, so the previous step must be
    // released first. References from earlier calls name this same record.
    cert& st = tab_[0];
    st.N = PrimeContext(n);
    st.D = D;
    for (auto [p, e] : primes) AppendFactor(st.factors, NatFromUint(p), e, kFactorPrime);
    ncert_ = 0;
    return st;
  }

  SettingsGuard guard_;
  std::vector<cert> tab_;
  int ncert_ = -1;
};

TEST_F(ProvePhaseTest, ClassicalStepsByCompleteFactorisation) {
  // 193 = 2^6 * 3 + 1 and 431 = 2^4 * 3^3 - 1, with no next number.
  cert& a = Classical(193, -1, {{2, 6}, {3, 1}});
  EXPECT_EQ(ProveStep(a, nullptr), kPrime);
  EXPECT_EQ(a.kind, StepKind::kNMinus1Factored);
  EXPECT_EQ(Values(a.proof.get()).size(), 2u);
  ReleaseCerts(tab_.data(), ncert_);

  cert& b = Classical(431, 1, {{2, 4}, {3, 3}});
  EXPECT_EQ(ProveStep(b, nullptr), kPrime);
  EXPECT_EQ(b.kind, StepKind::kNPlus1Factored);
  EXPECT_EQ(Values(b.proof.get()).size(), 2u);
  EXPECT_NE(b.algebraParam, 0u);
  EXPECT_EQ(Values(b.factors.get()), (std::vector<long>{2, 3}));
  ReleaseCerts(tab_.data(), ncert_);

  // The next number 3 is already in the list of 193 - 1: it is not added a second time.
  cert& c = Classical(193, -1, {{2, 6}, {3, 1}});
  const Zn three = ZnCreate(NatFromUint(3));
  EXPECT_EQ(ProveStep(c, &three), kPrime);
  EXPECT_EQ(Values(c.factors.get()), (std::vector<long>{2, 3}));
  EXPECT_EQ(NextOfLastStep(c, three), nullptr);
  const Zn five = ZnCreate(NatFromUint(5));
  EXPECT_EQ(NextOfLastStep(c, five), &five);
}

TEST_F(ProvePhaseTest, ClassicalStepsRefuseWhatTheyCannotProve) {
  // A list that misses part of N - 1 proves nothing; so does a prime of 2^64 or more.
  cert& a = Classical(193, -1, {{2, 6}});
  ::testing::internal::CaptureStdout();
  // 192 = 2^6 * 3, but only 2^6 is listed: the cofactor 3 stays unaccounted for.
  EXPECT_EQ(ProveStep(a, nullptr), kUndecided);
  ::testing::internal::GetCapturedStdout();
  ReleaseCerts(tab_.data(), ncert_);
  const mpz_class big = (mpz_class(1) << 64) + 13;  // prime
  mpz_class n = 2 * big + 1;
  // Every candidate has the form 2k * big + 1, so big divides n - 1 whichever k gives a probable
  // prime.
  for (int k = 1; !mpz_probab_prime_p(n.get_mpz_t(), 30); ++k) n = 2 * k * big + 1;
  cert& b = Classical(n, -1, {});
  mpz_class t = (n - 1) / big;
  // Smaller primes are divided out first, so an l that divides t is itself prime and may be marked
  // kFactorPrime. With t = 12 the list gets 2^2 and 3^1.
  for (int l = 2; t > 1; ++l) {
    int e = 0;
    for (; t % l == 0; ++e) t /= l;
    if (e) AppendFactor(b.factors, NatFromUint(l), e, kFactorPrime);
  }
  // This completes the factorisation of n - 1, so the refusal comes from big, not from a missing
  // factor.
  AppendFactor(b.factors, Nat(big), 1, kFactorProbablePrime);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(ProveStep(b, nullptr), kUndecided);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("cannot be proved"), std::string::npos);
}

// A chain of the descent for n, proved by ProvePhase in delay mode.
TEST_F(ProvePhaseTest, ChainsAreProvedWithTheProgressLine) {
  for (const char* text : {"1000000000000000000000000000057",
                           "170141183460469231731687303715884105727",  // 2^127 - 1
                           "27182818284590452353602874713526624977572470936999595749669676277240766"
                           "30353547594571382178525166433"}) {
    const mpz_class n(text);
    Zn zn = PrimeContext(n);
    BigNat p;
    int depth = -1;
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(Descend(tab_.data(), depth, zn, p), DescentResult::kChainBuilt);
    ::testing::internal::GetCapturedStdout();
    ncert_ = depth;
    const int last = depth;
    int stop = -1;
    ::testing::internal::CaptureStdout();
    const auto r = ProvePhase(stop, ncert_, tab_.data(), p);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(r, kPrime) << out;
    EXPECT_EQ(stop, last + 1);
    std::string progress = "% Proofs: ";
    for (int k = 0; k <= last; ++k) progress += "[" + std::to_string(k) + "]";
    EXPECT_EQ(out, progress + "\n");
    ASSERT_EQ(ncert_, last + 1);
    // Every CM step holds its curve and a finite point on it, every classical step its kind.
    for (int k = 0; k <= last; ++k) {
      cert& st = tab_[k];
      EXPECT_TRUE(st.proof) << k;
      if (st.D >= 2) {
        EXPECT_EQ(st.kind, StepKind::kCm) << k;
        Residue f = ZnNew(st.N), y2 = ZnNew(st.N);
        EcModCubic(f, st.P.x, st.E, st.N);
        ZnSquare(y2, st.P.y, st.N);
        EXPECT_TRUE(ZnEqual(f, y2)) << k;
        EXPECT_EQ(st.P.finite, 1);
      } else {
        const StepKind minus[] = {StepKind::kNMinus1Factored, StepKind::kNMinus1Theorem3};
        const StepKind plus[] = {StepKind::kNPlus1Factored, StepKind::kNPlus1Theorem15};
        const StepKind* kinds = st.D == -1 ? minus : plus;
        EXPECT_TRUE(st.kind == kinds[0] || st.kind == kinds[1]) << k << " D=" << st.D;
      }
    }
    const cert& fin = tab_[ncert_];
    EXPECT_EQ(fin.D, -1);
    EXPECT_EQ(fin.kind, StepKind::kSmallPrime);
    EXPECT_EQ(NatCmp(ZnModulus(fin.N), p), 0);
    FactorList expect;
    PrimitiveRootCertificate(expect, static_cast<int>(p.d[0]));
    EXPECT_EQ(Values(fin.proof.get()), Values(expect.get()));
    ReleaseCerts(tab_.data(), ncert_);
    ncert_ = -1;
  }
}

TEST_F(ProvePhaseTest, AFinalNumberThatIsNotPrimeIsReported) {
  int stop = -1;
  ncert_ = -1;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(ProvePhase(stop, ncert_, tab_.data(), NatFromUint(91)), kUndecided);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "% Proofs: \n%!% Error, not a prime\n%!% Not a prime 91\n");
  EXPECT_EQ(ncert_, -1);
}

TEST_F(ProvePhaseTest, VerboseMessagesOfAStep) {
  settings.orpaverbose = 1;
  cert& a = Classical(193, -1, {{2, 6}, {3, 1}});
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(ProveStepNow(a, 0, nullptr), kPrime);
  const std::string out = ::testing::internal::GetCapturedStdout();
  // The times vary from run to run, hence the patterns; regex_match must cover the whole output,
  // so an extra line fails the test too.
  EXPECT_TRUE(std::regex_match(out, std::regex("% Proving for that step\n"
                                               "% Using complete factorization theorem\n"
                                               "%T% ProveStep\\(-1\\): [0-9.]+\n"
                                               "% N_0 is prime\n"
                                               "% Time for proof\\[0\\] is [0-9.]+ s\n")))
      << out;
}

}  // namespace
}  // namespace orpa::test
