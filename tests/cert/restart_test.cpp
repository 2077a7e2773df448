// Reading a history back: the table rebuilt from histories cut in various places, backtracks
// in the history, and the histories that must be refused.
#include "core/cert/restart.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/data/dlist_entry.h"
#include "core/modular/zn_prime.h"
#include "core/prove/prove_number.h"
#include "tests/cli/run_program.h"
#include "tests/prove/prove_test_util.h"

namespace orpa::test {
namespace {

const char* const kNumber = "314232787253463735761716602985877379819054204503508298021163";

// The history of a verbose run of kNumber: the standard output of the prover at level 1.
const std::string& History() {
  static const std::string history = [] {
    SettingsGuard guard;
    UseShippedData();
    settings.orpaverbose = 1;
    std::vector<cert> tab(kTabCertSize);
    const BigNat n = Nat(mpz_class(kNumber));
    int ncert = -1;
    ::testing::internal::CaptureStdout();
    const auto r = ProveNumber(tab.data(), ncert, n.data(), n.len());
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, kPrime);
    return out;
  }();
  return history;
}

// The value printed after "<what>[[k]]=" (or after "N_k=") in text, empty when there is none.
std::string Printed(const std::string& text, const std::string& what, int k) {
  const std::string key =
      what == "N" ? "N_" + std::to_string(k) + "=" : what + "[[" + std::to_string(k) + "]]=";
  const size_t at = text.find(key);
  if (at == std::string::npos) return "";
  const size_t from = at + key.size();
  return text.substr(from, text.find('\n', from) - from);
}

// The history up to and including the first occurrence of marker (or up to its start).
std::string CutAt(const std::string& marker, bool include = true) {
  const size_t at = History().find(marker);
  EXPECT_NE(at, std::string::npos) << marker;
  return History().substr(0, at + (include ? marker.size() : 0));
}

// The last rank "D_r" that text names.
int LastRank(const std::string& text) {
  int rank = -1;
  static const std::regex kRank("next D is D_([0-9]+) ");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kRank);
       it != std::sregex_iterator(); ++it)
    rank = std::stoi((*it)[1]);
  return rank;
}

class RestartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    History();
    UseShippedData();
    settings.orpaverbose = 0;
  }

  // ReadRestart of the history text for the number; out receives what it printed.
  RestartRead Read(const std::string& text, int& last, std::string& out,
                   const std::string& number = kNumber) {
    const std::string file = dir_.Write("history.txt", text);
    ::testing::internal::CaptureStdout();
    const RestartRead r = ReadRestart(tab_.data(), last, file, Nat(mpz_class(number)));
    out = ::testing::internal::GetCapturedStdout();
    return r;
  }

  // Records 0 to last - 1 hold the steps of the history as it printed them, each with a square
  // root of -D; record last holds the number of that step.
  void ExpectRebuilt(int last) {
    const std::string& h = History();
    for (int j = 0; j <= last; ++j) {
      SCOPED_TRACE("step " + std::to_string(j));
      EXPECT_EQ(Mpz(ZnModulus(tab_[j].N)), mpz_class(Printed(h, "N", j)));
      if (j == last) break;
      EXPECT_EQ(tab_[j].D, std::stoi(Printed(h, "D", j)));
      // The factored part times the next number is the order, also where the order factored
      // completely and its largest prime went on as the next number.
      const mpz_class n = Mpz(ZnModulus(tab_[j].N));
      const mpz_class order = tab_[j].D >= 2 ? Mpz(tab_[j].m) : n + tab_[j].D;
      EXPECT_EQ(Mpz(FactorProduct(tab_[j].factors.get())) * mpz_class(Printed(h, "N", j + 1)),
                order);
      if (tab_[j].D < 2) continue;
      EXPECT_EQ(tab_[j].A, BigInt(Printed(h, "A", j)));
      EXPECT_EQ(Mpz(tab_[j].m), mpz_class(Printed(h, "m", j)));
      const BigInt r = ZnToBigInt(tab_[j].root);
      EXPECT_EQ((r * r + tab_[j].D) % n, 0);
    }
  }

  SettingsGuard guard_;
  TempDir dir_;
  std::vector<cert> tab_ = std::vector<cert>(kTabCertSize);
};

TEST_F(RestartTest, CutHistoriesRebuildTheCompleteStepsAndResumeTheNextOne) {
  const std::string n3 = Printed(History(), "N", 3);
  const std::string step3 = CutAt("% N_3=");
  // Up to the end of the first discriminant line of step 3.
  const size_t d3 = History().find("% next D is D_", step3.size());
  const std::string inside3 = History().substr(0, History().find('\n', d3) + 1);
  // The end of the last step of the chain, whose order (as the one before) factored completely.
  const size_t cof1 = History().rfind("% Cofactor is 1\n");
  ASSERT_NE(cof1, std::string::npos);
  const size_t end = History().find("% End of depth ", cof1);
  const int lastFactored = std::stoi(History().substr(end + 15));
  const std::string factored = "% End of depth " + std::to_string(lastFactored) + " at";
  struct Case {
    std::string name, text;
    int last, rgD;
  } cases[] = {
      {"after the end of step 2", CutAt("% End of depth 2 at") + " 0.01 s\n\n", 2,
       LastRank(CutAt("% End of depth 2 at")) - 1},
      {"inside step 3", inside3, 3, LastRank(inside3) - 1},
      {"after steps whose orders factored completely", CutAt(factored), lastFactored,
       LastRank(CutAt(factored)) - 1},
      {"inside the number of step 3", step3 + n3.substr(0, n3.size() / 2), 3, 0},
      {"before the first step", CutAt("% N_0=", false), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int last = -1;
    std::string out;
    ASSERT_EQ(Read(c.text, last, out), RestartRead::kRead) << out;
    EXPECT_EQ(last, c.last);
    EXPECT_EQ(tab_[last].rgD, c.rgD);
    ExpectRebuilt(last);
    for (int j = 0; j < last; ++j)
      EXPECT_NE(out.find("% Feeding tabcert[" + std::to_string(j) + "] at"), std::string::npos);
    const bool closed = c.text.find("End of depth " + std::to_string(last)) != std::string::npos;
    EXPECT_EQ(out.find("% Feeding last cert; we will start back at rgD = ") != std::string::npos,
              !closed);
  }
}

TEST_F(RestartTest, AStepSearchedAgainAfterABacktrackReplacesTheStepsAfterIt) {
  // A failed step 4 that backtracks to step 3, which is searched again.
  const std::string upto3 = CutAt("% End of depth 3 at");
  const std::string step3 = upto3.substr(upto3.find("% N_3="));
  const std::string failed4 = "\n% N_4=" + Printed(History(), "N", 4) +
                              "\n% next D is D_7 = 1 at 0.0s\n%W% BACKTRACK\n"
                              "% End of depth 2 at 0.02 s\n\n";
  int last = -1;
  std::string out;
  // Cut right after the number of step 3 is printed again: step 3 resumes after the
  // discriminant it had used.
  const std::string reread = upto3 + failed4 + step3.substr(0, step3.find('\n') + 1);
  ASSERT_EQ(Read(reread, last, out), RestartRead::kRead) << out;
  EXPECT_NE(out.find("%W% E: ncert=4 != i=2\n"), std::string::npos) << out;
  EXPECT_NE(out.find("%W% N: ncert=5 != i=3, we clean up\n"), std::string::npos) << out;
  EXPECT_EQ(last, 3);
  EXPECT_EQ(tab_[3].rgD, LastRank(upto3));
  ExpectRebuilt(3);
  // Read to the end of step 3 again: the step is stored once more and searched again.
  ASSERT_EQ(Read(upto3 + failed4 + step3, last, out), RestartRead::kRead) << out;
  EXPECT_EQ(last, 3);
  EXPECT_EQ(tab_[3].rgD, LastRank(upto3) - 1);
  ExpectRebuilt(3);
}

TEST_F(RestartTest, HistoriesThatDoNotProveTheNumberAreRefused) {
  const std::string& h = History();
  auto Replace = [&](const std::string& from, const std::string& to) {
    std::string s = h;
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
  };
  auto Bumped = [](std::string v) {
    v.back() = v.back() == '9' ? '7' : static_cast<char>(v.back() + 2);
    return v;
  };
  // The first elliptic step after step 0.
  int k = 1;
  while (Printed(h, "A", k).empty()) ++k;
  ASSERT_FALSE(Printed(h, "N", k + 1).empty());
  const std::string s = std::to_string(k), s1 = std::to_string(k + 1);
  const std::string a1 = Printed(h, "A", k), m1 = Printed(h, "m", k), n2 = Printed(h, "N", k + 1);
  // The first factor line of step k with its exponent made huge: the power is never built.
  const size_t f1 = h.find("^", h.find("m[[" + s + "]]=" + m1 + "\n% Factor ["));
  const std::string huge = std::string(h).replace(f1 + 1, h.find('\n', f1) - f1 - 1, "999999999");
  struct Case {
    std::string name, text, number, message;
  } cases[] = {
      {"A changed", Replace("A[[" + s + "]]=" + a1, "A[[" + s + "]]=" + Bumped(a1)), kNumber,
       "%!% Step " + s + " of the history fails 4N = A^2 + D*B^2\n"},
      {"m changed", Replace("m[[" + s + "]]=" + m1, "m[[" + s + "]]=" + Bumped(m1)), kNumber,
       "%!% Step " + s + " of the history has m != N + 1 - A\n"},
      {"a factor changed",
       Replace("m[[" + s + "]]=" + m1 + "\n% Factor [P]=",
               "m[[" + s + "]]=" + m1 + "\n% Factor [P]=1"),
       kNumber,
       "%!% The history does not chain: the factors of step " + s + " do not divide its order\n"},
      {"an exponent beyond the bits of the order", huge, kNumber,
       "%!% The history does not chain: the factors of step " + s + " do not divide its order\n"},
      {"a number changed", Replace("N_" + s1 + "=" + n2, "N_" + s1 + "=" + Bumped(n2)), kNumber,
       "%!% The history does not chain: N_" + s1 + " is not the order of step " + s +
           " over its factors\n"},
      {"another number", h, "1000000000000000000000000000057",
       "%!% The history is not that of this number: its N_0 is " + std::string(kNumber) + "\n"},
      {"a D the list lacks", Replace("D[[1]]=", "D[[1]]=41\n% Ignored="), kNumber,
       "%!% No h and g for D=41\n"},
      {"a step beyond the table", Replace("N_2=", "N_1999="), kNumber,
       "%!% The history names step 1999: a proof has steps 0 to 1998 only\n"},
      {"the first steps missing", h.substr(h.find("% N_2=")), kNumber,
       "%!% Step 0 is missing from the history\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int last = -7;
    std::string out;
    EXPECT_EQ(Read(c.text, last, out, c.number), RestartRead::kRefused);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(last, -7);
  }
}

TEST_F(RestartTest, AMissingHistoryIsReportedOnTheErrorStream) {
  int last = -7;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ReadRestart(tab_.data(), last, dir_.path() + "/none.txt", Nat(mpz_class(kNumber))),
            RestartRead::kNoFile);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "No such file: " + dir_.path() + "/none.txt\n");
  EXPECT_EQ(last, -7);
}

TEST_F(RestartTest, LookupHGReadsTheFirstEntryOfD) {
  struct Case {
    int D, h, g, found;
  } cases[] = {{-1, 1, 1, 1}, {1, 1, 1, 1}, {3, 1, 1, 1}, {40, 2, 2, 1}, {41, 0, 0, 0}};
  for (const Case& c : cases) {
    int h = 0, g = 0;
    EXPECT_EQ(LookupHG(c.D, h, g), c.found) << c.D;
    EXPECT_EQ(std::abs(h), c.h) << c.D;
    EXPECT_EQ(g, c.g) << c.D;
  }
}

}  // namespace
}  // namespace orpa::test
