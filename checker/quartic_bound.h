// checker/quartic_bound.h — the checker's own test of the size a proven prime order must
// exceed.
#pragma once

#include <gmpxx.h>

namespace orpa {

// Whether q > (N^(1/4) + 1)^2, decided exactly in integers (N >= 0, q of any sign). The
// checker decides the size condition of every elliptic record with this test alone, so that a
// fault in the prover's bound cannot make it accept a step that proves nothing.
bool AboveQuarticBound(const mpz_class& q, const mpz_class& N);

}  // namespace orpa
