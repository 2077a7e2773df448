#include "checker/quartic_bound.h"

namespace orpa {

// Let t = N^(1/4) >= 0 and, for q >= 0, s = sqrt(q) and u = q - 1. Then
//
//   u^2 - N - 4 t^2 s = (s^2 - 1)^2 - t^4 - 4 t^2 s
//                     = (s^2 + 1)^2 - (t^2 + 2 s)^2
//                     = ((s - 1)^2 - t^2) * ((s + 1)^2 + t^2),                    (*)
//
// whose last factor is positive. Claim: q > (t + 1)^2 if and only if
//
//   (a) q > 1,   (b) u^2 > N,   (c) (N - u^2)^2 > 16 N q.
//
// If q > (t + 1)^2, then s > t + 1 >= 1, which is (a), and (s - 1)^2 > t^2, so by (*)
// u^2 - N > 4 t^2 s >= 0: that is (b), and squaring both sides, as (4 t^2 s)^2 = 16 N q, (c).
// Conversely, (a) gives s > 1, and (b) makes u^2 - N positive, so that (c) gives
// u^2 - N > 4 t^2 s; by (*) then (s - 1)^2 > t^2, and since s - 1 > 0 and t >= 0, s - 1 > t,
// that is q > (t + 1)^2.
// (c) alone is not enough: q = 2, N = 100 and q = 0, N = 0 satisfy it and lie below the bound.
bool AboveQuarticBound(const mpz_class& q, const mpz_class& N) {
  if (q <= 1) return false;
  const mpz_class u = q - 1;
  const mpz_class u2 = u * u;
  if (u2 <= N) return false;
  const mpz_class d = u2 - N;
  return d * d > 16 * N * q;
}

}  // namespace orpa
