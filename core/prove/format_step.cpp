#include "core/prove/format_step.h"

#include "core/bignum/smin.h"
#include "core/common/settings.h"
#include "core/prove/descent.h"

namespace orpa {

bool CertFormatExpressesStep(int D, SearchResult result, Factor* list, const BigNat& n,
                             const BigNat& next) {
  const bool pari = IsPariFormat(settings.cert.format);
  if ((!IsPrimoFormat(settings.cert.format) && !pari) || NatBits(n) <= 64) return true;
  if (pari && D < 2) return false;
  const Factor* largest = result == kSearchFactored ? LargestFactor(list) : nullptr;
  if (result == kSearchFactored && largest == nullptr) return false;
  const BigInt q = IntFromNat(largest ? largest->f : next), N = IntFromNat(n);
  if (mpz_even_p(q.get_mpz_t())) return false;
  if (D >= 2) return ExceedsQuarticBound(q, N);
  // q > S = (N -/+ 1)/q exactly when q^2 > N -/+ 1.
  return q * q > N + (D == -1 ? -1 : 1);
}

}  // namespace orpa
