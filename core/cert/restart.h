// core/cert/restart.h — resuming an interrupted proof from the history of a verbose run (-R).
//
// The history is the standard output of a run at verbosity 1 or more. Of its text only these
// whitespace-separated tokens are acted upon: "N_k=<digits>" (step k begins), "D_r" (rank r of
// the discriminant tried), "D[[k]]=D", "A[[k]]=A", "B[[k]]=B", "m[[k]]=m", "Factor" followed by
// "[X]=p^e" (after m, or after a D of at most 1), "root[[k]]=r" (history files only: a square root
// of -D modulo N, used once checked), and "End" "of" "depth" "k" (step k is complete).
// Everything else is ignored, so a history may be cut anywhere and may hold backtracks, redos
// and the output of a restarted run appended to the history it resumed.
//
// Nothing of the history is trusted: the number of step 0 must be the number being proved,
// every complete step must satisfy 4N = A^2 + D*B^2 and m = N + 1 - A (D >= 2), and its order
// (m, N - 1 or N + 1) divided by its factors must be exactly the number of the step after it;
// every number must be a probable prime. The proof of the rebuilt steps is made again.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/bignum/bignat.h"
#include "core/common/settings.h"
#include "core/factorlist/factor_list.h"
#include "core/prove/cert.h"
#include "core/prove/history.h"

namespace orpa {

// Reads the history in file for the number n into tabcert (kTabCertSize records): records 0 to
// last - 1 are the complete steps, with their square roots of -D; record last holds the number
// of the step to search again and, in rgD, the rank to start after. Returns kRead; kNoFile
// when the file cannot be opened ("No such file" on the error stream); kRefused when the
// history is refused (a step beyond the table, a D the list lacks, numbers that do not chain;
// the reason is printed).
// proved, when given, is called once the chain holds, with the table and last; it returns for
// each step 0 to last whether a proof of it is at hand, and those steps get no square root
// (the proof of a CM step computes the root it lacks).
using ProvedSteps = std::function<std::vector<char>(const cert* tabcert, int last)>;
enum class RestartRead { kRead, kNoFile, kRefused };
RestartRead ReadRestart(cert* tabcert, int& last, const std::string& file, const BigNat& n,
                        const ProvedSteps& proved = nullptr);

// The proof records kept beside the history in file (file.proofs, see core/prove/history.h),
// with their lines, in file order; a line that is not a whole record (cut by a kill, damaged)
// is skipped. Nothing is checked beyond the form: the caller checks each proof before use.
// No file gives no record.
struct ProofLine {
  std::string text;  // the line, newline included
  ProofRecord record;
};
std::vector<ProofLine> ReadProofRecords(const std::string& file);

// One step as the history gives it.
struct HistoryStep {
  BigNat N;
  int D = 0;
  int rank = 0;  // rank of the last discriminant tried
  BigInt A, B;
  BigNat m;
  BigNat root;  // the square root of -D the search found (a history file has it), 0 if none
  FactorList factors;
};

// Stores a complete step into rec (N, D, rgD, h, g; for D >= 2 also A, B, m, mlen, and the
// root when the step gives one below N, else an empty root), moving its factor list. N must be
// above 1. Returns 1, or 0 when the discriminant list holds no entry for D ("%!% No h and g for
// D=..." printed).
int FillRecord(cert& rec, HistoryStep& st);

}  // namespace orpa
