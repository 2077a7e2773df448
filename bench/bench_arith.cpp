// bench_arith: our Montgomery products and exponentiation against GMP doing the same work,
// measured in one run. Prints the times, then one `figure: ratio` line per measurement
// (ratio = our time / GMP's time; below 1 means faster).
#include <gmpxx.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/bignum/bignat.h"
#include "core/modular/zn.h"
#include "core/modular/zn_exp.h"

using namespace orpa;

namespace {

// Seconds per call: the best of five rounds, each long enough for the clock.
double TimePerCall(const std::function<void()>& f) {
  using Clock = std::chrono::steady_clock;
  long reps = 1;
  for (;;) {
    auto t0 = Clock::now();
    for (long i = 0; i < reps; i++) f();
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (s > 0.02) break;
    reps *= 2;
  }
  double best = 1e30;
  for (int round = 0; round < 5; round++) {
    auto t0 = Clock::now();
    for (long i = 0; i < reps; i++) f();
    double s = std::chrono::duration<double>(Clock::now() - t0).count() / reps;
    if (s < best) best = s;
  }
  return best;
}

BigNat Nat(const mpz_class& z) {
  return NatFromMpz(z.get_mpz_t());
}

struct Figure {
  std::string name;
  double ratio;
};

}  // namespace

int main() {
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(2024);
  std::vector<Figure> figures;
  for (int bits : {256, 1024, 2048, 4096}) {
    mpz_class n = rng.get_z_bits(bits);
    mpz_setbit(n.get_mpz_t(), bits - 1);
    mpz_setbit(n.get_mpz_t(), 0);
    mpz_class a = rng.get_z_range(n), b = rng.get_z_range(n), e = rng.get_z_bits(bits);
    mpz_setbit(e.get_mpz_t(), bits - 1);

    Zn zn = ZnCreate(Nat(n));
    ZnMtyInit(zn, zn.nl);
    zn.mty = 0;
    Residue x = ZnNew(zn), y = ZnNew(zn), xm = ZnNew(zn), ym = ZnNew(zn), z = ZnNew(zn);
    ZnSetNat(x, Nat(a), zn);
    ZnSetNat(y, Nat(b), zn);
    ZnToMty(xm, x, zn);
    ZnToMty(ym, y, zn);
    BigNat en = Nat(e);

    // Chained products, so that every call depends on the one before.
    zn.mty = 1;
    ZnAssign(z, xm, zn);
    double our_mul = TimePerCall([&] { ZnMult(z, z, ym, zn); });
    double our_sqr = TimePerCall([&] { ZnSquare(z, z, zn); });
    zn.mty = 0;
    // A full exponentiation of plain residues: into Montgomery form, the power, back.
    double our_exp = TimePerCall([&] {
      zn.mty = 1;
      ZnToMty(z, x, zn);
      ZnExp(z, z, 0, en, zn);
      ZnFromMty(z, z, zn);
      zn.mty = 0;
    });
    mpz_class check;
    mpz_powm(check.get_mpz_t(), a.get_mpz_t(), e.get_mpz_t(), n.get_mpz_t());
    if (ZnToBigInt(z) != check) {
      fprintf(stderr, "bench_arith: ZnExp disagrees with mpz_powm at %d bits\n", bits);
      return 1;
    }

    mpz_class t, r = a;
    double gmp_mul = TimePerCall([&] {
      mpz_mul(t.get_mpz_t(), r.get_mpz_t(), b.get_mpz_t());
      mpz_mod(r.get_mpz_t(), t.get_mpz_t(), n.get_mpz_t());
    });
    double gmp_sqr = TimePerCall([&] {
      mpz_mul(t.get_mpz_t(), r.get_mpz_t(), r.get_mpz_t());
      mpz_mod(r.get_mpz_t(), t.get_mpz_t(), n.get_mpz_t());
    });
    double gmp_exp =
        TimePerCall([&] { mpz_powm(r.get_mpz_t(), a.get_mpz_t(), e.get_mpz_t(), n.get_mpz_t()); });

    printf(
        "%4d bits: ZnMult %8.1f ns  mpz_mul+mod %8.1f ns | ZnSquare %8.1f ns  mpz %8.1f ns"
        " | ZnExp %9.1f us  mpz_powm %9.1f us\n",
        bits, our_mul * 1e9, gmp_mul * 1e9, our_sqr * 1e9, gmp_sqr * 1e9, our_exp * 1e6,
        gmp_exp * 1e6);
    std::string suffix = "_" + std::to_string(bits) + "bits";
    figures.push_back({"znmult_vs_mpz_mul_mod" + suffix, our_mul / gmp_mul});
    figures.push_back({"znsquare_vs_mpz_mul_mod" + suffix, our_sqr / gmp_sqr});
    figures.push_back({"znexp_vs_mpz_powm" + suffix, our_exp / gmp_exp});
  }
  for (const Figure& f : figures) printf("%s: %.2f\n", f.name.c_str(), f.ratio);
  return 0;
}
