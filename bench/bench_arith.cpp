// bench_arith: our Montgomery products and exponentiation against GMP doing the same work,
// measured in one run. Prints the times, then one `figure: ratio` line per measurement
// (ratio = our time / GMP's time; below 1 means faster).
#include <gmpxx.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/bignum/bignat.h"
#include "core/modular/zn.h"
#include "core/modular/zn_exp.h"
#include "core/modular/zn_ifma.h"

using namespace orpa;

namespace {

using Clock = std::chrono::steady_clock;

// Calls of f that take about 20 ms.
long RepsFor(const std::function<void()>& f) {
  for (long reps = 1;; reps *= 2) {
    auto t0 = Clock::now();
    for (long i = 0; i < reps; i++) f();
    if (std::chrono::duration<double>(Clock::now() - t0).count() > 0.02) return reps;
  }
}

double Round(const std::function<void()>& f, long reps) {
  auto t0 = Clock::now();
  for (long i = 0; i < reps; i++) f();
  return std::chrono::duration<double>(Clock::now() - t0).count() / reps;
}

struct Pair {
  double ours, gmp;  // seconds per call
};

// Both sides in alternating rounds, the best round of each: the machine's load then weighs
// on both alike.
Pair TimePair(const std::function<void()>& ours, const std::function<void()>& gmp) {
  long ro = RepsFor(ours), rg = RepsFor(gmp);
  Pair best{1e30, 1e30};
  for (int round = 0; round < 9; round++) {
    best.ours = std::min(best.ours, Round(ours, ro));
    best.gmp = std::min(best.gmp, Round(gmp, rg));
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
    mpz_class t, r = a;

    // Chained products, so that every call depends on the one before.
    zn.mty = 1;
    ZnAssign(z, xm, zn);
    Pair mul = TimePair([&] { ZnMult(z, z, ym, zn); },
                        [&] {
                          mpz_mul(t.get_mpz_t(), r.get_mpz_t(), b.get_mpz_t());
                          mpz_mod(r.get_mpz_t(), t.get_mpz_t(), n.get_mpz_t());
                        });
    Pair sqr = TimePair([&] { ZnSquare(z, z, zn); },
                        [&] {
                          mpz_mul(t.get_mpz_t(), r.get_mpz_t(), r.get_mpz_t());
                          mpz_mod(r.get_mpz_t(), t.get_mpz_t(), n.get_mpz_t());
                        });
    // Plain products (division by n), as the batched curve steps and ECM use them.
    zn.mty = 0;
    ZnAssign(z, x, zn);
    Pair plain = TimePair([&] { ZnMult(z, z, y, zn); },
                          [&] {
                            mpz_mul(t.get_mpz_t(), r.get_mpz_t(), b.get_mpz_t());
                            mpz_mod(r.get_mpz_t(), t.get_mpz_t(), n.get_mpz_t());
                          });
    // A full exponentiation of a plain residue: into Montgomery form, the power, back.
    auto our_exp = [&] {
      zn.mty = 1;
      ZnToMty(z, x, zn);
      ZnExp(z, z, 0, en, zn);
      ZnFromMty(z, z, zn);
      zn.mty = 0;
    };
    Pair exp = TimePair(
        our_exp, [&] { mpz_powm(r.get_mpz_t(), a.get_mpz_t(), e.get_mpz_t(), n.get_mpz_t()); });
    our_exp();
    if (ZnToBigInt(z) != r) {
      fprintf(stderr, "bench_arith: ZnExp disagrees with mpz_powm at %d bits\n", bits);
      return 1;
    }

    printf(
        "%4d bits: ZnMult %8.1f ns  mpz_mul+mod %8.1f ns | ZnSquare %8.1f ns  mpz %8.1f ns"
        " | plain ZnMult %8.1f ns | ZnExp %9.1f us  mpz_powm %9.1f us\n",
        bits, mul.ours * 1e9, mul.gmp * 1e9, sqr.ours * 1e9, sqr.gmp * 1e9, plain.ours * 1e9,
        exp.ours * 1e6, exp.gmp * 1e6);
    std::string suffix = "_" + std::to_string(bits) + "bits";
    figures.push_back({"znmult_vs_mpz_mul_mod" + suffix, mul.ours / mul.gmp});
    figures.push_back({"znsquare_vs_mpz_mul_mod" + suffix, sqr.ours / sqr.gmp});
    figures.push_back({"znmult_plain_vs_mpz_mul_mod" + suffix, plain.ours / plain.gmp});
    figures.push_back({"znexp_vs_mpz_powm" + suffix, exp.ours / exp.gmp});
  }
  // Where ZnExp hands over to mpz_powm: our two methods of its range against ZnExpGmp on the
  // same call, per modulus size (64 to 13300 bits, 1 to 208 digits) and a full exponent.
  printf("\n digits | small base: ours / powm | window method: ours / powm   (ms per power)\n");
  for (int limbs :
       {1, 2, 3, 4, 6, 8, 10, 12, 14, 16, 20, 26, 40, 52, 64, 72, 80, 96, 104, 128, 160, 208}) {
    const int bits = 64 * limbs;
    mpz_class n = rng.get_z_bits(bits);
    mpz_setbit(n.get_mpz_t(), bits - 1);
    mpz_setbit(n.get_mpz_t(), 0);
    mpz_class a = rng.get_z_range(n), e = rng.get_z_bits(bits);
    mpz_setbit(e.get_mpz_t(), bits - 1);
    Zn zn = ZnCreate(Nat(n));
    ZnMtyInit(zn, zn.nl);
    BigNat en = Nat(e);
    Residue small = ZnNew(zn), x = ZnNew(zn), z = ZnNew(zn), w = ZnNew(zn);
    ZnSetInt(small, 3, zn);
    ZnSetNat(x, Nat(a), zn);
    ZnToMty(x, x, zn);
    Pair sb = TimePair([&] { ZnExpSmallBase(z, small, en.data(), en.len(), zn); },
                       [&] { ZnExpGmp(w, small, 1, en.data(), en.len(), zn); });
    if (!ZnEqual(z, w)) {
      fprintf(stderr, "bench_arith: ZnExpGmp disagrees (small base, %d digits)\n", limbs);
      return 1;
    }
    // The vector kernel, where the processor has it, against the faster of the other two.
    if (IfmaAvailable() && ZnExpSmallBaseIfma(z, small, en.data(), en.len(), zn)) {
      Pair vec = TimePair([&] { ZnExpSmallBaseIfma(z, small, en.data(), en.len(), zn); },
                          [&] { ZnExpGmp(w, small, 1, en.data(), en.len(), zn); });
      if (!ZnEqual(z, w)) {
        fprintf(stderr, "bench_arith: the vector kernel disagrees (%d digits)\n", limbs);
        return 1;
      }
      const double best = std::min(sb.ours, sb.gmp);
      printf(" %6d | vector kernel %8.2f ms: %.2f of the faster other\n", limbs, vec.ours * 1e3,
             vec.ours / best);
      figures.push_back({"znexp_smallbase_vector_vs_best_other_" + std::to_string(limbs) + "digits",
                         vec.ours / best});
    }
    const int m = ZnExpWindow(en.data(), en.len());
    Pair blk = TimePair([&] { ZnExpBlock(z, x, en.data(), en.len(), m, zn); },
                        [&] { ZnExpGmp(w, x, 0, en.data(), en.len(), zn); });
    if (!ZnEqual(z, w)) {
      fprintf(stderr, "bench_arith: ZnExpGmp disagrees (window method, %d digits)\n", limbs);
      return 1;
    }
    printf(" %6d | %8.2f / %8.2f     | %8.2f / %8.2f\n", limbs, sb.ours * 1e3, sb.gmp * 1e3,
           blk.ours * 1e3, blk.gmp * 1e3);
    std::string suffix = "_" + std::to_string(limbs) + "digits";
    figures.push_back({"znexp_smallbase_vs_powm" + suffix, sb.ours / sb.gmp});
    figures.push_back({"znexp_block_vs_powm" + suffix, blk.ours / blk.gmp});
  }
  for (const Figure& f : figures) printf("%s: %.2f\n", f.name.c_str(), f.ratio);
  return 0;
}
