#include "tests/support/settings_guard.h"

namespace orpa::test {
namespace {

// Installed before main runs; GoogleTest owns the listener from then on.
const bool kInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new SettingsRestorer);
  return true;
}();

}  // namespace
}  // namespace orpa::test
