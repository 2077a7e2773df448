// core/cert/primo_output.h — a completed proof as a certificate in Primo format 4, the
// exchange format that other verifiers and the public prime databases read.
//
// The certificate is a chain of tests N -> R: a complex-multiplication step becomes an
// elliptic test in A,B form (S = m/R, W = N + 1 - m, the curve's a and b centred, and a T
// with T^3 + aT + b a non-zero square whose point P = (T, sqrt(T^3 + aT + b)) has [S]P != O and
// [R][S]P = O: the abscissa of the point of order R that the proving phase found, when it
// found one, else the least T >= 0 for which both products are computed and hold); an N - 1
// or N + 1 step becomes the format's N-1 or N+1 test with a witness B or Q found here. The chain
// stops at the first number below 2^64, which the format's final test proves. Numbers are written
// in "$" hexadecimal with upper-case digits, zero as "0". No [Signature] section is written.
#pragma once

#include <string>

#include "core/bignum/bignat.h"
#include "core/prove/cert.h"

namespace orpa {

// Builds the certificate of n, whose proof is records 0 to ncert of tabcert (ncert = -1: no
// step, n below 100), into text; the label, when not empty, becomes a line of [Comments].
// Returns false, after a "%!%" line naming the step, when a step cannot be written as a test
// of the format (text is then to be discarded).
bool BuildPrimoCertificate(std::string& text, const char* label, const cert* tabcert, int ncert,
                           const BigNat& n);

// The i-th name tried for a certificate appended with -A to `file`: file itself for i = 1,
// then file.2, file.3, ...
std::string PrimoAppendName(const std::string& file, int i);

}  // namespace orpa
