// PARI/GP ECPP certificates: the GP vector is read whole, then its steps are checked (on one
// or more threads) and printed in order.
#include "checker/check_pari.h"

#include <cctype>
#include <cinttypes>
#include <string>
#include <vector>

#include "checker/check_file.h"
#include "checker/ec_guarded.h"
#include "checker/ordered_run.h"
#include "core/bignum/smin.h"
#include "core/bignum/word.h"
#include "core/common/output.h"
#include "core/common/timer.h"
#include "core/modular/zn.h"

namespace orpa {

namespace {

// The longest number read (decimal digits), as for Primo certificates.
constexpr size_t kMaxDigits = 65000;

bool Fails(const char* message) {
  OutPrintf("%%!%% %s\n", message);
  return false;
}

void SetMty(Residue& x, const BigInt& v, Zn& zn) {
  ZnFromBigInt(x, v, zn);
  ZnToMty(x, x, zn);
}

// GP's syntax as far as certificates use it: integers, brackets and commas between blanks; a
// backslash at the end of a line continues it, inside a number too.
class GpReader {
 public:
  explicit GpReader(const std::string& text) {
    s_.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\\' && text.compare(i + 1, 1, "\n") == 0) {
        i += 1;
      } else if (text[i] == '\\' && text.compare(i + 1, 2, "\r\n") == 0) {
        i += 2;
      } else {
        s_ += text[i];
      }
    }
  }

  bool AtEnd() {
    Skip();
    return i_ >= s_.size();
  }
  bool Peek(char c) {
    Skip();
    return i_ < s_.size() && s_[i_] == c;
  }
  bool Eat(char c) {
    if (!Peek(c)) return false;
    ++i_;
    return true;
  }
  bool Int(BigInt& v) {
    Skip();
    size_t j = i_;
    if (j < s_.size() && s_[j] == '-') ++j;
    const size_t first = j;
    while (j < s_.size() && isdigit(static_cast<unsigned char>(s_[j]))) ++j;
    if (j == first || j - first > kMaxDigits) return false;
    v.set_str(s_.substr(i_, j - i_), 10);
    i_ = j;
    return true;
  }

 private:
  void Skip() {
    while (i_ < s_.size() && isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }

  std::string s_;
  size_t i_ = 0;
};

struct PariStep {
  BigInt N, t, s, a, x, y;
  // Filled by the check:
  bool ok = false;
  BigInt q;
  CapturedOutput lines;
  double seconds = 0;
};

// A certificate as read: its steps, or the lone integer (steps empty).
struct PariCert {
  std::vector<PariStep> steps;
  BigInt lone;
};

bool ReadStep(GpReader& r, PariStep& st) {
  return r.Eat('[') && r.Int(st.N) && r.Eat(',') && r.Int(st.t) && r.Eat(',') && r.Int(st.s) &&
         r.Eat(',') && r.Int(st.a) && r.Eat(',') && r.Eat('[') && r.Int(st.x) && r.Eat(',') &&
         r.Int(st.y) && r.Eat(']') && r.Eat(']');
}

// Reads the next certificate; false when it cannot be read (an empty vector included).
bool ReadCert(GpReader& r, PariCert& c) {
  bool ok;
  if (r.Eat('[')) {
    ok = true;
    do {
      c.steps.emplace_back();
      ok = ReadStep(r, c.steps.back());
    } while (ok && r.Eat(','));
    ok = ok && r.Eat(']');
  } else {
    ok = r.Int(c.lone);
  }
  r.Eat(';');
  return ok;
}

void PrintTestLine(size_t i, const char* kind, bool ok, double seconds) {
  printf("%3zu: %6s %s %10.2lfs\n", i, kind, ok ? "y" : "n", seconds);
}

// Checks one certificate and prints its lines and verdict; true when it is valid.
bool CheckCert(PariCert& c, int threads) {
  // The verdict names the first number ("?" when it is negative).
  const BigInt& n = c.steps.empty() ? c.lone : c.steps[0].N;
  const BigNat first = NatFromInt(n);
  const BigNat* named = n < 0 ? nullptr : &first;
  if (c.steps.empty() && n < 0) {
    PrintCertificateVerdict(nullptr, "the number is negative");
    return false;
  }
  std::string failure;
  BigInt last = c.lone;
  if (!c.steps.empty()) {
    RunInOrder(
        c.steps.size(), threads,
        [&](size_t i) {
          PariStep& st = c.steps[i];
          OutputCapture lines(st.lines);
          const long double t0 = ThreadCpuTimeMs();
          st.ok = PariStepTest(st.N, st.t, st.s, st.a, st.x, st.y, st.q);
          st.seconds = ThreadCpuSecondsSince(t0);
        },
        [&](size_t i) {
          PariStep& st = c.steps[i];
          st.lines.Write();
          bool ok = st.ok;
          if (ok && i + 1 < c.steps.size() && st.q != c.steps[i + 1].N) {
            printf("%%!%% q = m/s is not the N of the next step\n");
            ok = false;
          }
          PrintTestLine(i, "EC", ok, st.seconds);
          if (!ok) failure = "step " + std::to_string(i) + " fails";
          last = st.q;
          return ok;
        });
  }
  if (failure.empty()) {
    const long double t0 = ThreadCpuTimeMs();
    const bool ok = PariSmallPrimeTest(last);
    PrintTestLine(c.steps.size(), "small", ok, ThreadCpuSecondsSince(t0));
    if (!ok)
      failure = c.steps.empty() ? "the number is not a prime below 2^64"
                                : "the last q is not a proven small prime";
  }
  PrintCertificateVerdict(named, failure);
  return failure.empty();
}

}  // namespace

bool PariStepTest(const BigInt& N, const BigInt& t, const BigInt& s, const BigInt& a,
                  const BigInt& x, const BigInt& y, BigInt& q) {
  q = 0;
  if (N <= 1 || gcd(N, BigInt(6)) != 1) return Fails("N is not larger than 1 and prime to 6");
  if (t * t >= 4 * N) return Fails("t^2 is not below 4N");
  if (s <= 0) return Fails("s is not positive");
  const BigInt m = N + 1 - t;
  if (IntMod(m, s) != 0) return Fails("s does not divide m = N + 1 - t");
  q = m / s;
  if (!ExceedsQuarticBound(q, N)) return Fails("q = m/s is not larger than (N^(1/4) + 1)^2");
  const BigInt A = IntMod(a, N), X = IntMod(x, N), Y = IntMod(y, N);
  const BigInt B = IntMod(Y * Y - X * X * X - A * X, N);
  if (gcd(IntMod(4 * A * A * A + 27 * B * B, N), N) != 1)
    return Fails("4a^3 + 27b^2 is not prime to N: the curve is singular");

  Zn zn = ZnCreate(NatFromInt(N));
  ZnMtyInit(zn, zn.nl);
  Residue ra = ZnNew(zn), rx = ZnNew(zn), ry = ZnNew(zn);
  SetMty(ra, A, zn);
  SetMty(rx, X, zn);
  SetMty(ry, Y, zn);
  EcGuarded ec(ra, zn);
  EcJacobian P = ec.NewPoint();
  if (!ec.Mul(P, rx, ry, NatFromInt(s))) return Fails("A Z in [s]P shares a factor with N");
  if (ZnIsZero(P.Z)) return Fails("[s]P is the point at infinity");
  if (!ec.ToAffine(rx, ry, P)) return Fails("the Z of [s]P is not prime to N");
  if (!ec.Mul(P, rx, ry, NatFromInt(q))) return Fails("A Z in [q][s]P shares a factor with N");
  if (!ZnIsZero(P.Z)) return Fails("[m]P = [q][s]P is not the point at infinity");
  return true;
}

bool PariSmallPrimeTest(const BigInt& q) {
  if (q <= 1 || mpz_sizeinbase(q.get_mpz_t(), 2) > 64) return Fails("q is not in (1, 2^64)");
  uint64_t n = 0;
  mpz_export(&n, nullptr, -1, sizeof n, 0, 0, q.get_mpz_t());
  if (!WordIsPrime(n)) return Fails("q is not prime");
  return true;
}

bool IsPariFile(FILE* in) {
  const long start = ftell(in);
  if (start < 0) return false;
  char buf[64];
  const size_t got = fread(buf, 1, sizeof buf, in);
  const bool whole = got < sizeof buf && feof(in);
  clearerr(in);
  if (fseek(in, start, SEEK_SET) != 0) return false;
  size_t i = 0;
  while (i < got && isspace(static_cast<unsigned char>(buf[i]))) ++i;
  if (i < got && buf[i] == '[') {
    ++i;
    while (i < got && isspace(static_cast<unsigned char>(buf[i]))) ++i;
    return i < got && (buf[i] == '[' || buf[i] == ']');
  }
  // A lone integer: a certificate of a prime below 2^64 (a format "c" file holds more).
  const size_t digits = i;
  while (i < got && isdigit(static_cast<unsigned char>(buf[i]))) ++i;
  if (i == digits || !whole) return false;
  while (i < got && isspace(static_cast<unsigned char>(buf[i]))) ++i;
  return i == got;
}

bool CheckPariFile(FILE* in, int threads) {
  std::string text;
  char buf[1 << 16];
  for (size_t got; (got = fread(buf, 1, sizeof buf, in)) > 0;) text.append(buf, got);
  GpReader r(text);
  int certificates = 0, valid = 0;
  while (!r.AtEnd()) {
    PariCert c;
    ++certificates;
    if (!ReadCert(r, c)) {
      printf("%%!%% The file does not hold a GP vector of steps [N, t, s, a, [x, y]] here\n");
      PrintCertificateVerdict(nullptr, "the certificate cannot be read");
      break;
    }
    if (CheckCert(c, threads)) ++valid;
    printf("\n");
  }
  if (certificates == 0) printf("%%!%% No certificate in the file\n");
  return certificates > 0 && valid == certificates;
}

}  // namespace orpa
