// core/common/token_reader.h — the one reader of whitespace-delimited tokens. Every text input
// that is read token by token (the prover's numbers, certificates in format "c", the data
// files' numbers) reads them here, each caller with the bound that suits its tokens, so that no
// input makes a reader hold more than that bound.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace orpa {

enum class TokenRead {
  kToken,    // tok holds a token of at most max characters
  kEnd,      // the input ended before a token began (tok is empty)
  kTooLong,  // the token has more than max characters (tok holds the first max)
};

// How a token longer than its bound is left in the stream.
enum class LongToken {
  kStop,      // the reading stops after the first character past the bound
  kSkipRest,  // the rest of the token is read and dropped
};

// Skips white space (isspace), then reads the characters up to the next white space or the end
// of the input into tok: at most max of them. The white space that ends a token stays in the
// stream. A token may hold any byte but white space, NUL included.
TokenRead ReadBoundedToken(FILE* in, std::string& tok, size_t max,
                           LongToken long_token = LongToken::kStop);

}  // namespace orpa
