/*
 * Finds the roots of a polynomial modulo an odd prime below 2^64 and decides, from random points,
 * which of two possible orders a curve has. PolyRoots takes the gcd with X^p - X to keep the
 * distinct linear factors and hands them to SplitLinear, which separates them by random gcds.
 * OrderSign draws points with RandomPoint and multiplies them by both candidate orders in
 * KilledBy. Both rest on the arithmetic of Fp, whose sums and differences need operands already
 * reduced below p, and both draw from the caller's rng.
 */
#include "tools/mkdata/fp64.h"

#include <gmp.h>

#include <algorithm>

namespace orpa::mkdata {

namespace {

u64 PowMod(u64 a, u64 e, u64 n) {
  u64 r = 1 % n;
  a %= n;
  while (e) {
    if (e & 1) r = static_cast<u64>(static_cast<u128>(r) * a % n);
    a = static_cast<u64>(static_cast<u128>(a) * a % n);
    e >>= 1;
  }
  return r;
}

void Trim(Poly& f) {
  while (!f.empty() && f.back() == 0) f.pop_back();
}

int Degree(const Poly& f) {
  return static_cast<int>(f.size()) - 1;
}

// a mod f for a non-zero f.
Poly PolyRem(Poly a, const Poly& f, const Fp& F) {
  Trim(a);
  const int df = Degree(f);
  const u64 lead_inv = F.Inv(f.back());
  // Cancels coefficients from the top down: subtracting c X^(i-df) f makes a[i] zero and otherwise
  // changes only lower ones, so everything from index df up is zero at the end and can be cut off.
  for (int i = Degree(a); i >= df; --i) {
    u64 c = F.Mul(a[i], lead_inv);
    if (c == 0) continue;
    for (int k = 0; k <= df; ++k) a[i - df + k] = F.Sub(a[i - df + k], F.Mul(c, f[k]));
  }
  if (static_cast<int>(a.size()) > df) a.resize(df);
  Trim(a);
  return a;
}

Poly PolyMulMod(const Poly& a, const Poly& b, const Poly& f, const Fp& F) {
  if (a.empty() || b.empty()) return {};
  Poly c(a.size() + b.size() - 1, 0);
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t k = 0; k < b.size(); ++k) c[i + k] = F.Add(c[i + k], F.Mul(a[i], b[k]));
  return PolyRem(std::move(c), f, F);
}

Poly PolyPowMod(Poly base, u64 e, const Poly& f, const Fp& F) {
  Poly r{1};
  base = PolyRem(std::move(base), f, F);
  while (e) {
    if (e & 1) r = PolyMulMod(r, base, f, F);
    base = PolyMulMod(base, base, f, F);
    e >>= 1;
  }
  return r;
}

Poly MakeMonic(Poly f, const Fp& F) {
  if (f.empty()) return f;
  u64 inv = F.Inv(f.back());
  for (u64& c : f) c = F.Mul(c, inv);
  return f;
}

// Euclid's algorithm; when a has the smaller degree, the first remainder is a itself and the pair
// just swaps. The monic result lets PolyDivExact divide by it without an inverse.
Poly PolyGcd(Poly a, Poly b, const Fp& F) {
  Trim(a);
  Trim(b);
  while (!b.empty()) {
    Poly r = PolyRem(a, b, F);
    a = std::move(b);
    b = std::move(r);
  }
  return MakeMonic(std::move(a), F);
}

// a / b for monic b dividing a.
Poly PolyDivExact(Poly a, const Poly& b, const Fp& F) {
  const int da = Degree(a), db = Degree(b);
  Poly q(da - db + 1, 0);
  for (int i = da; i >= db; --i) {
    u64 c = a[i];
    q[i - db] = c;
    for (int k = 0; k <= db; ++k) a[i - db + k] = F.Sub(a[i - db + k], F.Mul(c, b[k]));
  }
  return q;
}

// Splits a monic product of distinct linear factors into its roots.
void SplitLinear(const Poly& f, const Fp& F, std::mt19937_64& rng, std::vector<u64>& roots) {
  const int d = Degree(f);
  if (d <= 0) return;
  if (d == 1) {
    roots.push_back(F.Neg(f[0]));
    return;
  }
  for (int attempt = 0; attempt < 200; ++attempt) {
    // For a root r and the random shift c, (r + c)^((p-1)/2) is 1 when r + c is a non-zero square
    // and -1 or 0 otherwise, so the gcd after subtracting 1 keeps just the roots of the first
    // kind. A gcd of degree 0 or d separates nothing, and a new shift is tried.
    Poly g = PolyPowMod({rng() % F.p, 1}, (F.p - 1) / 2, f, F);
    if (g.empty()) g = {0};
    g[0] = F.Sub(g[0], 1);
    Poly h = PolyGcd(g, f, F);
    if (Degree(h) > 0 && Degree(h) < d) {
      SplitLinear(h, F, rng, roots);
      SplitLinear(PolyDivExact(f, h, F), F, rng, roots);
      return;
    }
  }
}

struct Jacobian {
  u64 X, Y, Z;  // Z = 0: the point at infinity
};

Jacobian Double(const Jacobian& P, const Curve& E, const Fp& F) {
  if (P.Z == 0 || P.Y == 0) return {1, 1, 0};
  u64 XX = F.Mul(P.X, P.X), YY = F.Mul(P.Y, P.Y), ZZ = F.Mul(P.Z, P.Z);
  u64 S = F.Mul(4, F.Mul(P.X, YY));
  u64 M = F.Add(F.Mul(3, XX), F.Mul(E.a, F.Mul(ZZ, ZZ)));
  u64 X3 = F.Sub(F.Mul(M, M), F.Add(S, S));
  u64 Y3 = F.Sub(F.Mul(M, F.Sub(S, X3)), F.Mul(8, F.Mul(YY, YY)));
  u64 Z3 = F.Mul(2, F.Mul(P.Y, P.Z));
  return {X3, Y3, Z3};
}

Jacobian Add(const Jacobian& P, const Jacobian& Q, const Curve& E, const Fp& F) {
  if (P.Z == 0) return Q;
  if (Q.Z == 0) return P;
  u64 Z1Z1 = F.Mul(P.Z, P.Z), Z2Z2 = F.Mul(Q.Z, Q.Z);
  u64 U1 = F.Mul(P.X, Z2Z2), U2 = F.Mul(Q.X, Z1Z1);
  u64 S1 = F.Mul(P.Y, F.Mul(Q.Z, Z2Z2)), S2 = F.Mul(Q.Y, F.Mul(P.Z, Z1Z1));
  // Equal x means the same point or opposite ones. The formulas below would give Z = 0 for both,
  // so the same point has to go to Double.
  if (U1 == U2) return S1 == S2 ? Double(P, E, F) : Jacobian{1, 1, 0};
  u64 H = F.Sub(U2, U1), R = F.Sub(S2, S1);
  u64 HH = F.Mul(H, H), HHH = F.Mul(H, HH), V = F.Mul(U1, HH);
  u64 X3 = F.Sub(F.Sub(F.Mul(R, R), HHH), F.Add(V, V));
  u64 Y3 = F.Sub(F.Mul(R, F.Sub(V, X3)), F.Mul(S1, HHH));
  u64 Z3 = F.Mul(F.Mul(P.Z, Q.Z), H);
  return {X3, Y3, Z3};
}

bool KilledBy(const Jacobian& P, u128 m, const Curve& E, const Fp& F) {
  Jacobian R{1, 1, 0};
  for (int bit = 127; bit >= 0; --bit) {
    R = Double(R, E, F);
    if ((m >> bit) & 1) R = Add(R, P, E, F);
  }
  return R.Z == 0;
}

Jacobian RandomPoint(const Curve& E, const Fp& F, std::mt19937_64& rng) {
  for (;;) {
    u64 x = rng() % F.p;
    u64 rhs = F.Add(F.Mul(F.Add(F.Mul(x, x), E.a), x), E.b);
    u64 y;
    // Points with y = 0 have order 2. The candidate orders differ by 2t and so have the same
    // parity, which means such a point could not tell them apart.
    if (rhs != 0 && F.Sqrt(rhs, y)) return {x, y, 1};
  }
}

}  // namespace

bool IsPrime64(u64 n) {
  if (n < 2) return false;
  for (u64 p : {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37})
    if (n % p == 0) return n == p;
  u64 d = n - 1;
  int s = 0;
  while (d % 2 == 0) d /= 2, ++s;
  for (u64 a : {2ULL, 325ULL, 9375ULL, 28178ULL, 450775ULL, 9780504ULL, 1795265022ULL}) {
    a %= n;
    // A base that n divides tests nothing: for n = 73, 28178 = 73 * 386 becomes 0, and without the
    // skip this prime would be called composite.
    if (a == 0) continue;
    u64 x = PowMod(a, d, n);
    if (x == 1 || x == n - 1) continue;
    bool composite = true;
    for (int r = 1; r < s && composite; ++r) {
      x = static_cast<u64>(static_cast<u128>(x) * x % n);
      if (x == n - 1) composite = false;
    }
    if (composite) return false;
  }
  return true;
}

u64 Fp::Pow(u64 a, u128 e) const {
  u64 r = 1;
  while (e) {
    if (e & 1) r = Mul(r, a);
    a = Mul(a, a);
    e >>= 1;
  }
  return r;
}

u64 Fp::FromSigned(long long a) const {
  u64 m = static_cast<u64>(a < 0 ? -(a + 1) : a) + (a < 0 ? 1 : 0);  // |a| without overflow
  m %= p;
  return a < 0 ? Neg(m) : m;
}

u64 Fp::FromDecimal(const std::string& s) const {
  mpz_t z, n;
  mpz_init_set_str(z, s.c_str(), 10);
  mpz_init_set_ui(n, p);
  mpz_fdiv_r(z, z, n);  // in [0, p) for either sign
  u64 r = mpz_get_ui(z);
  mpz_clears(z, n, nullptr);
  return r;
}

int Fp::Legendre(u64 a) const {
  if (a == 0) return 0;
  return Pow(a, (p - 1) / 2) == 1 ? 1 : -1;
}

bool Fp::Sqrt(u64 a, u64& r) const {
  if (a == 0) {
    r = 0;
    return true;
  }
  if (Legendre(a) != 1) return false;
  u64 q = p - 1;
  int s = 0;
  while (q % 2 == 0) q /= 2, ++s;
  u64 z = 2;
  while (Legendre(z) != -1) ++z;
  u64 c = Pow(z, q), x = Pow(a, (q + 1) / 2), t = Pow(a, q);
  int m = s;
  // Keeps x^2 = a t while the order of t, a power of two, shrinks until t = 1. With p = 13 and a =
  // 10: q = 3, s = 2, z = 2, so c = 8, x = 9, t = 12; one round has i = 1, b = 8 and gives x = 7,
  // t = 1, and 7^2 = 49 = 10 mod 13.
  while (t != 1) {
    int i = 0;
    for (u64 tt = t; tt != 1; tt = Mul(tt, tt)) ++i;
    u64 b = c;
    for (int k = 0; k < m - i - 1; ++k) b = Mul(b, b);
    x = Mul(x, b);
    c = Mul(b, b);
    t = Mul(t, c);
    m = i;
  }
  r = x;
  return true;
}

u64 PolyEval(const Poly& f, u64 x, const Fp& F) {
  u64 v = 0;
  for (size_t i = f.size(); i-- > 0;) v = F.Add(F.Mul(v, x), f[i]);
  return v;
}

std::vector<u64> PolyRoots(const Poly& f, const Fp& F, std::mt19937_64& rng) {
  Poly monic = MakeMonic(f, F);
  std::vector<u64> roots;
  if (Degree(monic) <= 0) return roots;
  // gcd(X^p - X, f) is the product of the distinct linear factors of f.
  Poly xp = PolyPowMod({0, 1}, F.p, monic, F);
  // Modulo a linear f, X^p reduces to a constant or to the empty zero polynomial, so the slot of
  // the X coefficient has to exist before 1 is subtracted from it.
  if (xp.size() < 2) xp.resize(2, 0);
  xp[1] = F.Sub(xp[1], 1);
  Poly linear = PolyGcd(xp, monic, F);
  SplitLinear(linear, F, rng, roots);
  std::sort(roots.begin(), roots.end());
  return roots;
}

int OrderSign(const Curve& E, long long t, const Fp& F, std::mt19937_64& rng) {
  const u128 m_minus = static_cast<u128>(static_cast<i128>(F.p) + 1 - t);
  const u128 m_plus = static_cast<u128>(static_cast<i128>(F.p) + 1 + t);
  int sign = 0;
  for (int tries = 0; tries < 16 && sign == 0; ++tries) {
    Jacobian P = RandomPoint(E, F, rng);
    bool k_minus = KilledBy(P, m_minus, E, F), k_plus = KilledBy(P, m_plus, E, F);
    // A point killed by neither multiple rules out both orders. One killed by both has an order
    // dividing 2t and decides nothing, so another is drawn; after 16 such points the result is 0.
    if (!k_minus && !k_plus) return 0;
    if (k_minus != k_plus) sign = k_minus ? 1 : -1;
  }
  // One more point must agree with the order found.
  if (sign != 0 && !KilledBy(RandomPoint(E, F, rng), sign > 0 ? m_minus : m_plus, E, F)) return 0;
  return sign;
}

}  // namespace orpa::mkdata
