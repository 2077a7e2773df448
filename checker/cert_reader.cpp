// Bounded token, number and list reading for the checker.
#include "checker/cert_reader.h"

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>

#include "core/common/output.h"
#include "core/common/token_reader.h"

namespace orpa {

// Prints the first failure and stays silent afterwards. It returns false in both cases, so callers
// can write "return Fail(...)".
bool CertReader::Fail(const char* format, ...) {
  if (failed_) return false;
  failed_ = true;
  char text[512];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  OutPrintf("%%!%% %s\n", text);
  return false;
}

bool CertReader::NextToken(std::string& tok) {
  tok.clear();
  if (failed_) return false;
  switch (ReadBoundedToken(in_, tok, kCertTokenMax)) {
    case TokenRead::kEnd:
      eof_ = true;
      return false;
    case TokenRead::kTooLong:
      return Fail("Token longer than %d characters", kCertTokenMax);
    case TokenRead::kToken:
      break;
  }
  bytes_ += tok.size();
  return true;
}

bool CertReader::RecordToken(std::string& tok) {
  if (NextToken(tok)) return true;
  if (eof_ && !failed_) return Fail("The file ends inside a record");
  return false;
}

bool CertReader::ReadNumber(BigNat& x) {
  std::string tok;
  if (!RecordToken(tok)) return false;
  return ReadNumberFrom(x, tok);
}

bool CertReader::ReadNumberFrom(BigNat& x, const std::string& first) {
  if (failed_) return false;
  std::string digits;
  std::string piece = first;
  for (;;) {
    // The pieces "123\" and "456" give 123456. A lone backslash adds no digit and continues on the
    // next token.
    bool more = !piece.empty() && piece.back() == '\\';
    size_t n = piece.size() - (more ? 1 : 0);
    for (size_t i = 0; i < n; ++i) {
      if (!isdigit(static_cast<unsigned char>(piece[i])))
        return Fail("Malformed number: %.40s", piece.c_str());
    }
    // The limit covers all pieces together and is checked before the text grows.
    if (digits.size() + n > static_cast<size_t>(kCertDigitsMax))
      return Fail("Number longer than %d digits", kCertDigitsMax);
    digits.append(piece, 0, n);
    if (!more) break;
    if (!RecordToken(piece)) return false;
  }
  // Reached with an empty first piece; tokens read here are nonempty, and the last one ends in a
  // digit.
  if (digits.empty()) return Fail("Malformed number: %.40s", first.c_str());
  x = NatFromString(digits.c_str(), 10);
  return true;
}

bool CertReader::ReadInt(int& v) {
  std::string tok;
  if (!RecordToken(tok)) return false;
  size_t i = tok[0] == '-' ? 1 : 0;
  // Rejects a lone "-" and caps the digits at ten, so value cannot overflow long long before the
  // int range is checked below.
  if (i == tok.size() || tok.size() - i > 10) return Fail("Malformed integer: %.40s", tok.c_str());
  long long value = 0;
  for (; i < tok.size(); ++i) {
    if (!isdigit(static_cast<unsigned char>(tok[i])))
      return Fail("Malformed integer: %.40s", tok.c_str());
    value = value * 10 + (tok[i] - '0');
  }
  if (tok[0] == '-') value = -value;
  if (value > INT_MAX || value < INT_MIN) return Fail("Malformed integer: %.40s", tok.c_str());
  v = static_cast<int>(value);
  return true;
}

bool CertReader::ReadFactorList(std::vector<ReadFactor>& list, int max_count) {
  list.clear();
  int count = 0;
  for (;;) {
    BigNat p;
    if (!ReadNumber(p)) return false;
    // The closing 0 is not counted, so a list of exactly max_count entries is accepted.
    if (NatIsZero(p)) return true;
    // Repeats count too: 2 2 2 3 0 counts four entries but stores two nodes, 2 with exponent 3 and
    // 3 with exponent 1.
    if (++count > max_count) return Fail("List longer than %d entries", max_count);
    // Compares with the last node alone, so 2 3 2 stays three nodes.
    if (!list.empty() && NatCmp(list.back().p, p) == 0) {
      ++list.back().e;
    } else {
      list.push_back(ReadFactor{std::move(p), 1});
    }
  }
}

bool CertReader::ReadWitnessList(std::vector<BigNat>& list, int max_count) {
  list.clear();
  for (;;) {
    BigNat w;
    if (!ReadNumber(w)) return false;
    if (NatIsZero(w)) return true;
    if (static_cast<int>(list.size()) == max_count)
      return Fail("List longer than %d entries", max_count);
    list.push_back(std::move(w));
  }
}

int ListBound(const BigNat& N) {
  // For N = 1000, which has 10 bits, the bound is 13.
  return NatBits(N) + 3;
}

std::string ShortDecimal(const BigNat& N) {
  std::string s;
  NatToString(s, N, 10);
  if (s.size() > 40) s = s.substr(0, 10) + "..." + s.substr(s.size() - 10);
  return s;
}

}  // namespace orpa
