// orpa: the prover's front end: options, banner and the loop over the input numbers.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/bignum/bignat.h"
#include "core/cert/kestin_output.h"
#include "core/cert/print_certif.h"
#include "core/common/build_info.h"
#include "core/common/diagnostics.h"
#include "core/common/output.h"
#include "core/common/parallel.h"
#include "core/common/settings.h"
#include "core/common/stdout_check.h"
#include "core/common/timer.h"
#include "core/factor/quick_trial_division.h"
#include "core/modular/kernel.h"
#include "core/modular/zn_prime.h"
#include "core/prove/cert.h"
#include "core/prove/history.h"
#include "core/prove/progress.h"
#include "core/prove/prove_number.h"
#include "core/prove/prove_phase.h"
#include "prover/cmdline.h"
#include "prover/expression.h"
#include "prover/front_io.h"
#include "prover/history_path.h"
#include "prover/resume.h"

namespace orpa {
namespace {

constexpr int kBannerWidth = 60;
constexpr int kQuickFactorBound = 10000;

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
  fprintf(out, "--history <file>  keeps the history of every proof in <file>\n");
  fprintf(out, "--no-history      keeps no history\n");
  fprintf(out, "--keep-history    leaves the history when the proof ends\n");
  fprintf(out, "/*---------- the restart procedure ----------*/\n");
  fprintf(out, "-R<restart_file>\n");
  fprintf(out, "The <restart_file> must be obtained from a history\n");
  fprintf(out, "file with verbose option, the last line being of type\n");
  fprintf(out, "%% End of depth ...\n");
}

[[noreturn]] void UsageExit(const char* prog, int status = 0) {
  Usage(stderr, prog);
  exit(status);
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
  char kernel[80];
  snprintf(kernel, sizeof kernel, "Arithmetic kernel: %s", KernelName());
  const char* lines[] = {
      " ",
      "ORPA",
      "",
      "Elliptic curve primality proving",
      "Questions and reports: see README.md",
      version,
      kernel,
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
Verdict SmallVerdict(int v) {
  if (v < 2) {
    if (settings.orpaverbose >= 0) OutPrintf("%% %d is NOT a prime\n", v);
    return kComposite;
  }
  bool prime = v == 2 || v == 3 || v == 5 || v == 7 || v == 11 ||
               (v % 2 != 0 && v % 3 != 0 && v % 5 != 0 && v % 7 != 0 && v % 11 != 0);
  return prime ? kPrime : kComposite;
}

// The quick factorisation of a number of at least 100: true when it found a small factor
// (and said so).
bool HasSmallFactor(const BigNat& n) {
  if (settings.orpaverbose >= 0) OutPrintf("%% Performing a quick factorization\n");
  std::string path = DataFile(kPrimeDiffFile);
  int f = QuickTrialDivision(n.data(), n.len(), path, kQuickFactorBound);
  if (f == kQuickNoPrimeFile) {
    Fatal(1, stdout, "%%!%% Cannot open the prime-difference file %s\n", path.c_str());
  }
  if (f == 0) return false;
  if (settings.orpaverbose >= 0) {
    OutPrintf("%% This number is composite because it has a small factor: %d\n", f);
  } else {
    OutPrintf("0");
    OutFlush(stdout);
  }
  return true;
}

// Numbers of at most this many digits, when the input holds several in a row, are proved side
// by side, one thread each; larger ones one at a time, with all the threads inside the number.
// Measured on 8 cores (docs/benchmarks.md, batches of numbers): side by side gives more numbers per
// second at 200, 500, 700 and 1000 digits; larger proofs take minutes each, and one at a time gives
// each result sooner with the memory of one proof.
constexpr int kSideBySideDigits = 1000;

// One number of the input, from its reading to its last line.
struct InputItem {
  bool end = false;  // the input ended, or its reading met a fatal condition (error)
  std::string token;
  CertOutput co;  // the certificate settings, with the label in force for this number
  BigNat n;
  CapturedOutput lines;  // its lines: those of its reading, then of its work (side by side)
  std::vector<cert> tabcert;
  int ncert = -1;
  bool decided = false;  // false: removed by the quick trial division, no verdict line
  Verdict verdict = kUndecided;
  HistoryFile history;  // of its proof, started by the proof when it keeps one
  const HistoryOptions* historyOptions = nullptr;  // where and whether it keeps one
  int index = 0;              // its place among the numbers of the input, from 1
  bool thread_clock = false;  // its times are CPU times of one thread, not of the process
  double work_s = 0;          // CPU seconds of its work
  bool done = false;          // its work has ended (side by side)
  std::exception_ptr error;   // a fatal condition met by its reading or its work
};

// Reads up to the next number. With keep, the lines of the reading (comments, invalid
// tokens, label warnings) are kept in the item, for a reader that runs ahead of the numbers
// before it; without, they are printed at once (the prompt comes before the answer).
std::unique_ptr<InputItem> ReadItem(FILE* in, CertOutput& co, const HistoryOptions& history,
                                    bool prompt, bool keep) {
  auto it = std::make_unique<InputItem>();
  it->historyOptions = &history;
  std::unique_ptr<OutputCapture> capture;
  if (keep) capture = std::make_unique<OutputCapture>(it->lines);
  char buf[ORPASTRMAX + 1];
  int len = 0;
  try {
    it->end = NextNumber(in, co, buf, ORPASTRMAX, len, prompt) == kTokenEnd;
  } catch (...) {
    it->end = true;
    it->error = std::current_exception();
  }
  if (it->end) return it;
  static int numbers = 0;
  it->index = ++numbers;
  it->token.assign(buf, len);
  it->co = co;
  it->n = TokenValue(buf, len);
  return it;
}

// Whether the item is proved on its own, with all the threads: the end of the input, or a
// number of more than kSideBySideDigits digits (about: 10^d has d log2(10) bits).
bool Alone(const InputItem& it) {
  return it.end || NatBits(it.n) > kSideBySideDigits * 3.3219280948873623;
}

// CPU time in ms: of the calling thread, or of the process.
long double CpuMs(bool thread_clock) {
  return thread_clock ? ThreadCpuTimeMs() : CpuTimeMs();
}

// The verdict of the number (0 when the quick trial division removed it) and its chain.
void Decide(InputItem& it) {
  const BigNat& n = it.n;
  if (n.len() == 1 && n.d[0] < 100) {
    it.verdict = SmallVerdict(static_cast<int>(n.d[0]));
    it.decided = true;
    return;
  }
  if (!settings.noquickfactor && HasSmallFactor(n)) return;
  // The initial discriminant rank (-r) is read by the driver from the settings.
  it.tabcert.resize(kTabCertSize);
  HistoryScope scope(&it.history);
  // The numbers of one input keep their histories apart, also when they are proved side by
  // side: after the first, the path gets the number's place in the input.
  std::string path = HistoryPathFor(n, it.co, *it.historyOptions);
  if (it.index > 1 && !path.empty()) path += "." + std::to_string(it.index);
  it.verdict = ProveNumber(it.tabcert.data(), it.ncert, n.data(), n.len(), path);
  if (it.verdict == kSquare) it.verdict = kComposite;
  it.decided = true;
}

// The work on a number up to its verdict. thread_clock: its time is the CPU time of the
// calling thread (a number proved beside others), not that of the process.
void WorkOn(InputItem& it, bool thread_clock) {
  const BigNat& n = it.n;
  if (!(n.len() == 1 && n.d[0] < 100) && settings.orpaverbose >= 0)
    OutPrintf("Working on %s\n", it.co.label[0] != '\0' ? it.co.label : it.token.c_str());
  it.thread_clock = thread_clock;
  const long double t0 = CpuMs(thread_clock);
  Decide(it);
  it.work_s = static_cast<double>((CpuMs(thread_clock) - t0) / 1000);
}

// The end of a number, in input order on the thread that owns the streams: its kept lines,
// the verdict, the certificate and the time line. A fatal condition it met goes on from here.
void Finish(InputItem& it, int& status) {
  it.lines.Replay();
  if (it.error) std::rethrow_exception(it.error);
  if (!it.decided) return;
  const long double f0 = CpuMs(it.thread_clock);
  PrintVerdict(VerdictCode(it.verdict));
  // A run with -N ends in a probable prime, which has no proof to write.
  bool written = true;
  if (it.verdict == kPrime && it.co.enabled &&
      !PrintCertif(it.co, it.tabcert.data(), it.ncert, &it.n)) {
    status = 1;
    written = false;
  }
  // The history of a proof whose certificate was lost is kept: it resumes the proof.
  it.history.Finish(it.historyOptions->keep || !written);
  ReleaseCerts(it.tabcert.data(), it.ncert);
  if (settings.orpaverbose >= 0) {
    const double s = it.work_s + static_cast<double>((CpuMs(it.thread_clock) - f0) / 1000);
    printf("%% Time for this number is %lfs\n\n", s);
  }
}

// Proves numbers side by side, one thread each: the items read ahead (at least two), then
// the next numbers as long as the input gives numbers of at most kSideBySideDigits digits; the
// item that ends the run (the end of the input or a larger number) is left in `ahead`. The
// numbers are read in input order, each by the thread that takes it, and printed in input
// order by the thread that owns the streams; the certificates are written there too, in the
// same order.
void RunSideBySide(FILE* in, CertOutput& co, const HistoryOptions& history,
                   std::vector<std::unique_ptr<InputItem>> items,
                   std::deque<std::unique_ptr<InputItem>>& ahead, int& status) {
  std::mutex mutex;
  size_t taken = 0, printed = 0;
  bool stop = false;
  // Prints the items whose work has ended, up to the first one still under way.
  auto print_ready = [&] {
    for (;;) {
      InputItem* it;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (printed == taken || !items[printed]->done) return;
        it = items[printed].get();
      }
      Finish(*it, status);
      std::lock_guard<std::mutex> lock(mutex);
      items[printed++].reset();
    }
  };
  ParallelForWhile(INT_MAX, [&](int) {
    InputItem* it;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (stop) return false;
      if (taken == items.size()) {
        std::unique_ptr<InputItem> next;
        if (ahead.empty()) {
          next = ReadItem(in, co, history, false, true);
        } else {
          next = std::move(ahead.front());
          ahead.pop_front();
        }
        if (Alone(*next)) {
          ahead.push_front(std::move(next));
          stop = true;
          return false;
        }
        items.push_back(std::move(next));
      }
      it = items[taken++].get();
    }
    {
      OutputCapture capture(it->lines);
      try {
        WorkOn(*it, true);
      } catch (...) {
        it->error = std::current_exception();
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      it->done = true;
    }
    if (IsOutputThread()) print_ready();
    return true;
  });
  print_ready();
}

// The loop over the input numbers. Returns the exit status: 1 when a certificate that was
// asked for could not be written, else 0. With several threads, numbers of at most
// kSideBySideDigits digits in a row are proved side by side (RunSideBySide); the lines, the
// verdicts and the certificates are those of one thread, in input order. A person at the
// prompt gets each answer before the next question, and the table-growth lines of -v2 depend
// on the order of the proofs: these runs prove one number at a time. So does an input that is
// not a file (read_ahead false): a program that writes a number into a pipe and waits for its
// answer before the next must get it.
int RunNumbers(FILE* in, CertOutput& co, const HistoryOptions& history, bool prompt,
               bool read_ahead) {
  int status = 0;
  long double total0 = CpuTimeMs();
  const bool side_by_side =
      ThreadCount() > 1 && read_ahead && !prompt && settings.orpaverbose <= 1 && !settings.kestin;
  std::deque<std::unique_ptr<InputItem>> ahead;
  auto next = [&] {
    if (ahead.empty()) return ReadItem(in, co, history, prompt, side_by_side);
    std::unique_ptr<InputItem> it = std::move(ahead.front());
    ahead.pop_front();
    return it;
  };
  for (;;) {
    std::unique_ptr<InputItem> it = next();
    if (it->end) {
      Finish(*it, status);
      break;
    }
    if (side_by_side && !Alone(*it)) {
      // Side by side only when the numbers in a row fill most of the threads: a few of them
      // are done sooner one at a time, each with all the threads.
      const size_t enough = std::max(2, ThreadCount() * 3 / 4);
      std::vector<std::unique_ptr<InputItem>> row;
      row.push_back(std::move(it));
      while (row.size() < enough) {
        std::unique_ptr<InputItem> more = next();
        if (Alone(*more)) {
          ahead.push_front(std::move(more));
          break;
        }
        row.push_back(std::move(more));
      }
      if (row.size() >= enough) {
        RunSideBySide(in, co, history, std::move(row), ahead, status);
        continue;
      }
      for (size_t i = row.size(); i-- > 1;) ahead.push_front(std::move(row[i]));
      it = std::move(row[0]);
    }
    // Alone: its lines are printed as they come.
    it->lines.Replay();
    WorkOn(*it, false);
    Finish(*it, status);
  }
  if (settings.orpaverbose >= 0) {
    printf("%% ==> Total time for the computations is %lfs\n", CpuSecondsSince(total0));
  } else {
    printf("\n");
  }
  return status;
}

// Opens the named file for reading, or says "No such file" (or that it is a directory) and
// exits with status 1.
FILE* OpenOrExit(const std::string& name) {
  FILE* f = fopen(name.c_str(), "r");
  if (f == nullptr) Fatal(1, stderr, "No such file: %s\n", name.c_str());
  struct stat st;
  if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    fclose(f);
    Fatal(1, stderr, "%s is a directory, not a file\n", name.c_str());
  }
  return f;
}

int Main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  CheckStdoutAtExit("orpa");
  const char* prog = argv[0];
  if (!CheckKernelRequest(stderr)) exit(1);
  if (argc == 1) UsageExit(prog);
  std::string word;
  FrontOptions front;
  switch (ParseOrpaOptions(argc, argv, settings, front, word)) {
    case kOptionsRun:
      break;
    case kOptionsHelp:
      UsageExit(prog);
    case kOptionsLongHelp:
      Usage(stdout, prog);
      exit(0);
    case kOptionsVersion:
      printf("orpa %s\nkernel: %s\n", OrpaVersion(), KernelName());
      exit(0);
    case kOptionsUnknown:
      fprintf(stderr, "Unknown option %s\n", word.c_str());
      UsageExit(prog, 1);
    case kOptionsRefused:
      exit(1);
  }
  SetThreadCount(settings.threads);
  // The progress line is for a person at a terminal, at the default level only.
  EnableProgress(settings.orpaverbose == 0 && isatty(STDERR_FILENO));
  if (settings.kestindebug) SetPrimeOrderScript(KestinOutput);
  if (settings.orpaverbose >= 0) PrintBanner();
  // Prime-order mode stops at its first step, before any proof is complete.
  if (settings.kestin && settings.cert.enabled)
    printf("%%!%% No certificate is written in prime-order mode (-T, -D)\n");

  if (front.testmode) {
    // The (rank D h g p) file is only checked to be readable: no test of the class
    // polynomials is defined on it.
    fclose(OpenOrExit(front.testfile));
    exit(0);
  }
  bool from_stdin = front.inputfile == "-";
  FILE* in = from_stdin ? stdin : OpenOrExit(front.inputfile);
  int status = 0;
  // The label of each number changes with the input: the loop works on a copy of the
  // certificate settings, which stay as parsed.
  CertOutput co = settings.cert;
  if (front.restartfile.empty()) {
    // The prompt is for a person at a terminal, never for a pipe or a file.
    struct stat st;
    const bool file = fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode);
    status = RunNumbers(in, co, front.history, from_stdin && isatty(STDIN_FILENO), file);
  } else {
    // The restart reads only the first number; the rest of the input is left unread.
    status = Restart(in, co, front.restartfile, front.history);
  }
  // An input that could not be read to its end was not answered whole.
  if (ferror(in)) {
    fprintf(stderr, "Cannot read %s\n", from_stdin ? "standard input" : front.inputfile.c_str());
    status = 1;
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
