// core/bignum/smin.h — the size that the proven part of a curve order must exceed.
#pragma once

#include "core/bignum/bignat.h"

namespace orpa {

// floor(sqrt(N)) + 2*floor(sqrt(floor(sqrt(N)))) + 6, which exceeds (N^(1/4) + 1)^2.
BigNat Smin(const BigNat& N);

}  // namespace orpa
