// prover/history_path.h — where the front end keeps the history of a proof.
#pragma once

#include <string>

#include "core/bignum/bignat.h"
#include "core/common/settings.h"

namespace orpa {

// Proofs of numbers of at least this many digits keep a history without being asked to.
constexpr int kHistoryMinDigits = 200;

// The history options of the command line.
struct HistoryOptions {
  std::string path;     // --history <path>: where the history of a proof is kept
  bool enabled = true;  // false after --no-history
  bool keep = false;    // --keep-history: kept after the proof ends
};

// The history file of the proof of n, or "" for none. None with --no-history or in prime-order
// mode (-T, -D); --history <path> gives path for every number; otherwise numbers of at least
// kHistoryMinDigits digits get <file>.history with -A/-C <file>, else resumed_from when a
// resumed run reads a file whose name ends in ".history", else orpa-<pid>.history in the
// current directory.
std::string HistoryPathFor(const BigNat& n, const CertOutput& co, const HistoryOptions& opts,
                           const std::string& resumed_from = "");

}  // namespace orpa
