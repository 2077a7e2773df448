#include "core/bignum/smin.h"

namespace orpa {

BigNat Smin(const BigNat& N) {
  BigInt r = sqrt(IntFromNat(N));
  return NatFromInt(r + 2 * BigInt(sqrt(r)) + 6);
}

bool ExceedsQuarticBound(const BigInt& r, const BigInt& n) {
  // With u = r - 1: r > sqrt(n) + 2 n^(1/4) + 1 iff u > sqrt(n) and (u - sqrt(n))^2 > 4 sqrt(n),
  // that is u^2 > n and (u^2 + n)^2 > (2u + 4)^2 n, both sides of the last being positive.
  const BigInt u = r - 1;
  if (u <= 0) return false;
  const BigInt u2 = u * u;
  if (u2 <= n) return false;
  const BigInt lhs = (u2 + n) * (u2 + n);
  const BigInt w = 2 * u + 4;
  return lhs > w * w * n;
}

}  // namespace orpa
