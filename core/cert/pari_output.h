// core/cert/pari_output.h — a completed proof as a PARI/GP ECPP certificate: the GP vector
// that GP's read("file") turns into a certificate which primecertisvalid accepts.
//
// Each step [N, t, s, a4, [x, y]] of the vector is a complex-multiplication step of the proof:
// m = N + 1 - t the curve order, q = m/s the next number, the curve y^2 = x^3 + a4 x + b whose b
// the point fixes (b = y^2 - x^3 - a4 x), [s]P != O and [m]P = O. The chain stops at the first
// number below 2^64, which the format leaves to a deterministic test; a number below 2^64
// is its own certificate (the integer alone). Numbers are decimal, the vector on one line as
// GP's write() puts it.
#pragma once

#include <string>

#include "core/bignum/bignat.h"
#include "core/prove/cert.h"

namespace orpa {

// Builds the certificate of n, whose proof is records 0 to ncert of tabcert (ncert = -1: no
// step, n below 100), into text. Returns false, after a "%!%" line naming the step, when a
// step cannot be written in the format (text is then to be discarded).
bool BuildPariCertificate(std::string& text, const cert* tabcert, int ncert, const BigNat& n);

}  // namespace orpa
