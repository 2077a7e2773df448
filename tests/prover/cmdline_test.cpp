#include "prover/cmdline.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/common/build_info.h"

namespace orpa {
namespace {

// Parses "orpa -l./ -f in <args>" into fresh default settings.
OptionsResult Parse(std::vector<std::string> args, Settings& s, std::string& word,
                    bool with_files = true, FrontOptions* front = nullptr) {
  FrontOptions ignored;
  std::vector<std::string> all = {"orpa"};
  if (with_files) all.insert(all.end(), {"-l./", "-f", "in"});
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  return ParseOrpaOptions(static_cast<int>(all.size()), argv.data(), s, front ? *front : ignored,
                          word);
}

struct Case {
  std::vector<std::string> args;
  std::function<int(const Settings&)> field;
  int expect;
};

// Settings are new for each case, so a case without arguments checks a default. A parse that does
// not return kOptionsRun ends the table, but the calling test goes on, since ASSERT_EQ only leaves
// this function.
void ExpectAll(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Settings s;
    std::string word;
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    ASSERT_EQ(Parse(c.args, s, word), kOptionsRun) << shown;
    EXPECT_EQ(c.field(s), c.expect) << shown;
  }
}

// The value must be exactly fps, attached or as its own argument; fpsx shows that a matching
// prefix is not enough.
TEST(OrpaOptionParser, DelayModeOnlyOffWithFpsOrD) {
  auto delay = [](const Settings& s) { return s.delay; };
  ExpectAll({{{}, delay, 1},
             {{"-m", "fas"}, delay, 1},
             {{"-m", "anything"}, delay, 1},
             {{"-m", "fpsx"}, delay, 1},
             {{"-m", "fps"}, delay, 0},
             {{"-mfps"}, delay, 0},
             {{"-D"}, delay, 0}});
  Settings s;
  std::string word;
  ASSERT_EQ(Parse({"-D"}, s, word), kOptionsRun);
  EXPECT_EQ(s.kestin, 1);
  EXPECT_EQ(s.kestindebug, 1);
}

// With mp only noNminus1 is set, so the p after it is ignored. Capital M is answered with help, so
// the letter is case-sensitive.
TEST(OrpaOptionParser, OnlyTheFirstLetterOfNCounts) {
  struct N {
    const char* arg;
    int m, p, r;
  };
  for (N n : {N{"mp", 1, 0, 0}, N{"m", 1, 0, 0}, N{"p", 0, 1, 0}, N{"rm", 0, 0, 1}}) {
    Settings s;
    std::string word;
    ASSERT_EQ(Parse({"-n", n.arg}, s, word), kOptionsRun) << n.arg;
    EXPECT_EQ(s.noNminus1, n.m) << n.arg;
    EXPECT_EQ(s.noNplus1, n.p) << n.arg;
    EXPECT_EQ(s.noquickfactor, n.r) << n.arg;
  }
  for (const char* bad : {"x", "M", ""}) {
    Settings s;
    std::string word;
    EXPECT_EQ(Parse({"-n", bad}, s, word), kOptionsHelp) << bad;
  }
}

// A number that is not accepted leaves the field as it was: -v 5 -v junk keeps 5. The value 3x
// fails for its trailing letter and 99999999999 because it exceeds a 32-bit int, while blanks
// around 7 are accepted. -Q, -q and -v write the same field, so the last one wins.
TEST(OrpaOptionParser, IntegerArgumentsThatDoNotReadAreIgnored) {
  auto verbose = [](const Settings& s) { return s.orpaverbose; };
  ExpectAll({{{"-v", "3"}, verbose, 3},
             {{"-v-2"}, verbose, -2},
             {{"-v", " 7 "}, verbose, 7},
             {{"-v", "x"}, verbose, 0},
             {{"-v", "3x"}, verbose, 0},
             {{"-v", "99999999999"}, verbose, 0},
             {{"-v", "5", "-v", "junk"}, verbose, 5},
             {{"-v", "2", "-Q"}, verbose, -1},
             {{"-Q", "-v", "2"}, verbose, 2},
             {{"-Q", "-q"}, verbose, 0},
             {{"-r", "40"}, [](const Settings& s) { return s.initrank; }, 40},
             {{"-a", "0"}, [](const Settings& s) { return s.again; }, 0},
             {{"-a", "no"}, [](const Settings& s) { return s.again; }, 1},
             {{"-b", "0"}, [](const Settings& s) { return s.back; }, 0},
             {{"-E5"}, [](const Settings& s) { return s.eas; }, 5},
             // The early-abort search turns the second search of a step off, in any order.
             {{"-E5"}, [](const Settings& s) { return s.again; }, 0},
             {{"-E5", "-a", "1"}, [](const Settings& s) { return s.again; }, 0},
             {{"-E0"}, [](const Settings& s) { return s.again; }, 1},
             {{"-Z", "2"}, [](const Settings& s) { return s.force; }, 2}});
}

TEST(OrpaOptionParser, FlagsAndNames) {
  ExpectAll({{{"-c"}, [](const Settings& s) { return s.cyclic; }, 1},
             {{"-T"}, [](const Settings& s) { return s.kestin + 2 * s.kestindebug; }, 1},
             {{"-N"}, [](const Settings& s) { return s.noproof; }, 1},
             {{"-cTN"}, [](const Settings& s) { return s.cyclic + s.kestin + s.noproof; }, 3}});
  Settings s;
  std::string word;
  FrontOptions front;
  ASSERT_EQ(Parse({"-R", "hist.txt", "-t", "dpoly.txt", "-H"}, s, word, true, &front), kOptionsRun);
  EXPECT_EQ(s.datapath, "./");
  EXPECT_EQ(front.inputfile, "in");
  EXPECT_EQ(front.restartfile, "hist.txt");
  EXPECT_EQ(front.testfile, "dpoly.txt");
  EXPECT_EQ(front.testmode, 1);
  EXPECT_EQ(front.corvo, 1);
}

// File name and mode change together: -A stores mode a, -C stores mode w, and the second of the
// two replaces both values.
TEST(OrpaOptionParser, CertificateOutputTheLaterOptionWins) {
  struct C {
    std::vector<std::string> args;
    const char* file;
    const char* mode;
  };
  for (const C& c : {C{{"-A", "a.cert"}, "a.cert", "a"}, C{{"-C", "c.cert"}, "c.cert", "w"},
                     C{{"-A", "a.cert", "-C", "c.cert"}, "c.cert", "w"},
                     C{{"-C", "c.cert", "-A", "a.cert"}, "a.cert", "a"}}) {
    Settings s;
    std::string word;
    ASSERT_EQ(Parse(c.args, s, word), kOptionsRun);
    EXPECT_EQ(s.cert.enabled, 1);
    EXPECT_EQ(s.cert.file, c.file);
    EXPECT_STREQ(s.cert.mode, c.mode);
    EXPECT_STREQ(s.cert.format, "c");
  }
  Settings s;
  std::string word;
  ASSERT_EQ(Parse({"-F", "maple"}, s, word), kOptionsRun);
  EXPECT_EQ(s.cert.enabled, 0);
  EXPECT_STREQ(s.cert.format, "maple");
}

TEST(OrpaOptionParser, AnyCertificateFileNameOnlyKnownFormats) {
  Settings s;
  std::string word;
  const std::string longname = "/" + std::string(300, 'a') + "/" + std::string(200, 'b');
  ASSERT_EQ(Parse({"-A", longname}, s, word), kOptionsRun);
  EXPECT_EQ(s.cert.file, longname);
  for (const char* format : {"c", "maple", "lelisp", "mathematica", "primo"}) {
    ASSERT_EQ(Parse({"-F", format}, s, word), kOptionsRun) << format;
    EXPECT_STREQ(s.cert.format, format);
  }

  Settings t;
  for (const std::string& format : {std::string("gp"), std::string("json"), std::string(""),
                                    std::string(20, 'f'), std::string("C")}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(Parse({"-F", format}, t, word), kOptionsRefused) << format;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "%!% Unknown certificate format " + format +
                       " (known formats: c, maple, lelisp, mathematica, primo, pari)\n");
  }
  EXPECT_STREQ(t.cert.format, "c");
}

// Either -f or -t is enough and -l may be left out, but -l alone gives help. A version request is
// answered with or without an input name, and --vers shows that a long option may be shortened.
TEST(OrpaOptionParser, MandatoryNames) {
  struct M {
    std::vector<std::string> args;
    OptionsResult result;
  };
  for (const M& m :
       {M{{"-l./"}, kOptionsHelp}, M{{"-f", "in"}, kOptionsRun},
        M{{"-l./", "-t", "d.txt"}, kOptionsRun}, M{{"-t", "d.txt"}, kOptionsRun},
        M{{"-l", "", "-f", "in"}, kOptionsRun}, M{{"-l./", "-f", "in"}, kOptionsRun},
        M{{"-l./", "-f", "in", "-h"}, kOptionsHelp},
        M{{"--help", "-l./", "-f", "in"}, kOptionsLongHelp},
        M{{"-f", "in", "--version"}, kOptionsVersion}, M{{"--vers"}, kOptionsVersion}}) {
    Settings s;
    std::string word;
    EXPECT_EQ(Parse(m.args, s, word, false), m.result) << m.args.size();
  }
}

TEST(OrpaOptionParser, WithoutDataPathTheInstalledDataIsUsed) {
  std::string word;
  Settings s;
  ASSERT_EQ(Parse({"-f", "in"}, s, word, false), kOptionsRun);
  EXPECT_EQ(s.datapath, DefaultDataPrefix());
  EXPECT_EQ(s.datapath.back(), '/');
  Settings t;
  ASSERT_EQ(Parse({"-f", "in", "-l/opt/x/"}, t, word, false), kOptionsRun);
  EXPECT_EQ(t.datapath, "/opt/x/");
}

TEST(OrpaOptionParser, HistoryOptions) {
  struct HistoryCase {
    std::vector<std::string> args;
    bool enabled, keep;
  } cases[] = {
      {{}, true, false},
      {{"--no-history"}, false, false},
      // A later option overrides an earlier one.
      {{"--no-history", "--history", "h"}, true, false},
      {{"--history", "h", "--no-history"}, false, false},
      {{"--keep-history"}, true, true},
  };
  for (const HistoryCase& c : cases) {
    Settings s;
    FrontOptions front;
    std::string word;
    ASSERT_EQ(Parse(c.args, s, word, true, &front), kOptionsRun);
    EXPECT_EQ(front.history.enabled, c.enabled) << c.args.size();
    EXPECT_EQ(front.history.keep, c.keep) << c.args.size();
  }
  Settings s;
  FrontOptions front;
  std::string word;
  ASSERT_EQ(Parse({"--history", "dir/h"}, s, word, true, &front), kOptionsRun);
  EXPECT_EQ(front.history.path, "dir/h");
  EXPECT_EQ(Parse({"--history"}, s, word), kOptionsUnknown);
  EXPECT_EQ(word, "--history");
}

}  // namespace
}  // namespace orpa
