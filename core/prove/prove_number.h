// core/prove/prove_number.h — the proving driver the front end calls for every number that
// survived the quick trial division.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/bignum/bignat.h"
#include "core/modular/zn.h"
#include "core/modular/zn_prime.h"
#include "core/prove/cert.h"
#include "core/prove/descent.h"

namespace orpa {

// Decides the nl-digit number n (n > 1): the probable-prime test, the descent into tabcert
// (kTabCertSize records owned by the caller, ranks reset by the caller), then the proving
// phase (each step proved as it is found in nodelay mode). Returns a verdict code: the test's
// code when n is not a probable prime (3 composite, 5 perfect square, 4), 4 when no chain was
// found or a later number of the chain failed, 1 when every step and the final prime were
// proved, the code of step 0 when it failed. With -N a complete chain gives 2 (probable
// prime) after the warning that nothing was proved. ncert is the index of the last record (the
// final prime's after a proof), -1 when there is none. With a history path (and a current
// history, core/prove/history.h) the history of a probable prime is started there.
Verdict ProveNumber(cert* tabcert, int& ncert, const Digit* n, int nl,
                    const std::string& history_path = "");

// What ProveChain found.
struct ProofResult {
  Verdict verdict = kUndecided;  // as ProveNumber's; the descent's when no chain was found
  bool chained = false;          // the descent found a complete chain
  int depth = -1;                // index of the last record (the final prime's after a proof)
  int steps = 0;            // steps of the chain the descent built (depth + 1 before the proof)
  double build_s = 0;       // CPU seconds of the descent
  double prove_s = 0;       // CPU seconds of the proving phase
  double build_wall_s = 0;  // wall-clock seconds of the descent
  double prove_wall_s = 0;  // wall-clock seconds of the proving phase
};

// The one proof driver: builds the chain of the number of zn after the records 0 to depth of
// tabcert (depth = -1 for a new number; records already proved in nodelay mode count as
// proved), proves it (not with -N, which gives 2 for a complete chain) and returns the verdict
// with the times. In prime-order mode the first step found is proved and the program ends.
// Prints only what the descent and the proving phase print; the callers print the rest, and
// between_phases (when given) runs after a complete descent, before the proving phase. stats,
// when given, receives the descent's counts. resumed holds proofs of steps made before (read
// back from a history and checked, in delay mode): a step whose record and next number are
// still those of such a proof takes it instead of being proved again. The steps found and the
// proofs made go to the current history (core/prove/history.h).
struct ResumedProof {
  int k = 0;
  cert step;    // the proved record
  BigNat next;  // the next number it was proved with
};
ProofResult ProveChain(cert* tabcert, int depth, const Zn& zn,
                       const std::function<void(const ProofResult&)>& between_phases = nullptr,
                       DescentStats* stats = nullptr, std::vector<ResumedProof>* resumed = nullptr);

}  // namespace orpa
