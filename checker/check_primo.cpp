// The tests of Primo certificates and the loop over the sections of a file.
#include "checker/check_primo.h"

#include <atomic>
#include <cinttypes>
#include <memory>
#include <string>
#include <vector>

#include "checker/check_file.h"
#include "checker/ec_guarded.h"
#include "checker/ordered_run.h"
#include "checker/primo_reader.h"
#include "checker/quartic_bound.h"
#include "core/bignum/word.h"
#include "core/classical/lucas_v.h"
#include "core/common/output.h"
#include "core/common/timer.h"
#include "core/modular/zn.h"

namespace orpa {

namespace {

BigInt PowMod(const BigInt& b, const BigInt& e, const BigInt& n) {
  BigInt r;
  mpz_powm(r.get_mpz_t(), IntMod(b, n).get_mpz_t(), e.get_mpz_t(), n.get_mpz_t());
  return r;
}

bool Fails(const char* message) {
  OutPrintf("%%!%% %s\n", message);
  return false;
}

bool IsEven(const BigInt& x) {
  return mpz_even_p(x.get_mpz_t()) != 0;
}

int Jacobi(const BigInt& a, const BigInt& n) {
  return mpz_jacobi(IntMod(a, n).get_mpz_t(), n.get_mpz_t());
}

// The conditions shared by the N-1 and N+1 tests on M = N -/+ 1: S even, S >= 2, S | M,
// R = M / S odd and R > S.
bool ClassicalCofactor(const BigInt& M, const BigInt& S, BigInt& R) {
  if (S < 2 || !IsEven(S)) return Fails("S is not an even number of at least 2");
  if (IntMod(M, S) != 0) return Fails("S does not divide N -/+ 1");
  R = M / S;
  if (IsEven(R)) return Fails("R is even");
  if (R <= S) return Fails("R is not larger than S");
  return true;
}

// Whether odd N > 2 passes the strong test to base 2, which every prime does: one modular
// power, a small part of what the point multiplications of an elliptic test cost, so that a
// composite N is refused before them.
bool StrongProbablePrime(const BigInt& N) {
  const BigInt m = N - 1;
  const mp_bitcnt_t e = mpz_scan1(m.get_mpz_t(), 0);
  BigInt d;
  mpz_fdiv_q_2exp(d.get_mpz_t(), m.get_mpz_t(), e);
  BigInt y = PowMod(BigInt(2), d, N);
  if (y == 1 || y == m) return true;
  for (mp_bitcnt_t i = 1; i < e; ++i) {
    y = y * y % N;
    if (y == m) return true;
    if (y == 1) return false;
  }
  return false;
}

// x := v mod N in the Montgomery form of zn.
void SetMty(Residue& x, const BigInt& v, Zn& zn) {
  ZnFromBigInt(x, v, zn);
  ZnToMty(x, x, zn);
}

}  // namespace

bool PrimoNMinus1Test(const BigInt& N, const BigInt& S, const BigInt& B, BigInt& R) {
  R = 0;
  if (N < 3) return Fails("N is below 3");
  if (!ClassicalCofactor(N - 1, S, R)) return false;
  if (B < 2 || B >= N) return Fails("B is not in [2, N)");
  if (PowMod(B, N - 1, N) != 1) return Fails("B^(N-1) mod N is not 1");
  if (gcd(IntMod(PowMod(B, S, N) - 1, N), N) != 1) return Fails("gcd(B^S - 1, N) is not 1");
  return true;
}

bool PrimoNPlus1Test(const BigInt& N, const BigInt& S, const BigInt& Q, BigInt& R) {
  R = 0;
  if (N < 3) return Fails("N is below 3");
  if (!ClassicalCofactor(N + 1, S, R)) return false;
  if (Q < 1 || Q >= N) return Fails("Q is not in [1, N)");
  const BigInt P = IntMod(Q, 2) + 1;
  if (Jacobi(Q, N) != -1) return Fails("Jacobi(Q, N) is not -1");
  if (Jacobi(P * P - 4 * Q, N) != -1) return Fails("Jacobi(P^2 - 4Q, N) is not -1");
  if (LucasV(P, Q, (N + 1) / 2, N) != 0) return Fails("V((N+1)/2) mod N is not 0");
  // gcd rather than "not 0 modulo N": the theorem needs V(S/2) invertible modulo every prime
  // factor of N.
  if (gcd(LucasV(P, Q, S / 2, N), N) != 1) return Fails("gcd(V(S/2), N) is not 1");
  return true;
}

bool PrimoCurveOfJ(const BigInt& N, const BigInt& J, BigInt& A, BigInt& B) {
  if (N < 2) return Fails("N is below 2");
  if (abs(J) > N / 2) return Fails("|J| is larger than N div 2");
  if (J == 0 || J == 1728) return Fails("J is 0 or 1728");
  const BigInt k = 1728 - J;
  A = IntMod(3 * J * k, N);
  B = IntMod(2 * J * k * k, N);
  return true;
}

bool PrimoCurveBounds(const BigInt& N, const BigInt& A, const BigInt& B) {
  if (abs(A) > N / 2 || abs(B) > N / 2) return Fails("|A| or |B| is larger than N div 2");
  return true;
}

bool PrimoEcTest(const BigInt& N, const BigInt& S, const BigInt& W, const BigInt& A,
                 const BigInt& B, const BigInt& T, BigInt& R) {
  R = 0;
  if (N < 2 || gcd(N, BigInt(6)) != 1) return Fails("N is not prime to 6");
  if (S <= 0) return Fails("S is not positive");
  if (W * W >= 4 * N) return Fails("W^2 is not below 4N");
  const BigInt m = N + 1 - W;
  if (IntMod(m, S) != 0) return Fails("S does not divide N + 1 - W");
  R = m / S;
  if (T < 0 || T >= N) return Fails("T is not in [0, N)");
  if (gcd(IntMod(4 * A * A * A + 27 * B * B, N), N) != 1)
    return Fails("4A^3 + 27B^2 is not prime to N: the curve is singular");
  if (IsEven(R)) return Fails("R is even");
  if (!AboveQuarticBound(R, N)) return Fails("R is not larger than (N^(1/4) + 1)^2");
  const BigInt L = IntMod(T * T * T + A * T + B, N);
  if (L == 0) return Fails("L = T^3 + AT + B is 0 modulo N");
  if (gcd(L, N) != 1) return Fails("L = T^3 + AT + B is not prime to N");
  if (!StrongProbablePrime(N)) return Fails("N is not a strong probable prime to base 2");

  // The point (TL, L^2) of y^2 = x^3 + AL^2 x + BL^3.
  Zn zn = ZnCreate(NatFromInt(N));
  ZnMtyInit(zn, zn.nl);
  Residue a = ZnNew(zn), x = ZnNew(zn), y = ZnNew(zn);
  SetMty(a, A * L * L, zn);
  SetMty(x, T * L, zn);
  SetMty(y, L * L, zn);
  EcGuarded ec(a, zn);
  EcJacobian P = ec.NewPoint();
  if (!ec.Mul(P, x, y, NatFromInt(S))) return Fails("A Z in [S]P shares a factor with N");
  if (ZnIsZero(P.Z)) return Fails("[S]P is the point at infinity");
  if (!ec.ToAffine(x, y, P)) return Fails("gcd(Z1, N) is not 1");
  if (!ec.Mul(P, x, y, NatFromInt(R))) return Fails("A Z in [R][S]P shares a factor with N");
  if (!ZnIsZero(P.Z)) return Fails("[R][S]P is not the point at infinity");
  return true;
}

bool PrimoSmallPrimeTest(const BigInt& N) {
  if (N <= 0 || mpz_sizeinbase(N.get_mpz_t(), 2) > 64)
    return Fails("The last R is not in (0, 2^64)");
  uint64_t n = 0;
  mpz_export(&n, nullptr, -1, sizeof n, 0, 0, N.get_mpz_t());
  if (!WordIsPrime(n)) return Fails("The last R is not prime");
  return true;
}

namespace {

// The keys the checker reads; all others are skipped while reading.
const std::vector<std::string> kWantedKeys = {"Format", "TestCount", "N", "S", "W",
                                              "J",      "A",         "B", "T", "Q"};

// What is known of the certificate being read.
struct PrimoCert {
  bool has_count = false;
  uint64_t count = 0;
  bool has_first = false;
  BigNat first;          // the candidate
  BigInt N;              // the number the next test proves
  uint64_t done = 0;     // test sections read
  bool stopped = false;  // a test failed: later tests are not checked
  std::string failure;   // why the certificate is not valid, empty while it may be
};

void Fail(PrimoCert& c, const std::string& reason) {
  if (c.failure.empty()) c.failure = reason;
}

void PrintTestLine(uint64_t i, const char* kind, bool ok, double seconds) {
  printf("%3" PRIu64 ": %6s %s %10.2lfs\n", i, kind, ok ? "y" : "n", seconds);
}

// The value of key in s: 0 when absent, 1 when read into v, -1 when given twice or not a
// number (with a message).
int Value(const PrimoSection& s, const char* key, BigInt& v) {
  const std::string* text = nullptr;
  for (const auto& kv : s.keys) {
    if (kv.first != key) continue;
    if (text) {
      OutPrintf("%%!%% %s is given twice in section [%s]\n", key, s.name.c_str());
      return -1;
    }
    text = &kv.second;
  }
  if (!text) return 0;
  if (!ParsePrimoValue(*text, v)) {
    OutPrintf("%%!%% The value of %s in section [%s] cannot be read\n", key, s.name.c_str());
    return -1;
  }
  return 1;
}

bool IsTestName(const std::string& name) {
  if (name.empty() || name.size() > 19 || name[0] == '0') return false;
  for (char ch : name)
    if (ch < '0' || ch > '9') return false;
  return true;
}

void ReadHeader(const PrimoSection& s, PrimoCert& c) {
  for (const auto& kv : s.keys) {
    if (kv.first == "Format" && kv.second != "4") Fail(c, "the format is not 4");
  }
  BigInt count;
  int r = Value(s, "TestCount", count);
  if (r < 0 || (r == 1 && (count < 0 || mpz_sizeinbase(count.get_mpz_t(), 2) > 62))) {
    Fail(c, "TestCount cannot be read");
  } else if (r == 1) {
    c.has_count = true;
    c.count = count.get_ui();
  }
}

void ReadCandidate(const PrimoSection& s, PrimoCert& c) {
  BigInt N;
  if (c.has_first) return Fail(c, "the file has two candidates");
  if (Value(s, "N", N) != 1) return Fail(c, "the candidate N cannot be read");
  if (N < 2) return Fail(c, "the candidate N is below 2");
  c.has_first = true;
  c.first = NatFromInt(N);
  c.N = N;
}

// Runs the test of section s on N. kind receives its name, R the number it leaves.
bool RunTest(const PrimoSection& s, const BigInt& N, const char*& kind, BigInt& R) {
  BigInt S, W, J, A, B, T, Q;
  const int hasS = Value(s, "S", S), hasW = Value(s, "W", W), hasJ = Value(s, "J", J);
  const int hasA = Value(s, "A", A), hasB = Value(s, "B", B), hasT = Value(s, "T", T);
  const int hasQ = Value(s, "Q", Q);
  kind = "?";
  R = 0;
  if (hasS < 0 || hasW < 0 || hasJ < 0 || hasA < 0 || hasB < 0 || hasT < 0 || hasQ < 0)
    return false;
  if (hasW) {
    kind = hasJ ? "EC-J" : "EC-AB";
    if (!hasS || !hasT || (!hasJ && !(hasA && hasB)))
      return Fails("An elliptic test lacks S, T, J or A and B");
    if (hasJ ? !PrimoCurveOfJ(N, J, A, B) : !PrimoCurveBounds(N, A, B)) return false;
    return PrimoEcTest(N, S, W, A, B, T, R);
  }
  if (hasQ) {
    kind = "N+1";
    if (!hasS) return Fails("An N+1 test lacks S");
    return PrimoNPlus1Test(N, S, Q, R);
  }
  if (hasB) {
    kind = "N-1";
    if (!hasS) return Fails("An N-1 test lacks S");
    return PrimoNMinus1Test(N, S, B, R);
  }
  return Fails("A test section has none of W, Q and B");
}

// The first value of key in s, silently; false when absent or unreadable.
bool FirstValue(const PrimoSection& s, const char* key, BigInt& v) {
  for (const auto& kv : s.keys) {
    if (kv.first == key) return ParsePrimoValue(kv.second, v);
  }
  return false;
}

// The R that RunTest leaves for section s and N whenever the test holds (then S divides
// N + 1 - W, N + 1 or N - 1 as the kind says); 0 when the values do not give one. Cheap and
// silent: it tells the test after s its N before s has been checked.
BigInt NextOfTest(const PrimoSection& s, const BigInt& N) {
  BigInt S, M, v;
  if (!FirstValue(s, "S", S) || S <= 0) return 0;
  if (FirstValue(s, "W", v)) {
    M = N + 1 - v;
  } else if (FirstValue(s, "Q", v)) {
    M = N + 1;
  } else if (FirstValue(s, "B", v)) {
    M = N - 1;
  } else {
    return 0;
  }
  if (IntMod(M, S) != 0) return 0;
  return M / S;
}

// One test section as read, and its check, made ahead of the printing (on any thread) for
// the N the chain gives it when every test before it holds.
struct TestJob {
  size_t item = 0;  // the index of its section in the file's items
  size_t cert = 0;  // the certificate it belongs to
  BigInt N;
  // Filled by the check:
  const char* kind = "?";
  bool ok = false;
  BigInt R;
  CapturedOutput lines;
  double seconds = 0;
};

void RunJob(const PrimoSection& s, TestJob& job) {
  OutputCapture lines(job.lines);
  const long double t0 = ThreadCpuTimeMs();
  job.ok = RunTest(s, job.N, job.kind, job.R);
  job.seconds = ThreadCpuSecondsSince(t0);
}

// A section of the file with the reader's lines printed while it was read.
struct SectionItem {
  PrimoSection s;
  long line = 0;        // the line that began it
  CapturedOutput said;  // the reader's lines before it
  long job = -1;        // its TestJob, if it is a test section that can be checked ahead
};

// The most sections, and characters of kept values, read ahead of the printing: the file is
// read and checked in pieces that end at the first of these bounds (or after the first
// section of a piece, when that section alone is larger), so that a long file is never held
// whole.
constexpr size_t kSectionsAhead = 1024;
constexpr size_t kBytesAhead = size_t{32} << 20;

// A piece of the file: its sections in file order and their test jobs; at the end of the
// file, what the reader said there (failed: a read error rather than the end of the file).
struct PrimoFile {
  std::vector<SectionItem> items;
  bool end = false;
  CapturedOutput end_said;
  bool failed = false;
  std::vector<TestJob> jobs;
  long first_cert = 0;  // the certificate of the piece's first section (0 before any)
  long last_cert = 0;   // the certificate of its last section
};

size_t KeptBytes(const PrimoSection& s) {
  size_t n = s.name.size();
  for (const auto& kv : s.keys) n += kv.first.size() + kv.second.size();
  return n;
}

// Reads the next piece into f (emptied first).
void ReadPrimoPiece(PrimoReader& rd, PrimoFile& f) {
  f.items.clear();
  f.jobs.clear();
  size_t bytes = 0;
  while (f.items.size() < kSectionsAhead && bytes < kBytesAhead) {
    SectionItem item;
    bool more;
    {
      OutputCapture said(item.said);
      more = rd.NextSection(item.s, kWantedKeys);
    }
    if (!more) {
      f.end = true;
      f.end_said = std::move(item.said);
      f.failed = rd.failed();
      return;
    }
    item.line = rd.section_line();
    bytes += KeptBytes(item.s);
    f.items.push_back(std::move(item));
  }
}

// What the planning of the jobs knows of the file so far, from one piece to the next.
struct JobPlan {
  bool has_first = false;
  BigInt N;
  long cert = -1;
};

// The jobs of the piece's test sections, each with the N that the tests before it leave.
// Follows the candidate and the headers as CheckPrimoFile does; a test that cannot get an N
// gets no job.
void PlanJobs(PrimoFile& f, JobPlan& plan) {
  f.first_cert = plan.cert < 0 ? 0 : plan.cert;
  for (size_t i = 0; i < f.items.size(); ++i) {
    SectionItem& item = f.items[i];
    const PrimoSection& s = item.s;
    if ("[" + s.name + "]" == kPrimoHeader) {
      ++plan.cert;
      plan.has_first = false;
    } else if (s.name == "Candidate") {
      BigInt v;
      if (!plan.has_first && FirstValue(s, "N", v) && v >= 2) {
        plan.has_first = true;
        plan.N = v;
      }
    } else if (IsTestName(s.name) && plan.has_first && plan.cert >= 0) {
      item.job = static_cast<long>(f.jobs.size());
      TestJob job;
      job.item = i;
      job.cert = static_cast<size_t>(plan.cert);
      job.N = plan.N;
      f.jobs.push_back(std::move(job));
      plan.N = NextOfTest(s, plan.N);
    }
  }
  f.last_cert = plan.cert < f.first_cert ? f.first_cert : plan.cert;
}

// The verdict of a certificate at its end; true when it is valid.
bool CloseCert(PrimoCert& c) {
  if (!c.has_count) Fail(c, "it has no TestCount");
  if (!c.has_first) Fail(c, "it has no candidate");
  if (c.failure.empty() && c.done != c.count)
    Fail(c, "TestCount is " + std::to_string(c.count) + " but " + std::to_string(c.done) +
                " test sections follow");
  if (c.failure.empty()) {
    const long double t0 = ThreadCpuTimeMs();
    const bool ok = PrimoSmallPrimeTest(c.N);
    PrintTestLine(c.done + 1, "small", ok, ThreadCpuSecondsSince(t0));
    if (!ok) Fail(c, "the last R is not a proven small prime");
  }
  PrintCertificateVerdict(c.has_first ? &c.first : nullptr, c.failure);
  return c.failure.empty();
}

// Prints the sections in order and keeps the verdicts; the tests come from their jobs.
class PrimoPrinter {
 public:
  // The next piece; unwanted[c - f.first_cert] is set once the jobs of certificate c are no
  // longer needed.
  void Begin(PrimoFile& f, std::atomic<bool>* unwanted) {
    f_ = &f;
    unwanted_ = unwanted;
    next_ = 0;
    // A certificate stopped in an earlier piece needs none of its jobs in this one.
    if (open_ && c_.stopped && cert_ >= f.first_cert && cert_ <= f.last_cert)
      unwanted_[cert_ - f.first_cert].store(true, std::memory_order_relaxed);
  }

  // Prints the sections up to and including item `last` (all of them for items.size()).
  // False once the file can be checked no further.
  bool PrintThrough(size_t last) {
    for (; next_ < f_->items.size() && !done_; ++next_) {
      const bool stop = next_ == last;
      Print(f_->items[next_]);
      if (stop) {
        ++next_;
        break;
      }
    }
    return !done_;
  }

  // The end of the file: the last certificate's verdict.
  void Finish() {
    PrintThrough(f_->items.size());
    if (!done_) f_->end_said.Write();
    if (open_) {
      ++certificates_;
      if (f_->failed && !done_) Fail(c_, "the file cannot be read to its end");
      if (CloseCert(c_)) ++valid_;
    }
    if (certificates_ == 0) printf("%%!%% No certificate in the file\n");
  }

  bool valid() const { return certificates_ > 0 && valid_ == certificates_; }
  // The file does not begin like a Primo certificate: nothing more is printed.
  bool stopped() const { return done_; }

 private:
  void Print(const SectionItem& item) {
    item.said.Write();
    const PrimoSection& s = item.s;
    const bool header = "[" + s.name + "]" == kPrimoHeader;
    if (!open_ && (!header || item.line != 1)) {
      printf("%%!%% The file does not begin with %s\n", kPrimoHeader);
      done_ = true;
      return;
    }
    if (header) {
      if (open_) {
        ++certificates_;
        if (CloseCert(c_)) ++valid_;
        printf("\n");
      }
      c_ = PrimoCert{};
      open_ = true;
      ++cert_;
      ReadHeader(s, c_);
    } else if (s.name == "Candidate") {
      ReadCandidate(s, c_);
    } else if (IsTestName(s.name)) {
      PrintTest(item);
    }
  }

  void Stop(const std::string& reason) {
    Fail(c_, reason);
    c_.stopped = true;
    if (unwanted_ != nullptr && cert_ >= f_->first_cert && cert_ <= f_->last_cert)
      unwanted_[cert_ - f_->first_cert].store(true, std::memory_order_relaxed);
  }

  void PrintTest(const SectionItem& item) {
    const PrimoSection& s = item.s;
    ++c_.done;
    if (c_.stopped) return;
    if (!c_.has_first) return Stop("a test comes before the candidate");
    if (s.name != std::to_string(c_.done)) return Stop("section [" + s.name + "] is out of order");
    TestJob fresh;
    TestJob* job = item.job >= 0 ? &f_->jobs[item.job] : &fresh;
    // The job was checked for the N the chain gives when every test before it holds, which is
    // then c.N; should they differ, the test is checked here for c.N.
    if (item.job < 0 || job->N != c_.N) {
      fresh = TestJob{};
      fresh.N = c_.N;
      job = &fresh;
      RunJob(s, fresh);
    }
    job->lines.Write();
    PrintTestLine(c_.done, job->kind, job->ok, job->seconds);
    c_.N = job->R;
    // After a failed test the chain proves nothing: the tests after it are not checked.
    if (!job->ok) Stop("test " + std::to_string(c_.done) + " fails");
  }

  PrimoFile* f_ = nullptr;
  std::atomic<bool>* unwanted_ = nullptr;  // per certificate: its remaining jobs are not needed
  size_t next_ = 0;
  bool done_ = false;  // the file does not begin like a Primo certificate
  bool open_ = false;
  long cert_ = -1;
  PrimoCert c_;
  int certificates_ = 0, valid_ = 0;
};

}  // namespace

bool IsPrimoFile(FILE* in) {
  const int c = getc(in);
  if (c == EOF) return false;
  ungetc(c, in);
  return c == '[' || c == 0xEF;
}

bool CheckPrimoFile(FILE* in, int threads) {
  PrimoReader rd(in);
  PrimoFile f;
  JobPlan plan;
  PrimoPrinter printer;
  do {
    ReadPrimoPiece(rd, f);
    PlanJobs(f, plan);
    const size_t certs = static_cast<size_t>(f.last_cert - f.first_cert + 1);
    std::unique_ptr<std::atomic<bool>[]> unwanted(new std::atomic<bool>[certs]);
    for (size_t i = 0; i < certs; ++i) unwanted[i].store(false, std::memory_order_relaxed);
    printer.Begin(f, unwanted.get());
    // Threads only for a piece with a job to do.
    bool wanted = false;
    for (const TestJob& job : f.jobs)
      wanted = wanted || !unwanted[job.cert - f.first_cert].load(std::memory_order_relaxed);
    RunInOrder(
        f.jobs.size(), wanted ? threads : 1,
        [&](size_t j) {
          TestJob& job = f.jobs[j];
          if (unwanted[job.cert - f.first_cert].load(std::memory_order_relaxed)) return;
          RunJob(f.items[job.item].s, job);
        },
        [&](size_t j) { return printer.PrintThrough(f.jobs[j].item); });
    printer.PrintThrough(f.items.size());
  } while (!f.end && !printer.stopped());
  printer.Finish();
  return printer.valid();
}

}  // namespace orpa
