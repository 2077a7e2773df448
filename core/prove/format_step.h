// core/prove/format_step.h — the steps that the chosen certificate format can express.
#pragma once

#include "core/bignum/bignat.h"
#include "core/factorlist/factor_list.h"
#include "core/prove/descent.h"

namespace orpa {

// Whether the certificate format chosen with -F can express the step of n that a search found:
// D as recorded (-1, 1 or a discriminant), result the factoring's result (kSearchFactored:
// the next number is the largest prime of list; kSearchPrp: it is next). Every format but
// "primo" and "pari" expresses every step. In the Primo format the next number q alone must
// prove a step of n >= 2^64 (the chain stops below): q odd, and q > (n^(1/4) + 1)^2 for an
// elliptic step, q > (n -/+ 1)/q for an N -/+ 1 step. The PARI format has elliptic steps only,
// with the same condition on q.
bool CertFormatExpressesStep(int D, SearchResult result, Factor* list, const BigNat& n,
                             const BigNat& next);

}  // namespace orpa
