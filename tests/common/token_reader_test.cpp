// The one bounded token reader: what a token is, where its bound cuts, and what is left in
// the stream after each read.
#include "core/common/token_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orpa {
namespace {

struct Read {
  TokenRead r;
  std::string tok;
};

// Every read of the text with the bound until the end (or ten reads), and the character left
// after the first read.
std::vector<Read> ReadAll(const std::string& text, size_t max, LongToken lt, int& after_first) {
  std::string copy = text;
  FILE* f = fmemopen(copy.data(), copy.size(), "r");
  std::vector<Read> reads;
  std::string tok;
  after_first = -2;
  for (int i = 0; i < 10; ++i) {
    const TokenRead r = ReadBoundedToken(f, tok, max, lt);
    reads.push_back({r, tok});
    if (i == 0) {
      after_first = getc(f);
      if (after_first != EOF) ungetc(after_first, f);
    }
    if (r == TokenRead::kEnd) break;
  }
  fclose(f);
  return reads;
}

TEST(TokenReader, TokensBoundsAndWhatIsLeft) {
  using R = TokenRead;
  struct Case {
    std::string text;
    size_t max;
    LongToken lt;
    std::vector<Read> reads;
    int after_first;  // the character the first read left in the stream
  };
  const Case cases[] = {
      {"", 5, LongToken::kStop, {{R::kEnd, ""}}, EOF},
      {" \n\t \r\n", 5, LongToken::kStop, {{R::kEnd, ""}}, EOF},
      {"  ab\tcd\n",
       5,
       LongToken::kStop,
       {{R::kToken, "ab"}, {R::kToken, "cd"}, {R::kEnd, ""}},
       '\t'},
      {"abcde", 5, LongToken::kStop, {{R::kToken, "abcde"}, {R::kEnd, ""}}, EOF},
      {std::string("a\0b c", 5),
       5,
       LongToken::kStop,
       {{R::kToken, std::string("a\0b", 3)}, {R::kToken, "c"}, {R::kEnd, ""}},
       ' '},
      // One character past the bound is read; the rest stays, or is dropped.
      {"abcdefgh x",
       5,
       LongToken::kStop,
       {{R::kTooLong, "abcde"}, {R::kToken, "gh"}, {R::kToken, "x"}, {R::kEnd, ""}},
       'g'},
      {"abcdefgh x",
       5,
       LongToken::kSkipRest,
       {{R::kTooLong, "abcde"}, {R::kToken, "x"}, {R::kEnd, ""}},
       ' '},
      {"abcdefgh", 5, LongToken::kSkipRest, {{R::kTooLong, "abcde"}, {R::kEnd, ""}}, EOF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int after = 0;
    const std::vector<Read> got = ReadAll(c.text, c.max, c.lt, after);
    ASSERT_EQ(got.size(), c.reads.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].r, c.reads[i].r) << i;
      EXPECT_EQ(got[i].tok, c.reads[i].tok) << i;
    }
    EXPECT_EQ(after, c.after_first);
  }
}

}  // namespace
}  // namespace orpa
