// The shipped data is what the generator writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tools/mkdata/mkdata.h"

namespace orpa::mkdata {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(DataRegeneration, ListAndBoundsAreWhatTheGeneratorWrites) {
  const std::string prefix = testing::TempDir() + "/" + std::to_string(getpid());
  const std::string list = prefix + ".list.DfD";
  const std::string params = prefix + ".factorm.params";
  ASSERT_TRUE(WriteDiscriminantList(list, BuildDiscriminantList(ListRules{})));
  ASSERT_TRUE(WriteFactorParams(params));
  EXPECT_EQ(Slurp(list), Slurp("Data/orpa.pkg.DfD"));
  EXPECT_EQ(Slurp(params), Slurp("Data/factorm.params"));
}

}  // namespace
}  // namespace orpa::mkdata
