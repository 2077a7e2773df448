// orpa: the prover's front end: options, banner and the loop over the input numbers.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/bignum/bignat.h"
#include "core/cert/kestin_output.h"
#include "core/cert/print_certif.h"
#include "core/common/build_info.h"
#include "core/common/diagnostics.h"
#include "core/common/parallel.h"
#include "core/common/settings.h"
#include "core/common/timer.h"
#include "core/factor/quick_trial_division.h"
#include "core/modular/zn_prime.h"
#include "core/prove/cert.h"
#include "core/prove/prove_number.h"
#include "core/prove/prove_phase.h"
#include "prover/cmdline.h"
#include "prover/expression.h"
#include "prover/front_io.h"
#include "prover/resume.h"

namespace orpa {
namespace {

constexpr int kBannerWidth = 60;
constexpr int kQuickFactorBound = 10000;
constexpr const char* kPrimeDiffFile = "Data/difnp5e6.data";

void Usage(FILE* out, const char* prog) {
  fprintf(out, "Usage: %s \n", prog);
  fprintf(out, "-h          help\n");
  fprintf(out, "--help      this help on standard output\n");
  fprintf(out, "--version   the version\n");
  fprintf(out, "-l<path>    where Data/ is\n");
  fprintf(out, "-f<file>    input file; if you want to enter numbers from stdin, use -f -\n");
  fprintf(out, "-A[file]    appends certificate to file\n");
  fprintf(out, "-C[file]    puts certificate in file\n");
  fprintf(out, "-F<format>  format of the certificate among: c, maple, mathematica\n");
  fprintf(out, "-cyc        uses cyclic curves only\n");
  fprintf(out, "-Kestin     looks for 1 curve of prime order and quit\n");
  fprintf(out, "-r#         sets initial D rank at #\n");
  fprintf(out, "-m          mode, among 'fps', 'fas' (default is 'fas')\n");
  fprintf(out, "-N          do not perform the proving part\n");
  fprintf(out, "-nm         do not use the N-1 test\n");
  fprintf(out, "-np         do not use the N+1 test\n");
  fprintf(out, "-nr         do not perform Rabin's test (valid only with - as input)\n");
  fprintf(out, "-t<file>    uses a (rank D h g p) formatted file for testing the D-polynomial\n");
  fprintf(out, "-v#         orpaverbose level # (default=1)\n");
  fprintf(out, "-q          quiet mode (synonym of '-v 1')\n");
  fprintf(out, "-Q          super quiet mode (synonym of '-v 0')\n");
  fprintf(out, "-a<again>   use the again mode (default is 1)\n");
  fprintf(out, "-b<back>    use the bactrack option (default is 1)\n");
  fprintf(out, "-E<eas>\n");
  fprintf(out, "-Z<force>\n");
  fprintf(out, "-j<threads> threads of the proof (default: the CPUs this process may use)\n");
  fprintf(out, "/*---------- the restart procedure ----------*/\n");
  fprintf(out, "-R<restart_file>\n");
  fprintf(out, "The <restart_file> must be obtained from a history\n");
  fprintf(out, "file with verbose option, the last line being of type\n");
  fprintf(out, "%% End of depth ...\n");
}

[[noreturn]] void UsageExit(const char* prog) {
  Usage(stderr, prog);
  exit(0);
}

// "%", the text centred in width - 2 blanks (an odd pad puts the extra blank on the right),
// "%" and a newline.
void PrintCentred(const char* text, int width) {
  int pad = width - static_cast<int>(strlen(text)) - 2;
  int left = pad > 0 ? pad / 2 : 0;
  int right = pad > 0 ? pad - left : 0;
  printf("%%%*s%s%*s%%\n", left, "", text, right, "");
}

void PrintRule(int width) {
  for (int i = 0; i < width; i++) putchar('%');
  putchar('\n');
}

void PrintBanner() {
  char version[80];
  snprintf(version, sizeof version, "Version %s (config file=%s)", OrpaVersion(),
           "Data/orpa.pkg.DfD");
  const char* lines[] = {
      " ",
      "ORPA",
      "",
      "Elliptic curve primality proving",
      "Questions and reports: see README.md",
      version,
      "",
      "\"3 is prime, 5 is prime, 7 is prime",
      "so every odd number is prime\"",
      "",
  };
  PrintRule(kBannerWidth);
  for (const char* line : lines) PrintCentred(line, kBannerWidth);
  PrintRule(kBannerWidth);
}

// Verdict of a value below 100: below 13^2 a number prime to 2310 is prime.
int SmallVerdict(int v) {
  if (v < 2) {
    if (settings.orpaverbose >= 0) printf("%% %d is NOT a prime\n", v);
    return kComposite;
  }
  bool prime = v == 2 || v == 3 || v == 5 || v == 7 || v == 11 ||
               (v % 2 != 0 && v % 3 != 0 && v % 5 != 0 && v % 7 != 0 && v % 11 != 0);
  return prime ? kPrime : kComposite;
}

// The quick factorisation of a number of at least 100: true when it found a small factor
// (and said so).
bool HasSmallFactor(const BigNat& n) {
  if (settings.orpaverbose >= 0) printf("%% Performing a quick factorization\n");
  std::string path = DataFile(kPrimeDiffFile);
  int f = QuickTrialDivision(n.data(), n.len(), path, kQuickFactorBound);
  if (f == kQuickNoPrimeFile) {
    Fatal(1, stdout, "%%!%% Cannot open the prime-difference file %s\n", path.c_str());
  }
  if (f == 0) return false;
  if (settings.orpaverbose >= 0) {
    printf("%% This number is composite because it has a small factor: %d\n", f);
  } else {
    printf("0");
    fflush(stdout);
  }
  return true;
}

// The loop over the input numbers. Returns the exit status: 1 when a certificate that was
// asked for could not be written, else 0.
int RunNumbers(FILE* in, CertOutput& co, bool prompt) {
  int status = 0;
  long double total0 = CpuTimeMs();
  std::vector<cert> tabcert(kTabCertSize);
  char _runorpa_buf[ORPASTRMAX + 1];
  for (;;) {
    int len = 0;
    if (NextNumber(in, co, _runorpa_buf, ORPASTRMAX, len, prompt) == kTokenEnd) break;
    const char* token = _runorpa_buf;
    BigNat n = TokenValue(token, len);
    bool small = n.len() == 1 && n.d[0] < 100;
    if (!small && settings.orpaverbose >= 0) {
      printf("Working on %s\n", co.label[0] != '\0' ? co.label : token);
    }
    long double t0 = CpuTimeMs();
    int ncert = -1;
    int verdict;
    if (small) {
      verdict = SmallVerdict(static_cast<int>(n.d[0]));
    } else {
      if (!settings.noquickfactor && HasSmallFactor(n)) continue;
      // The initial discriminant rank (-r) is read by the driver from the settings.
      for (cert& c : tabcert) c.rgD = 0;
      verdict = ProveNumber(tabcert.data(), ncert, n.data(), n.len());
      if (verdict == kSquare) verdict = kComposite;
    }
    PrintVerdict(verdict);
    // A run with -N ends in a probable prime, which has no proof to write.
    if (verdict == kPrime && co.enabled && !PrintCertif(co, tabcert.data(), ncert, &n)) status = 1;
    ReleaseCerts(tabcert.data(), ncert);
    if (settings.orpaverbose >= 0) {
      printf("%% Time for this number is %lfs\n\n", CpuSecondsSince(t0));
    }
  }
  if (settings.orpaverbose >= 0) {
    printf("%% ==> Total time for the computations is %lfs\n", CpuSecondsSince(total0));
  } else {
    printf("\n");
  }
  return status;
}

// Opens the named file for reading, or says "No such file" and exits with status 1.
FILE* OpenOrExit(const std::string& name) {
  FILE* f = fopen(name.c_str(), "r");
  if (f == nullptr) Fatal(1, stderr, "No such file: %s\n", name.c_str());
  return f;
}

int Main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  const char* prog = argv[0];
  if (argc == 1) UsageExit(prog);
  std::string word;
  switch (ParseOrpaOptions(argc, argv, settings, word)) {
    case kOptionsRun:
      break;
    case kOptionsHelp:
      UsageExit(prog);
    case kOptionsLongHelp:
      Usage(stdout, prog);
      exit(0);
    case kOptionsVersion:
      printf("orpa %s\n", OrpaVersion());
      exit(0);
    case kOptionsUnknown:
      fprintf(stderr, "Unknown option %s\n", word.c_str());
      UsageExit(prog);
    case kOptionsRefused:
      exit(1);
  }
  SetThreadCount(settings.threads);
  if (settings.kestindebug) SetPrimeOrderScript(KestinOutput);
  if (settings.orpaverbose >= 0) PrintBanner();
  // Prime-order mode stops at its first step, before any proof is complete.
  if (settings.kestin && settings.cert.enabled)
    printf("%%!%% No certificate is written in prime-order mode (-T, -D)\n");

  if (settings.testmode) {
    // The (rank D h g p) file is only checked to be readable: no test of the class
    // polynomials is defined on it.
    fclose(OpenOrExit(settings.testfile));
    exit(0);
  }
  bool from_stdin = settings.inputfile == "-";
  FILE* in = from_stdin ? stdin : OpenOrExit(settings.inputfile);
  int status = 0;
  // The label of each number changes with the input: the loop works on a copy of the
  // certificate settings, which stay as parsed.
  CertOutput co = settings.cert;
  if (settings.restartfile.empty()) {
    // The prompt is for a person at a terminal, never for a pipe or a file.
    status = RunNumbers(in, co, from_stdin && isatty(STDIN_FILENO));
  } else {
    // The restart reads only the first number; the rest of the input is left unread.
    status = Restart(in, co, settings.restartfile);
  }
  if (!from_stdin) fclose(in);
  exit(status);
}

}  // namespace
}  // namespace orpa

// The library reports the conditions that end the program; they end it here, with the status
// and the message they carry.
int main(int argc, char** argv) {
  try {
    orpa::Main(argc, argv);
  } catch (const orpa::FatalError& e) {
    exit(orpa::ReportFatal(e));
  } catch (const orpa::StopProgram& stop) {
    fflush(stdout);
    exit(stop.status);
  }
}
