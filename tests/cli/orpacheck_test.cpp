// The checker's command line.
#include <gtest/gtest.h>

#include "core/modular/kernel.h"
#include "tests/cli/run_program.h"

namespace orpa::test {
namespace {

// Runs the checker through RunOrpacheck, mostly on a small certificate of 7, and compares output
// and status. Usage errors put kCheckHelp on standard error with status 1, while help that was
// asked for goes to standard output with status 0. Timings differ between runs, so output passes
// through MaskTimes and then MaskRecordTimes before it is compared with kSevenChecked.
const char kCheckHelp[] =
    "Usage: orpacheck file\n"
    "-f          file\n"
    "-j<N>       checks on N threads (default: the CPUs this process may use)\n"
    "-q          quiet mode\n"
    "-v          orpaverbose mode\n"
    "-h, --help  this help on standard output\n"
    "--version   the version\n";

const char kHeader[] =
    "% Each line has the following shape:\n"
    "%\n"
    "% i: D y/n time\n"
    "% where i is the rank of the certificate,\n"
    "% D the discriminant\n"
    "% y if the certificate is correct and n otherwise,\n"
    "% time is the time needed\n";

// The primitive-root certificate of 7, and what the checker prints for it.
const char kSeven[] = "%seven\n7\n-1\n0\n7\n3\n2\n2\n1\n3\n2\n1\n2\n1\n0\n0\n";
// Read with the header's legend, the record line says rank 0, discriminant -1, correct.
const char kSevenChecked[] =
    "%seven\n"
    "  0:     -1 y #s\n"
    "% Certificate of 7 is valid\n"
    "\n"
    "% Total time is # s\n"
    "% Wall-clock time is # s\n";

// The seconds of the record lines ("  0:     -1 y       0.00s") replaced by " #".
std::string MaskRecordTimes(const std::string& out) {
  // The group keeps the y or n, and the padding before the seconds is dropped with them, so the
  // column width does not matter.
  static const std::regex kRecordTime("( [yn]) +[0-9]+\\.[0-9]+s\n");
  return std::regex_replace(out, kRecordTime, "$1 #s\n");
}

TEST(OrpacheckOptions, HelpAndFailureWhenNoFileIsNamed) {
  TempDir dir;
  std::string cert = dir.Write("c.txt", kSeven);
  // The first element spells out its type because the loop cannot deduce one from bare braces. Two
  // file names are refused as firmly as none, with or without -f.
  for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                               {"-v"},
                                               {"-q", "-v"},
                                               {"-f", ""},
                                               {cert, cert},
                                               {"-f", cert, cert}}) {
    RunResult r = RunOrpacheck(args);
    EXPECT_EQ(r.err, kCheckHelp) << args.size();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
  }
}

TEST(OrpacheckOptions, UnknownOptionNamesTheWordThatHeldIt) {
  // "-f" fails here because it is the last word and has no argument.
  for (const char* word : {"-x", "-vx", "-f"}) {
    RunResult r = RunOrpacheck({"-q", word});
    EXPECT_EQ(r.err, std::string("Unknown option ") + word + "\n" + kCheckHelp) << word;
    EXPECT_EQ(r.out, "") << word;
    EXPECT_EQ(r.status, 1) << word;
  }
}

TEST(OrpacheckOptions, ABadThreadCountIsAUsageError) {
  TempDir dir;
  std::string cert = dir.Write("c.txt", kSeven);
  for (const char* value : {"0", "-1", "-3", "x", "2x", "", " 2", "1025", "99999999999999999999"}) {
    RunResult r = RunOrpacheck({"-j", value, cert});
    EXPECT_EQ(r.err, std::string("%!% -j wants a number of threads from 1 to 1024: ") + value +
                         "\n" + kCheckHelp)
        << value;
    EXPECT_EQ(r.out, "") << value;
    EXPECT_EQ(r.status, 1) << value;
  }
  RunResult r = RunOrpacheck({cert, "-j"});
  EXPECT_EQ(r.err, std::string("Unknown option -j\n") + kCheckHelp);
  EXPECT_EQ(r.status, 1);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-j", "1", cert}, {"-j1024", cert}, {cert, "-j3"}}) {
    r = RunOrpacheck(args);
    EXPECT_EQ(MaskRecordTimes(MaskTimes(r.out)), kSevenChecked) << args[0];
    EXPECT_EQ(r.status, 0) << args[0];
  }
}

TEST(OrpacheckOptions, HelpAndVersionOnStandardOutput) {
  for (const char* opt : {"-h", "--help"}) {
    RunResult r = RunOrpacheck({opt, "-x"});
    EXPECT_EQ(r.out, kCheckHelp) << opt;
    EXPECT_EQ(r.err, "") << opt;
    EXPECT_EQ(r.status, 0) << opt;
  }
  RunResult r = RunOrpacheck({"--version"});
  EXPECT_EQ(r.out, std::string("orpacheck ") + ORPA_VERSION + "\nkernel: " + KernelName() + "\n");
  EXPECT_EQ(r.status, 0);
}

TEST(OrpacheckOptions, ALoneArgumentIsTheFileToCheck) {
  TempDir dir;
  std::string good = dir.Write("good.c", kSeven);
  // The witness 3 changed into 2: 2 is no primitive root of 7.
  std::string bad = dir.Write("bad.c", "%seven\n7\n-1\n0\n7\n2\n2\n2\n1\n3\n2\n1\n2\n1\n0\n0\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{good}, {"-q", good}, {good, "-q"}, {"--", good}}) {
    RunResult r = RunOrpacheck(args);
    EXPECT_EQ(MaskRecordTimes(MaskTimes(r.out)), kSevenChecked) << args[0];
    EXPECT_EQ(r.status, 0) << args[0];
  }
  // The powers of 2 modulo 7 are 2, 4, 1, so its order is 3 and not 6, and the record is marked n.
  RunResult r = RunOrpacheck({bad});
  EXPECT_NE(r.out.find(" n "), std::string::npos) << r.out;
  EXPECT_EQ(r.status, 1);
  r = RunOrpacheck({"-v", dir.path() + "/none.c"});
  EXPECT_EQ(r.out, "%!% Cannot open " + dir.path() + "/none.c\n");
  EXPECT_EQ(r.status, 1);
}

TEST(OrpacheckOptions, HeaderOnlyWhenTheLastSwitchIsVerbose) {
  TempDir dir;
  std::string cert = dir.Write("c.txt", kSeven);
  struct Case {
    std::vector<std::string> args;
    bool header;
  };
  // The later of -v and -q wins, so the same two switches give opposite results in the last two
  // cases.
  for (const Case& c :
       {Case{{"-f", cert}, false}, Case{{"-v", "-f", cert}, true},
        Case{{"-v", "-q", "-f", cert}, false}, Case{{"-q", "-v", "-f", cert}, true}}) {
    RunResult r = RunOrpacheck(c.args);
    EXPECT_EQ(MaskRecordTimes(MaskTimes(r.out)),
              std::string(c.header ? kHeader : "") + kSevenChecked);
    EXPECT_EQ(r.status, 0);
  }
}

TEST(OrpacheckOptions, UnreadableFileIsAFailure) {
  TempDir dir;
  std::string missing = dir.path() + "/none.txt";
  // Even with -v the header must not appear, since the failure to open the file is all that is
  // printed.
  RunResult r = RunOrpacheck({"-v", "-f", missing});
  EXPECT_EQ(r.out, "%!% Cannot open " + missing + "\n");
  EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace orpa::test
