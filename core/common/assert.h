// core/common/assert.h — checks of the invariants that the headers state.
//
// ORPA_ASSERT(condition) is on in Debug builds and in the sanitizer builds (ORPA_ASSERTIONS),
// and compiled out of Release builds, where the condition is type-checked but never evaluated,
// so that an assertion costs nothing there even in the hottest loop. A condition that does not
// hold is an internal error: Fatal with kInternalErrorStatus (core/common/diagnostics.h), the
// condition and its place in the message, carried to the front end like every fatal condition.
#pragma once

#include "core/common/diagnostics.h"

#if !defined(NDEBUG) || defined(ORPA_ASSERTIONS)
#define ORPA_ASSERTIONS_ON 1
#else
#define ORPA_ASSERTIONS_ON 0
#endif

namespace orpa {

// Whether ORPA_ASSERT evaluates its condition in this build.
constexpr bool kAssertionsOn = ORPA_ASSERTIONS_ON != 0;

// Raises the internal error of a failed assertion.
[[noreturn]] void AssertionFailed(const char* condition, const char* file, int line);

}  // namespace orpa

#if ORPA_ASSERTIONS_ON
#define ORPA_ASSERT(condition) \
  ((condition) ? static_cast<void>(0) : ::orpa::AssertionFailed(#condition, __FILE__, __LINE__))
#else
#define ORPA_ASSERT(condition) static_cast<void>(sizeof(!(condition)))
#endif
