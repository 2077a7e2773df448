#include "prover/cmdline.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cert/print_certif.h"
#include "core/common/build_info.h"
#include "core/common/parallel.h"

namespace orpa {

namespace {

constexpr const char* kOrpaOptions = "hl:f:A:C:F:cTDNn:qQr:t:v:m:Ha:b:E:Z:R:j:";
enum { kLongHelp = 256, kLongVersion, kLongHistory, kLongNoHistory, kLongKeepHistory };
constexpr struct option kLongOptions[] = {
    {"help", no_argument, nullptr, kLongHelp},
    {"version", no_argument, nullptr, kLongVersion},
    {"history", required_argument, nullptr, kLongHistory},
    {"no-history", no_argument, nullptr, kLongNoHistory},
    {"keep-history", no_argument, nullptr, kLongKeepHistory},
    {nullptr, 0, nullptr, 0},
};

// Copies value into a fixed-size field, or explains on stderr why it does not fit. Cutting
// a file name or a format would silently write somewhere else, so long values are refused.
template <size_t N>
bool CopyField(char (&field)[N], const char* value, const char* what) {
  size_t len = strlen(value);
  if (len > N - 1) {
    fprintf(stderr, "%%!%% The %s may have at most %zu characters: %s\n", what, N - 1, value);
    return false;
  }
  memcpy(field, value, len + 1);
  return true;
}

}  // namespace

bool ReadIntArg(const char* text, int& v) {
  char* end = nullptr;
  errno = 0;
  long x = strtol(text, &end, 10);
  if (end == text || errno == ERANGE || x < INT_MIN || x > INT_MAX) return false;
  while (isspace(static_cast<unsigned char>(*end))) end++;
  if (*end != '\0') return false;
  v = static_cast<int>(x);
  return true;
}

OptionsResult ParseOrpaOptions(int argc, char** argv, Settings& s, FrontOptions& front,
                               std::string& word) {
  opterr = 0;
  optind = 0;  // glibc starts a fresh scan (and resets its permutation state) at 0
  for (;;) {
    int before = optind > 0 ? optind : 1;
    int c = getopt_long(argc, argv, kOrpaOptions, kLongOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'h':
        return kOptionsHelp;
      case kLongHelp:
        return kOptionsLongHelp;
      case kLongVersion:
        return kOptionsVersion;
      case kLongHistory:
        front.history.path = optarg;
        front.history.enabled = true;
        break;
      case kLongNoHistory:
        front.history.enabled = false;
        break;
      case kLongKeepHistory:
        front.history.keep = true;
        break;
      case 'l':
        s.datapath = optarg;
        break;
      case 'f':
        front.inputfile = optarg;
        break;
      case 'A':
      case 'C':
        s.cert.file = optarg;
        s.cert.enabled = 1;
        strcpy(s.cert.mode, c == 'A' ? "a" : "w");
        break;
      case 'F':
        if (!IsKnownCertFormat(optarg)) {
          fprintf(stderr, "%%!%% Unknown certificate format %s (known formats: %s)\n", optarg,
                  KnownCertFormats().c_str());
          return kOptionsRefused;
        }
        if (!CopyField(s.cert.format, optarg, "certificate format")) return kOptionsRefused;
        break;
      case 'c':
        s.cyclic = 1;
        break;
      case 'T':
        s.kestin = 1;
        break;
      case 'D':
        s.kestin = 1;
        s.delay = 0;
        s.kestindebug = 1;
        break;
      case 'N':
        s.noproof = 1;
        break;
      case 'n':
        switch (optarg[0]) {  // only the first letter counts: "-n mp" is "-n m"
          case 'm':
            s.noNminus1 = 1;
            break;
          case 'p':
            s.noNplus1 = 1;
            break;
          case 'r':
            s.noquickfactor = 1;
            break;
          default:
            return kOptionsHelp;
        }
        break;
      case 'q':
        s.orpaverbose = 0;
        break;
      case 'Q':
        s.orpaverbose = -1;
        break;
      case 'r':
        ReadIntArg(optarg, s.initrank);
        break;
      case 't':
        front.testfile = optarg;
        front.testmode = 1;
        break;
      case 'v':
        ReadIntArg(optarg, s.orpaverbose);
        break;
      case 'm':
        if (strcmp(optarg, "fps") == 0) s.delay = 0;
        break;
      case 'H':
        front.corvo = 1;
        printf("%% Running in Corvo mode\n");
        break;
      case 'a':
        ReadIntArg(optarg, s.again);
        break;
      case 'b':
        ReadIntArg(optarg, s.back);
        break;
      case 'E':
        ReadIntArg(optarg, s.eas);
        break;
      case 'Z':
        ReadIntArg(optarg, s.force);
        break;
      case 'R':
        front.restartfile = optarg;
        break;
      case 'j':
        s.threads = ParseThreadCount(optarg);
        if (s.threads == 0) {
          PrintBadThreadCount(optarg);
          return kOptionsRefused;
        }
        break;
      default:
        word = RefusedOptionWord(argc, argv, before);
        return kOptionsUnknown;
    }
  }
  if (s.datapath.empty()) s.datapath = DefaultDataPrefix();
  if (!front.testmode && front.inputfile.empty()) return kOptionsHelp;
  // What the options imply for one another is settled here: the settings are read-only once
  // the parse is over.
  DeriveModuleVerbosity(s);
  if (s.kestindebug) s.PmTrace = 1;
  // The early-abort search leaves no room for a second search of a step.
  if (s.eas) s.again = 0;
  // Without -j the proof uses every CPU this process may run on.
  if (s.threads < 1) s.threads = std::min(AvailableCpus(), kMaxThreads);
  return kOptionsRun;
}

}  // namespace orpa
