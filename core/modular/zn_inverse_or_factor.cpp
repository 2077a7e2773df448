#include "core/modular/zn_inverse_or_factor.h"

#include <cstdio>

namespace orpa {

int ZnInverseOrFactor(Residue& z, const Residue& x, Zn& zn) {
  if (ZnInverse(z, x, zn)) return 1;
  printf("%% Factor found ");
  ZnPrint(z);
  printf("\n");
  return 0;
}

}  // namespace orpa
