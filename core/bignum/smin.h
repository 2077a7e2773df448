// core/bignum/smin.h — the size that the proven part of a curve order must exceed.
#pragma once

#include "core/bignum/bignat.h"

namespace orpa {

// floor(sqrt(N)) + 2*floor(sqrt(floor(sqrt(N)))) + 6, which exceeds (N^(1/4) + 1)^2.
BigNat Smin(const BigNat& N);

// Whether r > (n^(1/4) + 1)^2, decided exactly in integers (n >= 0): the size a prime order
// of a point must exceed for a curve modulo n to prove n prime.
bool ExceedsQuarticBound(const BigInt& r, const BigInt& n);

}  // namespace orpa
