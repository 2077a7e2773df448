#include "core/common/settings.h"

#include <gtest/gtest.h>

namespace orpa {

TEST(Settings, ModuleLevelsFollowTheGlobalLevel) {
  struct Case { int level, expect; };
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

}  // namespace orpa
