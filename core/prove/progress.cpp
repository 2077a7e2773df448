#include "core/prove/progress.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/common/timer.h"

namespace orpa {

namespace {

std::atomic<bool> enabled{false};
// The state of the line: the owner of the streams alone changes it.
int first_digits = 0;
int start_digits = 0;  // of the first step of this run's descent (a resumed one starts later)
long double phase_start = 0;
bool in_proofs = false;
bool drawn = false;

int Digits(const BigNat& n) {
  std::string s;
  NatToString(s, n, 10);
  return static_cast<int>(s.size());
}

std::string Seconds(double s) {
  char buf[32];
  if (s < 0 || !std::isfinite(s)) return "?";
  if (s < 600)
    snprintf(buf, sizeof buf, "%.0fs", s);
  else if (s < 36000)
    snprintf(buf, sizeof buf, "%.0fm", s / 60);
  else
    snprintf(buf, sizeof buf, "%.1fh", s / 3600);
  return buf;
}

// The text at the cursor, which is then put back (ESC 7 / ESC 8); "ESC [K" first erases what an
// earlier line left there.
void Draw(const std::string& text) {
  fprintf(stderr, "\033[K\0337%s\0338", text.c_str());
  fflush(stderr);
  drawn = true;
}

}  // namespace

void EnableProgress(bool on) {
  enabled = on;
}

bool ProgressEnabled() {
  return enabled;
}

double ProgressWeight(int digits) {
  const double d = digits;
  return d * d * d * d;
}

void ProgressStartNumber(const BigNat& n) {
  if (!enabled) return;
  first_digits = Digits(n);
  start_digits = 0;
  phase_start = WallTimeMs();
  in_proofs = false;
}

void ProgressDescent(int k, const BigNat& n) {
  if (!enabled) return;
  if (first_digits == 0 || in_proofs) ProgressStartNumber(n);
  const int d = Digits(n);
  if (start_digits == 0) {
    start_digits = d;
    phase_start = WallTimeMs();
  }
  const double elapsed = WallSecondsSince(phase_start);
  // A step of a d-digit number costs about d^4 and the chain shortens by about the same number
  // of digits per step: what is left of the descent weighs d^5 against d0^5 for all of it.
  const double w = std::pow(static_cast<double>(d), 5), w0 = std::pow(start_digits, 5.0);
  const double left = w0 > w ? elapsed * w / (w0 - w) : -1;
  Draw("  [descent: step " + std::to_string(k) + ", " + std::to_string(d) + "/" +
       std::to_string(first_digits) + " digits, " + Seconds(elapsed) + " spent, about " +
       Seconds(left) + " left]");
}

void ProgressProofs(int step, int steps, int digits, double done, double total) {
  if (!enabled) return;
  if (!in_proofs) {
    in_proofs = true;
    phase_start = WallTimeMs();
  }
  const double elapsed = WallSecondsSince(phase_start);
  const double left = done > 0 ? elapsed * (total - done) / done : -1;
  Draw("  [proofs: step " + std::to_string(step) + " of " + std::to_string(steps) + ", " +
       std::to_string(digits) + "/" + std::to_string(first_digits) + " digits, " +
       Seconds(elapsed) + " spent, about " + Seconds(left) + " left]");
}

void ProgressClear() {
  if (!enabled || !drawn) return;
  fputs("\033[K", stderr);
  fflush(stderr);
  drawn = false;
}

}  // namespace orpa
