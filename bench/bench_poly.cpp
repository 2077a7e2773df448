// Time to find one root of a polynomial that splits into distinct linear factors modulo a
// prime, against FLINT doing the same job in one run: one root by its own building blocks
// (powering (X + a)^((p-1)/2) modulo f with a precomputed inverse, gcd, descent into the
// smaller factor) and all roots by its library routine.
#include <gmp.h>
#include <gmpxx.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "core/bignum/bignat.h"
#include "core/common/settings.h"
#include "core/common/timer.h"
#include "core/modular/zn.h"
#include "core/poly/pm_fft.h"
#include "core/poly/pm_roots.h"

#ifdef ORPA_HAVE_FLINT
#include <flint/fmpz.h>
#include <flint/fmpz_mod.h>
#include <flint/fmpz_mod_poly.h>
#include <flint/fmpz_mod_poly_factor.h>
#endif

using namespace orpa;

namespace {

// Seconds per call, repeating until at least `budget` seconds were spent.
double TimeIt(const std::function<void()>& f, double budget) {
  // The body runs before the budget is checked, so runs is at least 1 at the division. With calls
  // of 0.2 s and a budget of 0.5 s it stops after the third call and returns 0.6 / 3 = 0.2.
  int runs = 0;
  double t0 = CpuSeconds(), t;
  do {
    f();
    runs++;
    t = CpuSeconds() - t0;
  } while (t < budget);
  return t / runs;
}

// coeffs holds degree + 1 values reduced to [0, n), and roots holds one entry per linear factor.
struct Job {
  mpz_class n;
  std::vector<mpz_class> coeffs;  // monic, low degree first
  std::vector<mpz_class> roots;
};

Job MakeJob(int digits, int degree, gmp_randclass& rng) {
  Job job;
  mpz_class lo;
  mpz_ui_pow_ui(lo.get_mpz_t(), 10, digits - 1);
  // The draw lies in [10^(digits-1), 10^digits), so it has the wanted number of digits before the
  // step up to the next prime.
  job.n = lo + rng.get_z_range(lo * 9);
  mpz_nextprime(job.n.get_mpz_t(), job.n.get_mpz_t());
  job.coeffs = {1};
  for (int i = 0; i < degree; i++) {
    mpz_class r = rng.get_z_range(job.n);
    job.roots.push_back(r);
    // Multiplies by X - r: each coefficient moves up one place and also gives -r times itself in
    // its old place. Before reduction, roots 3 and 5 give {1}, {-3, 1}, {15, -8, 1}.
    std::vector<mpz_class> next(job.coeffs.size() + 1, 0);
    for (size_t j = 0; j < job.coeffs.size(); j++) {
      next[j + 1] += job.coeffs[j];
      next[j] -= r * job.coeffs[j];
    }
    for (auto& c : next) {
      // The remainder takes the sign of the dividend, so a negative one is lifted back into [0,
      // n).
      c %= job.n;
      if (c < 0) c += job.n;
    }
    job.coeffs = next;
  }
  return job;
}

// Evaluates the polynomial at x by Horner's rule from the leading coefficient down, reducing at
// each step to keep v near the size of n.
bool IsRoot(const Job& job, const mpz_class& x) {
  mpz_class v = 0;
  for (size_t i = job.coeffs.size(); i-- > 0;) v = (v * x + job.coeffs[i]) % job.n;
  return v == 0;
}

// Conversion to the Zn form stays outside the timed function. The IsRoot check is inside it, as in
// FlintOneTime, so both sides of the ratio carry that cost.
double OurTime(const Job& job, bool& ok) {
  Zn zn = ZnCreate(NatFromMpz(job.n.get_mpz_t()));
  ZnMtyInit(zn, zn.nl);
  zn.mty = 0;
  int d = static_cast<int>(job.coeffs.size()) - 1;
  PmPoly p = PmNew(d, zn);
  for (int i = 0; i <= d; i++) ZnFromBigInt(p[i], job.coeffs[i], zn);
  p.deg = d;
  Residue root = ZnNew(zn);
  // One bad run clears ok and no later run sets it again.
  ok = true;
  double t = TimeIt(
      [&] {
        if (PmOneRoot(root, p, zn) != 1 || !IsRoot(job, ZnToBigInt(root))) ok = false;
        FftPolyRelease();
      },
      0.5);
  return t;
}

#ifdef ORPA_HAVE_FLINT
// Owns the raw FLINT objects and clears them in its destructor. Pass it by reference, since a
// member-wise copy would clear the same memory twice.
struct FlintJob {
  fmpz_t n;
  fmpz_mod_ctx_t ctx;
  fmpz_mod_poly_t f;
  explicit FlintJob(const Job& job) {
    fmpz_init(n);
    fmpz_set_mpz(n, job.n.get_mpz_t());
    fmpz_mod_ctx_init(ctx, n);
    fmpz_mod_poly_init(f, ctx);
    fmpz_t c;
    fmpz_init(c);
    for (size_t i = 0; i < job.coeffs.size(); i++) {
      fmpz_set_mpz(c, job.coeffs[i].get_mpz_t());
      fmpz_mod_poly_set_coeff_fmpz(f, i, c, ctx);
    }
    fmpz_clear(c);
  }
  ~FlintJob() {
    // The polynomial goes before the context, because clearing it needs ctx.
    fmpz_mod_poly_clear(f, ctx);
    fmpz_mod_ctx_clear(ctx);
    fmpz_clear(n);
  }
};

// One root: descend into the smaller factor of gcd(f, (X + a)^((p-1)/2) - 1).
bool FlintOneRoot(FlintJob& fj, mpz_class& root) {
  fmpz_mod_ctx_struct* ctx = fj.ctx;
  fmpz_mod_poly_t f, finv, frev, t, g, q;
  fmpz_mod_poly_init(f, ctx);
  fmpz_mod_poly_init(finv, ctx);
  fmpz_mod_poly_init(frev, ctx);
  fmpz_mod_poly_init(t, ctx);
  fmpz_mod_poly_init(g, ctx);
  fmpz_mod_poly_init(q, ctx);
  // The loop below replaces f by its factors, so it works on a copy and leaves fj.f intact for the
  // next timed call.
  fmpz_mod_poly_set(f, fj.f, ctx);
  fmpz_t e, a, one;
  fmpz_init(e);
  // The shift a starts at 0 and is not reset between splits. A factor just obtained has roots that
  // behave alike under the old shift, so repeating it could not split them.
  fmpz_init(a);
  fmpz_init_set_ui(one, 1);
  fmpz_sub_ui(e, fj.n, 1);
  fmpz_fdiv_q_2exp(e, e, 1);
  bool ok = true;
  // f stays a monic divisor of the input and its degree at least halves with each split, so degree
  // 512 needs at most 9 splits.
  while (fmpz_mod_poly_degree(f, ctx) > 1 && ok) {
    slong len = fmpz_mod_poly_length(f, ctx);
    // The power routine needs the inverse of the reversed modulus, which must be recomputed
    // whenever f changes.
    fmpz_mod_poly_reverse(frev, f, len, ctx);
    fmpz_mod_poly_inv_series_newton(finv, frev, len, ctx);
    bool split = false;
    for (int tries = 0; tries < 100 && !split; tries++) {
      // By Euler's criterion the power is 1 at a root r exactly when r + a is a nonzero square, so
      // the gcd below collects those roots. For p = 7, a = 0 and roots 2 and 3: 2^3 = 1 but 3^3 =
      // 6, giving X - 2.
      fmpz_mod_poly_powmod_linear_fmpz_preinv(t, a, e, f, finv, ctx);
      fmpz_add_ui(a, a, 1);
      fmpz_mod_poly_sub_fmpz(t, t, one, ctx);
      fmpz_mod_poly_gcd(g, t, f, ctx);
      slong dg = fmpz_mod_poly_degree(g, ctx), df = fmpz_mod_poly_degree(f, ctx);
      // No root or every root was collected, so this shift separates nothing and the next one is
      // tried.
      if (dg <= 0 || dg >= df) continue;
      split = true;
      // Keeps the smaller side: with df = 8 and dg = 5 the quotient of degree 3 goes on.
      if (2 * dg > df) {
        fmpz_mod_poly_div(q, f, g, ctx);
        fmpz_mod_poly_make_monic(f, q, ctx);
      } else {
        fmpz_mod_poly_make_monic(f, g, ctx);
      }
    }
    ok = split;
  }
  if (ok) {
    fmpz_t c;
    fmpz_init(c);
    // f is now X - r, so its constant term is -r and negating it gives the root.
    fmpz_mod_poly_get_coeff_fmpz(c, f, 0, ctx);
    fmpz_mod_neg(c, c, ctx);
    fmpz_get_mpz(root.get_mpz_t(), c);
    fmpz_clear(c);
  }
  fmpz_clear(e);
  fmpz_clear(a);
  fmpz_clear(one);
  fmpz_mod_poly_clear(f, ctx);
  fmpz_mod_poly_clear(finv, ctx);
  fmpz_mod_poly_clear(frev, ctx);
  fmpz_mod_poly_clear(t, ctx);
  fmpz_mod_poly_clear(g, ctx);
  fmpz_mod_poly_clear(q, ctx);
  return ok;
}

double FlintOneTime(const Job& job, bool& ok) {
  FlintJob fj(job);
  ok = true;
  mpz_class root;
  return TimeIt(
      [&] {
        if (!FlintOneRoot(fj, root) || !IsRoot(job, root)) ok = false;
      },
      0.5);
}

double FlintAllTime(const Job& job, bool& ok) {
  FlintJob fj(job);
  ok = true;
  return TimeIt(
      [&] {
        fmpz_mod_poly_factor_t r;
        fmpz_mod_poly_factor_init(r, fj.ctx);
        // The 0 asks for roots without multiplicities. The check below compares their number, not
        // their values.
        fmpz_mod_poly_roots(r, fj.f, 0, fj.ctx);
        if (r->num != static_cast<slong>(job.roots.size())) ok = false;
        fmpz_mod_poly_factor_clear(r, fj.ctx);
      },
      0.5);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  settings.PmVerbose = -1;
  settings.PmTrace = 0;
  std::vector<int> digitList{100, 300, 1000}, degreeList{8, 32, 128, 512};
  for (int i = 1; i < argc; i++) {
    // Later arguments override earlier ones, so --degree=64 after --quick leaves the single degree
    // 64.
    std::string a = argv[i];
    if (a == "--quick") degreeList = {8, 32, 128};
    if (a == "--nofft") settings.pm.useFFT = 0;
    if (a.rfind("--digits=", 0) == 0) digitList = {std::stoi(a.substr(9))};
    if (a.rfind("--degree=", 0) == 0) degreeList = {std::stoi(a.substr(9))};
  }
  gmp_randclass rng(gmp_randinit_default);
  // The fixed seed repeats the same jobs for the same lists. One generator serves all jobs, so
  // changing a list also changes the jobs after it.
  rng.seed(2024);
  std::vector<std::pair<std::string, double>> figures;
  printf("%7s %6s %12s %12s %12s %8s\n", "digits", "degree", "ours_ms", "flint1_ms", "flintall_ms",
         "ratio");
  bool allOk = true;
  for (int digits : digitList) {
    for (int degree : degreeList) {
      Job job = MakeJob(digits, degree, rng);
      bool ok = false;
      double ours = OurTime(job, ok);
      allOk = allOk && ok;
#ifdef ORPA_HAVE_FLINT
      // All roots at 1000 digits and degree 512 would take a quarter of an hour alone.
      bool ok1 = false, ok2 = true, withAll = digits * degree <= 200000;
      // 1000 digits at degree 128 gives 128000 and is run, while degree 512 gives 512000 and is
      // skipped. ok2 starts true so that a skipped run does not count as a failure.
      double one = FlintOneTime(job, ok1), all = withAll ? FlintAllTime(job, ok2) : 0;
      allOk = allOk && ok1 && ok2;
      char allText[32] = "-";
      if (withAll) snprintf(allText, sizeof allText, "%.2f", all * 1e3);
      printf("%7d %6d %12.2f %12.2f %12s %8.2f\n", digits, degree, ours * 1e3, one * 1e3, allText,
             ours / one);
      // A ratio below 1 means our root finder was the faster one.
      figures.push_back(
          {"poly_oneroot_vs_flint_" + std::to_string(digits) + "d_deg" + std::to_string(degree),
           ours / one});
#else
      printf("%7d %6d %12.2f %12s %12s %8s\n", digits, degree, ours * 1e3, "-", "-", "-");
      figures.push_back(
          {"poly_oneroot_ms_" + std::to_string(digits) + "d_deg" + std::to_string(degree),
           ours * 1e3});
#endif
      fflush(stdout);
    }
  }
  if (!allOk) printf("a root returned was not a root\n");
  for (const auto& f : figures) printf("%s: %.3f\n", f.first.c_str(), f.second);
  return allOk ? 0 : 1;
}
