#include "core/common/token_reader.h"

#include <cctype>

namespace orpa {

TokenRead ReadBoundedToken(FILE* in, std::string& tok, size_t max, LongToken long_token) {
  tok.clear();
  int c;
  do c = getc(in);
  while (c != EOF && isspace(c));
  if (c == EOF) return TokenRead::kEnd;
  while (c != EOF && !isspace(c)) {
    if (tok.size() == max) {
      if (long_token == LongToken::kSkipRest) {
        while (c != EOF && !isspace(c)) c = getc(in);
        if (c != EOF) ungetc(c, in);
      }
      return TokenRead::kTooLong;
    }
    tok.push_back(static_cast<char>(c));
    c = getc(in);
  }
  if (c != EOF) ungetc(c, in);
  return TokenRead::kToken;
}

}  // namespace orpa
