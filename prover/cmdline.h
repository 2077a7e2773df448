// prover/cmdline.h — command-line parsing of the prover, and a helper both programs use
// to name the argument word of a refused option.
#pragma once

#include <string>

#include "core/common/settings.h"
#include "prover/history_path.h"
#include "prover/option_word.h"

namespace orpa {

// Longest values the fixed-size certificate fields hold (one byte stays for the NUL).
constexpr int kCertFormatMax = sizeof(CertOutput::format) - 1;  // 19
constexpr int kCertLabelMax = sizeof(CertOutput::label) - 1;    // 49

// The options that only the front end acts on: what it opens and how it runs (the library
// never sees them; everything else goes into `settings`).
struct FrontOptions {
  std::string inputfile;    // -f<file>; "-" is standard input
  std::string restartfile;  // -R<file>
  std::string testfile;     // -t<file>
  int testmode = 0;         // set by -t
  int corvo = 0;            // -H
  HistoryOptions history;   // --history, --no-history, --keep-history
};

// Outcome of ParseOrpaOptions.
enum OptionsResult {
  kOptionsRun,       // settings are complete: go on
  kOptionsHelp,      // print the help text, exit status 0 (-h, bad -n letter, missing -f)
  kOptionsLongHelp,  // --help: the help text on standard output, exit status 0
  kOptionsVersion,   // --version: the version on standard output, exit status 0
  kOptionsUnknown,   // unknown letter or missing argument: word holds the argument word
  kOptionsRefused,   // an unknown format, a value too long for its field or a -j below 1:
                     // exit status 1;
                     // the reason is already on stderr
};

// Parses the prover's options into s and front (which should hold the defaults) with getopt and the
// option string "hl:f:A:C:F:cTDNn:qQr:t:v:m:Ha:b:E:Z:R:j:" (and the long options --help,
// --version, --history <path>, --no-history and --keep-history), then checks that, unless -t
// was given, an input file was named. Without -l the data path is the build's
// DefaultDataPrefix(). -H prints its line on stdout at once.
// Integer arguments must be one decimal integer in the range of int, else they are ignored.
// On kOptionsRun the settings are complete: the module levels derived from -v/-q/-Q, the
// polynomial trace of -D, and -E turning -a off.
// getopt may permute argv. Can be called more than once in one process.
OptionsResult ParseOrpaOptions(int argc, char** argv, Settings& s, FrontOptions& front,
                               std::string& word);

// Reads text as one decimal integer (optional sign, surrounding blanks allowed) in the range
// of int into v and returns true; returns false and leaves v unchanged otherwise.
bool ReadIntArg(const char* text, int& v);

}  // namespace orpa
