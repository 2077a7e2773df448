/*
 * Does the exact integer work behind the class polynomials: it lists the reduced forms of a
 * discriminant, splits the discriminant into prime discriminants, and finds a form's genus and
 * conjugate invariant. PrimeDiscriminants feeds ListFactors and GenusGenerators, whose basis
 * GenusIndex reads. The code from ChooseInvariant selects a PrincipalMonomial, which
 * ConjugateMonomial moves to a form through matrices modulo 16 and 3, a lift to SL2(Z) and steps
 * of T and S.
 */
#include "core/classpoly/forms.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace orpa::classpoly {

namespace {

long Mod(long x, long m) {
  long r = x % m;
  return r < 0 ? r + m : r;
}

bool IsSquarefree(long n) {
  for (long p = 2; p * p <= n; ++p)
    if (n % (p * p) == 0) return false;
  return true;
}

std::vector<long> OddPrimes(long n) {
  std::vector<long> ps;
  while (n % 2 == 0) n /= 2;
  for (long p = 3; p * p <= n; p += 2)
    if (n % p == 0) {
      ps.push_back(p);
      while (n % p == 0) n /= p;
    }
  if (n > 1) ps.push_back(n);
  return ps;
}

// x with x*d = 1 (mod m), gcd(d, m) = 1.
long InverseMod(long d, long m) {
  d = Mod(d, m);
  for (long x = 1; x < m; ++x)
    if (d * x % m == 1) return x;
  return 0;
}

// Solves x*a - y*b = 1 for coprime a, b >= 0 (extended Euclid).
void Bezout(long a, long b, long& x, long& y) {
  long r0 = a, r1 = b, s0 = 1, s1 = 0, t0 = 0, t1 = 1;
  while (r1 != 0) {
    long q = r0 / r1;
    long r2 = r0 - q * r1, s2 = s0 - q * s1, t2 = t0 - q * t1;
    r0 = r1, r1 = r2, s0 = s1, s1 = s2, t0 = t1, t1 = t2;
  }
  // s0*a + t0*b = r0 = 1.
  x = s0;
  y = -t0;
}

long FloorDiv(long a, long b) {
  long q = a / b;
  // C++ division truncates toward zero, so an inexact quotient of operands with opposite signs is
  // lowered by one: -7 / 2 gives -3, then -4.
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// The monomial composed with T: f(tau+1) = zeta48^-1 f1(tau), f1(tau+1) = zeta48^-1 f(tau),
// f2(tau+1) = zeta24 f2(tau).
void ApplyT(WeberMonomial& m, long times) {
  times = Mod(times, 48);  // T^48 fixes every monomial
  for (long i = 0; i < times; ++i) {
    if (m.w == kF2) {
      m.e += 2 * m.k;
    } else {
      m.e -= m.k;
      m.w = (m.w == kF) ? kF1 : kF;
    }
    m.e = static_cast<int>(Mod(m.e, 48));
  }
}

// The monomial composed with S: f(-1/tau) = f(tau), f1(-1/tau) = f2(tau), f2(-1/tau) = f1(tau).
void ApplyS(WeberMonomial& m) {
  if (m.w == kF1)
    m.w = kF2;
  else if (m.w == kF2)
    m.w = kF1;
}

// Gee's matrix of the form for one prime p (p = 2 taken mod 16, p = 3 mod 3).
void LocalMatrix(const Form& f, long B0, long p, long mod, long M[4]) {
  // The halves are exact because b has the parity of D, which is B0. The determinants of the three
  // cases are a, c and a + b + c. For a primitive form the chosen one is prime to p: when p
  // divides a and c it cannot divide b.
  if (f.a % p != 0) {
    M[0] = f.a, M[1] = (f.b - B0) / 2, M[2] = 0, M[3] = 1;
  } else if (f.c % p != 0) {
    M[0] = (-f.b - B0) / 2, M[1] = -f.c, M[2] = 1, M[3] = 0;
  } else {
    M[0] = (-f.b - B0) / 2 - f.a, M[1] = (-f.b + B0) / 2 - f.c, M[2] = 1, M[3] = -1;
  }
  for (int i = 0; i < 4; ++i) M[i] = Mod(M[i], mod);
}

}  // namespace

bool IsFundamental(long D) {
  if (D <= 0) return false;
  if (D % 4 == 3) return IsSquarefree(D);
  if (D % 4 != 0) return false;
  long m = D / 4;
  return (m % 4 == 1 || m % 4 == 2) && IsSquarefree(m);
}

std::vector<Form> ReducedForms(long D) {
  std::vector<Form> forms;
  // b^2 <= a^2 <= ac gives 3b^2 <= D, and b has the parity of D. For D = 23 only b = 1 passes, ac
  // = 6, and the forms are (1,1,6), (2,-1,3) and (2,1,3).
  for (long b = D % 2; 3 * b * b <= D; b += 2) {
    long ac = (b * b + D) / 4;
    for (long a = std::max(b, 1L); a * a <= ac; ++a) {
      if (ac % a != 0) continue;
      long c = ac / a;
      forms.push_back({a, b, c});
      if (b != 0 && b != a && a != c) forms.push_back({a, -b, c});
    }
  }
  std::sort(forms.begin(), forms.end(),
            [](const Form& x, const Form& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; });
  return forms;
}

std::vector<uint32_t> ClassNumberTable(long X) {
  std::vector<uint32_t> h(X + 1, 0);
  // Reduced (a, +-b, c): 0 <= b <= a <= c; -b is a separate form unless b = 0, b = a or a = c.
  for (long a = 1; 3 * a * a <= X; ++a)
    for (long b = 0; b <= a; ++b)
      for (long D = 4 * a * a - b * b, c = a; D <= X; D += 4 * a, ++c)
        h[D] += (b == 0 || b == a || c == a) ? 1 : 2;
  return h;
}

std::vector<uint32_t> SmallestPrimeFactors(long X) {
  std::vector<uint32_t> spf(X + 1, 0);
  for (long n = 2; n <= X; ++n) {
    if (spf[n] != 0) continue;
    for (long m = n; m <= X; m += n)
      if (spf[m] == 0) spf[m] = static_cast<uint32_t>(n);
  }
  if (X >= 1) spf[1] = 1;
  return spf;
}

std::vector<long> PrimeDiscriminants(long D) {
  std::vector<long> ds;
  long odd = 1;
  for (long p : OddPrimes(D)) {
    ds.push_back(p % 4 == 1 ? p : -p);
    odd *= ds.back();
  }
  // The division is exact and carries the sign: D = 24 has odd = -3, so the even part is 8.
  if (D % 2 == 0) ds.push_back(-D / odd);
  return ds;
}

std::vector<long> ListFactors(long D) {
  std::vector<long> fs;
  if (D % 2 == 0) fs.push_back(std::labs(PrimeDiscriminants(D).back()));
  for (long p : OddPrimes(D)) fs.push_back(p);
  return fs;
}

GenusBasis GenusGenerators(long D) {
  GenusBasis basis;
  std::vector<long> ds = PrimeDiscriminants(D);
  auto first_negative = std::find_if(ds.begin(), ds.end(), [](long d) { return d < 0; });
  // The prime discriminants multiply to -D < 0, so at least one is negative and the iterator is
  // valid.
  long n1 = *first_negative;
  for (long d : ds)
    if (d > 0) {
      basis.q.push_back(d);
      basis.members.push_back({d});
    }
  for (auto it = first_negative + 1; it != ds.end(); ++it)
    if (*it < 0) {
      basis.q.push_back(n1 * *it);
      basis.members.push_back({n1, *it});
    }
  size_t G = size_t{1} << basis.q.size();
  basis.Q.assign(G, 1);
  for (size_t i = 0; i < basis.q.size(); ++i) {
    size_t t = size_t{1} << i;
    basis.Q[t] = basis.q[i];
    // For D = 84, q is 21, 12; their gcd 3 is taken out of both, so Q[3] = 7 * 4 = 28.
    for (size_t s = 1; s < t; ++s) {
      long g = std::gcd(basis.Q[s], basis.Q[t]);
      basis.Q[s + t] = basis.Q[s] / g * (basis.Q[t] / g);
    }
  }
  return basis;
}

int Kronecker(long d, long n) {
  int result = 1;
  while (n % 2 == 0) {
    if (d % 2 == 0) return 0;
    long r = Mod(d, 8);
    if (r == 3 || r == 5) result = -result;
    n /= 2;
  }
  // Jacobi symbol (d/n), n odd.
  long a = Mod(d, n);
  while (a != 0) {
    while (a % 2 == 0) {
      a /= 2;
      if (n % 8 == 3 || n % 8 == 5) result = -result;
    }
    std::swap(a, n);
    if (a % 4 == 3 && n % 4 == 3) result = -result;
    a %= n;
  }
  return n == 1 ? result : 0;
}

int GenusIndex(const Form& f, long D, const GenusBasis& basis) {
  // The characters are read on a represented value prime to D: a alone may share a factor
  // with D.
  long n = 0;
  // Walks square rings of growing r until a value prime to D turns up. For D = 20 and (2,2,3), the
  // point (-1,0) gives 2, which shares a factor with 20; (-1,1) gives 3, and (5/3) = -1 sets bit
  // 0.
  for (long r = 1; n == 0; ++r)
    for (long x = -r; x <= r && n == 0; ++x)
      for (long y = 0; y <= r && n == 0; ++y) {
        if (std::max(std::labs(x), y) != r || std::gcd(x, y) != 1) continue;
        long v = f.a * x * x + f.b * x * y + f.c * y * y;
        if (std::gcd(v, D) == 1) n = v;
      }
  int index = 0;
  for (size_t t = 0; t < basis.q.size(); ++t) {
    int chi = 1;
    for (long d : basis.members[t]) chi *= Kronecker(d, n);
    if (chi == -1) index |= 1 << t;
  }
  return index;
}

int ChooseInvariant(long D, long h) {
  // The order of the tests matters: 3 | D must be caught before the residues mod 8, so that the
  // codes below see only D prime to 3.
  if (std::labs(h) == 1) return kCodeJ;
  if (D % 3 == 0) return kCodeW3;
  if (D % 8 == 7) return kCodeWeberF;
  if (D % 8 == 3) return kCodeGamma2;
  long m = D / 4;
  if (m % 8 == 1) return kCodeWeberFSq;
  if (m % 8 == 5) return kCodeWeberF4;
  return kCodeWeberF1Sq;
}

WeberMonomial PrincipalMonomial(int code) {
  switch (code) {
    case kCodeWeberF:
      return {47, 0, kF2, -1};
    case kCodeWeberFSq:
      return {0, -1, kF, 2};
    case kCodeWeberF4:
      return {0, 0, kF, 4};
    default:
      return {0, -1, kF1, 2};
  }
}

WeberMonomial ConjugateMonomial(const WeberMonomial& principal, const Form& f, long D) {
  long B0 = D % 2;
  long M2[4], M3[4], M[4];
  LocalMatrix(f, B0, 2, 16, M2);
  LocalMatrix(f, B0, 3, 3, M3);
  // For D = 23 and the form (2,1,3), entry 0 is 15 mod 16 and 2 mod 3, which gives 15 + 16 * 2 =
  // 47.
  for (int i = 0; i < 4; ++i) M[i] = M2[i] + 16 * Mod(M3[i] - M2[i], 3);  // CRT, 16 = 1 mod 3
  long d = Mod(M[0] * M[3] - M[1] * M[2], 48);
  long dinv = InverseMod(d, 48);
  // Dividing the bottom row by the determinant d leaves a matrix of determinant 1 mod 48; d itself
  // acts on the constants below. The inverse exists because d is prime to 2 and 3.
  long m11 = M[0], m12 = M[1], m21 = M[2] * dinv % 48, m22 = M[3] * dinv % 48;

  // Lift to SL2(Z): bottom row (g21, g22) coprime, then fix the top row modulo 48.
  long g22 = m22 == 0 ? 48 : m22;
  long g21 = m21;
  while (std::gcd(g21, g22) != 1) g21 += 48;
  long x, y;
  Bezout(g22, g21, x, y);  // x*g22 - y*g21 = 1
  // Adding t times the bottom row to the top row keeps the determinant 1, so some t below 48 must
  // match the wanted top row mod 48.
  long t = 0;
  while (t < 48 && (Mod(x + t * g21 - m11, 48) != 0 || Mod(y + t * g22 - m12, 48) != 0)) ++t;
  long g11 = x + t * g21, g12 = y + t * g22;

  // The Galois action on the constants: zeta48 -> zeta48^d, sqrt2 -> (2/d) sqrt2, f2 -> (2/d) f2.
  WeberMonomial m = principal;
  bool two_is_minus = (d % 8 == 3 || d % 8 == 5);
  int sqrt2_power = m.s + (m.w == kF2 ? m.k : 0);
  // A sign change is a factor zeta48^24, needed only when the total power of sqrt2, counting the
  // one that f2 contributes, is odd.
  m.e = static_cast<int>(Mod(d * m.e + (two_is_minus && (sqrt2_power % 2 != 0) ? 24 : 0), 48));

  // Write the matrix as a word in T and S and compose.
  while (g21 != 0) {
    // A Euclidean step: the matrix equals T^q S times the next one, so T^q and then S are composed
    // before going on. The floor quotient makes |g21| shrink until it is 0.
    long q = FloorDiv(g11, g21);
    ApplyT(m, q);
    g11 -= q * g21;
    g12 -= q * g22;
    ApplyS(m);
    long n11 = g21, n12 = g22, n21 = -g11, n22 = -g12;
    g11 = n11, g12 = n12, g21 = n21, g22 = n22;
  }
  // Now g11 = g22 = 1 or -1, and the matrix acts as a shift by g11 * g12.
  ApplyT(m, g11 * g12);
  return m;
}

int Gamma2Twist(const Form& f) {
  if (f.a % 3 != 0) return static_cast<int>(Mod(f.a * f.b, 3));
  if (f.c % 3 != 0) return static_cast<int>(Mod(-f.b * f.c, 3));
  return 0;
}

int W3Shift(const Form& f) {
  if (f.a % 3 == 0) return -1;
  // This k makes a k^2 - b k + c divisible by 3, since b^2 = ac (mod 3) when 3 | D. For (1,1,4), k
  // = 2 gives 6.
  return static_cast<int>(Mod(-f.a * f.b, 3));
}

}  // namespace orpa::classpoly
