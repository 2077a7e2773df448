// prover/front_io.h — the input tokens and verdict lines of the prover's front end, shared
// by the input loop and the restart procedure.
#pragma once

#include <cstdio>

#include "core/common/settings.h"

namespace orpa {

enum TokenStatus { kTokenRead, kTokenEnd, kTokenTooLong };

// Reads one whitespace-delimited token of at most cap bytes into buf (NUL added; the token
// itself may hold NUL bytes, which no digit test accepts) and its length into len. The
// delimiter is left in the stream, so that a comment can echo the rest of its line.
TokenStatus ReadToken(FILE* in, char* buf, int cap, int& len);

// Echoes the comment token and the rest of its line, consuming the end of line; the echo
// also stops where the input ends. One carriage return before the end of the line (a CRLF
// file) is not echoed.
void EchoComment(FILE* in, const char* token, int len);

// len when all len characters of s are decimal digits, else 0.
int IsDecimalString(const char* s, int len);

// The token becomes the certificate label, cut (with a warning) to the field's 49 characters.
void SetLabel(CertOutput& co, const char* token);

// Reads tokens until one is a number, which is left in buf (cap bytes and a NUL) with its
// length in len, and returns kTokenRead; kTokenEnd when the input ends first. Labels become
// the certificate label, comments are echoed, other tokens are reported as invalid; with
// prompt, "Enter number to test:" comes before every token. A token longer than cap ends the
// program with status 1. Its lines go through OutPrintf, so that a reader that runs ahead of
// the numbers before it may capture them.
// Limit of one input token (characters).
constexpr int ORPASTRMAX = 3000;

TokenStatus NextNumber(FILE* in, CertOutput& co, char* buf, int cap, int& len, bool prompt);

// The verdict line of codes 1 (prime), 2 (probable prime: a run with -N, which proves
// nothing), 3 (composite) and 4 (cannot conclude); below verbosity 0 the characters "1", "p",
// "0", "?" with a flush. Other codes print nothing.
void PrintVerdict(int verdict);

}  // namespace orpa
