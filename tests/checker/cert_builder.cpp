// Building valid certificates for the checker's tests.
#include "tests/checker/cert_builder.h"

#include <gmp.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>

namespace orpa::test {

namespace {

// A chain may stop once its current number is below this bound; BuildCertificate keeps adding
// steps while the number is 2^64 or more.
const mpz_class kWord = mpz_class(1) << 64;
// TrialDivide tries primes below 65536 only, so the cofactor it leaves is 1 or has prime factors
// above that bound alone.
constexpr unsigned long kTrialBound = 1 << 16;

// GMP returns 0 for a composite, 1 for a probable prime and 2 for a proven one; both nonzero
// answers count as prime here.
bool IsPrime(const mpz_class& n) {
  return mpz_probab_prime_p(n.get_mpz_t(), 30) > 0;
}

mpz_class PowMod(const mpz_class& b, const mpz_class& e, const mpz_class& m) {
  mpz_class r;
  mpz_powm(r.get_mpz_t(), b.get_mpz_t(), e.get_mpz_t(), m.get_mpz_t());
  return r;
}

using test::Inverse;
using test::Mod;
using test::RefPoint;

// n must be odd and positive. For a prime n, -1 means a non-residue, 1 a nonzero square and 0 a
// multiple of n.
int Jacobi(const mpz_class& a, const mpz_class& n) {
  return mpz_jacobi(Mod(a, n).get_mpz_t(), n.get_mpz_t());
}

// A square root of a quadratic residue a modulo the odd prime p (Tonelli and Shanks).
mpz_class SqrtMod(const mpz_class& a0, const mpz_class& p) {
  mpz_class a = Mod(a0, p);
  if (a == 0) return 0;
  // Splits p - 1 = q * 2^s with q odd. For p = 13 this gives q = 3, s = 2.
  mpz_class q = p - 1;
  int s = 0;
  while (q % 2 == 0) {
    q /= 2;
    ++s;
  }
  mpz_class z = 2;
  while (Jacobi(z, p) != -1) ++z;
  // From here on r^2 = a*t modulo p, and c has order 2^m, because z is a non-residue. Once t is 1,
  // r is the root. For a = 10, p = 13: z = 2, c = 8, r = 9, t = 12.
  mpz_class c = PowMod(z, q, p), r = PowMod(a, (q + 1) / 2, p), t = PowMod(a, q, p);
  int m = s;
  while (t != 1) {
    // Finds the least i with t^(2^i) = 1. A residue a keeps i below m, so m falls in each round
    // and the loop ends. In the example i = 1, bb = 8, r = 9*8 = 7 and t = 1; indeed 7^2 = 10
    // modulo 13.
    int i = 0;
    mpz_class t2 = t;
    while (t2 != 1) {
      t2 = Mod(t2 * t2, p);
      ++i;
    }
    mpz_class bb = c;
    for (int j = 0; j < m - i - 1; ++j) bb = Mod(bb * bb, p);
    r = Mod(r * bb, p);
    c = Mod(bb * bb, p);
    t = Mod(t * c, p);
    m = i;
  }
  return r;
}

// x^2 + d*y^2 = 4p for d = 3 or 4 (the modified Cornacchia reduction).
bool Cornacchia4p(int d, const mpz_class& p, mpz_class& x, mpz_class& y) {
  if (Jacobi(-d, p) != 1) return false;
  mpz_class x0 = SqrtMod(-d, p);
  // x0 must have the parity of d so that x0^2 = -d holds modulo 4p, not just modulo p. As p is
  // odd, p - x0 is the root of the other parity.
  if ((x0 % 2 == 0) != (d % 2 == 0)) x0 = p - x0;
  mpz_class a = 2 * p, b = x0, l = sqrt(mpz_class(4 * p));
  // Euclid's algorithm on (2p, x0), stopped at the first remainder not above sqrt(4p); that
  // remainder is the only candidate for x. For d = 3, p = 7: the root 2 becomes 5, the bound is 5,
  // and (28 - 25)/3 = 1 gives x = 5, y = 1.
  while (b > l) {
    mpz_class r = a % b;
    a = b;
    b = r;
  }
  mpz_class c = 4 * p - b * b;
  if (c % d != 0) return false;
  c /= d;
  if (!mpz_perfect_square_p(c.get_mpz_t())) return false;
  x = b;
  y = sqrt(c);
  return true;
}

// The distinct primes below kTrialBound that divide n, with n reduced to the cofactor; the
// primes are listed once per power in `powers`.
void TrialDivide(mpz_class& n, std::vector<mpz_class>& distinct, std::vector<mpz_class>& powers) {
  distinct.clear();
  powers.clear();
  // The bound p <= n is tested against the shrinking n, so the loop stops early once n reaches 1.
  // For n = 360 the results are distinct = 2, 3, 5 and powers = 2, 2, 2, 3, 3, 5.
  for (unsigned long p = 2; p < kTrialBound && p <= n; p += (p == 2 ? 1 : 2)) {
    if (n % p != 0) continue;
    bool prime = true;
    for (unsigned long d = 3; d * d <= p; d += 2) {
      if (p % d == 0) {
        prime = false;
        break;
      }
    }
    if (!prime) continue;
    distinct.push_back(p);
    while (n % p == 0) {
      n /= p;
      powers.push_back(p);
    }
  }
}

// Elements x + y*T of (Z/NZ)[T]/(T^2 - a*T - b).
struct Quad {
  mpz_class N, a, b;
  std::pair<mpz_class, mpz_class> Mul(const std::pair<mpz_class, mpz_class>& u,
                                      const std::pair<mpz_class, mpz_class>& v) const {
    // The product is reduced with T^2 = a*T + b, which sends the T^2 coefficient into both
    // coordinates.
    return {Mod(u.first * v.first + b * u.second * v.second, N),
            Mod(u.first * v.second + u.second * v.first + a * u.second * v.second, N)};
  }
  std::pair<mpz_class, mpz_class> Pow(std::pair<mpz_class, mpz_class> u, mpz_class e) const {
    std::pair<mpz_class, mpz_class> r{1, 0};
    while (e > 0) {
      if (e % 2 == 1) r = Mul(r, u);
      u = Mul(u, u);
      e /= 2;
    }
    return r;
  }
  // (t + T)/(t + conj T), or nothing when the norm t^2 + a*t - b is not invertible.
  std::optional<std::pair<mpz_class, mpz_class>> Candidate(unsigned long t) const {
    mpz_class u = Mod(mpz_class(t) * t + a * t - b, N);
    if (gcd(u, N) != 1) return std::nullopt;
    mpz_class ui = Inverse(u, N);
    // Multiplying above and below by t + T gives (t + T)^2 over the norm, hence the numerators t^2
    // + b and 2t + a. The quotient has norm 1, so for a prime N and a non-residue discriminant its
    // order divides N + 1.
    return std::make_pair(Mod((mpz_class(t) * t + b) * ui, N), Mod((2 * mpz_class(t) + a) * ui, N));
  }
};

// The algebra of the N + 1 tests for N with its parameter (b for N = 1 mod 4, else a).
Quad ChooseAlgebra(const mpz_class& N, mpz_class& param) {
  // Either way the discriminant a^2 + 4b is a non-residue (4b in the first case, a^2 + 4 in the
  // second), so for a prime N the algebra is a field with N^2 elements.
  if (N % 4 == 1) {
    mpz_class b = 2;
    while (Jacobi(b, N) != -1) ++b;
    param = b;
    return Quad{N, 0, b};
  }
  mpz_class a = 1;
  while (Jacobi(a * a + 4, N) != -1) ++a;
  param = a;
  return Quad{N, a, 1};
}

using QuadElt = std::pair<mpz_class, mpz_class>;
bool IsOne(const QuadElt& e) {
  return e.first == 1 && e.second == 0;
}

// The witnesses t of a complete N + 1 factorisation, one per prime.
bool NPlus1Witnesses(const Quad& A, const std::vector<mpz_class>& primes, Record& r) {
  for (const mpz_class& q : primes) {
    unsigned long t = 0;
    for (;;) {
      // Each prime restarts at t = 1 and gets at most 1000 tries. On failure r keeps the witnesses
      // found so far, so the caller must discard it.
      if (++t > 1000) return false;
      auto alpha = A.Candidate(t);
      if (alpha && !IsOne(A.Pow(*alpha, (A.N + 1) / q))) break;
    }
    r.witnesses.push_back(t);
  }
  return true;
}

// Classical steps. next := the prime left to the next record (0 when there is none).
bool ClassicalStep(Step step, const mpz_class& N, Record& r, mpz_class& next) {
  const bool minus = step == Step::kNm1Large || step == Step::kNm1Full;
  const bool large = step == Step::kNm1Large || step == Step::kNp1Large;
  mpz_class M = minus ? mpz_class(N - 1) : mpz_class(N + 1), R = M;
  std::vector<mpz_class> distinct, powers;
  TrialDivide(R, distinct, powers);
  if (R != 1 && !IsPrime(R)) return false;
  r.N = N;
  r.D = minus ? -1 : 1;
  if (large) {
    // With the witness conditions below, s is the least size a prime factor of N can have.
    // Requiring s^2 > N therefore leaves no room for two such factors.
    const mpz_class s = minus ? mpz_class(2 * R + 1) : mpz_class(2 * R - 1);
    if (R < 3 || s * s <= N || M % (2 * R) != 0) return false;
  }
  next = R != 1 ? R : mpz_class(0);
  r.factors = distinct;
  if (minus) {
    r.h = large ? 3 : 1;
    if (large) {
      for (unsigned long a = 2; a < 1000; ++a) {
        // With b = a^((N-1)/(2R)), this asks for b^R = -1 and b != -1. As R is an odd prime, b
        // then has order 2R modulo the prime N.
        if (PowMod(a, (N - 1) / 2, N) == N - 1 && PowMod(a, (N - 1) / (2 * R), N) != N - 1) {
          r.witnesses = {a};
          return true;
        }
      }
      return false;
    }
    // The writer puts the next number at the front of the factor list.
    if (R != 1) r.factors.insert(r.factors.begin(), R);
    // Witnesses are stored in the order of r.factors, one per prime. N is prime, so a primitive
    // root exists and the search for each base ends.
    for (const mpz_class& p : r.factors) {
      unsigned long a = 2;
      while (PowMod(a, (N - 1) / p, N) == 1) ++a;
      r.witnesses.push_back(a);
    }
    return true;
  }
  Quad A = ChooseAlgebra(N, r.param);
  if (large) {
    r.h = 15;
    for (unsigned long t = 1; t < 1000; ++t) {
      auto alpha = A.Candidate(t);
      if (!alpha) continue;
      // The same test as for N - 1, now in the algebra: beta^R = -1 with beta != -1 gives beta the
      // order 2R.
      QuadElt beta = A.Pow(*alpha, (N + 1) / (2 * R));
      if (beta == QuadElt(N - 1, 0)) continue;
      if (A.Pow(beta, R) == QuadElt(N - 1, 0)) {
        r.witnesses = {t};
        return true;
      }
    }
    return false;
  }
  r.h = 13;
  std::vector<mpz_class> primes = distinct;
  // The witness for R comes first, but R itself is not put into r.factors, unlike in the N - 1
  // record.
  if (R != 1) primes.insert(primes.begin(), R);
  return NPlus1Witnesses(A, primes, r);
}

// A point on y^2 = x^3 + a*x + b modulo p with the smallest x >= 1 that gives one.
RefPoint SomePoint(const mpz_class& a, const mpz_class& b, const mpz_class& p, int skip) {
  for (mpz_class x = 1;; ++x) {
    mpz_class f = Mod(x * x * x + a * x + b, p);
    // Points with y = 0 are passed over, and skip counts the usable x values to ignore: skip = 2
    // returns the third point.
    if (f == 0 || Jacobi(f, p) != 1) continue;
    if (skip-- > 0) continue;
    return RefPoint{x, SqrtMod(f, p), false};
  }
}

// CM steps: an order m = F*q with F below the trial bound's reach and q a probable prime.
bool CmStep(Step step, const mpz_class& N, Record& r, mpz_class& next) {
  const int d = step == Step::kCm4 ? 4 : 3;
  mpz_class t, u;
  if (!Cornacchia4p(d, N, t, u)) return false;
  std::vector<mpz_class> traces;
  if (d == 3) {
    // These are the traces of the six twists of y^2 = x^3 + b. t and u have equal parity, so the
    // halves are exact. For N = 7, t = 5, u = 1 the orders N + 1 - tr are 3, 13, 4, 12, 7 and 9.
    traces = {t, -t, (t + 3 * u) / 2, -(t + 3 * u) / 2, (t - 3 * u) / 2, -(t - 3 * u) / 2};
  } else {
    traces = {t, -t, 2 * u, -2 * u};
  }
  const mpz_class smin = SminOf(N);
  for (const mpz_class& tr : traces) {
    mpz_class m = N + 1 - tr, q = m;
    std::vector<mpz_class> distinct, powers;
    TrialDivide(q, distinct, powers);
    // A cofactor of 1 leaves no next number, and an empty distinct means that m is itself prime
    // and nothing was split off.
    if (q == 1 || !IsPrime(q) || distinct.empty()) continue;
    const bool whole = step == Step::kCm3Whole;
    if (!whole && q < smin) continue;
    for (unsigned long c = 1; c < 200; ++c) {
      mpz_class a = d == 4 ? mpz_class(c) : mpz_class(0), b = d == 3 ? mpz_class(c) : mpz_class(0);
      RefPoint P = SomePoint(a, b, N, 0);
      // Varying c runs through the twists; one on which m does not kill the point cannot have
      // order m.
      if (!test::RefMul(m, P, a, N).inf) continue;
      std::vector<mpz_class> proof;
      if (whole) {
        proof = powers;
        proof.push_back(q);
      } else {
        proof = {q};
      }
      // The point must have order exactly the product of the proof list.
      mpz_class s = 1;
      for (const mpz_class& p : proof) s *= p;
      std::vector<mpz_class> primes = whole ? distinct : std::vector<mpz_class>{};
      primes.push_back(q);
      bool found = false;
      for (int k = 0; k < 20 && !found; ++k) {
        // Multiplying by m/s clears the part of the order outside the proof list. In the whole
        // case s = m and the point stays as it is; otherwise s = q and the multiplier is the
        // factored part.
        RefPoint Q = test::RefMul(m / s, SomePoint(a, b, N, k), a, N);
        bool exact = !Q.inf;
        // If the order of Q lacked a full power of p, s/p would already kill Q.
        for (const mpz_class& p : primes) exact = exact && !test::RefMul(s / p, Q, a, N).inf;
        if (exact) {
          P = Q;
          found = true;
        }
      }
      if (!found) continue;
      r.N = N;
      r.D = d;
      r.h = 1;
      r.m = m;
      r.mfactors = powers;
      r.a = a;
      r.b = b;
      r.x = P.x;
      r.y = P.y;
      r.proof = proof;
      next = q;
      return true;
    }
  }
  return false;
}

// r is reset first, so nothing from a failed step leaks into the next try. kSmall is refused, as
// that record comes from SmallPrimeRecord.
bool TakeStep(Step step, const mpz_class& N, Record& r, mpz_class& next) {
  r = Record{};
  r.step = step;
  switch (step) {
    case Step::kCm3:
    case Step::kCm4:
    case Step::kCm3Whole:
      return CmStep(step, N, r, next);
    case Step::kSmall:
      return false;
    default:
      return ClassicalStep(step, N, r, next);
  }
}

// The chain value a record hands to the next one.
mpz_class ChainValue(const Record& r) {
  if (r.D == -1) return r.N - 1;
  if (r.D == 1) return r.N + 1;
  return r.m;
}

}  // namespace

// An upper bound for (N^(1/4) + 1)^2; the 6 also covers what the two integer roots round away. For
// N = 10000 it gives 100 + 20 + 6 = 126, against 121.
mpz_class SminOf(const mpz_class& N) {
  mpz_class s = sqrt(N);
  return s + 2 * mpz_class(sqrt(s)) + 6;
}

// Searches primes p2 > min_p, at least 5, for a curve y^2 = x^3 + a*x + b2 whose point count is a
// multiple of ell. Multiplying a point by count/ell leaves one killed by ell, so for a prime ell a
// finite result has order exactly ell.
void TorsionPoint(unsigned ell, long a, long min_p, long& p2, long& b2, RefPoint& P2) {
  auto pow_mod = [](long b, long e, long m) {
    long r = 1;
    for (b %= m; e > 0; e /= 2, b = b * b % m)
      if (e & 1) r = r * b % m;
    return r;
  };
  for (long p = min_p + 1;; ++p) {
    if (p < 5 || !IsPrime(p)) continue;
    for (long b = 1; b < std::min(p, 60L); ++b) {
      if ((4 * a % p * a % p * a + 27 * b % p * b) % p == 0) continue;
      long count = 1;
      for (long x = 0; x < p; ++x) {
        long f = ((x * x % p * x + a % p * x) % p + b) % p;
        // Euler's criterion: a nonzero square f gives two points, f = 0 one, a non-residue none.
        // The initial 1 is the point at infinity.
        count += f == 0 ? 1 : (pow_mod(f, (p - 1) / 2, p) == 1 ? 2 : 0);
      }
      if (count % ell != 0) continue;
      for (int k = 0; k < 10; ++k) {
        RefPoint Q = test::RefMul(count / ell, SomePoint(a, b, p, k), a, p);
        if (!Q.inf) {
          p2 = p;
          b2 = b;
          P2 = Q;
          return;
        }
      }
    }
  }
}

// n1 and n2 must be coprime. Crt(2, 3, 3, 5) is 2 + 3 * (1 * 2) = 8, which is 2 modulo 3 and 3
// modulo 5.
mpz_class Crt(const mpz_class& x1, const mpz_class& n1, const mpz_class& x2, const mpz_class& n2) {
  return Mod(x1 + n1 * Mod((x2 - x1) * Inverse(Mod(n1, n2), n2), n2), n1 * n2);
}

// A backslash is written only when digits remain, so 70 digits fit on one line and the 71st starts
// a second.
std::string CertNumber(const mpz_class& x) {
  std::string s = x.get_str(), out;
  for (size_t i = 0; i < s.size(); i += 70) {
    out += s.substr(i, 70);
    out += i + 70 < s.size() ? "\\\n" : "\n";
  }
  return out;
}

Record SmallPrimeRecord(unsigned p) {
  Record r;
  r.step = Step::kSmall;
  r.N = p;
  r.D = -1;
  r.h = 0;
  // Writes q, its least primitive root g and the number of primes of q - 1, then the same for each
  // of those primes; 2 ends a branch as "2, 1". For 7 the list is 7, 3, 2, 2, 1, 3, 2, 1, 2, 1.
  std::function<void(unsigned)> tree = [&](unsigned q) {
    if (q == 2) {
      r.witnesses.insert(r.witnesses.end(), {2, 1});
      return;
    }
    std::vector<unsigned> primes;
    unsigned rest = q - 1;
    for (unsigned f : {2u, 3u, 5u, 7u, 11u}) {
      if (rest % f != 0) continue;
      primes.push_back(f);
      while (rest % f == 0) rest /= f;
    }
    // What is left has no prime factor up to 11, so it is prime as long as q - 1 is below 169; the
    // caller goes no higher than 97. For q = 53, 52 leaves 13.
    if (rest > 1) primes.push_back(rest);
    unsigned g = 2;
    for (;; ++g) {
      bool ok = true;
      for (unsigned f : primes) ok = ok && PowMod(g, (q - 1) / f, q) != 1;
      if (ok) break;
    }
    r.witnesses.insert(r.witnesses.end(), {q, g, static_cast<unsigned>(primes.size())});
    for (unsigned f : primes) tree(f);
  };
  tree(p);
  return r;
}

std::string Render(const Certificate& c) {
  std::string out;
  if (!c.label.empty()) out += c.label + "\n";
  for (size_t k = 0; k < c.records.size(); ++k) {
    const Record& r = c.records[k];
    const bool last = k + 1 == c.records.size();
    out += CertNumber(r.N) + std::to_string(r.D) + "\n" + std::to_string(r.h) + "\n";
    if (r.D != -1 && r.D != 1) {
      out += CertNumber(r.m);
      for (const mpz_class& p : r.mfactors) out += CertNumber(p);
      out += "0\n" + CertNumber(r.a) + CertNumber(r.b) + CertNumber(r.x) + CertNumber(r.y);
      for (const mpz_class& p : r.proof) out += CertNumber(p);
      // The last record carries one more 0, which closes the certificate.
      out += last ? "0\n0\n\n" : "0\n\n";
      continue;
    }
    // h = 0 marks the small-prime record, whose witness tree follows directly without a factor
    // list.
    if (r.h != 0) {
      for (const mpz_class& p : r.factors) out += CertNumber(p);
      out += "0\n";
      if (r.D == 1) out += CertNumber(r.param);
    }
    for (const mpz_class& w : r.witnesses) out += CertNumber(w);
    out += last ? "0\n0\n" : "0\n\n";
  }
  return out;
}

std::string Render(const std::vector<Certificate>& certs) {
  std::string out;
  for (const Certificate& c : certs) out += Render(c);
  return out;
}

// The seed makes the result repeatable. The plan is followed first, then any step that works until
// the number is below 2^64. A number on which a step fails is dropped for a new random one; after
// 20000 attempts an empty certificate is returned.
Certificate BuildCertificate(const std::vector<Step>& plan, int digits, unsigned long seed) {
  gmp_randclass rnd(gmp_randinit_default);
  rnd.seed(seed);
  mpz_class base;
  mpz_ui_pow_ui(base.get_mpz_t(), 10, digits - 1);
  const std::vector<Step> free_steps = {Step::kNm1Large, Step::kNp1Large, Step::kCm3,
                                        Step::kCm4,      Step::kNm1Full,  Step::kNp1Full};
  for (int attempt = 0; attempt < 20000; ++attempt) {
    mpz_class N = base + rnd.get_z_range(9 * base);
    mpz_nextprime(N.get_mpz_t(), N.get_mpz_t());
    Certificate c;
    bool ok = true;
    mpz_class cur = N, next;
    for (size_t k = 0; ok && (k < plan.size() || cur >= kWord); ++k) {
      Record r;
      if (k < plan.size()) {
        ok = TakeStep(plan[k], cur, r, next);
      } else {
        ok = false;
        // The first kind that succeeds is taken, so the order of free_steps is an order of
        // preference.
        for (Step s : free_steps) {
          if (TakeStep(s, cur, r, next)) {
            ok = true;
            break;
          }
        }
      }
      if (!ok) break;
      c.records.push_back(r);
      cur = next;
      // 0 means that trial division factored the order completely, so no number is left to prove.
      if (cur == 0) break;
    }
    if (!ok || (cur != 0 && cur >= kWord)) continue;
    // Needs at least one record, which a non-empty plan or a starting number of 2^64 or more
    // provides.
    const mpz_class v = ChainValue(c.records.back());
    // The final record is for the largest prime up to 97 that divides the last step's N - 1, N + 1
    // or m. If there is none, the attempt is given up.
    unsigned p = 97;
    while (p >= 2 && !(IsPrime(p) && v % p == 0)) --p;
    if (p < 2) continue;
    c.records.push_back(SmallPrimeRecord(p));
    return c;
  }
  return Certificate{};
}

}  // namespace orpa::test
