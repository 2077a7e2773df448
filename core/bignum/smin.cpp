#include "core/bignum/smin.h"

namespace orpa {

BigNat Smin(const BigNat& N) {
  BigInt r = sqrt(IntFromNat(N));
  return NatFromInt(r + 2 * BigInt(sqrt(r)) + 6);
}

}  // namespace orpa
