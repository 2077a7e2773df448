// core/modular/kernel.h — which arithmetic kernel runs the products of residues: the vector
// kernel of zn_ifma.h, where the processor has AVX-512 IFMA, or the portable code (GMP's mpn
// layer and our own reductions).
//
// The environment variable ORPA_KERNEL chooses: unset, empty or `auto` takes the fastest
// kernel the processor runs, `portable` the portable code on any processor, `ifma` (or
// `avx512-ifma`) the vector kernel. The programs refuse any other value, and `ifma` on a
// processor without it (CheckKernelRequest); the library itself takes `auto` for them.
//
// A context takes its kernel at its first product: Zn keeps the vector kernel's form of its
// modulus from then on, and its copies share it. So a KernelOverrideScope steers the contexts
// made and first used while it lives; a context brought in from before keeps its kernel.
#pragma once

#include <cstdio>

namespace orpa {

enum class KernelRequest { kAuto, kPortable, kIfma, kUnknown };

// The request that the text names (null or empty: kAuto).
KernelRequest ParseKernelRequest(const char* text);

// The request of ORPA_KERNEL (read once, on the first call).
KernelRequest EnvironmentKernelRequest();

// False when ORPA_KERNEL is `portable` or a KernelOverrideScope lives: the vector kernel is
// then not used even where the processor has it. IfmaAvailable() consults it.
bool VectorKernelAllowed();

// The kernel that products take now: "avx512-ifma" or "portable".
const char* KernelName();

// True when ORPA_KERNEL can be followed on this processor; else a "%!%" line on err saying
// why and false (the programs then stop with status 1).
bool CheckKernelRequest(FILE* err);

// For the tests: while one lives, IfmaAvailable() returns 0 in every thread of the process,
// so that the contexts made inside take the portable path on any processor (see above).
// Scopes nest.
class KernelOverrideScope {
 public:
  KernelOverrideScope();
  ~KernelOverrideScope();
  KernelOverrideScope(const KernelOverrideScope&) = delete;
  KernelOverrideScope& operator=(const KernelOverrideScope&) = delete;
};

}  // namespace orpa
