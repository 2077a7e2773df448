// tools/mkdata — the generator of the shipped data directory.
#pragma once

#include <string>
#include <vector>

#include "tools/mkdata/data_check.h"
#include "tools/mkdata/list_format.h"

namespace orpa::mkdata {

// Writes the prime-difference file for every odd prime up to limit.
bool WritePrimeDiffs(const std::string& path, int limit);

// The discriminant list: D = 0 (the classical tests), 3 and 4, then the fundamental D within
// the rules, ordered by the degree h/g of the polynomial the root finder meets, then by D,
// cut at rules.max_lines lines. Class number one other than 3 and 4 is written h = -1.
std::vector<ListEntry> BuildDiscriminantList(const ListRules& rules);
bool WriteDiscriminantList(const std::string& path, const std::vector<ListEntry>& list);

// The factoring bounds per size class (nine integers a line).
bool WriteFactorParams(const std::string& path);

}  // namespace orpa::mkdata
