/*
 * Checks how the module levels derive from the global one, how the data path is put before a file
 * name, how fine the CPU clock is, and how SettingsRestorer undoes changes. The first test works
 * on a local Settings, while the path and restorer tests write the global settings. The path test
 * puts nothing back itself.
 */
#include "core/common/settings.h"

#include <gtest/gtest.h>

#include "core/common/timer.h"
#include "tests/support/settings_guard.h"

namespace orpa {

TEST(Settings, ModuleLevelsFollowTheGlobalLevel) {
  struct Case {
    int level, expect;
  };
  // The module level is the global level minus one, held within -1 and 0, so 5 gives 0 just as 1
  // does.
  for (Case c : {Case{-1, -1}, Case{0, -1}, Case{1, 0}, Case{5, 0}}) {
    Settings s;
    s.orpaverbose = c.level;
    DeriveModuleVerbosity(s);
    EXPECT_EQ(s.tdverbose, c.expect) << c.level;
    EXPECT_EQ(s.rhoverbose, c.expect);
    EXPECT_EQ(s.pm1verbose, c.expect);
    EXPECT_EQ(s.pp1verbose, c.expect);
  }
}

TEST(Settings, PrefixesTheDataPath) {
  settings.datapath = "./";
  EXPECT_EQ(DataFile("Data/difnp5e6.data"), "./Data/difnp5e6.data");
}

TEST(Timer, CpuClockResolvesWellBelowTenMilliseconds) {
  // Two readings that differ are a tick of the clock apart: far less than the 10 ms of the
  // clock ticks of times().
  const long double t0 = CpuTimeMs();
  long double t1 = t0;
  while (t1 == t0) t1 = CpuTimeMs();
  EXPECT_GT(t1 - t0, 0);
  EXPECT_LT(t1 - t0, 1.0L);
  // The volatile sink keeps the loop from being optimised away, so CPU time really passes.
  volatile double sink = 0;
  for (int i = 0; i < 2000000; ++i) sink = sink + i;
  const double s = CpuSecondsSince(t0);
  EXPECT_GT(s, 0);
  EXPECT_LT(s, 60);
  EXPECT_GE(CpuSeconds(), s);
}

TEST(Settings, EveryTestEndsWithTheSettingsItFound) {
  const ::testing::TestInfo& info = *::testing::UnitTest::GetInstance()->current_test_info();
  const Settings before = settings;
  test::SettingsRestorer restorer;
  restorer.OnTestStart(info);
  // Adding 7 makes the value differ from whatever level was found.
  settings.orpaverbose = before.orpaverbose + 7;
  settings.datapath = "/elsewhere/";
  settings.cert.enabled = 1;
  restorer.OnTestEnd(info);
  EXPECT_EQ(settings.orpaverbose, before.orpaverbose);
  EXPECT_EQ(settings.datapath, before.datapath);
  EXPECT_EQ(settings.cert.enabled, before.cert.enabled);
}

}  // namespace orpa
