// checker/primo_reader.h — bounded reading of Primo certificates (format 4).
//
// The file is read one line at a time, one section at a time. A line holds at most
// kPrimoLineMax characters and a number at most kPrimoDigitsMax digits, so that no input makes
// the reader hold more than one section of bounded lines. Of a section only the keys that the
// checker needs are kept.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/bignum/bignat.h"

namespace orpa {

// Longest line (characters, without the line end).
constexpr int kPrimoLineMax = 70000;
// Most digits of one number, hexadecimal or decimal.
constexpr int kPrimoDigitsMax = 65000;
// Most key=value pairs kept of one section.
constexpr int kPrimoKeysMax = 16;
// The first line of every certificate.
constexpr const char* kPrimoHeader = "[PRIMO - Primality Certificate]";

// One section: its name (between the brackets) and its key=value lines, in file order, with
// blanks around keys and values removed.
struct PrimoSection {
  std::string name;
  std::vector<std::pair<std::string, std::string>> keys;
};

class PrimoReader {
 public:
  explicit PrimoReader(FILE* in) : in_(in) {}

  // The next section. Lines that are not key=value pairs (free text, blank lines) and keys of
  // other names than `wanted` are dropped as they are read; a section keeps at most
  // kPrimoKeysMax pairs. Returns false at the end of the file, and on an over-long line or too
  // many kept pairs, after a "%!%" line (failed() then tells the error from the end).
  bool NextSection(PrimoSection& s, const std::vector<std::string>& wanted);

  bool failed() const { return failed_; }
  // Number of the line that began the last section returned (1 for the first line).
  long section_line() const { return section_line_; }

 private:
  // One line without its end (a final "\r" dropped); false at the end of the file.
  bool ReadLine(std::string& line);

  FILE* in_;
  bool failed_ = false;
  bool first_ = true;
  long line_ = 0;
  long section_line_ = 0;
  long pending_line_ = 0;
  bool have_pending_ = false;  // a section line read ahead of the section it starts
  std::string pending_;
};

// A value as the format writes it: an optional "-", then "$", "0x" or "0X" and hexadecimal
// digits of either case, or else decimal digits; at most kPrimoDigitsMax digits. False for
// anything else.
bool ParsePrimoValue(const std::string& text, BigInt& v);

}  // namespace orpa
