// Helpers shared by the factoring tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/factorlist/factor_list.h"
#include "core/modular/zn.h"

namespace orpa::test {

inline std::string PrimeFile() {
  return std::string(ORPA_SOURCE_DIR) + "/Data/difnp5e6.data";
}

inline BigNat Nat(const char* decimal) {
  return NatFromInt(BigInt(decimal));
}
inline Zn ZnOf(const char* decimal) {
  return ZnCreate(Nat(decimal));
}
inline BigInt Modulus(const Zn& zn) {
  return IntFromNat(ZnModulus(zn));
}

// The list's product times the cofactor gives back the number.
inline void ExpectMultipliesBack(const Factor* list, const Zn& cofactor, const BigInt& n) {
  EXPECT_EQ(IntFromNat(FactorProduct(list)) * Modulus(cofactor), n);
}

// The node holding f, or null.
inline const Factor* Find(const Factor* list, const BigInt& f) {
  for (; list; list = list->next.get())
    if (IntFromNat(list->f) == f) return list;
  return nullptr;
}

}  // namespace orpa::test
