// Helpers of the complex-multiplication tests: primes N with 4N = A^2 + D*B^2, the curve FindE
// builds for them, and an order check by reference arithmetic that is independent of the
// library's curve code.
#pragma once

#include <gmpxx.h>

#include <functional>
#include <string>

#include "core/common/settings.h"
#include "core/curves/find_e.h"
#include "core/modular/zn_prime.h"
#include "tests/curves/curve_oracle.h"

namespace orpa::test {

struct NormPrime {
  BigInt N, A, B;
};

using NormFilter = std::function<bool(const NormPrime&)>;

// A prime N of about `bits` bits with 4N = A^2 + D*B^2 (A, B > 0) that passes `keep`.
inline NormPrime RandomNormPrime(int D, int bits, gmp_randclass& rng,
                                 const NormFilter& keep = nullptr) {
  for (;;) {
    NormPrime p;
    p.A = rng.get_z_bits(bits / 2 + 1);
    p.B = rng.get_z_bits(bits / 2 - (D > 3 ? 2 : 1));
    if (p.B == 0) continue;
    BigInt s = p.A * p.A + D * p.B * p.B;
    if (s % 4 != 0) continue;
    p.N = s / 4;
    if (p.N < 1000 || mpz_probab_prime_p(p.N.get_mpz_t(), 30) == 0) continue;
    if (!keep || keep(p)) return p;
  }
}

// What the curve y^2 = x^3 + a x + b modulo N has: m = N + 1 - A points (1), the twist's
// count 2N + 2 - m (-1), or neither (0). Decided on random abscissas x: with c = x^3 + ax + b,
// the point (cx, c^2) lies on y^2 = X^3 + a c^2 X + b c^3, which is the curve itself when c is
// a square and its twist otherwise.
inline int WhichOrder(const BigInt& a, const BigInt& b, const BigInt& N, const BigInt& m,
                      gmp_randclass& rng) {
  const BigInt mt = 2 * N + 2 - m;
  bool killed_m[2] = {true, true}, killed_t[2] = {true, true};  // [0]: on E, [1]: on twist
  int seen[2] = {0, 0};
  for (int tries = 0; tries < 200 && (seen[0] < 3 || seen[1] < 3); tries++) {
    BigInt x = rng.get_z_range(N);
    BigInt c = Mod(x * x * x + a * x + b, N);
    int chi = mpz_legendre(c.get_mpz_t(), N.get_mpz_t());
    if (chi == 0) continue;
    int side = chi == 1 ? 0 : 1;
    seen[side]++;
    BigInt ac = Mod(a * c * c, N);
    RefPoint P{Mod(c * x, N), Mod(c * c, N), false};
    if (!RefMul(m, P, ac, N).inf) killed_m[side] = false;
    if (!RefMul(mt, P, ac, N).inf) killed_t[side] = false;
  }
  if (seen[0] < 3 || seen[1] < 3) return 0;
  if (killed_m[0] && killed_t[1]) return 1;
  if (killed_t[0] && killed_m[1]) return -1;
  return 0;
}

// The curve and hint FindE gives for (D, h, g, A, B) modulo N. The root of -D is A/B.
struct BuiltCurve {
  BigInt a, b;
  int hint = 99;
  int status = 0;
};

inline BuiltCurve BuildCurve(int D, int h, int g, const NormPrime& p, bool primed = true) {
  Zn zn = ZnCreate(NatFromInt(p.N));
  // The prover's contexts have been through the probable-prime test, which caches a
  // non-residue power; `primed` = false keeps a bare context.
  if (primed) ZnIsProbablePrime(zn);
  Residue root = Res(Mod(p.A * Inverse(p.B, p.N), p.N), zn);
  EcModCurve curve = EcModCurveNew(zn);
  BuiltCurve out;
  out.status = FindE(curve, out.hint, D, h, g, p.A, p.B, root, zn);
  out.a = Val(curve.a);
  out.b = Val(curve.b);
  return out;
}

// The settings' data path pointed at a fixture directory for the lifetime of the object.
struct DataPathScope {
  std::string saved;
  explicit DataPathScope(const std::string& path) : saved(settings.datapath) {
    settings.datapath = path;
  }
  ~DataPathScope() { settings.datapath = saved; }
};

inline std::string FixturePath(const char* sub = "") {
  return std::string(ORPA_SOURCE_DIR) + "/tests/curves/fixtures/" + sub;
}

}  // namespace orpa::test
