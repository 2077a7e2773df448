/*
 * Writes and reads the header text of a discriminant entry, using one cursor that moves forward
 * through the string. ParseHeader builds on ReadLong and SkipSpace and stops at the first
 * malformed part with a message.
 */
#include "core/classpoly/list_format.h"

#include <cctype>
#include <cstdlib>

namespace orpa::classpoly {

namespace {

constexpr size_t kMaxFactors = 19;

bool ReadLong(const std::string& text, size_t& pos, bool allow_sign, long& v) {
  size_t start = pos;
  if (allow_sign && pos < text.size() && (text[pos] == '-' || text[pos] == '+')) ++pos;
  size_t digits = pos;
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) ++pos;
  // Eighteen digits always fit a 64-bit long, so strtol cannot overflow here.
  if (pos == digits || pos - digits > 18) return false;
  v = std::strtol(text.c_str() + start, nullptr, 10);
  return true;
}

void SkipSpace(const std::string& text, size_t& pos) {
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
}

}  // namespace

std::string FormatHeader(const ListEntry& e) {
  std::string s = "((";
  for (size_t i = 0; i < e.factors.size(); ++i) {
    if (i) s += ' ';
    s += std::to_string(e.factors[i]);
  }
  // Only the factor list is closed; the outer parenthesis stays open for whatever follows, as in
  // "((4 5) 20 2".
  s += ") " + std::to_string(e.D) + " " + std::to_string(e.h);
  return s;
}

bool ParseHeader(const std::string& text, size_t& pos, ListEntry& e, std::string& error) {
  // Clears old factors first, since the loop below appends. After a failure e holds the fields
  // read so far.
  e = ListEntry{};
  if (text.compare(pos, 2, "((") != 0) {
    error = "missing \"((\"";
    return false;
  }
  pos += 2;
  SkipSpace(text, pos);
  long v;
  if (!ReadLong(text, pos, true, v)) {
    error = "bad first factor";
    return false;
  }
  e.factors.push_back(v);
  // Takes one blank per factor, so a double blank or a blank before ")" fails as a bad factor.
  while (pos < text.size() && text[pos] == ' ') {
    ++pos;
    if (!ReadLong(text, pos, false, v)) {
      error = "bad factor";
      return false;
    }
    e.factors.push_back(v);
  }
  if (pos >= text.size() || text[pos] != ')') {
    error = "factor list not closed";
    return false;
  }
  ++pos;
  if (e.factors.size() > kMaxFactors) {
    error = "more than 19 factors";
    return false;
  }
  SkipSpace(text, pos);
  if (!ReadLong(text, pos, false, e.D)) {
    error = "bad D";
    return false;
  }
  SkipSpace(text, pos);
  if (!ReadLong(text, pos, true, e.h)) {
    error = "bad h";
    return false;
  }
  return true;
}

}  // namespace orpa::classpoly
