// tests/support/settings_guard.h — the settings of the process as a test found them.
//
// Every test program links tests/support/settings_guard.cpp, which restores the settings after
// each test, so that no test sees what an earlier one set. SettingsGuard does the same for a
// narrower scope inside a test.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "core/common/settings.h"

namespace orpa::test {

// Restores the settings of the moment it was made when it goes out of scope.
struct SettingsGuard {
  Settings saved = settings;
  ~SettingsGuard() { settings = saved; }
};

// Saves the settings when a test starts and puts them back when it ends; installed in every
// test program. It holds a copy only, so that a test program ending with exit() inside a
// test (a death test's child) never writes to settings that are already destroyed.
class SettingsRestorer : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override { saved_ = settings; }
  void OnTestEnd(const ::testing::TestInfo&) override {
    if (saved_) settings = *saved_;
    saved_.reset();
  }

 private:
  std::optional<Settings> saved_;
};

}  // namespace orpa::test
