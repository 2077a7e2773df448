// The arithmetic kernel as both programs see it: ORPA_KERNEL, the kernel they name, and the
// same certificate from either kernel.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <optional>

#include "tests/cli/run_program.h"

namespace orpa::test {
namespace {

// Whether the programs can run the vector kernel: an x86-64 build (the test is built for the
// processor the programs are built for; an arm64 build run under emulation has no vector
// kernel whatever the host lists) on a processor with AVX-512 IFMA, from the flags that the
// operating system lists.
bool CpuHasIfma() {
#if !defined(__x86_64__)
  return false;
#endif
  std::istringstream info(ReadFile("/proc/cpuinfo"));
  for (std::string line; std::getline(info, line);) {
    if (line.rfind("flags", 0) != 0) continue;
    line += " ";
    return line.find(" avx512f ") != std::string::npos &&
           line.find(" avx512ifma ") != std::string::npos;
  }
  return false;
}

// ORPA_KERNEL set to a value (or unset) while the scope lives; the programs run inherit it.
class KernelEnv {
 public:
  explicit KernelEnv(std::optional<std::string> value) {
    if (const char* old = getenv("ORPA_KERNEL")) saved_ = old;
    if (value)
      setenv("ORPA_KERNEL", value->c_str(), 1);
    else
      unsetenv("ORPA_KERNEL");
  }
  ~KernelEnv() {
    if (saved_)
      setenv("ORPA_KERNEL", saved_->c_str(), 1);
    else
      unsetenv("ORPA_KERNEL");
  }

 private:
  std::optional<std::string> saved_;
};

RunResult Version(const std::string& prog) {
  return prog == "orpa" ? RunOrpa({"--version"}) : RunOrpacheck({"--version"});
}

TEST(Kernel, VersionNamesTheKernelThatTheRequestGives) {
  const bool ifma = CpuHasIfma();
  const std::string fastest = ifma ? "avx512-ifma" : "portable";
  struct Case {
    std::optional<std::string> value;
    std::string kernel;  // empty: refused
  };
  for (const Case& c : {Case{std::nullopt, fastest}, Case{"", fastest}, Case{"auto", fastest},
                        Case{"portable", "portable"}, Case{"ifma", ifma ? fastest : ""},
                        Case{"avx512-ifma", ifma ? fastest : ""}}) {
    KernelEnv env(c.value);
    const std::string what = c.value ? "ORPA_KERNEL=" + *c.value : "unset";
    for (const std::string prog : {"orpa", "orpacheck"}) {
      RunResult r = Version(prog);
      if (c.kernel.empty()) {
        EXPECT_EQ(r.out, "") << prog << " " << what;
        EXPECT_EQ(r.err, "%!% ORPA_KERNEL=" + *c.value + ": this processor has no AVX-512 IFMA\n")
            << prog;
        EXPECT_EQ(r.status, 1) << prog << " " << what;
        continue;
      }
      EXPECT_EQ(r.out, prog + " " + ORPA_VERSION + "\nkernel: " + c.kernel + "\n")
          << prog << " " << what;
      EXPECT_EQ(r.err, "") << prog << " " << what;
      EXPECT_EQ(r.status, 0) << prog << " " << what;
    }
  }
}

// A value that names no kernel stops either program before it reads anything.
TEST(Kernel, UnknownRequestIsRefusedByBothPrograms) {
  TempDir dir;
  const std::string cert =
      dir.Write("seven.c", "%seven\n7\n-1\n0\n7\n3\n2\n2\n1\n3\n2\n1\n2\n1\n0\n0\n");
  for (const char* value : {"fast", "Portable", "portable ", "avx512"}) {
    KernelEnv env(std::string{value});
    const std::string err =
        std::string("%!% ORPA_KERNEL=") + value + " is not a kernel: auto, portable or ifma\n";
    for (const RunResult& r :
         {RunOrpa({Data(), "-f", "-"}, "7\n"), RunOrpacheck({cert}), Version("orpa")}) {
      EXPECT_EQ(r.out, "") << value;
      EXPECT_EQ(r.err, err);
      EXPECT_EQ(r.status, 1) << value;
    }
  }
}

TEST(Kernel, BannerNamesTheKernel) {
  KernelEnv env(std::string{"portable"});
  RunResult r = RunOrpa({Data(), "-f", "-"}, "7\n");
  EXPECT_NE(r.out.find("%      Version 6.4.5a (config file=Data/orpa.pkg.DfD)      %\n"
                       "%               Arithmetic kernel: portable                %\n"
                       "%                                                          %\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.status, 0);
}

// A prime of 321 digits (17 digits of 64 bits: its products go to the vector kernel where the
// processor has it): both kernels write the same certificate, and both check it.
TEST(Kernel, BothKernelsWriteAndCheckTheSameCertificate) {
  mpz_class p;
  mpz_ui_pow_ui(p.get_mpz_t(), 10, 320);
  mpz_nextprime(p.get_mpz_t(), p.get_mpz_t());
  TempDir dir;
  std::string certs[2];
  const char* kernels[] = {"auto", "portable"};
  for (int k = 0; k < 2; k++) {
    KernelEnv env(std::string{kernels[k]});
    const std::string file = dir.path() + "/" + kernels[k] + ".c";
    RunResult r = RunOrpa({Data(), "-Q", "-j2", "-f", "-", "-C", file}, p.get_str() + "\n");
    EXPECT_EQ(r.out, "1\n") << kernels[k];
    EXPECT_EQ(r.status, 0) << kernels[k];
    certs[k] = ReadFile(file);
    for (const char* checker : kernels) {
      KernelEnv check_env(std::string{checker});
      EXPECT_EQ(RunOrpacheck({"-j2", file}).status, 0) << kernels[k] << " by " << checker;
    }
  }
  EXPECT_FALSE(certs[0].empty());
  EXPECT_EQ(certs[0], certs[1]);
}

}  // namespace
}  // namespace orpa::test
