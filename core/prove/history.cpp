#include "core/prove/history.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "core/common/output.h"
#include "core/common/settings.h"
#include "core/prove/progress.h"

namespace orpa {

namespace {

std::string Dec(const BigNat& x) {
  std::string s;
  NatToString(s, x, 10);
  return s;
}

std::string Dec(const BigInt& z) {
  return z.get_str(10);
}

// A residue of a record that was never filled (no curve) reads as 0.
BigNat ValueOf(const Residue& r) {
  return r.d.empty() ? BigNat{} : ZnToNat(r);
}

bool AllDigits(const char* s, size_t len) {
  if (len == 0) return false;
  for (size_t i = 0; i < len; ++i)
    if (!isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// "p^e^s,p^e^s,...", or "-" for an empty list.
std::string ListText(const Factor* list) {
  if (!list) return "-";
  std::string s;
  for (const Factor* f = list; f; f = f->next.get()) {
    if (!s.empty()) s += ',';
    s += Dec(f->f) + '^' + std::to_string(f->e) + '^' + std::to_string(f->status);
  }
  return s;
}

// The list written by ListText; at most max_count entries, exponents from 1 to max_e, statuses
// from 0 to 5.
bool ParseList(const std::string& text, FactorList& out, int max_count, int max_e) {
  out.reset();
  if (text == "-") return true;
  int count = 0;
  size_t at = 0;
  for (;;) {
    const size_t comma = text.find(',', at);
    const std::string item = text.substr(at, comma == std::string::npos ? comma : comma - at);
    const size_t c1 = item.find('^'), c2 = c1 == std::string::npos ? c1 : item.find('^', c1 + 1);
    BigNat p;
    int e = 0, s = 0;
    if (c2 == std::string::npos || !HistoryParseNat(item.substr(0, c1), p) ||
        !HistoryParseInt(item.substr(c1 + 1, c2 - c1 - 1), e) ||
        !HistoryParseInt(item.substr(c2 + 1), s) || e < 1 || e > max_e || s < 0 || s > 5 ||
        ++count > max_count)
      return false;
    AppendFactor(out, p, e, s);
    if (comma == std::string::npos) return true;
    at = comma + 1;
  }
}

// "key=value" of the token, false when the key differs.
bool KeyValue(const std::string& tok, const char* key, std::string& value) {
  const size_t kl = strlen(key);
  if (tok.size() <= kl || tok.compare(0, kl, key) != 0 || tok[kl] != '=') return false;
  value = tok.substr(kl + 1);
  return true;
}

// "x,y" as two natural numbers.
bool ParsePair(const std::string& text, BigNat& x, BigNat& y) {
  const size_t comma = text.find(',');
  return comma != std::string::npos && HistoryParseNat(text.substr(0, comma), x) &&
         HistoryParseNat(text.substr(comma + 1), y);
}

thread_local HistoryFile* current_history = nullptr;

}  // namespace

// ---- Lines ----

std::string HistoryNumberLine(int k, const BigNat& n) {
  return "% N_" + std::to_string(k) + "=" + Dec(n) + "\n";
}

std::string HistoryRankLine(int rank, int D) {
  return "% next D is D_" + std::to_string(rank) + " = " + std::to_string(D) + "\n";
}

std::string HistoryFactorLines(const Factor* list) {
  std::string s;
  for (const Factor* f = list; f; f = f->next.get())
    s += std::string("% Factor ") + FactorStatusLabel(f->status) + "=" + Dec(f->f) + "^" +
         std::to_string(f->e) + "\n";
  return s;
}

std::string HistoryStepLines(int k, const cert& st) {
  const std::string i = std::to_string(k);
  std::string s = "% D[[" + i + "]]=" + std::to_string(st.D) + "\n";
  if (st.D >= 2) {
    s += "% A[[" + i + "]]=" + Dec(st.A) + "\n";
    s += "% B[[" + i + "]]=" + Dec(st.B) + "\n";
    s += "% m[[" + i + "]]=" + Dec(st.m) + "\n";
  }
  return s + HistoryFactorLines(st.factors.get());
}

std::string HistoryRootLine(int k, const cert& st) {
  if (st.D < 2 || st.root.d.empty()) return "";
  return "% root[[" + std::to_string(k) + "]]=" + Dec(ZnToNat(st.root)) + "\n";
}

std::string HistoryEndLine(int k) {
  return "% End of depth " + std::to_string(k) + "\n\n";
}

// ---- Tokens ----

bool HistoryParseInt(const std::string& s, int& v) {
  const char* p = s.c_str();
  const size_t skip = (*p == '-' || *p == '+') ? 1 : 0;
  if (!AllDigits(p + skip, s.size() - skip) || s.size() - skip > 9) return false;
  v = atoi(p);
  return true;
}

bool HistoryParseNat(const std::string& s, BigNat& x) {
  if (!AllDigits(s.c_str(), s.size())) return false;
  x = NatFromString(s.c_str(), 10);
  return true;
}

bool HistoryParseSigned(const std::string& s, BigInt& z) {
  const size_t skip = (!s.empty() && s[0] == '-') ? 1 : 0;
  if (!AllDigits(s.c_str() + skip, s.size() - skip)) return false;
  return mpz_set_str(z.get_mpz_t(), s.c_str(), 10) == 0;
}

bool HistoryParseIndexed(const std::string& tok, const char* prefix, int& i, std::string& value) {
  const size_t pl = strlen(prefix);
  if (tok.compare(0, pl, prefix) != 0) return false;
  const size_t close = tok.find("]]=", pl);
  if (close == std::string::npos || !HistoryParseInt(tok.substr(pl, close - pl), i)) return false;
  value = tok.substr(close + 3);
  return true;
}

bool HistoryParseFactor(const std::string& tok, BigNat& p, int& e, int& status) {
  if (tok.size() < 7 || tok[0] != '[' || tok[2] != ']' || tok[3] != '=') return false;
  status = 0;
  for (int s = kFactorPrime; s <= kFactorSquare; ++s)
    if (tok.compare(0, 3, FactorStatusLabel(s)) == 0) status = s;
  if (status == 0) return false;
  const size_t caret = tok.find('^', 4);
  if (caret == std::string::npos || !HistoryParseNat(tok.substr(4, caret - 4), p) || NatBits(p) < 2)
    return false;
  return HistoryParseInt(tok.substr(caret + 1), e) && e >= 1;
}

// ---- Proof records ----

std::string ProofRecordLine(int k, const cert& st, const BigNat* next) {
  std::string s = "% Proof[[" + std::to_string(k) + "]] N=" + Dec(ZnModulus(st.N)) +
                  " D=" + std::to_string(st.D) + " h=" + std::to_string(StepKindCode(st)) +
                  " q=" + (next ? Dec(*next) : std::string("0"));
  // E is the curve of a CM step; an N + 1 step writes its algebra parameter in its place.
  const bool nplus1 = FamilyOf(st) == StepFamily::kNPlus1;
  s += " E=" + (nplus1 ? std::to_string(st.algebraParam) : Dec(ValueOf(st.E.a))) + "," +
       Dec(ValueOf(st.E.b));
  s += " P=" + Dec(ValueOf(st.P.x)) + "," + Dec(ValueOf(st.P.y));
  s += " proof=" + ListText(st.proof.get());
  s += " factors=" + ListText(st.factors.get());
  return s + " end\n";
}

bool ParseProofRecord(const std::string& line, ProofRecord& r) {
  std::istringstream in(line);
  std::string tok, v;
  std::vector<std::string> t;
  while (in >> tok) t.push_back(tok);
  if (t.size() != 11 || t[0] != "%" || t[10] != "end") return false;
  if (!HistoryParseIndexed(t[1] + "=", "Proof[[", r.k, v) || !v.empty() || r.k < 0) return false;
  if (!KeyValue(t[2], "N", v) || !HistoryParseNat(v, r.N) || NatBits(r.N) < 2) return false;
  const int bound = NatBits(r.N) + 3;
  if (!KeyValue(t[3], "D", v) || !HistoryParseInt(v, r.D)) return false;
  if (!KeyValue(t[4], "h", v) || !HistoryParseInt(v, r.h)) return false;
  if (!KeyValue(t[5], "q", v) || !HistoryParseNat(v, r.q)) return false;
  if (!KeyValue(t[6], "E", v) || !ParsePair(v, r.a, r.b)) return false;
  if (!KeyValue(t[7], "P", v) || !ParsePair(v, r.x, r.y)) return false;
  if (!KeyValue(t[8], "proof", v) || !ParseList(v, r.proof, bound, bound)) return false;
  return KeyValue(t[9], "factors", v) && ParseList(v, r.factors, bound, bound);
}

bool ApplyProofRecord(cert& st, ProofRecord& r) {
  Zn& zn = st.N;
  zn.mty = 0;
  if (!StepKindOfCode(st.D, r.h, st.kind)) return false;
  if (st.kind == StepKind::kCm) {
    st.h = r.h;
    st.E = EcModCurveNew(zn);
    ZnSetNat(st.E.a, r.a, zn);
    ZnSetNat(st.E.b, r.b, zn);
    st.P = EcModPointNew(zn);
    ZnSetNat(st.P.x, r.x, zn);
    ZnSetNat(st.P.y, r.y, zn);
  } else if (st.D == 1) {
    // A witness is a one-digit number (below 2^32): a larger parameter proves nothing.
    const BigNat a = NatFromInt(IntFromNat(r.a) % IntFromNat(ZnModulus(zn)));
    if (NatBits(a) > 32) return false;
    st.algebraParam = NatToUint64(a);
  }
  st.proof = std::move(r.proof);
  st.factors = std::move(r.factors);
  return true;
}

// ---- The file ----

namespace {

// Writes text to path through a temporary file renamed over it; the open stream (positioned at
// the end) or null.
FILE* Replace(const std::string& path, const std::string& text) {
  const std::string tmp = path + ".tmp";
  FILE* f = fopen(tmp.c_str(), "w");
  if (!f) return nullptr;
  const bool ok = fwrite(text.data(), 1, text.size(), f) == text.size() && fflush(f) == 0 &&
                  fsync(fileno(f)) == 0;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    fclose(f);
    unlink(tmp.c_str());
    return nullptr;
  }
  return f;
}

}  // namespace

HistoryFile::~HistoryFile() {
  Finish(true);
}

bool HistoryFile::Start(const std::string& path, const std::string& steps,
                        const std::string& proofs) {
  Finish(true);
  FILE* s = Replace(path, steps);
  if (!s) return false;
  FILE* p = Replace(path + ".proofs", proofs);
  if (!p) {
    fclose(s);
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  path_ = path;
  steps_ = s;
  proofs_ = p;
  failed_ = false;
  return true;
}

void HistoryFile::Append(FILE* f, const std::string& text) {
  if (!f || failed_) return;
  // One write per call: a line lands whole or, cut by a kill, is the last one of the file.
  if (fwrite(text.data(), 1, text.size(), f) != text.size() || fflush(f) != 0) {
    failed_ = true;
    OutPrintf("%%W%% Cannot write the history file %s: the proof goes on without it\n",
              path_.c_str());
  }
}

void HistoryFile::WriteSteps(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  Append(steps_, text);
}

void HistoryFile::WriteProof(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  Append(proofs_, line);
}

void HistoryFile::Finish(bool keep) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!steps_) return;
  fclose(steps_);
  fclose(proofs_);
  steps_ = proofs_ = nullptr;
  if (!keep) {
    unlink(path_.c_str());
    unlink((path_ + ".proofs").c_str());
  }
}

bool StartHistory(HistoryFile& h, const std::string& path, const std::string& steps,
                  const std::string& proofs) {
  if (!h.Start(path, steps, proofs)) {
    OutPrintf("%%W%% Cannot write the history file %s: the proof goes on without it\n",
              path.c_str());
    return false;
  }
  if (settings.orpaverbose >= 0) OutPrintf("%% History of this proof in %s\n", path.c_str());
  return true;
}

HistoryFile* CurrentHistory() {
  return current_history;
}

HistoryScope::HistoryScope(HistoryFile* h) : saved_(current_history) {
  current_history = h;
}

HistoryScope::~HistoryScope() {
  current_history = saved_;
}

// ---- Reports ----

void HistoryStepBegins(int k, const BigNat& n) {
  ProgressClear();
  if (settings.orpaverbose >= 0) {
    const std::string line = HistoryNumberLine(k, n);
    OutWrite(stdout, line.data(), line.size());
  }
  if (HistoryFile* h = CurrentHistory()) h->WriteSteps(HistoryNumberLine(k, n));
  ProgressDescent(k, n);
}

void HistoryStepAccepted(int k, const cert& st) {
  const std::string lines = HistoryStepLines(k, st);
  if (settings.orpaverbose > 0) OutWrite(stdout, lines.data(), lines.size());
  if (HistoryFile* h = CurrentHistory())
    h->WriteSteps(HistoryRankLine(st.rgD, st.D >= 2 ? st.D : 0) + lines + HistoryRootLine(k, st) +
                  HistoryEndLine(k));
}

void HistoryStepProved(HistoryFile* h, int k, const cert& st, const Zn* next) {
  if (!h) return;
  BigNat q;
  if (next) q = ZnModulus(*next);
  h->WriteProof(ProofRecordLine(k, st, next ? &q : nullptr));
}

}  // namespace orpa
