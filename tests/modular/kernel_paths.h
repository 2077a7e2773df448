// tests/modular/kernel_paths.h — an arithmetic test on each kernel that the processor runs.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/modular/kernel.h"
#include "core/modular/zn_ifma.h"

namespace orpa::test {

// Runs body on the default kernel and, where that is the vector kernel, once more with the
// portable path forced. Body makes its own contexts (and random numbers), so that both runs
// see the same cases and the second one really takes the portable path (core/modular/kernel.h).
template <class Body>
void OnEachKernel(const Body& body) {
  {
    SCOPED_TRACE(std::string("kernel ") + KernelName());
    body();
  }
  if (!IfmaAvailable()) return;
  KernelOverrideScope portable;
  SCOPED_TRACE("kernel portable (forced)");
  body();
}

}  // namespace orpa::test
