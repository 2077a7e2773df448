#include "core/modular/kernel.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/modular/zn_ifma.h"

namespace orpa {

namespace {

std::atomic<int> override_depth{0};

}  // namespace

KernelRequest ParseKernelRequest(const char* text) {
  if (text == nullptr || *text == '\0' || std::strcmp(text, "auto") == 0)
    return KernelRequest::kAuto;
  if (std::strcmp(text, "portable") == 0) return KernelRequest::kPortable;
  if (std::strcmp(text, "ifma") == 0 || std::strcmp(text, "avx512-ifma") == 0)
    return KernelRequest::kIfma;
  return KernelRequest::kUnknown;
}

KernelRequest EnvironmentKernelRequest() {
  static const KernelRequest request = ParseKernelRequest(std::getenv("ORPA_KERNEL"));
  return request;
}

bool VectorKernelAllowed() {
  return EnvironmentKernelRequest() != KernelRequest::kPortable &&
         override_depth.load(std::memory_order_relaxed) == 0;
}

const char* KernelName() {
  return IfmaAvailable() ? "avx512-ifma" : "portable";
}

bool CheckKernelRequest(FILE* err) {
  switch (EnvironmentKernelRequest()) {
    case KernelRequest::kUnknown:
      fprintf(err, "%%!%% ORPA_KERNEL=%s is not a kernel: auto, portable or ifma\n",
              std::getenv("ORPA_KERNEL"));
      return false;
    case KernelRequest::kIfma:
      if (IfmaAvailable()) return true;
      fprintf(err, "%%!%% ORPA_KERNEL=%s: this processor has no AVX-512 IFMA\n",
              std::getenv("ORPA_KERNEL"));
      return false;
    case KernelRequest::kAuto:
    case KernelRequest::kPortable:
      return true;
  }
  return true;
}

KernelOverrideScope::KernelOverrideScope() {
  override_depth.fetch_add(1, std::memory_order_relaxed);
}

KernelOverrideScope::~KernelOverrideScope() {
  override_depth.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace orpa
