// core/classpoly/record_text.h — class-invariant records as text, in the format of the shipped
// files, and the records computed while a number is proved for the discriminants that the
// shipped files lack.
#pragma once

#include <string>

#include "core/classpoly/classpoly.h"
#include "core/classpoly/list_format.h"

namespace orpa::classpoly {

// The text of one record: header, code and g0 (then the genus generators and the
// denominator) on the first line, then one line of G numbers per coefficient, X^(m-1) first;
// ")" closes the last line.
std::string FormatRecord(const ListEntry& e, const ClassRecord& r);

// The record of the fundamental discriminant -D (D > 4; h as the list writes it, -1 for class
// number one), computed by ComputeClassRecord on first use and kept for the rest of the process.
// Null, with the reason in error, when -D is not fundamental, h disagrees with its class number
// or no precision made the rounding certain. The text stays valid until the process ends.
const std::string* ComputedRecordText(long D, long h_listed, std::string& error);

// Puts text in place of the computed record of D (tests: a record that is wrong on purpose).
void ReplaceComputedRecord(long D, const std::string& text);

// How many records were computed, and the CPU seconds spent on them, in this process.
struct ComputedRecordStats {
  long records = 0;
  double seconds = 0;
};
ComputedRecordStats ComputedRecordTotals();

}  // namespace orpa::classpoly
