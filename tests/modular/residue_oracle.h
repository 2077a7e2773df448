// tests/modular/residue_oracle.h — residues to and from GMP integers for the tests.
#pragma once

#include <gtest/gtest.h>

#include "core/modular/zn.h"
#include "tests/bignum/gmp_oracle.h"

namespace orpa {

inline mpz_class Value(const Residue& x) {
  return test::Mpz(ZnToNat(x));
}

inline Residue Make(const mpz_class& v, Zn& zn) {
  Residue x = ZnNew(zn);
  ZnSetNat(x, test::Nat(v), zn);
  return x;
}

// The invariants every operation keeps: room for nl + 1 digits, value below n, normalised
// length, zero digits from the length up to index nl.
inline void ExpectCanonical(const Residue& x, const Zn& zn) {
  ASSERT_GE(static_cast<int>(x.d.size()), zn.nl + 1);
  EXPECT_LT(Value(x), test::Mpz(ZnModulus(zn)));
  EXPECT_EQ(x.len, NatNormLen(x.data(), zn.nl + 1));
  for (int i = x.len; i <= zn.nl; i++) EXPECT_EQ(x.d[i], 0u) << "digit " << i;
}

}  // namespace orpa
