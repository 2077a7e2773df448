// bench_classical: powers of norm-one elements of the quadratic algebra (the work of the N + 1
// tests) against GMP's modular power of a residue to an exponent of the same size (the work
// of the N - 1 tests), and the whole N + 1 proof against the whole N - 1 proof for primes
// whose N - 1 and N + 1 are both completely factored. Ends with `figure: ratio` lines (our
// time / reference time; the proof ratio is per prime of the list).
#include <gmpxx.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/classical/nminus1.h"
#include "core/classical/nplus1.h"
#include "core/classical/quad_algebra.h"
#include "core/modular/zn.h"

using namespace orpa;

namespace {

// Mean seconds per call over at least 0.25 s of calls.
double Seconds(const std::function<void()>& f) {
  auto start = std::chrono::steady_clock::now();
  long calls = 0;
  double elapsed = 0;
  while (elapsed < 0.25) {
    f();
    calls++;
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  return elapsed / calls;
}

BigNat Nat(const mpz_class& z) {
  return NatFromMpz(z.get_mpz_t());
}

mpz_class PrimeOfKind(gmp_randclass& rng, int bits, int mod4) {
  for (;;) {
    mpz_class p = rng.get_z_bits(bits);
    mpz_setbit(p.get_mpz_t(), bits - 1);
    mpz_nextprime(p.get_mpz_t(), p.get_mpz_t());
    if (p % 4 == mod4) return p;
  }
}

// The primes of a number built as a product of the primes below 2^16 that divide it.
std::vector<mpz_class> SmallPrimes(mpz_class m) {
  std::vector<mpz_class> ps;
  for (unsigned long p = 2; p < 65536 && m > 1; p++) {
    if (!mpz_divisible_ui_p(m.get_mpz_t(), p)) continue;
    ps.emplace_back(p);
    while (mpz_divisible_ui_p(m.get_mpz_t(), p)) m /= p;
  }
  if (m > 1) ps.clear();
  return ps;
}

FactorList ListOf(const std::vector<mpz_class>& ps) {
  FactorList l;
  for (const mpz_class& p : ps) AppendFactor(l, Nat(p), 1, kFactorPrime);
  return l;
}

}  // namespace

int main() {
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(9);
  std::vector<std::pair<std::string, double>> figures;
  for (int bits : {256, 512, 1024, 2048}) {
    for (int mod4 : {1, 3}) {
      mpz_class N = PrimeOfKind(rng, bits, mod4);
      Zn zn = ZnCreate(Nat(N));
      ZnMtyInit(zn, zn.nl);
      zn.mty = 0;
      QuadAlgebra alg;
      QuadAlgebraChoose(alg, zn);
      Residue x = ZnNew(zn), y = ZnNew(zn), u = ZnNew(zn), v = ZnNew(zn);
      QuadCandidate(u, v, alg, 1, zn);
      BigNat e = Nat((N + 1) / 2);
      double quad = Seconds([&] { QuadPow(x, y, u, v, alg, e, zn); });
      mpz_class a = rng.get_z_range(N), r, ez = (N - 1) / 2;
      double gmp =
          Seconds([&] { mpz_powm(r.get_mpz_t(), a.get_mpz_t(), ez.get_mpz_t(), N.get_mpz_t()); });
      printf("%5d bits, kind %d: QuadPow %9.1f us, mpz_powm %9.1f us\n", bits, mod4, quad * 1e6,
             gmp * 1e6);
      figures.push_back(
          {"quadpow_kind" + std::to_string(mod4) + "_vs_mpz_powm_" + std::to_string(bits) + "bits",
           quad / gmp});
    }
  }
  // Whole proofs: ConditionI on a prime N with N - 1 = 4k, against ProveByConditionIII on a
  // prime M of the same size with M + 1 = 4k', k and k' products of primes below 2^16.
  for (int bits : {256, 512, 1024}) {
    mpz_class prime[2];
    std::vector<mpz_class> primes[2];
    for (int side = 0; side < 2; side++) {
      for (;;) {
        mpz_class k = 1;
        while (mpz_sizeinbase(k.get_mpz_t(), 2) < static_cast<size_t>(bits - 2))
          k *= rng.get_z_range(65536 - 2) + 2;
        mpz_class c = side == 0 ? mpz_class(4 * k + 1) : mpz_class(4 * k - 1);
        if (!mpz_probab_prime_p(c.get_mpz_t(), 25)) continue;
        prime[side] = c;
        primes[side] = SmallPrimes(4 * k);
        break;
      }
    }
    Zn zm = ZnCreate(Nat(prime[0])), zp = ZnCreate(Nat(prime[1]));
    FactorList lm = ListOf(primes[0]), lp = ListOf(primes[1]);
    double t1 = Seconds([&] {
      FactorList w;
      ConditionI(w, zm, lm.get());
    });
    double t3 = Seconds([&] {
      FactorList w;
      ProveByConditionIII(w, zp, lp.get());
    });
    printf(
        "%5d bits: ConditionI %9.1f us (%zu primes), ProveByConditionIII %9.1f us (%zu primes)\n",
        bits, t1 * 1e6, primes[0].size(), t3 * 1e6, primes[1].size());
    figures.push_back({"conditionIII_vs_conditionI_" + std::to_string(bits) + "bits",
                       t3 / t1 * primes[0].size() / primes[1].size()});
  }
  for (const auto& f : figures) printf("%s: %.2f\n", f.first.c_str(), f.second);
  return 0;
}
