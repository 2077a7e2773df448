// checker/check_pari.h — checking PARI/GP ECPP certificates.
//
// A certificate is a GP vector of steps [N, t, s, a, [x, y]], as GP's primecert returns it and
// write() puts it in a file (one certificate after the other), or a lone integer below 2^64.
// Step i proves N_i prime provided q_i = m_i/s_i is prime (m_i = N_i + 1 - t_i): q_i is the N
// of the next step, and the last q must pass the deterministic word test below 2^64. Each step
// checks, in exact integer arithmetic: N > 1 prime to 6, t^2 < 4N, s > 0 dividing m,
// q > (N^(1/4) + 1)^2, the curve y^2 = x^3 + a x + b through the point (b = y^2 - x^3 - a x
// mod N) with 4a^3 + 27b^2 prime to N, [s]P != O and [q][s]P = O by scalar multiplications
// whose zero tests hold modulo every prime factor of N (EcGuarded). A failed condition prints
// one "%!%" line.
#pragma once

#include <cstdio>

#include "core/bignum/bignat.h"

namespace orpa {

// Whether the file looks like a PARI/GP certificate: after blanks, "[" and then "[" or "]"
// (a Primo file starts "[PRIMO"), or nothing but one integer. The file must be seekable
// (otherwise: false); its position is put back at the start.
bool IsPariFile(FILE* in);

// Checks the certificates of `in`: one line per step ("%3d: %6s y|n time", kind "EC", and
// "small" for the test of the last q) and the verdict line of each certificate. With
// threads > 1 the steps of a certificate are checked on that many threads; the lines are
// those of one thread (times aside). Returns true when the file held at least one
// certificate and all of them were valid.
bool CheckPariFile(FILE* in, int threads = 1);

// One step; q receives m/s when s divides m (else 0).
bool PariStepTest(const BigInt& N, const BigInt& t, const BigInt& s, const BigInt& a,
                  const BigInt& x, const BigInt& y, BigInt& q);
// The end of the chain: 1 < q < 2^64 and q prime.
bool PariSmallPrimeTest(const BigInt& q);

}  // namespace orpa
