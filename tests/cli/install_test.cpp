// `make install`: the programs, the data and the manual pages land under DESTDIR and the
// prefix, and the installed programs prove and check with the installed data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/common/build_info.h"
#include "core/modular/kernel.h"
#include "tests/cli/run_program.h"

namespace orpa::test {
namespace {

TEST(Install, ProgramsDataAndManualPagesUnderDestdir) {
  TempDir dir;
  const std::string root = dir.path() + "/root";
  setenv("DESTDIR", root.c_str(), 1);
  RunResult r = RunProgram(CMAKE_COMMAND, "cmake", {"--install", ORPA_BINARY_DIR});
  unsetenv("DESTDIR");
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  const std::string bin = root + ORPA_INSTALL_BINDIR;
  const std::string data = root + DefaultDataPrefix();
  for (const std::string& file :
       {data + "Data/difnp5e6.data", data + "Data/orpa.pkg.DfD", data + "Data/factorm.params"})
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
  EXPECT_TRUE(std::filesystem::is_directory(data + "Data/Weber"));
  for (const char* prog : {"orpa", "orpacheck"}) {
    const std::string page = ReadFile(root + ORPA_INSTALL_MANDIR + "/man1/" + prog + ".1");
    EXPECT_EQ(page.rfind(".TH ", 0), 0u) << prog;
    EXPECT_NE(page.find(".SH NAME\n" + std::string(prog) + " \\- "), std::string::npos) << prog;
  }

  // The installed programs, with the installed data (DESTDIR is not where the build looks
  // without -l, so -l names it).
  const std::string cert = dir.path() + "/p.c";
  r = RunProgram(bin + "/orpa", "orpa", {"-l" + data, "-Q", "-f", "-", "-C", cert}, "1000003");
  EXPECT_EQ(r.out, "1\n");
  EXPECT_EQ(r.status, 0);
  r = RunProgram(bin + "/orpacheck", "orpacheck", {cert});
  EXPECT_EQ(r.status, 0) << r.out;
  r = RunProgram(bin + "/orpa", "orpa", {"--version"});
  EXPECT_EQ(r.out, std::string("orpa ") + ORPA_VERSION + "\nkernel: " + KernelName() + "\n");
}

}  // namespace
}  // namespace orpa::test
