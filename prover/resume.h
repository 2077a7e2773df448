// prover/resume.h — the -R front end: resuming an interrupted proof of the first input number
// from the history of a verbose run.
#pragma once

#include <cstdio>
#include <string>

#include "core/common/settings.h"
#include "prover/history_path.h"

namespace orpa {

// The whole procedure: reads the first number of in (labels and comments as the input loop
// treats them; the stream is neither read further nor closed), rebuilds the steps of the
// history in file, searches the interrupted step again from its rank, proves the chain, prints
// the verdict and, for a prime with certificate output enabled, writes the certificate.
// After the number, the time lines of the input loop. The proof goes on keeping a history as
// opts asks (HistoryPathFor). Returns the exit status: 0 (also when no chain was found: then
// there is no verdict), 1 when the history cannot be opened or is refused, or when the
// certificate cannot be written.
int Restart(FILE* in, CertOutput& co, const std::string& file, const HistoryOptions& opts);

}  // namespace orpa
