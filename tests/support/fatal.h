// tests/support/fatal.h — checking that a library call raises a fatal condition.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/common/diagnostics.h"

namespace orpa::test {

// Runs f and expects it to throw FatalError with this status and stream and a message that
// contains text.
template <class F>
void ExpectFatal(F&& f, int status, FILE* stream, const std::string& text) {
  try {
    f();
    ADD_FAILURE() << "no fatal error, expected: " << text;
  } catch (const FatalError& e) {
    EXPECT_EQ(e.status, status) << e.message;
    EXPECT_EQ(e.stream, stream) << e.message;
    EXPECT_NE(e.message.find(text), std::string::npos) << e.message;
  }
}

}  // namespace orpa::test
