#include "prover/front_io.h"

#include <cctype>
#include <cstring>
#include <string>

#include "core/common/diagnostics.h"
#include "core/common/output.h"
#include "core/common/token_reader.h"
#include "prover/cmdline.h"
#include "prover/expression.h"

namespace orpa {

TokenStatus ReadToken(FILE* in, char* buf, int cap, int& len) {
  std::string tok;
  const TokenRead r = ReadBoundedToken(in, tok, static_cast<size_t>(cap));
  if (r != TokenRead::kToken) return r == TokenRead::kEnd ? kTokenEnd : kTokenTooLong;
  len = static_cast<int>(tok.size());
  memcpy(buf, tok.data(), tok.size());
  buf[len] = '\0';
  return kTokenRead;
}

void EchoComment(FILE* in, const char* token, int len) {
  OutWrite(stdout, token, len);
  // A carriage return is held back until a character follows it: the one that ends the line
  // of a CRLF file is not echoed.
  bool cr = false;
  int c;
  while ((c = getc(in)) != EOF && c != '\n') {
    if (cr) OutWrite(stdout, "\r", 1);
    cr = c == '\r';
    const char ch = static_cast<char>(c);
    if (!cr) OutWrite(stdout, &ch, 1);
  }
  OutWrite(stdout, "\n", 1);
}

int IsDecimalString(const char* s, int len) {
  for (int i = 0; i < len; i++) {
    if (!isdigit(static_cast<unsigned char>(s[i]))) return 0;
  }
  return len;
}

void SetLabel(CertOutput& co, const char* token) {
  size_t len = strnlen(token, kCertLabelMax + 1);
  size_t kept = len > kCertLabelMax ? kCertLabelMax : len;
  memcpy(co.label, token, kept);
  co.label[kept] = '\0';
  if (len > kCertLabelMax) {
    OutPrintf("%%W%% Label longer than %d characters, cut to %s\n", kCertLabelMax, co.label);
  }
}

TokenStatus NextNumber(FILE* in, CertOutput& co, char* buf, int cap, int& len, bool prompt) {
  for (;;) {
    if (prompt) OutPrintf("Enter number to test:\n");
    const TokenStatus ts = ReadToken(in, buf, cap, len);
    if (ts == kTokenEnd) return kTokenEnd;
    if (ts == kTokenTooLong) Fatal(1, stdout, "%%!%% _runorpa_buf too small, modify ORPASTRMAX\n");
    if (buf[0] == '%') {
      SetLabel(co, buf);
    } else if (buf[0] == '#') {
      EchoComment(in, buf, len);
    } else if (IsDecimalString(buf, len) == 0) {
      // Any other token may be an expression (prover/expression.h).
      std::string why;
      const ExpressionStatus e = EvaluateExpression(buf, len, nullptr, why);
      if (e == kExpressionValue) return kTokenRead;
      if (e == kExpressionSyntax)
        OutPrintf("%% This is not a valid string: I want numbers >= 0\n");
      else
        OutPrintf("%%!%% %s: %s\n", buf, why.c_str());
    } else {
      return kTokenRead;
    }
  }
}

void PrintVerdict(int verdict) {
  static const char* const kLong[] = {nullptr, "This number is prime\n",
                                      "This number is a probable prime (no proof was made: -N)\n",
                                      "This number is composite\n",
                                      "Cannot conclude (try other mode?)\n"};
  static const char kShort[] = {0, '1', 'p', '0', '?'};
  if (verdict < 1 || verdict > 4) return;
  if (settings.orpaverbose >= 0) {
    fputs(kLong[verdict], stdout);
  } else {
    putchar(kShort[verdict]);
    // The short form prints no newline, so a line-buffered stdout would hold it back.
    fflush(stdout);
  }
}

}  // namespace orpa
