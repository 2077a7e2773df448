#include "core/factor/trial_division.h"

#include "core/factor/prime_table.h"

namespace orpa {

namespace {

// Divides n by p as often as it divides; returns the count.
int DivideOut(BigNat& n, Digit p) {
  int j = 0;
  // Zero is divisible by every p, so without the first test the loop would not end.
  while (!NatIsZero(n) && mpn_mod_1(n.data(), n.len(), p) == 0) {
    mpn_divrem_1(n.data(), 0, n.data(), n.len(), p);
    NatNormalise(n);
    ++j;
  }
  return j;
}

void ShiftRight(BigNat& n, mp_bitcnt_t bits) {
  const int limbs = static_cast<int>(bits / kDigitBits);
  const unsigned rest = static_cast<unsigned>(bits % kDigitBits);
  n.d.erase(n.d.begin(), n.d.begin() + limbs);
  // mpn_rshift takes counts from 1 to 63, so a shift by whole limbs skips it.
  if (rest) mpn_rshift(n.data(), n.data(), n.len(), rest);
  NatNormalise(n);
}

}  // namespace

bool TrialDivision(BigNat& n, const std::string& path, FactorList& list, uint32_t bound,
                   int& nfactors) {
  nfactors = 0;
  if (NatIsZero(n)) return false;
  const mp_bitcnt_t twos = mpn_scan1(n.data(), 0);
  if (twos > 0) {
    ShiftRight(n, twos);
    PushFactor(list, NatFromUint(2), static_cast<int>(twos), kFactorPrime);
    ++nfactors;
  }
  // One prime past the bound decides whether the cofactor left is prime.
  const PrimeSpan primes =
      PrimeTableOf(path).UpTo(bound >= 0x7ffffffe ? 0x7fffffff : static_cast<int>(bound) + 1);
  uint64_t last = 2;
  for (int p : primes) {
    last = static_cast<uint64_t>(p);
    if (last > bound || NatIsOne(n)) break;
    const int j = DivideOut(n, static_cast<Digit>(p));
    if (j > 0) {
      PushFactor(list, NatFromUint(last), j, kFactorPrime);
      ++nfactors;
    }
  }
  if (NatIsOne(n)) return true;
  if (NatBits(n) <= 64 && NatToUint64(n) < last * last) {
    PushFactor(list, n, 1, kFactorPrime);
    ++nfactors;
    n = NatFromUint(1);
    return true;
  }
  return false;
}

}  // namespace orpa
