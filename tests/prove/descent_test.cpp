// The descent: chains whose every link is checked, the rules for the next number and the
// primes a step rests on, redo, backtracking, the early abort and the initial rank.
#include "core/prove/descent.h"

#include <gtest/gtest.h>

#include <regex>

#include "core/bignum/smin.h"
#include "core/common/parallel.h"
#include "core/common/settings.h"
#include "core/prove/cert.h"
#include "core/prove/step_search.h"
#include "tests/prove/prove_test_util.h"

namespace orpa::test {
namespace {

// Checks every link of tabcert[0..depth] for the chain of n0 ending at p; returns what failed.
std::string CheckChain(const std::vector<cert>& tab, int depth, const mpz_class& n0,
                       const mpz_class& p) {
  if (depth < 0) return "no step";
  if (Mpz(ZnModulus(tab[0].N)) != n0) return "N_0 is not the input";
  if (p > 100 || !mpz_probab_prime_p(p.get_mpz_t(), 30)) return "bad final prime";
  for (int k = 0; k <= depth; ++k) {
    const cert& s = tab[k];
    const std::string at = " at step " + std::to_string(k);
    mpz_class n = Mpz(ZnModulus(s.N)), order;
    if (s.D >= 2) {
      if (s.A * s.A + s.D * s.B * s.B != 4 * n) return "4N != A^2 + D*B^2" + at;
      if (Mpz(s.m) != n + 1 - s.A) return "m != N + 1 - A" + at;
      mpz_class r = Mpz(ZnToNat(s.root));
      if ((r * r + s.D) % n != 0) return "root^2 != -D" + at;
      order = Mpz(s.m);
    } else if (s.D == -1 || s.D == 1) {
      order = n + s.D;
    } else {
      return "bad D" + at;
    }
    mpz_class F = Mpz(FactorProduct(s.factors.get()));
    if (k < depth) {
      mpz_class next = Mpz(ZnModulus(tab[k + 1].N));
      if (next >= n) return "no descent" + at;
      if (!mpz_probab_prime_p(next.get_mpz_t(), 30)) return "N_(k+1) is not prime" + at;
      if (F * next != order) return "factors * N_(k+1) != order" + at;
    } else if (F * p != order && F != order) {
      return "the last order is not the factors and p" + at;
    }
  }
  return "";
}

class DescentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.orpaverbose = -1;
    tab_.resize(kTabCertSize);
  }
  // Descend from a new number; returns the result and the output.
  DescentResult Run(const mpz_class& n, std::string& out, int ntab = kTabCertSize) {
    for (cert& c : tab_) c = cert{};
    tab_[0].rgD = settings.initrank;
    Zn zn = PrimeContext(n);
    depth_ = -1;
    ::testing::internal::CaptureStdout();
    auto r = Descend(tab_.data(), depth_, zn, p_, ntab);
    out = ::testing::internal::GetCapturedStdout();
    return r;
  }
  // The (step, rank) of every "next D is" line, in order.
  static std::vector<std::pair<int, int>> Searches(const std::string& out) {
    std::vector<std::pair<int, int>> v;
    std::regex re("% (N_([0-9]+)=|next D is D_([0-9]+) )");
    int step = -1;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), re); it != std::sregex_iterator();
         ++it) {
      if ((*it)[2].matched)
        step = std::stoi((*it)[2]);
      else
        v.push_back({step, std::stoi((*it)[3])});
    }
    return v;
  }
  void CheckChains();
  SettingsGuard guard_;
  FixtureData data_;
  std::vector<cert> tab_;
  int depth_ = -1;
  BigNat p_;
};

const char kChainParams[] =
    "64 2000 300 0 500 5000 0 0 0\n"
    "128 5000 500 0 1000 20000 100 2000 4\n"
    "256 20000 1000 0 2000 50000 300 10000 8\n"
    "512 50000 2000 0 5000 100000 1000 30000 8\n"
    "100000 100000 2000 0 10000 200000 2000 50000 8\n";

// Builds and checks the chains of primes of 20 to 200 digits with the data in use.
void DescentTest::CheckChains() {
  for (int digits : {20, 40, 60, 100, 150, 200}) {
    mpz_class n;
    mpz_ui_pow_ui(n.get_mpz_t(), 10, digits - 1);
    n = n * 7 / 3;
    mpz_nextprime(n.get_mpz_t(), n.get_mpz_t());
    std::string out;
    ASSERT_EQ(Run(n, out), DescentResult::kChainBuilt) << digits << " digits\n" << out;
    EXPECT_EQ(CheckChain(tab_, depth_, n, Mpz(p_)), "") << digits << " digits";
  }
}

// A small list, and bounds that run rho, P-1 and ECM on the cofactors.
TEST_F(DescentTest, ChainsWhoseEveryLinkHolds) {
  data_.WriteList(FixtureList(5000, 12));
  data_.WriteParams(kChainParams);
  CheckChains();
}

TEST_F(DescentTest, ChainsWithTheShippedData) {
  UseShippedData();
  CheckChains();
}

TEST_F(DescentTest, AgainAndBacktrackRefused) {
  data_.WriteList("((0) 0 1\n");
  data_.WriteParams("100000 1000 0 0 0 0 0 0 0\n");
  settings.noNminus1 = settings.noNplus1 = 1;
  settings.again = 0;
  settings.back = 0;
  settings.orpaverbose = 1;
  std::string out;
  EXPECT_EQ(Run(mpz_class("1000000000000000000000000000057"), out), DescentResult::kUndecided);
  EXPECT_NE(out.find("% No N-1 test\n% No N+1 test\n"), std::string::npos) << out;
  EXPECT_NE(out.find("%!% No next D\n%W% Again not authorized\n%W% no backtrack authorized\n"),
            std::string::npos)
      << out;
}

// A list whose entries all have a degree above the cap of small numbers: the first search of
// step 0 passes them over, and its first redo, since step 0 cannot backtrack, reads them.
TEST_F(DescentTest, StepsThatCannotBacktrackRedoOverTheWholeList) {
  data_.WriteList(
      "((7) 7 9\n((8) 8 9\n((11) 11 9\n((19) 19 9\n((43) 43 9\n((67) 67 9\n"
      "((163) 163 9\n");
  data_.WriteParams("100000 1000 0 0 0 0 0 0 0\n");
  settings.back = 0;
  settings.orpaverbose = 0;
  std::string out;
  Run(mpz_class("1000000000000000000000000000057"), out);
  const size_t redo = out.find("%W% REDO\n"), next = out.find("% N_1=");
  ASSERT_NE(redo, std::string::npos) << out;
  ASSERT_NE(next, std::string::npos) << out;
  EXPECT_LT(redo, next) << out;
  EXPECT_EQ(out.substr(0, next).find("deeper factoring"), std::string::npos) << out;
}

TEST_F(DescentTest, EarlyAbortAfterTheSixthNorm) {
  std::string list;
  for (int i = 0; i < 20; ++i) list += "((0) 0 1\n";
  data_.WriteList(list);
  data_.WriteParams("100000 1000 0 0 0 0 0 0 0\n");
  settings.noNminus1 = settings.noNplus1 = 1;
  settings.eas = 5;
  settings.again = 0;  // as ProveNumber sets it with -E
  settings.orpaverbose = 1;
  std::string out;
  EXPECT_EQ(Run(mpz_class("1000000000000000000000000000057"), out), DescentResult::kUndecided);
  auto searches = Searches(out);
  EXPECT_EQ(searches.size(), 6u) << out;
  EXPECT_NE(out.find("% EAS activated: nbD > nbDmax\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("REDO"), std::string::npos) << out;
}

// A safe prime n = 2q + 1 whose N - 1 step hands on q at once, and a q whose q -/+ 1 have no
// usable order with the sieve alone: the search of step 1 always fails.
mpz_class SafePrimeWithStuckHalf() {
  auto stuck = [](mpz_class m) {
    for (unsigned long p = 2; p <= 100; ++p)
      while (mpz_divisible_ui_p(m.get_mpz_t(), p)) m /= p;
    return m > 1 && !mpz_probab_prime_p(m.get_mpz_t(), 30);
  };
  for (mpz_class q = mpz_class(1) << 90;; mpz_nextprime(q.get_mpz_t(), q.get_mpz_t())) {
    mpz_class n = 2 * q + 1;
    if (mpz_probab_prime_p(n.get_mpz_t(), 30) && stuck(q - 1) && stuck(q + 1)) return n;
  }
}

TEST_F(DescentTest, BacktrackContinuesAfterThePreviousDiscriminant) {
  const mpz_class n = SafePrimeWithStuckHalf();
  data_.WriteParams("100000 100 0 0 0 0 0 0 0\n");
  settings.orpaverbose = 1;
  for (int start : {0, 40}) {
    std::string list;
    for (int i = 0; i < start + 3; ++i) list += "((0) 0 1\n";
    data_.WriteList(list);
    settings.initrank = start;
    std::string out;
    EXPECT_EQ(Run(n, out), DescentResult::kUndecided) << out;
    // Step 0 uses each entry after its rank in turn; step 1 proves a new number every time and
    // walks the whole list from the top, then once more for the redo (the deeper redo is left
    // to the step that cannot backtrack). Step 0 then finds nothing after its last entry.
    std::vector<std::pair<int, int>> want;
    for (int r = start + 1; r <= start + 3; ++r) {
      want.push_back({0, r});
      for (int redo = 0; redo < 2; ++redo)
        for (int s = 1; s <= start + 3; ++s) want.push_back({1, s});
    }
    EXPECT_EQ(Searches(out), want) << out;
    EXPECT_NE(out.find("%W% BACKTRACK\n"), std::string::npos);
    EXPECT_NE(out.find("%!% Sorry: couldn't do that one\n%!% No usable order for N_0: the "
                       "discriminant list is exhausted, also with larger bounds\n"),
              std::string::npos);
    EXPECT_NE(out.find("%W% REDO with deeper factoring\n"), std::string::npos);
  }
}

TEST_F(DescentTest, ChainLongerThanTheTableIsRefused) {
  data_.WriteParams("100000 100 0 0 0 0 0 0 0\n");
  data_.WriteList("((0) 0 1\n");
  std::string out;
  EXPECT_EQ(Run(SafePrimeWithStuckHalf(), out, 2), DescentResult::kUndecided);
  EXPECT_NE(out.find("%!% The chain needs more than 1 steps: no room is left for step 1\n"),
            std::string::npos)
      << out;
}

TEST_F(DescentTest, PrimeOrderModeTakesOnlyAPrimeOrder) {
  data_.WriteList(FixtureList(3000, 10));
  data_.WriteParams(kChainParams);
  settings.kestin = 1;
  const mpz_class n = mpz_class("1000000000000000000000000000057");
  Zn zn = PrimeContext(n), next;
  cert step;
  ::testing::internal::CaptureStdout();
  auto r = SearchStep(next, zn, step, 0, 1000, 0);
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(r, kSearchPrp);
  EXPECT_EQ(step.factors, nullptr);
  EXPECT_EQ(step.D % 8, 3);
  EXPECT_EQ(Mpz(ZnModulus(next)), Mpz(step.m));
  EXPECT_TRUE(mpz_probab_prime_p(Mpz(step.m).get_mpz_t(), 30));
  EXPECT_EQ(Mpz(step.m), n + 1 - step.A);
  // The descent stops after that first step.
  std::string out;
  EXPECT_EQ(Run(n, out), DescentResult::kChainBuilt);
  EXPECT_EQ(depth_, 0);
  EXPECT_EQ(tab_[0].factors, nullptr);
}

// A prime n with n - 1 = 70 q1 and n + 1 = 1716 q2, q1 and q2 prime: the classical entry
// offers N - 1 first, but N + 1 takes more bits off n (10.7 against 6.1).
mpz_class PrimeWithTwoClassicalOrders() {
  // n = 1 mod 70 and n = -1 mod 1716 hold for q2 = 2 mod 35.
  for (mpz_class q2 = (mpz_class(1) << 80) * 35 + 2;; q2 += 35) {
    if (!mpz_probab_prime_p(q2.get_mpz_t(), 30)) continue;
    const mpz_class n = 1716 * q2 - 1, q1 = (n - 1) / 70;
    if (mpz_probab_prime_p(n.get_mpz_t(), 30) && mpz_probab_prime_p(q1.get_mpz_t(), 30)) return n;
  }
}

TEST_F(DescentTest, RankedSearchTakesTheCheapestAcceptableCandidateForAnyThreadCount) {
  data_.WriteList("((0) 0 1\n");
  data_.WriteParams(kChainParams);
  const mpz_class n = PrimeWithTwoClassicalOrders();
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    SetThreadCount(threads);
    Zn zn = PrimeContext(n), next;
    cert step;
    // The policy of a ranked first search, whatever the size of n.
    SearchPolicy policy = MakeSearchPolicy(1500, 1000, 0, 0);
    ASSERT_FALSE(policy.inListOrder);
    DList dl;
    DListOpen(dl, DataFile("Data/orpa.pkg.DfD"), 0);
    const SearchResult r = RunStepSearch(next, zn, step, policy, dl, nullptr, nullptr);
    SetThreadCount(1);
    ASSERT_EQ(r, kSearchPrp);
    // N + 1 (recorded as D = 1) with its prime (n + 1) / 1716, not N - 1, which comes first.
    EXPECT_EQ(step.D, 1);
    EXPECT_EQ(Mpz(ZnModulus(next)), (n + 1) / 1716);
  }
}

// The batch sieve finds the primes of the per-prime sieve to the same bound (and those that
// divide an order twice, which the per-prime sieve leaves to a gcd): the search takes the same
// step with either, on one thread or four.
TEST_F(DescentTest, BatchSieveTakesTheStepOfThePerPrimeSieve) {
  UseShippedData();
  mpz_class n;
  mpz_ui_pow_ui(n.get_mpz_t(), 10, 299);
  n = n * 7 / 3;
  mpz_nextprime(n.get_mpz_t(), n.get_mpz_t());
  constexpr int kBound = 1 << 20;
  const int bits = static_cast<int>(mpz_sizeinbase(n.get_mpz_t(), 2));
  struct Step {
    int D = 0, rank = 0;
    mpz_class next;
  };
  std::vector<Step> steps;
  for (bool batch : {false, true}) {
    for (int threads : {1, 4}) {
      SCOPED_TRACE(std::string(batch ? "batch" : "per-prime") + ", threads " +
                   std::to_string(threads));
      SetThreadCount(threads);
      Zn zn = PrimeContext(n), next;
      cert step;
      SearchPolicy policy = MakeSearchPolicy(bits, kBound, 0, 0);
      policy.batchBound = batch ? kBound : 0;
      DList dl;
      DListOpen(dl, DataFile("Data/orpa.pkg.DfD"), 0);
      const SearchResult r = RunStepSearch(next, zn, step, policy, dl, nullptr, nullptr);
      SetThreadCount(1);
      ASSERT_EQ(r, kSearchPrp);
      const mpz_class q = Mpz(ZnModulus(next));
      // The step's primes are the sieve's, at most the bound, and with q they make the order.
      mpz_class F = Mpz(FactorProduct(step.factors.get()));
      EXPECT_EQ(F * q, step.D >= 2 ? Mpz(step.m) : n + step.D);
      for (const Factor* f = step.factors.get(); f; f = f->next.get()) EXPECT_LE(Mpz(f->f), kBound);
      steps.push_back({step.D, step.rgD, q});
    }
  }
  for (const Step& s : steps) {
    EXPECT_EQ(s.D, steps[0].D);
    EXPECT_EQ(s.rank, steps[0].rank);
    EXPECT_EQ(s.next, steps[0].next);
  }
}

TEST(StepRules, CompletelyFactoredOrderHandsOnItsLargestPrime) {
  FactorList list;
  PushFactor(list, NatFromUint(2), 3, kFactorPrime);
  PushFactor(list, NatFromUint(1000003), 1, kFactorPrime);
  PushFactor(list, NatFromUint(11), 1, kFactorPrime);  // the head is not the largest
  EXPECT_EQ(Mpz(NextOfFactoredOrder(list)), 1000003);
  EXPECT_EQ(Mpz(FactorProduct(list.get())), 11 * 8);

  PushFactor(list, NatFromUint(1000033), 2, kFactorPrime);
  EXPECT_EQ(Mpz(NextOfFactoredOrder(list)), 1000033);
  EXPECT_EQ(Mpz(FactorProduct(list.get())), mpz_class(1000033) * 11 * 8);

  FactorList small;
  PushFactor(small, NatFromUint(97), 1, kFactorPrime);
  PushFactor(small, NatFromUint(3), 2, kFactorPrime);
  EXPECT_EQ(Mpz(NextOfFactoredOrder(small)), 97);  // ends the chain and stays in the list
  EXPECT_EQ(Mpz(FactorProduct(small.get())), 97 * 9);
}

TEST(StepRules, PrimesAStepRestsOnMustBeProvable) {
  const mpz_class m89 = (mpz_class(1) << 89) - 1, m127 = (mpz_class(1) << 127) - 1;
  const mpz_class n = mpz_class("1000000000000000000000000000000000000000000000000000000000007");
  auto list_of = [](std::vector<std::pair<mpz_class, int>> nodes) {
    FactorList list;
    for (auto& [f, status] : nodes) PushFactor(list, Nat(f), 1, status);
    return list;
  };
  // Completely factored: the largest is handed on, every other prime must be below 2^64.
  FactorList ok = list_of({{2, kFactorPrime}, {1009, kFactorPrime}, {m127, kFactorProbablePrime}});
  EXPECT_TRUE(StepIsProvable(7, kSearchFactored, ok.get(), Nat(n), NatFromUint(1)));
  FactorList big = list_of({{2, kFactorPrime}, {m89, kFactorProbablePrime}, {m127, 2}});
  EXPECT_FALSE(StepIsProvable(7, kSearchFactored, big.get(), Nat(n), NatFromUint(1)));
  FactorList composite = list_of({{2, kFactorPrime}, {m127 * m89, kFactorUndecided}});
  EXPECT_FALSE(StepIsProvable(7, kSearchFactored, composite.get(), Nat(n), NatFromUint(1)));

  // A probable-prime cofactor q: the factored part matters only when q is too small.
  mpz_class smin = Mpz(Smin(Nat(n)));
  FactorList part = list_of({{2, kFactorPrime}, {m89, kFactorProbablePrime}});
  EXPECT_TRUE(StepIsProvable(7, kSearchPrp, part.get(), Nat(n), Nat(smin)));
  EXPECT_FALSE(StepIsProvable(7, kSearchPrp, part.get(), Nat(n), Nat(smin - 1)));
  FactorList words = list_of({{2, kFactorPrime}, {1000003, kFactorProbablePrime}});
  EXPECT_TRUE(StepIsProvable(7, kSearchPrp, words.get(), Nat(n), Nat(smin - 1)));
  // N - 1 needs (2q + 1)^2 > N, N + 1 needs (2q - 1)^2 > N.
  mpz_class r = sqrt(n);
  mpz_class q = (r - 1) / 2;  // (2q + 1)^2 <= N < (2q + 3)^2
  while ((2 * q + 3) * (2 * q + 3) <= n) ++q;
  EXPECT_FALSE(StepIsProvable(-1, kSearchPrp, part.get(), Nat(n), Nat(q)));
  EXPECT_TRUE(StepIsProvable(-1, kSearchPrp, part.get(), Nat(n), Nat(q + 1)));
  EXPECT_FALSE(StepIsProvable(1, kSearchPrp, part.get(), Nat(n), Nat(q + 1)));
  EXPECT_TRUE(StepIsProvable(1, kSearchPrp, part.get(), Nat(n), Nat(q + 2)));
}

}  // namespace
}  // namespace orpa::test
