// The prover's command line as a user meets it: help text, refused options, files that
// cannot be opened, test mode.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/common/build_info.h"
#include "core/modular/kernel.h"
#include "tests/cli/run_program.h"

namespace orpa::test {
namespace {

const char kHelp[] =
    "Usage: orpa \n"
    "-h          help\n"
    "--help      this help on standard output\n"
    "--version   the version\n"
    "-l<path>    where Data/ is\n"
    "-f<file>    input file; if you want to enter numbers from stdin, use -f -\n"
    "-A[file]    appends certificate to file\n"
    "-C[file]    puts certificate in file\n"
    "-F<format>  format of the certificate among: c, maple, mathematica\n"
    "-cyc        uses cyclic curves only\n"
    "-Kestin     looks for 1 curve of prime order and quit\n"
    "-r#         sets initial D rank at #\n"
    "-m          mode, among 'fps', 'fas' (default is 'fas')\n"
    "-N          do not perform the proving part\n"
    "-nm         do not use the N-1 test\n"
    "-np         do not use the N+1 test\n"
    "-nr         do not perform Rabin's test (valid only with - as input)\n"
    "-t<file>    uses a (rank D h g p) formatted file for testing the D-polynomial\n"
    "-v#         orpaverbose level # (default=1)\n"
    "-q          quiet mode (synonym of '-v 1')\n"
    "-Q          super quiet mode (synonym of '-v 0')\n"
    "-a<again>   use the again mode (default is 1)\n"
    "-b<back>    use the bactrack option (default is 1)\n"
    "-E<eas>\n"
    "-Z<force>\n"
    "-j<threads> threads of the proof (default: the CPUs this process may use)\n"
    "--history <file>  keeps the history of every proof in <file>\n"
    "--no-history      keeps no history\n"
    "--keep-history    leaves the history when the proof ends\n"
    "/*---------- the restart procedure ----------*/\n"
    "-R<restart_file>\n"
    "The <restart_file> must be obtained from a history\n"
    "file with verbose option, the last line being of type\n"
    "% End of depth ...\n";

TEST(OrpaOptions, HelpTextAndStatusZeroWhenNothingCanRun) {
  TempDir dir;
  std::string numbers = dir.Write("n.txt", "7\n");
  // The cases with a readable number still expect empty output, which shows that no verdict on 7
  // slips out before the help. The last case gives -n an empty argument, so there is no letter to
  // look up at all.
  const std::vector<std::vector<std::string>> cases = {
      {},                                  // no argument at all
      {"-h"},                              // asked for
      {Data(), "-h", "-f", numbers},       // -h wins wherever it stands
      {Data()},                            // no input file
      {Data(), "-f", numbers, "-n", "x"},  // a letter -n does not know
      {Data(), "-f", numbers, "-n", ""},
  };
  for (const auto& args : cases) {
    RunResult r = RunOrpa(args);
    // args[0] does not exist for the empty argument list, hence the substitute label.
    std::string shown = args.empty() ? "(none)" : args[0];
    EXPECT_EQ(r.err, kHelp) << shown;
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_EQ(r.status, 0) << shown;
  }
}

TEST(OrpaOptions, UnknownOptionNamesTheWordThatHeldIt) {
  struct Case {
    std::vector<std::string> args;
    const char* word;
  };
  const std::vector<Case> cases = {
      {{"-x"}, "-x"},
      {{Data(), "-cx"}, "-cx"},     // refused as the last letter of a cluster
      {{"-xc", Data()}, "-xc"},     // refused inside a cluster
      {{Data(), "-f"}, "-f"},       // argument missing
      {{"nonoption", "-x"}, "-x"},  // after a word that is no option
      {{"--long"}, "--long"},
  };
  for (const Case& c : cases) {
    RunResult r = RunOrpa(c.args);
    EXPECT_EQ(r.err, std::string("Unknown option ") + c.word + "\n" + kHelp) << c.word;
    // A usage error is no success for a calling script.
    EXPECT_EQ(r.status, 1) << c.word;
  }
}

TEST(OrpaOptions, LongHelpAndVersionOnStandardOutput) {
  for (const char* opt : {"--help", "--he"}) {
    RunResult r = RunOrpa({opt, "-x"});
    EXPECT_EQ(r.out, kHelp) << opt;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
  RunResult r = RunOrpa({Data(), "-f", "-", "--version"}, "7");
  EXPECT_EQ(r.out, std::string("orpa ") + ORPA_VERSION + "\nkernel: " + KernelName() + "\n");
  EXPECT_EQ(r.status, 0);
  r = RunOrpa({"--frobnicate"});
  EXPECT_EQ(r.err, std::string("Unknown option --frobnicate\n") + kHelp);
}

TEST(OrpaOptions, WithoutDataPathTheBuildsDataPrefixIsRead) {
  TempDir dir;
  std::string numbers = dir.Write("n.txt", "7 1009\n");
  const std::string prefix = DefaultDataPrefix();
  // With the data file present under the prefix the open would succeed and the expected failure
  // could not occur, so the test is skipped.
  if (std::filesystem::exists(prefix + "Data/difnp5e6.data")) GTEST_SKIP() << "installed";
  RunResult r = RunOrpa({"-Q", "-f", numbers});
  // The leading 1 is the verdict on 7, which needs no difference file. The failure comes with
  // 1009, and since -Q has not yet ended its line of verdicts, the message follows the 1 directly.
  EXPECT_EQ(r.out, "1%!% Cannot open the prime-difference file " + prefix + "Data/difnp5e6.data\n");
  EXPECT_EQ(r.status, 1);
  // Test mode needs no data.
  EXPECT_EQ(RunOrpa({"-Q", "-t", numbers}).status, 0);
}

TEST(OrpaOptions, UnknownFormatIsRefusedBeforeAnyWork) {
  TempDir dir;
  std::string numbers = dir.Write("n.txt", "1000003\n");
  const std::string cert = dir.path() + "/cert";
  for (const char* format : {"gp", "json", "Maple", ""}) {
    RunResult r = RunOrpa({Data(), "-f", numbers, "-C", cert, "-F", format});
    EXPECT_EQ(r.status, 1) << format;
    EXPECT_EQ(r.out, "") << format;
    EXPECT_EQ(r.err, std::string("%!% Unknown certificate format ") + format +
                         " (known formats: c, maple, lelisp, mathematica, primo, pari)\n");
    EXPECT_FALSE(std::filesystem::exists(cert)) << format;
  }
  RunResult r = RunOrpa({Data(), "-Q", "-f", numbers, "-C", cert, "-F", "maple"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(ReadFile(cert).find("CheckCertificate"), std::string::npos);
}

TEST(OrpaOptions, CertificateFileNamesOfAnyLength) {
  TempDir dir;
  std::string numbers = dir.Write("n.txt", "%long 1000003\n");
  std::string path = dir.path();
  // Each level adds 61 characters, so three levels and "/certificate.c" give 183 + 14 = 197 before
  // the temporary directory's own path is counted. create_directory makes one level at a time, so
  // it has to run in each round.
  for (int i = 0; i < 3; ++i) {
    path += "/" + std::string(60, 'd');
    std::filesystem::create_directory(path);
  }
  const std::string cert = path + "/certificate.c";
  ASSERT_GT(cert.size(), 200u);
  for (const char* opt : {"-A", "-C"}) {
    // Without this, the -C run would find the file left by -A and could pass without writing
    // anything. Removing a file that is not there is no error.
    std::filesystem::remove(cert);
    RunResult r = RunOrpa({Data(), "-Q", "-f", numbers, opt, cert});
    EXPECT_EQ(r.status, 0) << opt << r.err;
    EXPECT_EQ(r.out, "1\n");
    // rfind with position 0 can match only at the very start, so this asks whether the certificate
    // begins with the label and the number.
    EXPECT_EQ(ReadFile(cert).rfind("%long\n1000003\n", 0), 0u) << opt;
  }
}

TEST(OrpaOptions, CorvoLineComesAtOnceAtEveryLevel) {
  TempDir dir;
  std::string numbers = dir.Write("n.txt", "7\n");
  RunResult r = RunOrpa({"-Q", "-H", Data(), "-f", numbers});
  EXPECT_EQ(r.out, "% Running in Corvo mode\n1\n");
  EXPECT_EQ(r.status, 0);
  // Printed while the options are read, so it precedes the help of a later bad option.
  r = RunOrpa({"-H", "-x"});
  EXPECT_EQ(r.out, "% Running in Corvo mode\n");
  EXPECT_EQ(r.err, std::string("Unknown option -x\n") + kHelp);
}

TEST(OrpaOptions, FilesThatCannotBeOpened) {
  TempDir dir;
  std::string missing = dir.path() + "/missing.txt";
  // This message goes to standard error, unlike the one about the prime-difference file, which is
  // expected on standard output.
  for (const char* opt : {"-f", "-t"}) {
    RunResult r = RunOrpa({"-Q", Data(), opt, missing});
    EXPECT_EQ(r.err, "No such file: " + missing + "\n") << opt;
    EXPECT_EQ(r.out, "") << opt;
    EXPECT_EQ(r.status, 1) << opt;
  }
}

TEST(OrpaOptions, TestModeOpensItsFileAndStopsWithoutInputFile) {
  TempDir dir;
  // In the column order given by the help text this is rank 0, D 3, h 1, g 1 and p 1000003.
  std::string table = dir.Write("d.txt", "0 3 1 1 1000003\n");
  // No -f is given, yet the help must not appear: -t alone is enough to work on, whereas Data()
  // alone is not.
  RunResult r = RunOrpa({"-Q", Data(), "-t", table});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
}  // namespace orpa::test
