// Shared helpers of the polynomial tests: contexts from GMP integers, random polynomials,
// products of linear factors and a schoolbook oracle computed with GMP.
#pragma once

#include <gmp.h>
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/bignum/bignat.h"
#include "core/common/settings.h"
#include "core/modular/zn.h"
#include "core/poly/pm_poly.h"

namespace orpa::test {

using Coeffs = std::vector<mpz_class>;

// Equal degrees and coefficients.
inline bool PmEqual(const PmPoly& a, const PmPoly& b) {
  if (a.deg != b.deg) return false;
  for (int i = a.deg; i >= 0; i--)
    if (!ZnEqual(a[i], b[i])) return false;
  return true;
}

inline Zn MakeZn(const mpz_class& n) {
  return ZnCreate(NatFromMpz(n.get_mpz_t()));
}

inline mpz_class ToMpz(const Residue& x) {
  return ZnToBigInt(x);
}

inline void SetRes(Residue& x, const mpz_class& v, Zn& zn) {
  ZnFromBigInt(x, v, zn);
}

inline PmPoly FromCoeffs(const Coeffs& c, Zn& zn, int capacity = -1) {
  int d = static_cast<int>(c.size()) - 1;
  PmPoly p = PmNew(capacity < d ? d : capacity, zn);
  for (int i = 0; i <= d; i++) SetRes(p[i], c[i], zn);
  p.deg = d;
  return p;
}

inline Coeffs ToCoeffs(const PmPoly& p) {
  Coeffs c;
  for (int i = 0; i <= p.deg; i++) c.push_back(ToMpz(p[i]));
  return c;
}

// Coefficients below n with a non-zero leading one.
inline Coeffs RandomCoeffs(int deg, const mpz_class& n, gmp_randclass& rng) {
  Coeffs c(deg + 1);
  for (auto& x : c) x = rng.get_z_range(n);
  while (c[deg] == 0) c[deg] = rng.get_z_range(n);
  return c;
}

inline Coeffs Normalised(Coeffs c) {
  while (c.size() > 1 && c.back() == 0) c.pop_back();
  return c;
}

inline Coeffs MulOracle(const Coeffs& a, const Coeffs& b, const mpz_class& n) {
  Coeffs r(a.size() + b.size() - 1, 0);
  for (size_t i = 0; i < a.size(); i++)
    for (size_t j = 0; j < b.size(); j++) r[i + j] += a[i] * b[j];
  for (auto& x : r) x %= n;
  return Normalised(r);
}

// Quotient and remainder of a by b over Z/nZ (n prime, b with invertible leading coefficient).
inline void DivOracle(Coeffs& q, Coeffs& r, const Coeffs& a, const Coeffs& b, const mpz_class& n) {
  r = a;
  int db = static_cast<int>(b.size()) - 1;
  mpz_class inv;
  mpz_invert(inv.get_mpz_t(), b.back().get_mpz_t(), n.get_mpz_t());
  int da = static_cast<int>(a.size()) - 1;
  q.assign(da >= db ? da - db + 1 : 1, 0);
  for (int i = da; i >= db; i--) {
    mpz_class t = r[i] * inv % n;
    q[i - db] = t;
    for (int j = 0; j <= db; j++) {
      r[i - db + j] = (r[i - db + j] - t * b[j]) % n;
      if (r[i - db + j] < 0) r[i - db + j] += n;
    }
  }
  r.resize(db > 0 ? db : 1);
  if (db == 0) r[0] = 0;
  r = Normalised(r);
  q = Normalised(q);
}

// The monic product of (X - r_i).
inline Coeffs FromRoots(const Coeffs& roots, const mpz_class& n) {
  Coeffs p{1};
  for (const auto& r : roots) p = MulOracle(p, Coeffs{(n - r) % n, 1}, n);
  return p;
}

// A prime of exactly `bits` bits.
inline mpz_class RandomPrime(int bits, gmp_randclass& rng) {
  for (;;) {
    mpz_class n = rng.get_z_bits(bits);
    mpz_setbit(n.get_mpz_t(), bits - 1);
    mpz_nextprime(n.get_mpz_t(), n.get_mpz_t());
    if (mpz_sizeinbase(n.get_mpz_t(), 2) == size_t(bits)) return n;
  }
}

// A prime of about `bits` bits with n = 1 + mult * cofactor, the cofactor random.
inline mpz_class PrimeWithFactor(int bits, const mpz_class& mult, gmp_randclass& rng) {
  for (;;) {
    int cbits = bits - static_cast<int>(mpz_sizeinbase(mult.get_mpz_t(), 2));
    mpz_class c = rng.get_z_bits(cbits > 2 ? cbits : 2);
    mpz_class n = mult * c + 1;
    if (mpz_sizeinbase(n.get_mpz_t(), 2) >= 3 && mpz_probab_prime_p(n.get_mpz_t(), 30)) return n;
  }
}

// What f prints on standard output.
inline std::string CaptureOut(const std::function<void()>& f) {
  fflush(stdout);
  testing::internal::CaptureStdout();
  f();
  fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// Quiet module output for the duration of a test.
struct QuietPoly {
  int verbose = settings.PmVerbose, trace = settings.PmTrace;
  QuietPoly() {
    settings.PmVerbose = -1;
    settings.PmTrace = 0;
  }
  ~QuietPoly() {
    settings.PmVerbose = verbose;
    settings.PmTrace = trace;
  }
};

// Changes the module settings for the duration of a test.
struct WithSettings {
  PmSettings saved = settings.pm;
  explicit WithSettings(const PmSettings& s) { settings.pm = s; }
  ~WithSettings() { settings.pm = saved; }
};

}  // namespace orpa::test
