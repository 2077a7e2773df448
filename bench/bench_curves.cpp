// Scalar multiplication against a single modular product, and ECM stage-1 throughput.
//
// Prints, for N of 256, 1024 and 3300 bits, the time of one EcModMul by a multiplier as large
// as N divided by the time of one Montgomery ZnMult on N (the chain's product), and that ratio
// per bit of the multiplier; then the stage-1 throughput of ECM (curves x B1 per second) with
// 8, 32 and 128 curves on a 1000-bit N.
#include <gmpxx.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/curves/ec_mul.h"
#include "core/factor/ecm.h"

using namespace orpa;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

BigInt RandomPrime(int bits, gmp_randclass& rng) {
  BigInt p = rng.get_z_bits(bits);
  mpz_setbit(p.get_mpz_t(), bits - 1);
  mpz_nextprime(p.get_mpz_t(), p.get_mpz_t());
  return p;
}

Residue Res(const BigInt& v, Zn& zn) {
  Residue r = ZnNew(zn);
  ZnFromBigInt(r, v, zn);
  return r;
}

// Seconds per ZnMult with Montgomery products on.
double TimeProduct(Zn& zn, gmp_randclass& rng, const BigInt& n) {
  Residue x = Res(rng.get_z_range(n), zn), y = Res(rng.get_z_range(n), zn), z = ZnNew(zn);
  zn.mty = 1;
  long reps = 1000;
  for (;;) {
    const auto t = std::chrono::steady_clock::now();
    for (long i = 0; i < reps; ++i) {
      ZnMult(z, x, y, zn);
      ZnMult(x, z, y, zn);
    }
    const double s = Seconds(t);
    if (s > 0.3) {
      zn.mty = 0;
      return s / (2.0 * reps);
    }
    reps *= 4;
  }
}

double TimeEcMul(Zn& zn, gmp_randclass& rng, const BigInt& n, int bits) {
  // A random curve through a random point.
  const BigInt a = rng.get_z_range(n), x = rng.get_z_range(n), y = rng.get_z_range(n);
  BigInt b = (y * y - x * x * x - a * x) % n;
  if (b < 0) b += n;
  EcModCurve curve = EcModCurveNew(zn);
  curve.a = Res(a, zn);
  curve.b = Res(b, zn);
  EcModPoint P = EcModPointNew(zn), R = EcModPointNew(zn);
  P.x = Res(x, zn);
  P.y = Res(y, zn);
  const BigNat m = NatFromInt(rng.get_z_bits(bits) | (BigInt(1) << (bits - 1)));
  int reps = 1;
  for (;;) {
    const auto t = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) EcModMul(R, m, P, curve, zn);
    const double s = Seconds(t);
    if (s > 0.5) return s / reps;
    reps *= 2;
  }
}

}  // namespace

int main() {
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(2024);
  std::vector<std::string> figures;
  char line[200];
  for (int bits : {256, 1024, 3300}) {
    const BigInt n = RandomPrime(bits, rng);
    Zn zn = ZnCreate(NatFromInt(n));
    ZnMtyInit(zn, zn.nl);
    zn.mty = 0;
    const double product = TimeProduct(zn, rng, n);
    const double mul = TimeEcMul(zn, rng, n, bits);
    printf("N of %d bits: ZnMult %.3g s, EcModMul %.3g s\n", bits, product, mul);
    snprintf(line, sizeof line, "ecmodmul_over_znmult_%dbits: %.1f", bits, mul / product);
    figures.push_back(line);
    snprintf(line, sizeof line, "ecmodmul_products_per_bit_%dbits: %.2f", bits,
             mul / product / bits);
    figures.push_back(line);
  }

  const BigInt n = RandomPrime(500, rng) * RandomPrime(500, rng);
  const std::string primes = std::string(ORPA_SOURCE_DIR) + "/Data/difnp5e6.data";
  const long b1 = 2000;
  for (int ncrv : {8, 32, 128}) {
    Zn zn = ZnCreate(NatFromInt(n)), out;
    FactorList list;
    // With both bounds 0 only the curves are built: that time is taken off.
    auto t = std::chrono::steady_clock::now();
    Ecm(out, list, zn, 0, 0, ncrv, primes);
    const double curves = Seconds(t);
    t = std::chrono::steady_clock::now();
    const auto r = Ecm(out, list, zn, b1, 0, ncrv, primes);
    const double s = Seconds(t) - curves;
    printf("ECM stage 1, B1=%ld, %d curves: %.3f s (curves %.3f s, result %d)\n", b1, ncrv, s,
           curves, static_cast<int>(r));
    snprintf(line, sizeof line, "ecm_stage1_curves_x_b1_per_s_%dcurves: %.0f", ncrv,
             ncrv * static_cast<double>(b1) / s);
    figures.push_back(line);
  }
  for (const std::string& f : figures) printf("%s\n", f.c_str());
  return 0;
}
