#include "core/classical/lucas_v.h"

namespace orpa {

BigInt LucasV(const BigInt& P, const BigInt& Q, const BigInt& k, const BigInt& n) {
  const BigInt p = IntMod(P, n), q = IntMod(Q, n);
  // The ladder keeps (V_j, V_(j+1), Q^j) for the leading bits j of k:
  // V_2j = V_j^2 - 2 Q^j and V_(2j+1) = V_j V_(j+1) - P Q^j.
  BigInt v0 = IntMod(2, n), v1 = p, qj = IntMod(1, n);
  if (k <= 0) return v0;
  for (long i = static_cast<long>(mpz_sizeinbase(k.get_mpz_t(), 2)) - 1; i >= 0; --i) {
    const BigInt mid = IntMod(v0 * v1 - p * qj, n);
    if (mpz_tstbit(k.get_mpz_t(), i)) {
      v0 = mid;
      v1 = IntMod(v1 * v1 - 2 * qj * q, n);
      qj = IntMod(qj * qj * q, n);
    } else {
      v1 = mid;
      v0 = IntMod(v0 * v0 - 2 * qj, n);
      qj = IntMod(qj * qj, n);
    }
  }
  return v0;
}

}  // namespace orpa
