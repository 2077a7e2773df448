// The shipped data is what the generator writes: the list and the bounds in full, and a sample
// of the class-invariant records recomputed from scratch by the prover's own code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "core/classpoly/record_text.h"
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

// The records the prover computes at run time are the shipped ones wherever both exist.
TEST(DataRegeneration, SampledRecordsAreReproducedByteForByte) {
  std::vector<ListEntry> list;
  std::string error;
  ASSERT_TRUE(ReadDiscriminantList("Data/orpa.pkg.DfD", list, error)) << error;
  int sampled = 0;
  for (size_t i = 3; i < std::min(list.size(), ListRules{}.max_lines); i += 41) {
    const ListEntry& e = list[i];
    const std::string* text = ComputedRecordText(e.D, e.h, error);
    ASSERT_NE(text, nullptr) << error;
    const std::string file = Slurp("Data/Weber/h" + std::to_string(e.ClassNumber()) + "g" +
                                   std::to_string(e.Genera()) + ".wwdx");
    size_t at = file.find(*text);
    EXPECT_TRUE(at != std::string::npos && (at == 0 || file[at - 1] == '\n')) << "D=" << e.D;
    ++sampled;
  }
  EXPECT_GT(sampled, 80);
}

}  // namespace
}  // namespace orpa::mkdata
