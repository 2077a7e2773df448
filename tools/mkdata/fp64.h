// tools/mkdata/fp64.h — arithmetic modulo a prime below 2^64, polynomials over it and the
// curves y^2 = x^3 + a x + b: the small toolkit that the data checker decodes records with.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace orpa::mkdata {

using u64 = uint64_t;
using u128 = unsigned __int128;
using i128 = __int128;

// Deterministic primality for every n < 2^64 (strong tests to seven fixed bases).
bool IsPrime64(u64 n);

// The field of integers modulo an odd prime p < 2^64.
struct Fp {
  u64 p;

  u64 Add(u64 a, u64 b) const { return a >= p - b ? a - (p - b) : a + b; }
  u64 Sub(u64 a, u64 b) const { return a >= b ? a - b : a + (p - b); }
  u64 Neg(u64 a) const { return a == 0 ? 0 : p - a; }
  u64 Mul(u64 a, u64 b) const { return static_cast<u64>(static_cast<u128>(a) * b % p); }
  u64 Pow(u64 a, u128 e) const;
  u64 Inv(u64 a) const { return Pow(a, p - 2); }  // a != 0
  // a mod p for a signed machine integer.
  u64 FromSigned(long long a) const;
  // A decimal integer (optional minus sign) reduced modulo p.
  u64 FromDecimal(const std::string& s) const;
  // Legendre symbol (a/p): 0, 1 or -1.
  int Legendre(u64 a) const;
  // A square root of a (Tonelli-Shanks); false when a is not a square.
  bool Sqrt(u64 a, u64& r) const;
};

// Polynomials over Fp, coefficient of X^i at index i, no trailing zeros (zero is empty).
using Poly = std::vector<u64>;

u64 PolyEval(const Poly& f, u64 x, const Fp& F);
// Every root of f when f splits into distinct linear factors; otherwise the roots found
// (fewer than deg f). Random splitting draws from rng.
std::vector<u64> PolyRoots(const Poly& f, const Fp& F, std::mt19937_64& rng);

// The curve y^2 = x^3 + a x + b over Fp, non-singular.
struct Curve {
  u64 a, b;
};
// +1 when the curve has p + 1 - t points, -1 when it has p + 1 + t points (t != 0), 0 when
// random points show it has neither. Points are drawn from rng.
int OrderSign(const Curve& E, long long t, const Fp& F, std::mt19937_64& rng);

}  // namespace orpa::mkdata
