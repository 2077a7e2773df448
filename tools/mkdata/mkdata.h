// tools/mkdata — the generator of the shipped data directory.
#pragma once

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/classpoly/classpoly.h"
#include "core/classpoly/list_format.h"
#include "tools/mkdata/data_check.h"

namespace orpa::mkdata {

// Writes the prime-difference file for every odd prime up to limit.
bool WritePrimeDiffs(const std::string& path, int limit);

// The discriminant list: D = 0 (the classical tests), 3 and 4, then the fundamental D within
// the rules, ordered by the degree h/g of the polynomial the root finder meets, then by D,
// cut at rules.max_lines lines. Class number one other than 3 and 4 is written h = -1.
// After those lines comes the extension of the rules, up to rules.ext_lines more lines.
std::vector<ListEntry> BuildDiscriminantList(const ListRules& rules);
// The admissible D of the extension, (h/g, D, h) in list order (D in `first` left out).
std::vector<std::tuple<long, long, long>> ExtensionCandidates(const ListRules& rules,
                                                              const std::set<long>& first);
bool WriteDiscriminantList(const std::string& path, const std::vector<ListEntry>& list);

// The factoring bounds per size class (nine integers a line).
bool WriteFactorParams(const std::string& path);

// What the class-invariant files hold, for the summary and the README.
struct WeberStats {
  std::map<int, long> per_code;
  std::map<int, size_t> bytes_per_code;
  long genus_encoded = 0, rational = 0;
  long max_D = 0, max_h = 0, max_degree = 0;
  long max_prec = 0;
  size_t max_digits = 0;
  std::map<std::string, size_t> bytes_per_file;
};

// Computes the record of every list entry other than D = 0, 3, 4 (on `threads` threads) and
// writes them, in list order, to dir/Weber/h<h>g<g>.wwdx, replacing the files there.
bool WriteWeberFiles(const std::string& dir, const std::vector<ListEntry>& list, int threads,
                     WeberStats& stats);

// The README of the data directory, with the coverage of the list and the records.
bool WriteDataReadme(const std::string& path, const std::vector<ListEntry>& list,
                     const ListRules& rules, const WeberStats& stats);

}  // namespace orpa::mkdata
