// Bounded reading of Primo certificates: lines, sections and values.
#include "checker/primo_reader.h"

#include <algorithm>
#include <cctype>

#include "core/common/output.h"

namespace orpa {

namespace {

// A string of blanks alone gives the empty string. The cast keeps bytes above 127 from reaching
// isspace as negative values, for which it is undefined.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

bool IsSectionLine(const std::string& t) {
  return t.size() >= 2 && t.front() == '[' && t.back() == ']';
}

// An empty tail fails too, which is how ParsePrimoValue refuses a lone "-" or "$".
bool AllOf(const std::string& s, size_t from, int (*pred)(int)) {
  if (from >= s.size()) return false;
  for (size_t i = from; i < s.size(); ++i)
    if (!pred(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

}  // namespace

bool PrimoReader::ReadLine(std::string& line) {
  line.clear();
  int c = getc(in_);
  // The end counts only before the first character, so a last line without a newline is still
  // returned.
  if (c == EOF) return false;
  ++line_;
  for (; c != EOF && c != '\n'; c = getc(in_)) {
    if (static_cast<int>(line.size()) >= kPrimoLineMax) {
      OutPrintf("%%!%% Line %ld is longer than %d characters\n", line_, kPrimoLineMax);
      // The stream is left in the middle of the line, so NextSection refuses to go on once this is
      // set.
      failed_ = true;
      return false;
    }
    line.push_back(static_cast<char>(c));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (first_) {
    first_ = false;
    // A UTF-8 byte order mark would keep the first line from starting with "[", and it would not
    // be seen as a section.
    if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
  }
  return true;
}

// A section ends where the next one begins, so its reader has to consume that next section line.
// It is parked in pending_ with its number, and the following call starts from it.
bool PrimoReader::NextSection(PrimoSection& s, const std::vector<std::string>& wanted) {
  if (failed_) return false;
  std::string line;
  while (!have_pending_) {
    if (!ReadLine(line)) return false;
    std::string t = Trim(line);
    if (IsSectionLine(t)) {
      pending_ = t;
      pending_line_ = line_;
      have_pending_ = true;
    }
  }
  have_pending_ = false;
  section_line_ = pending_line_;
  s.name = pending_.substr(1, pending_.size() - 2);
  s.keys.clear();
  while (ReadLine(line)) {
    std::string t = Trim(line);
    if (IsSectionLine(t)) {
      pending_ = t;
      pending_line_ = line_;
      have_pending_ = true;
      return true;
    }
    // The split is at the first "=", so a value may contain more of them. A repeated key is kept
    // each time and counts towards the limit.
    size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    std::string key = Trim(t.substr(0, eq));
    if (std::find(wanted.begin(), wanted.end(), key) == wanted.end()) continue;
    if (static_cast<int>(s.keys.size()) >= kPrimoKeysMax) {
      OutPrintf("%%!%% Section [%s] has more than %d keys\n", s.name.c_str(), kPrimoKeysMax);
      failed_ = true;
      return false;
    }
    s.keys.emplace_back(key, Trim(t.substr(eq + 1)));
  }
  // Running out of lines completes the last section; a line that was too long does not.
  return !failed_;
}

bool ParsePrimoValue(const std::string& text, BigInt& v) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  int base = 10;
  if (text.compare(i, 1, "$") == 0) {
    base = 16;
    i += 1;
  } else if (text.compare(i, 2, "0x") == 0 || text.compare(i, 2, "0X") == 0) {
    base = 16;
    i += 2;
  }
  if (text.size() - i > static_cast<size_t>(kPrimoDigitsMax)) return false;
  // Checked before the conversion because mpz_set_str would also accept white space. For "-$1F", i
  // is 2 here and the digits 1F give 31, then -31.
  if (!AllOf(text, i, base == 16 ? isxdigit : isdigit)) return false;
  if (mpz_set_str(v.get_mpz_t(), text.c_str() + i, base) != 0) return false;
  if (negative) v = -v;
  return true;
}

}  // namespace orpa
