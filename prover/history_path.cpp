#include "prover/history_path.h"

#include <unistd.h>

namespace orpa {

std::string HistoryPathFor(const BigNat& n, const CertOutput& co, const HistoryOptions& opts,
                           const std::string& resumed_from) {
  if (!opts.enabled || settings.kestin) return "";
  if (!opts.path.empty()) return opts.path;
  std::string digits;
  NatToString(digits, n, 10);
  if (static_cast<int>(digits.size()) < kHistoryMinDigits) return "";
  if (co.enabled) return co.file + ".history";
  const std::string suffix = ".history";
  if (resumed_from.size() > suffix.size() &&
      resumed_from.compare(resumed_from.size() - suffix.size(), suffix.size(), suffix) == 0)
    return resumed_from;
  return "orpa-" + std::to_string(static_cast<long>(getpid())) + ".history";
}

}  // namespace orpa
