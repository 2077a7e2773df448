// ORPA_ASSERT: on in Debug and sanitizer builds, and then an internal error; not evaluated in
// Release builds.
#include "core/common/assert.h"

#include <gtest/gtest.h>

#include "tests/support/fatal.h"

namespace orpa::test {
namespace {

TEST(Assert, FailureIsAnInternalErrorWhereOnAndNotEvaluatedElsewhere) {
  int evaluated = 0;
  auto holds = [&](bool value) {
    ++evaluated;
    return value;
  };
  ORPA_ASSERT(holds(true));
  if (kAssertionsOn) {
    EXPECT_EQ(evaluated, 1);
    ExpectFatal([&] { ORPA_ASSERT(holds(1 + 1 == 3)); }, kInternalErrorStatus, stderr,
                "Internal error: holds(1 + 1 == 3) does not hold (");
    EXPECT_EQ(evaluated, 2);
  } else {
    ORPA_ASSERT(holds(false));
    EXPECT_EQ(evaluated, 0);
  }
}

}  // namespace
}  // namespace orpa::test
