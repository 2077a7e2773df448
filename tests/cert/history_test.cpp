// The history file of a proof: what a proof writes there is what the restart reads back (the
// steps) and what rebuilds the proved records (the proof records); damaged records are refused.
#include "core/prove/history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cert/restart.h"
#include "core/common/parallel.h"
#include "core/modular/zn_prime.h"
#include "core/prove/early_proofs.h"
#include "core/prove/prove_number.h"
#include "tests/cli/run_program.h"
#include "tests/prove/prove_test_util.h"

namespace orpa::test {
namespace {

const char* const kNumber = "314232787253463735761716602985877379819054204503508298021163";

// A residue as its stored value (0 for none).
mpz_class Value(const Residue& r) {
  return r.d.empty() ? mpz_class(0) : Mpz(ZnToNat(r));
}

std::vector<std::pair<mpz_class, int>> Nodes(const Factor* f) {
  std::vector<std::pair<mpz_class, int>> v;
  for (; f; f = f->next.get()) v.emplace_back(Mpz(f->f), f->e * 8 + f->status);
  return v;
}

class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseShippedData();
    settings.orpaverbose = 0;
    path_ = dir_.path() + "/n.history";
  }

  // Proves kNumber with its history at path_ (kept); returns the index of the last record.
  int Prove(int threads = 1) {
    const int saved = ThreadCount();
    SetThreadCount(threads);
    HistoryFile history;
    int ncert = -1;
    {
      HistoryScope scope(&history);
      const BigNat n = Nat(mpz_class(kNumber));
      ::testing::internal::CaptureStdout();
      EXPECT_EQ(ProveNumber(tab_.data(), ncert, n.data(), n.len(), path_), kPrime);
      out_ = ::testing::internal::GetCapturedStdout();
    }
    history.Finish(true);
    SetThreadCount(saved);
    return ncert;
  }

  SettingsGuard guard_;
  TempDir dir_;
  std::string path_, out_;
  std::vector<cert> tab_ = std::vector<cert>(kTabCertSize);
};

TEST_F(HistoryTest, TheStepsReadBackAreTheStepsOfTheProofAndTheProofsRebuildTheRecords) {
  const int ncert = Prove();
  EXPECT_NE(out_.find("% History of this proof in " + path_ + "\n"), std::string::npos) << out_;
  const int steps = ncert;  // the last record is the final prime's, which has no step
  // Every step is in the history, closed, with its root; the restart rebuilds the chain from
  // it. A root that does not square to -D (here the first one, one digit changed) is computed
  // again.
  std::string text = ReadFile(path_);
  const size_t root = text.find("]]=", text.find("% root[[")) + 3;
  ASSERT_NE(text.find("% root[["), std::string::npos);
  text[root] = text[root] == '9' ? '1' : static_cast<char>(text[root] + 1);
  dir_.Write("n.history", text);
  std::vector<cert> back(kTabCertSize);
  int last = -1;
  ::testing::internal::CaptureStdout();
  const RestartRead read = ReadRestart(back.data(), last, path_, Nat(mpz_class(kNumber)));
  const std::string said = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(read, RestartRead::kRead) << said;
  EXPECT_EQ(last, steps - 1);
  for (int k = 0; k < steps; ++k) {
    SCOPED_TRACE("step " + std::to_string(k));
    EXPECT_EQ(Mpz(ZnModulus(back[k].N)), Mpz(ZnModulus(tab_[k].N)));
    EXPECT_EQ(back[k].D, tab_[k].D);
    EXPECT_EQ(back[k].rgD, tab_[k].rgD - (k == last ? 1 : 0));
    EXPECT_EQ(back[k].A, tab_[k].A);
    EXPECT_EQ(Mpz(back[k].m), Mpz(tab_[k].m));
    if (back[k].D >= 2) {
      const mpz_class r = Value(back[k].root), n = Mpz(ZnModulus(back[k].N));
      EXPECT_EQ((r * r + back[k].D) % n, 0);
      EXPECT_TRUE(r == Value(tab_[k].root) || r == n - Value(tab_[k].root));
    }
  }
  // One proof record per step; applied to the step as the descent left it, each gives the
  // proved record back.
  std::vector<ProofLine> proofs = ReadProofRecords(path_);
  ASSERT_EQ(static_cast<int>(proofs.size()), steps);
  for (ProofLine& pl : proofs) {
    const int k = pl.record.k;
    SCOPED_TRACE("proof of step " + std::to_string(k));
    ASSERT_TRUE(k >= 0 && k < steps);
    // The last step is proved with the final prime, or with none when its list holds it.
    const mpz_class q = Mpz(pl.record.q);
    if (k + 1 < steps)
      EXPECT_EQ(q, Mpz(ZnModulus(tab_[k + 1].N)));
    else
      EXPECT_TRUE(q == 0 || q == Mpz(ZnModulus(tab_[ncert].N))) << q;
    cert c = CopyStep(tab_[k]);
    ASSERT_TRUE(ApplyProofRecord(c, pl.record));
    EXPECT_EQ(c.kind, tab_[k].kind);
    EXPECT_EQ(c.h, tab_[k].h);
    EXPECT_EQ(c.algebraParam, tab_[k].algebraParam);
    EXPECT_EQ(Nodes(c.proof.get()), Nodes(tab_[k].proof.get()));
    EXPECT_EQ(Nodes(c.factors.get()), Nodes(tab_[k].factors.get()));
    EXPECT_EQ(Value(c.E.a), Value(tab_[k].E.a));
    EXPECT_EQ(Value(c.E.b), Value(tab_[k].E.b));
    EXPECT_EQ(Value(c.P.x), Value(tab_[k].P.x));
    EXPECT_EQ(Value(c.P.y), Value(tab_[k].P.y));
  }
}

TEST_F(HistoryTest, TheStepsDoNotDependOnTheThreadsAndTheProofsOnlyByTheirOrder) {
  Prove(1);
  const std::string steps1 = ReadFile(path_), proofs1 = ReadFile(path_ + ".proofs");
  Prove(4);
  EXPECT_EQ(ReadFile(path_), steps1);
  auto Sorted = [](const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
      lines.push_back(text.substr(at, nl - at));
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  EXPECT_EQ(Sorted(ReadFile(path_ + ".proofs")), Sorted(proofs1));
}

TEST_F(HistoryTest, DamagedProofRecordsAreNotRead) {
  Prove();
  const std::string line =
      ReadFile(path_ + ".proofs").substr(0, ReadFile(path_ + ".proofs").find('\n'));
  ProofRecord r;
  ASSERT_TRUE(ParseProofRecord(line, r)) << line;
  auto Replace = [&](const std::string& from, const std::string& to) {
    std::string s = line;
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
  };
  const size_t proof_at = line.find(" proof=") + 7;
  const std::string first_node =
      line.substr(proof_at, line.find_first_of(", ", proof_at) - proof_at);
  const std::string prime = first_node.substr(0, first_node.find('^'));
  struct Case {
    std::string name, text;
  } cases[] = {
      {"cut", line.substr(0, line.size() - 5)},
      {"cut inside a number", line.substr(0, line.find(" D=") - 3)},
      {"a letter in a number", Replace(" N=3", " N=x")},
      {"a key missing", Replace(" h=", " g=")},
      {"an exponent beyond the bits of N", Replace(first_node, prime + "^999999999^1")},
      {"a status beyond the codes", Replace(first_node, prime + "^1^9")},
      {"one field more", Replace(" end", " x=1 end")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProofRecord bad;
    EXPECT_FALSE(ParseProofRecord(c.text, bad)) << c.text;
  }
}

TEST_F(HistoryTest, AHistoryStartsOverTheOldOneAndIsRemovedWhenItEnds) {
  dir_.Write("n.history", "old steps\n");
  HistoryFile h;
  ASSERT_TRUE(h.Start(path_, "% N_0=7\n", "p\n"));
  h.WriteSteps("% N_1=5\n");
  // Each line is on the disk once written: a kill loses nothing written before it.
  EXPECT_EQ(ReadFile(path_), "% N_0=7\n% N_1=5\n");
  EXPECT_EQ(ReadFile(path_ + ".proofs"), "p\n");
  h.Finish(false);
  EXPECT_FALSE(std::filesystem::exists(path_));
  EXPECT_FALSE(std::filesystem::exists(path_ + ".proofs"));
  // A history that cannot be written leaves nothing behind and writes nothing.
  HistoryFile none;
  EXPECT_FALSE(none.Start(dir_.path() + "/no/such/dir/h", "", ""));
  EXPECT_FALSE(none.active());
  none.WriteSteps("x");
}

}  // namespace
}  // namespace orpa::test
