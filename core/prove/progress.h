// core/prove/progress.h — the progress line of a proof: one line on the error stream, rewritten
// in place, with the phase, the step, the digits of the current number against the first, the
// time spent in the phase and an estimate of the time it has left.
//
// It is drawn only once the front end has enabled it (a terminal on the error stream at
// verbosity 0); it is written where the cursor stands and the cursor is put back there, so that
// what standard output prints next takes its place. Only the thread that owns the streams draws.
#pragma once

#include "core/bignum/bignat.h"

namespace orpa {

// Enables the line (set by the front end before any proof; off by default).
void EnableProgress(bool on);
bool ProgressEnabled();

// A new number: the phase clock starts and n is the first number.
void ProgressStartNumber(const BigNat& n);
// The descent begins step k of the number n.
void ProgressDescent(int k, const BigNat& n);
// The proving phase has printed step `step` (of `steps`), of `digits` digits; the steps proved
// so far weigh done out of total (ProgressWeight of their digits).
void ProgressProofs(int step, int steps, int digits, double done, double total);
// Erases the line (before other output, and at the end of a phase).
void ProgressClear();
// The weight of a step of a d-digit number in the estimates.
double ProgressWeight(int digits);

}  // namespace orpa
