#include "core/cert/restart.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/common/output.h"
#include "core/common/timer.h"
#include "core/data/dlist_entry.h"
#include "core/modular/zn_prime.h"
#include "core/prove/descent.h"
#include "core/prove/dlist.h"
#include "core/prove/history.h"

namespace orpa {

namespace {

// Longer tokens are skipped: no number of a proof comes near this.
constexpr size_t kHistoryTokenMax = 12000;
// The last step a history may name: the table keeps one record for the final prime.
constexpr int kLastStep = kTabCertSize - 2;

// The whitespace-separated tokens of a file, with one token of look-ahead.
class HistoryTokens {
 public:
  explicit HistoryTokens(FILE* f) : f_(f) {}

  // The next token of at most kHistoryTokenMax characters; false at the end of the file.
  bool Next(std::string& tok) {
    if (has_pending_) {
      has_pending_ = false;
      tok = std::move(pending_);
      return true;
    }
    for (;;) {
      int c;
      do c = getc(f_);
      while (c != EOF && isspace(c));
      if (c == EOF) return false;
      tok.clear();
      bool overlong = false;
      for (; c != EOF && !isspace(c); c = getc(f_)) {
        if (tok.size() < kHistoryTokenMax)
          tok.push_back(static_cast<char>(c));
        else
          overlong = true;
      }
      if (!overlong) return true;
    }
  }

  void PushBack(std::string tok) {
    pending_ = std::move(tok);
    has_pending_ = true;
  }

 private:
  FILE* f_;
  std::string pending_;
  bool has_pending_ = false;
};

// What the history says of the step being read, and the table filled so far.
struct HistoryState {
  cert* tab;
  std::vector<char> stored = std::vector<char>(kTabCertSize, 0);
  int k = -1;
  HistoryStep cur;
  bool havecur = false;  // an "N_" token opened the current step
  bool factors_allowed = false;
  int refused = 0;
};

bool StepInRange(HistoryState& s, int i, int lowest) {
  if (i >= lowest && i <= kLastStep) return true;
  OutPrintf("%%!%% The history names step %d: a proof has steps 0 to %d only\n", i, kLastStep);
  s.refused = 1;
  return false;
}

void Release(HistoryState& s, int j) {
  s.tab[j] = cert{};
  s.stored[j] = 0;
}

// "N_i=digits": a new step. A step number out of order is a step searched again (after a
// backtrack, or by a restarted run appended to its history): what followed it is dropped.
void OnNumber(HistoryState& s, int i, const std::string& digits) {
  if (!StepInRange(s, i, 0)) return;
  ++s.k;
  // A new step searches from the top (step 0 from the initial rank); a step searched again
  // after a backtrack resumes after the discriminant it used.
  int start = i == 0 ? settings.initrank : 0;
  if (s.k != i) {
    OutPrintf("%%W%% N: ncert=%d != i=%d, we clean up\n", s.k, i);
    if (i < kTabCertSize && s.stored[i]) start = s.tab[i].rgD;
    for (int j = i; j <= s.k && j < kTabCertSize; ++j)
      if (s.stored[j]) Release(s, j);
    s.k = i;
  }
  s.cur = HistoryStep{};
  if (!HistoryParseNat(digits, s.cur.N)) s.cur.N = BigNat{};
  s.cur.rank = start + 1;  // as if the first entry it reads had just been tried
  s.havecur = true;
  s.factors_allowed = false;
}

void WarnIndex(const HistoryState& s, char what, int i) {
  if (s.k != i) OutPrintf("%%W%% %c: ncert=%d != i=%d\n", what, s.k, i);
}

// "End of depth i": step i is complete when it is the one being read.
void OnEnd(HistoryState& s, int i) {
  if (!StepInRange(s, i, -1)) return;
  s.factors_allowed = false;
  if (s.k != i) {
    OutPrintf("%%W%% E: ncert=%d != i=%d\n", s.k, i);
    return;
  }
  if (!s.havecur || NatBits(s.cur.N) < 2) {
    OutPrintf("%%!%% Step %d of the history has no number\n", i);
    s.refused = 1;
    return;
  }
  s.stored[i] = 1;
  OutPrintf("%% Feeding tabcert[%d]", i);
  OutPrintf(" at %5.2lf\n", CpuSeconds());
  HistoryStep st;
  st.N = s.cur.N;
  st.D = s.cur.D;
  st.rank = s.cur.rank;
  st.A = s.cur.A;
  st.B = s.cur.B;
  st.m = s.cur.m;
  st.root = s.cur.root;
  st.factors = std::move(s.cur.factors);
  if (!FillRecord(s.tab[i], st)) s.refused = 1;
}

void ParseHistory(HistoryState& s, FILE* f) {
  HistoryTokens toks(f);
  std::string tok, value;
  int i = 0;
  while (!s.refused && toks.Next(tok)) {
    if (tok.compare(0, 2, "N_") == 0) {
      const size_t eq = tok.find('=');
      if (eq != std::string::npos && HistoryParseInt(tok.substr(2, eq - 2), i))
        OnNumber(s, i, tok.substr(eq + 1));
    } else if (tok.compare(0, 2, "D_") == 0) {
      if (HistoryParseInt(tok.substr(2), i)) s.cur.rank = i;
    } else if (HistoryParseIndexed(tok, "D[[", i, value)) {
      if (!StepInRange(s, i, 0)) break;
      WarnIndex(s, 'D', i);
      if (HistoryParseInt(value, s.cur.D) && s.cur.D <= 1) s.factors_allowed = true;
    } else if (HistoryParseIndexed(tok, "A[[", i, value)) {
      if (!StepInRange(s, i, 0)) break;
      WarnIndex(s, 'A', i);
      HistoryParseSigned(value, s.cur.A);
    } else if (HistoryParseIndexed(tok, "B[[", i, value)) {
      if (!StepInRange(s, i, 0)) break;
      WarnIndex(s, 'B', i);
      HistoryParseSigned(value, s.cur.B);
    } else if (HistoryParseIndexed(tok, "root[[", i, value)) {
      if (!StepInRange(s, i, 0)) break;
      WarnIndex(s, 'r', i);
      HistoryParseNat(value, s.cur.root);
    } else if (HistoryParseIndexed(tok, "m[[", i, value)) {
      if (!StepInRange(s, i, 0)) break;
      WarnIndex(s, 'm', i);
      HistoryParseNat(value, s.cur.m);
      s.factors_allowed = true;
    } else if (tok == "Factor") {
      BigNat p;
      int e = 0, status = 0;
      if (!toks.Next(tok)) break;
      if (!HistoryParseFactor(tok, p, e, status)) {
        toks.PushBack(tok);
      } else if (s.factors_allowed) {
        AppendFactor(s.cur.factors, p, e, status);
      }
    } else if (tok == "End") {
      // "End" "of" "depth" i; a token that breaks the sequence is read again on its own.
      if (!toks.Next(tok)) break;
      if (tok != "of") {
        toks.PushBack(tok);
        continue;
      }
      if (!toks.Next(tok)) break;
      if (tok != "depth") {
        toks.PushBack(tok);
        continue;
      }
      if (!toks.Next(tok)) break;
      if (HistoryParseInt(tok, i))
        OnEnd(s, i);
      else
        toks.PushBack(tok);
    }
  }
}

// The order a step's factors divide: m, N - 1 or N + 1.
BigInt OrderOf(const cert& c) {
  const BigInt n = IntFromNat(ZnModulus(c.N));
  if (c.D >= 2) return IntFromNat(c.m);
  return c.D == -1 ? BigInt(n - 1) : BigInt(n + 1);
}

// The number of the step after step j, which the history gives: its order divided by its
// factored part, or, for an order factored completely, its largest prime, which then leaves the
// list as it did in the search. 0 (with the reason) when the step gives no next number.
BigInt NextOf(cert& c, int j) {
  const BigInt order = OrderOf(c);
  // The product of the p^e is at least 2^(sum of e * (bits(p) - 1)): a product that cannot
  // divide the order is refused before it is built (an exponent may be written up to 10^9).
  long long bits = 1;
  for (const Factor* f = c.factors.get(); f; f = f->next.get())
    bits += static_cast<long long>(f->e) * (NatBits(f->f) - 1);
  const long long order_bits =
      order > 0 ? static_cast<long long>(mpz_sizeinbase(order.get_mpz_t(), 2)) : 0;
  const BigInt f = bits > order_bits ? BigInt(0) : IntFromNat(FactorProduct(c.factors.get()));
  if (f == 0 || order <= 0 || order % f != 0) {
    OutPrintf("%%!%% The history does not chain: the factors of step %d do not divide its order\n",
              j);
    return 0;
  }
  BigInt q = order / f;
  if (q == 1) q = IntFromNat(NextOfFactoredOrder(c.factors));
  if (q <= kDescentStop) {
    OutPrintf("%%!%% The history does not chain: the chain ends at step %d, yet step %d follows\n",
              j, j + 1);
    return 0;
  }
  return q;
}

// The equations of a complete step. False (with the reason) when one fails.
bool StepHolds(const cert& c, int j) {
  if (c.D != -1 && c.D != 1 && c.D < 2) {
    OutPrintf("%%!%% Step %d of the history has D=%d: no such step\n", j, c.D);
    return false;
  }
  if (c.D < 2) return true;
  const BigInt n = IntFromNat(ZnModulus(c.N));
  if (4 * n != c.A * c.A + c.D * c.B * c.B) {
    OutPrintf("%%!%% Step %d of the history fails 4N = A^2 + D*B^2\n", j);
    return false;
  }
  if (IntFromNat(c.m) != n + 1 - c.A) {
    OutPrintf("%%!%% Step %d of the history has m != N + 1 - A\n", j);
    return false;
  }
  return true;
}

bool IsProbablePrimeNumber(const BigNat& x) {
  if (NatBits(x) < 2 || (x.d[0] & 1) == 0) return false;
  Zn z = ZnCreate(x);
  return ZnIsProbablePrime(z) == kProbablePrime;
}

void PrintNat(const char* before, const BigNat& x) {
  OutPrintf("%s", before);
  NatPrint(x);
  OutPrintf("\n");
}

// Checks the rebuilt table against n and sets the number of record k: n for step 0, else the
// number that the order of step k - 1 gives. A complete step whose number differs is refused;
// the number of the interrupted step, which a cut may have shortened, is replaced with a
// warning. hist is the history's number of step k (zero when it had none).
bool CheckChain(cert* tab, const std::vector<char>& stored, int k, const BigNat& n,
                const BigNat& hist) {
  BigInt expected = IntFromNat(n);
  for (int j = 0; j <= k; ++j) {
    if (j < k && !stored[j]) {
      OutPrintf("%%!%% Step %d is missing from the history\n", j);
      return false;
    }
    const BigNat want = NatFromInt(expected);
    const BigNat have = stored[j] ? ZnModulus(tab[j].N) : hist;
    if (NatCmp(have, want) != 0) {
      if (stored[j]) {
        if (j == 0)
          PrintNat("%!% The history is not that of this number: its N_0 is ", have);
        else
          OutPrintf(
              "%%!%% The history does not chain: N_%d is not the order of step %d over "
              "its factors\n",
              j, j - 1);
        return false;
      }
      OutPrintf("%%W%% N_%d of the history is cut short or missing; it is taken as ", j);
      PrintNat("", want);
    }
    if (!IsProbablePrimeNumber(want)) {
      OutPrintf("%%!%% N_%d of the history is not a probable prime\n", j);
      return false;
    }
    if (!stored[j]) {
      const int rg = tab[j].rgD;
      tab[j] = cert{};
      tab[j].rgD = rg;
      tab[j].N = ZnCreate(want);
      return true;
    }
    if (!StepHolds(tab[j], j)) return false;
    if (j == k) return true;
    expected = NextOf(tab[j], j);
    if (expected == 0) return false;
  }
  return true;
}

// Whether c holds a root read from the history whose square is -D.
bool RootHolds(const cert& c) {
  if (c.root.d.empty()) return false;
  const BigInt r = ZnToBigInt(c.root), n = IntFromNat(ZnModulus(c.N));
  return (r * r + c.D) % n == 0;
}

// root := a square root of -D modulo the number of c, the one the search for the step found.
bool ComputeRoot(cert& c) {
  BigInt a, b;
  c.root = ZnNew(c.N);
  return SolveNorm(a, b, c.root, c.D, c.N) >= 0;
}

}  // namespace

int FillRecord(cert& rec, HistoryStep& st) {
  int h = 0, g = 0;
  if (!LookupHG(st.D, h, g)) {
    OutPrintf("%%!%% No h and g for D=%d\n", st.D);
    return 0;
  }
  rec = cert{};
  rec.N = ZnCreate(st.N);
  rec.D = st.D;
  rec.rgD = st.rank;
  rec.h = h;
  rec.g = g;
  if (st.D >= 2) {
    rec.A = st.A;
    rec.B = st.B;
    rec.m = st.m;
    rec.mlen = st.m.len();
    if (!NatIsZero(st.root) && NatCmp(st.root, st.N) < 0) {
      rec.root = ZnNew(rec.N);
      ZnSetNat(rec.root, st.root, rec.N);
    }
  }
  rec.factors = std::move(st.factors);
  return 1;
}

std::vector<ProofLine> ReadProofRecords(const std::string& file) {
  std::vector<ProofLine> out;
  FILE* f = fopen((file + ".proofs").c_str(), "r");
  if (!f) return out;
  // A record holds a few numbers of the step and its lists: far below this.
  constexpr size_t kProofLineMax = 4 << 20;
  std::string line;
  bool overlong = false;
  for (int c = getc(f); c != EOF; c = getc(f)) {
    if (c != '\n') {
      if (line.size() < kProofLineMax)
        line.push_back(static_cast<char>(c));
      else
        overlong = true;
      continue;
    }
    ProofLine pl;
    if (!overlong && ParseProofRecord(line, pl.record)) {
      pl.text = line + "\n";
      out.push_back(std::move(pl));
    }
    line.clear();
    overlong = false;
  }
  fclose(f);
  return out;
}

RestartRead ReadRestart(cert* tabcert, int& last, const std::string& file, const BigNat& n,
                        const ProvedSteps& proved) {
  long double t0 = ThreadCpuTimeMs();
  FILE* f = fopen(file.c_str(), "r");
  if (!f) {
    OutFprintf(stderr, "No such file: %s\n", file.c_str());
    return RestartRead::kNoFile;
  }
  HistoryState s;
  s.tab = tabcert;
  ParseHistory(s, f);
  fclose(f);
  if (s.refused) return RestartRead::kRefused;
  // A history cut before its first step: the search of step 0 starts afresh.
  if (s.k < 0) {
    s.k = 0;
    s.cur = HistoryStep{};
    s.cur.rank = settings.initrank + 1;
  }
  const int k = s.k;
  if (!s.stored[k]) {
    OutPrintf("%% Feeding last cert;");
    OutPrintf(" we will start back at rgD = %d\n", s.cur.rank);
    tabcert[k] = cert{};
    tabcert[k].rgD = s.cur.rank;
  }
  // The step is searched again from the entry it last tried.
  tabcert[k].rgD -= 1;
  if (!CheckChain(tabcert, s.stored, k, n, s.stored[k] ? BigNat{} : s.cur.N))
    return RestartRead::kRefused;
  OutPrintf("%%T%% Reading restart file: %lf\n", ThreadCpuSecondsSince(t0));
  const std::vector<char> has_proof = proved ? proved(tabcert, k) : std::vector<char>(k + 1, 0);
  long double t1 = ThreadCpuTimeMs();
  for (int j = 0; j <= k; ++j) {
    if (tabcert[j].D < 2) continue;
    if (RootHolds(tabcert[j])) continue;
    tabcert[j].root = Residue{};
    if (j < static_cast<int>(has_proof.size()) && has_proof[j]) continue;
    OutPrintf("%% Computing %3d-th squareroot at %lf\n", j, CpuSeconds());
    if (tabcert[j].D >= 2 && !ComputeRoot(tabcert[j])) {
      OutPrintf("%%!%% No square root of -%d modulo N_%d: the history is refused\n", tabcert[j].D,
                j);
      return RestartRead::kRefused;
    }
  }
  OutPrintf("%%T%% Computing all squareroots: %lf\n", ThreadCpuSecondsSince(t1));
  last = k;
  return RestartRead::kRead;
}

}  // namespace orpa
