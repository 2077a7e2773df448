// orpa: the prover's front end: options, banner and the loop over the input numbers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/bignum/bignat.h"
#include "core/cert/kestin_output.h"
#include "core/cert/print_certif.h"
#include "core/common/diagnostics.h"
#include "core/common/settings.h"
#include "core/common/timer.h"
#include "core/factor/quick_trial_division.h"
#include "core/modular/zn_prime.h"
#include "core/prove/cert.h"
#include "core/prove/prove_number.h"
#include "core/prove/prove_phase.h"
#include "prover/cmdline.h"
#include "prover/front_io.h"
#include "prover/resume.h"

namespace orpa {
namespace {

constexpr int kBannerWidth = 60;
constexpr int kQuickFactorBound = 10000;
constexpr const char* kPrimeDiffFile = "Data/difnp5e6.data";

void Usage(const char* prog) {
  fprintf(stderr, "Usage: %s \n", prog);
  fprintf(stderr, "-h          help\n");
  fprintf(stderr, "-l<path>    where Data/ is\n");
  fprintf(stderr, "-f<file>    input file; if you want to enter numbers from stdin, use -f -\n");
  fprintf(stderr, "-A[file]    appends certificate to file\n");
  fprintf(stderr, "-C[file]    puts certificate in file\n");
  fprintf(stderr, "-F<format>  format of the certificate among: c, maple, mathematica\n");
  fprintf(stderr, "-cyc        uses cyclic curves only\n");
  fprintf(stderr, "-Kestin     looks for 1 curve of prime order and quit\n");
  fprintf(stderr, "-r#         sets initial D rank at #\n");
  fprintf(stderr, "-m          mode, among 'fps', 'fas' (default is 'fas')\n");
  fprintf(stderr, "-N          do not perform the proving part\n");
  fprintf(stderr, "-nm         do not use the N-1 test\n");
  fprintf(stderr, "-np         do not use the N+1 test\n");
  fprintf(stderr, "-nr         do not perform Rabin's test (valid only with - as input)\n");
  fprintf(stderr,
          "-t<file>    uses a (rank D h g p) formatted file for testing the D-polynomial\n");
  fprintf(stderr, "-v#         orpaverbose level # (default=1)\n");
  fprintf(stderr, "-q          quiet mode (synonym of '-v 1')\n");
  fprintf(stderr, "-Q          super quiet mode (synonym of '-v 0')\n");
  fprintf(stderr, "-a<again>   use the again mode (default is 1)\n");
  fprintf(stderr, "-b<back>    use the bactrack option (default is 1)\n");
  fprintf(stderr, "-E<eas>\n");
  fprintf(stderr, "-Z<force>\n");
  fprintf(stderr, "/*---------- the restart procedure ----------*/\n");
  fprintf(stderr, "-R<restart_file>\n");
  fprintf(stderr, "The <restart_file> must be obtained from a history\n");
  fprintf(stderr, "file with verbose option, the last line being of type\n");
  fprintf(stderr, "%% End of depth ...\n");
}

[[noreturn]] void UsageExit(const char* prog) {
  Usage(prog);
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
  snprintf(version, sizeof version, "Version %s (config file=%s)", kOrpaVersion, "Data/orpa.pkg.DfD");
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

double SecondsSince(long double t0) {
  return static_cast<double>((CpuTimeMs() - t0) / 1000);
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

void RunNumbers(FILE* in, CertOutput& co) {
  long double total0 = CpuTimeMs();
  std::vector<cert> tabcert(kTabCertSize);
  char _runorpa_buf[ORPASTRMAX + 1];
  for (;;) {
    if (in == stdin) printf("Enter number to test:\n");
    int len = 0;
    TokenStatus status = ReadToken(in, _runorpa_buf, ORPASTRMAX, len);
    if (status == kTokenEnd) break;
    if (status == kTokenTooLong) {
      Fatal(1, stdout, "%%!%% _runorpa_buf too small, modify ORPASTRMAX\n");
    }
    const char* token = _runorpa_buf;
    if (token[0] == '%') {
      SetLabel(co, token);
      continue;
    }
    if (token[0] == '#') {
      EchoComment(in, token, len);
      continue;
    }
    if (IsDecimalString(token, len) == 0) {
      printf("%% This is not a valid string: I want numbers >= 0\n");
      continue;
    }
    BigNat n = NatFromString(token, 10);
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
    // A run with -N has no proof to write; the driver has said so already.
    if (verdict == kPrime && co.enabled && (small || !settings.noproof)) {
      PrintCertif(co, tabcert.data(), ncert, &n);
    }
    ReleaseCerts(tabcert.data(), ncert);
    if (settings.orpaverbose >= 0) {
      printf("%% Time for this number is %lfs\n\n", SecondsSince(t0));
    }
  }
  if (settings.orpaverbose >= 0) {
    printf("%% ==> Total time for the computations is %lfs\n", SecondsSince(total0));
  } else {
    printf("\n");
  }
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
    case kOptionsUnknown:
      fprintf(stderr, "Unknown option %s\n", word.c_str());
      UsageExit(prog);
    case kOptionsRefused:
      exit(1);
  }
  DeriveModuleVerbosity(settings);
  if (settings.kestindebug) {
    settings.PmTrace = 1;
    SetPrimeOrderScript(KestinOutput);
  }
  if (settings.orpaverbose >= 0) PrintBanner();

  if (settings.testmode) {
    // The (rank D h g p) file is only checked to be readable: no test of the class
    // polynomials is defined on it.
    fclose(OpenOrExit(settings.testfile));
    exit(0);
  }
  bool from_stdin = settings.inputfile == "-";
  FILE* in = from_stdin ? stdin : OpenOrExit(settings.inputfile);
  int status = 0;
  if (settings.restartfile.empty()) {
    RunNumbers(in, settings.cert);
  } else {
    // The restart reads only the first number; the rest of the input is left unread.
    status = Restart(in, settings.cert, settings.restartfile);
  }
  if (!from_stdin) fclose(in);
  exit(status);
}

}  // namespace
}  // namespace orpa

int main(int argc, char** argv) {
  orpa::Main(argc, argv);
}
