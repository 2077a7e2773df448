// core/prove/history.h — the history of a proof: the lines that name its steps and the proofs
// of its steps, written and read through one set of formats.
//
// The step lines are those that the descent prints at verbosity 1 and that -R reads back
// (core/cert/restart.h):
//   "% N_k=<n>"                       step k begins (searched again after a backtrack)
//   "% next D is D_<r> = <D>"         the rank of the discriminant tried (stdout adds the time)
//   "% D[[k]]=D", "% A[[k]]=A", "% B[[k]]=B", "% m[[k]]=m"   the step found (A, B, m: D >= 2)
//   "% Factor [X]=p^e"                one per prime of the factored part of the order
//   "% root[[k]]=r"                   the square root of -D of the step (history files only)
//   "% End of depth k"                step k is complete (stdout adds the time)
// A proof record is one line, "% Proof[[k]] N=<n> D=<D> h=<h> q=<next> E=<a>,<b> P=<x>,<y>
// proof=<p>^<e>^<s>,... factors=<p>^<e>^<s>,... end" (empty lists are written "-"), holding what
// the proof of step k left in its record: h is the code of its kind (StepKindCode), E the
// curve of a CM step or, for an N + 1 step, its algebra parameter and 0 (0,0 for N - 1). It is
// checked before use by whoever reads it.
//
// A HistoryFile keeps the step lines of one proof in a file and its proof records in a file
// beside it (<path>.proofs), each line flushed as soon as it is complete, so that a kill loses
// at most the step under way. The step lines do not depend on the number of threads; the
// proof records come in the order the proofs end.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

#include "core/bignum/bignat.h"
#include "core/factorlist/factor_list.h"
#include "core/prove/cert.h"

namespace orpa {

// ---- Lines ----

std::string HistoryNumberLine(int k, const BigNat& n);  // "% N_k=n\n"
std::string HistoryRankLine(int rank, int D);           // "% next D is D_r = D\n"
std::string HistoryFactorLines(const Factor* list);     // "% Factor [P]=p^e\n" per node
// "% D[[k]]=D\n", then for D >= 2 the A, B and m lines, then the factor lines of st.
std::string HistoryStepLines(int k, const cert& st);
std::string HistoryEndLine(int k);  // "% End of depth k\n\n"
// "% root[[k]]=r\n" for a CM step with its root, else "".
std::string HistoryRootLine(int k, const cert& st);

// ---- Tokens of the lines ----

// s (the whole of it) as a signed decimal int of at most 9 digits.
bool HistoryParseInt(const std::string& s, int& v);
// s as decimal digits (a natural number), as a signed decimal integer.
bool HistoryParseNat(const std::string& s, BigNat& x);
bool HistoryParseSigned(const std::string& s, BigInt& z);
// "<prefix>i]]=value" with prefix such as "D[[": the index and the text after "=".
bool HistoryParseIndexed(const std::string& tok, const char* prefix, int& i, std::string& value);
// "[X]=p^e" as a factor line writes it: p at least 2, e from 1 to 10^9 - 1 (the reader bounds e
// by the order it divides).
bool HistoryParseFactor(const std::string& tok, BigNat& p, int& e, int& status);

// ---- Proof records ----

// The record of step k after its proof (next: the number it was proved with, null for none).
std::string ProofRecordLine(int k, const cert& st, const BigNat* next);

// A proof record as read, before any check.
struct ProofRecord {
  int k = -1;
  BigNat N, q;  // q is 0 when the proof had no next number
  int D = 0, h = 0;
  BigNat a, b, x, y;
  FactorList proof, factors;
};
// Reads one line written by ProofRecordLine; false when it is not one (cut, damaged). Every
// list is bounded by bits(N) + 3 entries and every exponent by bits(N) + 1.
bool ParseProofRecord(const std::string& line, ProofRecord& r);
// The record st (a copy of the step as the descent left it) with the proof of r put in: the
// kind that r's h names for st.D (StepKindOfCode), for D >= 2 h and the curve and point, for
// D = 1 the algebra parameter (E's first value), the proof and factor lists. st.N must be the
// number of r; st.N.mty is left at 0. False (st partly filled) when h names no proof of a step of
// that D or the parameter is not a one-digit number: r proves nothing.
bool ApplyProofRecord(cert& st, ProofRecord& r);

// ---- The file ----

class HistoryFile {
 public:
  HistoryFile() = default;
  ~HistoryFile();
  HistoryFile(const HistoryFile&) = delete;
  HistoryFile& operator=(const HistoryFile&) = delete;

  // Starts the history at path (and path.proofs) with the text given: written to temporary
  // files first, then renamed over the old ones, so that a history being resumed from the same
  // path is never lost. False (the files untouched, nothing kept) when they cannot be written.
  bool Start(const std::string& path, const std::string& steps, const std::string& proofs);
  bool active() const { return steps_ != nullptr; }
  const std::string& path() const { return path_; }
  std::string proofs_path() const { return path_ + ".proofs"; }

  // Appends text to the step lines, or a proof record; each call is flushed at once and may
  // come from any thread.
  void WriteSteps(const std::string& text);
  void WriteProof(const std::string& line);
  // Closes the files and, unless keep, removes them.
  void Finish(bool keep);

 private:
  void Append(FILE* f, const std::string& text);

  std::mutex mutex_;
  std::string path_;
  FILE* steps_ = nullptr;
  FILE* proofs_ = nullptr;
  bool failed_ = false;
};

// Starts h as Start does and says so: "% History of this proof in <path>" (verbosity 0 and
// above), or "%W% Cannot write the history file <path>: the proof goes on without it".
bool StartHistory(HistoryFile& h, const std::string& path, const std::string& steps = "",
                  const std::string& proofs = "");

// The history of the proof that the calling thread runs (null for none), set while a
// HistoryScope lives. The descent and the proving phase write to it.
HistoryFile* CurrentHistory();
class HistoryScope {
 public:
  explicit HistoryScope(HistoryFile* h);
  ~HistoryScope();
  HistoryScope(const HistoryScope&) = delete;
  HistoryScope& operator=(const HistoryScope&) = delete;

 private:
  HistoryFile* saved_;
};

// ---- What the descent and the proving phase report ----

// Step k of the number n begins: "% N_k=" on stdout (verbosity 0 and above) and in the history.
void HistoryStepBegins(int k, const BigNat& n);
// Step k was accepted: its lines on stdout (verbosity above 0), and in the history with the rank
// of its discriminant, its root (D >= 2) and the end of the step.
void HistoryStepAccepted(int k, const cert& st);
// Step k was proved (result 1) with the next number next: its proof record goes to the history h.
void HistoryStepProved(HistoryFile* h, int k, const cert& st, const Zn* next);

}  // namespace orpa
