#include "core/modular/zn_inverse_or_factor.h"

#include <cstdio>

#include "core/common/output.h"

namespace orpa {

int ZnInverseOrFactor(Residue& z, const Residue& x, Zn& zn) {
  if (ZnInverse(z, x, zn)) return 1;
  OutPrintf("%% Factor found ");
  ZnPrint(z);
  OutPrintf("\n");
  return 0;
}

}  // namespace orpa
