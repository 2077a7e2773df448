// tests/classical/classical_fixture.h — numbers of known shape and independent checks of the
// witnesses of the N - 1 and N + 1 tests, computed with GMP integers only.
#pragma once

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/factorlist/factor_list.h"
#include "core/modular/zn.h"
#include "tests/bignum/gmp_oracle.h"

namespace orpa::test {

using test::Mpz;
using test::Nat;
using test::Rng;

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

inline Zn ZnOf(const mpz_class& n) {
  return ZnCreate(Nat(n));
}

// The result of `test`, run with standard output captured and dropped.
inline ClassicalResult Quietly(const std::function<ClassicalResult()>& test) {
  CaptureStdout();
  ClassicalResult r = test();
  GetCapturedStdout();
  return r;
}

inline bool ProbablePrime(const mpz_class& n) {
  return mpz_probab_prime_p(n.get_mpz_t(), 25) != 0;
}

// A factor of the composite n (Pollard's rho; n odd, not a prime power of a small prime).
inline mpz_class RhoFactor(const mpz_class& n) {
  for (unsigned long c = 1;; c++) {
    mpz_class x = 2, y = 2, d = 1;
    while (d == 1) {
      x = (x * x + c) % n;
      y = (y * y + c) % n;
      y = (y * y + c) % n;
      mpz_class diff = abs(x - y);
      mpz_gcd(d.get_mpz_t(), diff.get_mpz_t(), n.get_mpz_t());
    }
    if (d != n) return d;
  }
}

// Appends the distinct primes of n (n >= 1) to out, unsorted.
inline void CollectPrimes(mpz_class n, std::vector<mpz_class>& out) {
  for (unsigned long p = 2; p < 1000 && n > 1; p++) {
    if (mpz_divisible_ui_p(n.get_mpz_t(), p)) {
      out.push_back(p);
      while (mpz_divisible_ui_p(n.get_mpz_t(), p)) n /= p;
    }
  }
  if (n == 1) return;
  if (ProbablePrime(n)) {
    out.push_back(n);
    return;
  }
  mpz_class d = RhoFactor(n);
  CollectPrimes(d, out);
  mpz_class rest = n / d;
  while (mpz_divisible_p(rest.get_mpz_t(), d.get_mpz_t())) rest /= d;
  CollectPrimes(rest, out);
}

// The distinct primes of n in increasing order; `known` may name primes of n that would take
// the rho method long to find.
inline std::vector<mpz_class> PrimesOf(mpz_class n, const std::vector<mpz_class>& known = {}) {
  std::vector<mpz_class> out;
  for (const mpz_class& p : known) {
    if (!mpz_divisible_p(n.get_mpz_t(), p.get_mpz_t())) continue;
    out.push_back(p);
    mpz_remove(n.get_mpz_t(), n.get_mpz_t(), p.get_mpz_t());
  }
  CollectPrimes(n, out);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// The primes q of N - sign (sign 1 or -1) with 2q | N - sign and (2q + sign)^2 > N: those a
// step with one large prime could use.
inline std::vector<mpz_class> LargeStepPrimes(const mpz_class& N, int sign,
                                              const std::vector<mpz_class>& known = {}) {
  std::vector<mpz_class> out;
  for (const mpz_class& q : PrimesOf(N - sign, known))
    if ((N - sign) % (2 * q) == 0 && (2 * q + sign) * (2 * q + sign) > N) out.push_back(q);
  return out;
}

// A product N of two random primes of p1bits and p2bits bits with N - sign = 2*q*r, r made of
// primes below 100 and q a prime large enough for the step with one large prime.
inline mpz_class TwoPrimeProductOfShape(Rng& rng, int p1bits, int p2bits, int sign, mpz_class& q) {
  for (;;) {
    mpz_class p1, p2;
    mpz_nextprime(p1.get_mpz_t(), rng.Exact(p1bits).get_mpz_t());
    mpz_nextprime(p2.get_mpz_t(), rng.Exact(p2bits).get_mpz_t());
    mpz_class N = p1 * p2;
    q = (N - sign) / 2;
    for (unsigned long s = 2; s < 100; s++)
      while (mpz_divisible_ui_p(q.get_mpz_t(), s)) q /= s;
    if (ProbablePrime(q) && (2 * q + sign) * (2 * q + sign) > N) return N;
  }
}

// A factor list of the primes of m with their exponents in m, in the given order.
inline FactorList ListOf(const std::vector<mpz_class>& primes, const mpz_class& m) {
  FactorList list;
  for (const mpz_class& p : primes) {
    mpz_class rest;
    int e =
        p < 2 ? 1 : static_cast<int>(mpz_remove(rest.get_mpz_t(), m.get_mpz_t(), p.get_mpz_t()));
    AppendFactor(list, Nat(p), e, kFactorPrime);
  }
  return list;
}

inline std::vector<uint64_t> Values(const Factor* list) {
  std::vector<uint64_t> v;
  for (; list; list = list->next.get()) {
    EXPECT_EQ(list->f.len(), 1);
    EXPECT_LT(NatToUint64(list->f), uint64_t(1) << 32) << "a witness must stay below 2^32";
    v.push_back(NatToUint64(list->f));
  }
  return v;
}

inline mpz_class PowMod(const mpz_class& a, const mpz_class& e, const mpz_class& n) {
  mpz_class r;
  mpz_powm(r.get_mpz_t(), a.get_mpz_t(), e.get_mpz_t(), n.get_mpz_t());
  return r;
}

inline mpz_class Gcd(const mpz_class& a, const mpz_class& b) {
  mpz_class g;
  mpz_gcd(g.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
  return g;
}

// m is the product of powers of the given primes only.
inline bool Covers(mpz_class m, const std::vector<mpz_class>& primes) {
  for (const mpz_class& p : primes) mpz_remove(m.get_mpz_t(), m.get_mpz_t(), p.get_mpz_t());
  return m == 1;
}

// Pocklington with N - 1 completely factored: for each prime l with its witness a,
// a^(N-1) = 1 and gcd(a^((N-1)/l) - 1, N) = 1.
inline ::testing::AssertionResult PocklingtonHolds(const mpz_class& N,
                                                   const std::vector<mpz_class>& primes,
                                                   const std::vector<uint64_t>& a) {
  if (a.size() != primes.size()) return ::testing::AssertionFailure() << "witness count";
  if (!Covers(N - 1, primes)) return ::testing::AssertionFailure() << "N-1 not covered";
  for (size_t i = 0; i < primes.size(); i++) {
    mpz_class w(static_cast<unsigned long>(a[i]));
    if (PowMod(w, N - 1, N) != 1) return ::testing::AssertionFailure() << "a^(N-1) != 1";
    if (Gcd(PowMod(w, (N - 1) / primes[i], N) - 1, N) != 1)
      return ::testing::AssertionFailure() << "gcd condition fails for " << primes[i];
  }
  return ::testing::AssertionSuccess();
}

// N - 1 = 2*q*r with (2q + 1)^2 > N: a^((N-1)/2) = -1 and a^((N-1)/(2q)) != -1.
inline ::testing::AssertionResult Theorem3Holds(const mpz_class& N, const mpz_class& q,
                                                uint64_t a) {
  if ((N - 1) % (2 * q) != 0) return ::testing::AssertionFailure() << "2q does not divide";
  if ((2 * q + 1) * (2 * q + 1) <= N) return ::testing::AssertionFailure() << "q too small";
  mpz_class w(static_cast<unsigned long>(a));
  if (PowMod(w, (N - 1) / 2, N) != N - 1) return ::testing::AssertionFailure() << "not -1";
  if (PowMod(w, (N - 1) / (2 * q), N) == N - 1)
    return ::testing::AssertionFailure() << "a^((N-1)/2q) = -1";
  return ::testing::AssertionSuccess();
}

// The algebra (Z/NZ)[T]/(T^2 - aT - b) with GMP integers, written from the definition.
struct MpzAlgebra {
  mpz_class n, a, b;

  // From the witness parameter, as a certificate reader would.
  static MpzAlgebra FromParam(const mpz_class& n, unsigned long p) {
    if (n % 4 == 1) return {n, 0, p};
    return {n, p, 1};
  }
  struct E {
    mpz_class x, y;
    bool operator==(const E&) const = default;
  };
  E Mul(const E& s, const E& t) const {
    // (x + yT)(u + vT) = xu + yv*T^2 + (xv + yu)T, T^2 = aT + b
    mpz_class yv = s.y * t.y;
    return {(s.x * t.x + b * yv) % n, (s.x * t.y + s.y * t.x + a * yv) % n};
  }
  E Pow(E s, mpz_class e) const {
    E r{1, 0};
    while (e > 0) {
      if (mpz_odd_p(e.get_mpz_t())) r = Mul(r, s);
      s = Mul(s, s);
      e >>= 1;
    }
    return r;
  }
  mpz_class Norm(const E& s) const {
    mpz_class v = (s.x * s.x + a * s.x * s.y - b * s.y * s.y) % n;
    return v < 0 ? v + n : v;
  }
  // (t + T)/(t + conj T), conj T = a - T; false when t + conj T is not invertible.
  bool Candidate(E& out, const mpz_class& t) const {
    mpz_class u = ((t * t + a * t - b) % n + n) % n, inv;
    if (!mpz_invert(inv.get_mpz_t(), u.get_mpz_t(), n.get_mpz_t())) return false;
    out = {(t * t + b) * inv % n, (2 * t + a) * inv % n};
    return true;
  }
  E MinusOne() const { return {n - 1, 0}; }
};

// The Lucas-type condition with N + 1 completely factored, witnesses [param, t_1, ...]: every
// alpha_t has norm 1, alpha^(N+1) = 1, and alpha^((N+1)/l) - 1 is prime to N (through its
// first coordinate, or its second when the first is 1).
inline ::testing::AssertionResult LucasHolds(const mpz_class& N,
                                             const std::vector<mpz_class>& primes,
                                             const std::vector<uint64_t>& w) {
  if (w.size() != primes.size() + 1) return ::testing::AssertionFailure() << "witness count";
  if (!Covers(N + 1, primes)) return ::testing::AssertionFailure() << "N+1 not covered";
  MpzAlgebra A = MpzAlgebra::FromParam(N, w[0]);
  for (size_t i = 0; i < primes.size(); i++) {
    MpzAlgebra::E alpha;
    if (!A.Candidate(alpha, w[i + 1])) return ::testing::AssertionFailure() << "no alpha";
    if (A.Norm(alpha) != 1) return ::testing::AssertionFailure() << "norm != 1";
    if (!(A.Pow(alpha, N + 1) == MpzAlgebra::E{1, 0}))
      return ::testing::AssertionFailure() << "alpha^(N+1) != 1";
    MpzAlgebra::E beta = A.Pow(alpha, (N + 1) / primes[i]);
    mpz_class d = beta.x != 1 ? beta.x - 1 : beta.y;
    if (Gcd(d, N) != 1) return ::testing::AssertionFailure() << "gcd fails for " << primes[i];
  }
  return ::testing::AssertionSuccess();
}

// N + 1 = 2*q*r with (2q - 1)^2 > N, witnesses [param, t]: alpha_t^((N+1)/2) = -1 and
// alpha_t^((N+1)/(2q)) != -1.
inline ::testing::AssertionResult Lucas15Holds(const mpz_class& N, const mpz_class& q,
                                               const std::vector<uint64_t>& w) {
  if (w.size() != 2) return ::testing::AssertionFailure() << "witness count";
  if ((N + 1) % (2 * q) != 0) return ::testing::AssertionFailure() << "2q does not divide";
  if ((2 * q - 1) * (2 * q - 1) <= N) return ::testing::AssertionFailure() << "q too small";
  MpzAlgebra A = MpzAlgebra::FromParam(N, w[0]);
  MpzAlgebra::E alpha;
  if (!A.Candidate(alpha, w[1])) return ::testing::AssertionFailure() << "no alpha";
  if (A.Norm(alpha) != 1) return ::testing::AssertionFailure() << "norm != 1";
  if (!(A.Pow(alpha, (N + 1) / 2) == A.MinusOne()))
    return ::testing::AssertionFailure() << "alpha^((N+1)/2) != -1";
  if (A.Pow(alpha, (N + 1) / (2 * q)) == A.MinusOne())
    return ::testing::AssertionFailure() << "alpha^((N+1)/2q) = -1";
  return ::testing::AssertionSuccess();
}

// A probable prime N of `bits` bits with N - sign = 2^twos * (product of random primes below
// 2^32); the primes of N - sign (2 included) go to `primes`. sign is 1 or -1.
inline mpz_class SmoothShapedPrime(Rng& rng, int bits, int sign, std::vector<mpz_class>& primes,
                                   int twos = 1) {
  for (;;) {
    std::vector<mpz_class> ps{2};
    mpz_class m = mpz_class(1) << twos;
    int left = bits - 1;
    while (left > 0) {
      int b = left > 40 ? 32 : (left > 32 ? left - 16 : left);
      if (b < 2) b = 2;
      mpz_class p;
      mpz_nextprime(p.get_mpz_t(), rng.Exact(b).get_mpz_t());
      if (p >= mpz_class(1) << 32) continue;
      ps.push_back(p);
      m *= p;
      left = bits - static_cast<int>(mpz_sizeinbase(m.get_mpz_t(), 2));
    }
    mpz_class N = m + sign;
    if (static_cast<int>(mpz_sizeinbase(N.get_mpz_t(), 2)) != bits || !ProbablePrime(N)) continue;
    std::sort(ps.begin(), ps.end());
    ps.erase(std::unique(ps.begin(), ps.end()), ps.end());
    primes = ps;
    return N;
  }
}

// A probable prime N = 2*q*r + sign with (2q + sign)^2 > N for the given prime q.
inline mpz_class LargeFactorShapedPrime(Rng& rng, const mpz_class& q, int bits, int sign) {
  int qbits = static_cast<int>(mpz_sizeinbase(q.get_mpz_t(), 2));
  for (;;) {
    mpz_class r = rng.Exact(bits - qbits - 1);
    mpz_class N = 2 * q * r + sign;
    mpz_class s = 2 * q + sign;
    if (s * s > N && ProbablePrime(N)) return N;
  }
}

}  // namespace orpa::test
