// Reference elliptic-curve arithmetic on GMP integers, independent of the library's curve code,
// and helpers to build random curves and points for the tests.
#pragma once

#include <gmpxx.h>

#include <vector>

#include "core/curves/ec_mod.h"

namespace orpa::test {

struct RefPoint {
  BigInt x, y;
  bool inf = false;
};

inline BigInt Mod(const BigInt& v, const BigInt& p) {
  BigInt r = v % p;
  if (r < 0) r += p;
  return r;
}

inline BigInt Inverse(const BigInt& v, const BigInt& p) {
  BigInt r;
  mpz_invert(r.get_mpz_t(), Mod(v, p).get_mpz_t(), p.get_mpz_t());
  return r;
}

inline RefPoint RefAdd(const RefPoint& P, const RefPoint& Q, const BigInt& a, const BigInt& p) {
  if (P.inf) return Q;
  if (Q.inf) return P;
  BigInt lambda;
  if (Mod(P.x - Q.x, p) == 0) {
    if (Mod(P.y + Q.y, p) == 0) return RefPoint{0, 1, true};
    lambda = Mod((3 * P.x * P.x + a) * Inverse(2 * P.y, p), p);
  } else {
    lambda = Mod((Q.y - P.y) * Inverse(Q.x - P.x, p), p);
  }
  BigInt x = Mod(lambda * lambda - P.x - Q.x, p);
  return RefPoint{x, Mod(lambda * (P.x - x) - P.y, p), false};
}

// Plain double-and-add from the top bit.
inline RefPoint RefMul(const BigInt& m, const RefPoint& P, const BigInt& a, const BigInt& p) {
  RefPoint R{0, 1, true};
  for (long i = static_cast<long>(mpz_sizeinbase(m.get_mpz_t(), 2)) - 1; i >= 0 && m != 0; --i) {
    R = RefAdd(R, R, a, p);
    if (mpz_tstbit(m.get_mpz_t(), i)) R = RefAdd(R, P, a, p);
  }
  return R;
}

inline BigInt RandomPrime(int bits, gmp_randclass& rng) {
  BigInt p = rng.get_z_bits(bits);
  mpz_setbit(p.get_mpz_t(), bits - 1);
  mpz_nextprime(p.get_mpz_t(), p.get_mpz_t());
  return p;
}

inline Residue Res(const BigInt& v, Zn& zn) {
  Residue r = ZnNew(zn);
  ZnFromBigInt(r, v, zn);
  return r;
}

inline BigInt Val(const Residue& r) {
  return ZnToBigInt(r);
}

inline EcModPoint ToPoint(const RefPoint& P, Zn& zn) {
  EcModPoint q = EcModPointNew(zn);
  if (P.inf) {
    EcModPointSetInfinity(q, zn);
  } else {
    q.x = Res(P.x, zn);
    q.y = Res(P.y, zn);
  }
  return q;
}

inline RefPoint FromPoint(const EcModPoint& P) {
  return RefPoint{Val(P.x), Val(P.y), !P.finite};
}

// A random curve modulo n through a random point: b is chosen to put the point on it.
struct RandomCurve {
  BigInt a, b;
  RefPoint P;
};

inline RandomCurve MakeRandomCurve(const BigInt& n, gmp_randclass& rng) {
  RandomCurve c;
  c.a = rng.get_z_range(n);
  c.P = RefPoint{rng.get_z_range(n), rng.get_z_range(n), false};
  c.b = Mod(c.P.y * c.P.y - c.P.x * c.P.x * c.P.x - c.a * c.P.x, n);
  return c;
}

inline EcModCurve ToCurve(const BigInt& a, const BigInt& b, Zn& zn) {
  EcModCurve c = EcModCurveNew(zn);
  c.a = Res(a, zn);
  c.b = Res(b, zn);
  return c;
}

inline Zn MakeZn(const BigInt& n) {
  return ZnCreate(NatFromInt(n));
}

// #E(F_p) of y^2 = x^3 + ax + b for a small prime p, by Legendre symbols.
inline long CountPoints(long a, long b, long p) {
  long count = 1;
  for (long x = 0; x < p; ++x) {
    const BigInt f = Mod(BigInt(x) * x * x + BigInt(a) * x + b, BigInt(p));
    count += 1 + mpz_legendre(f.get_mpz_t(), BigInt(p).get_mpz_t());
  }
  return count;
}

inline bool SamePoint(const RefPoint& a, const RefPoint& b) {
  return a.inf == b.inf && (a.inf || (a.x == b.x && a.y == b.y));
}

// count random curves modulo n with their points, and the batch work area for them.
struct RandomBatch {
  Zn zn;
  std::vector<RandomCurve> ref;
  std::vector<EcModCurve> curves;
  std::vector<EcModPoint> P, R;
  std::vector<unsigned char> mask;

  RandomBatch(const BigInt& n, int count, gmp_randclass& rng) : zn(MakeZn(n)), mask(count, 1) {
    for (int j = 0; j < count; ++j) {
      ref.push_back(MakeRandomCurve(n, rng));
      curves.push_back(ToCurve(ref[j].a, ref[j].b, zn));
      P.push_back(ToPoint(ref[j].P, zn));
      R.push_back(EcModPointNew(zn));
    }
    EcModBatchInit(count, zn);
  }
  ~RandomBatch() { EcModBatchClose(static_cast<int>(P.size())); }
};

}  // namespace orpa::test
