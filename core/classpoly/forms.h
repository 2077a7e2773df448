// core/classpoly/forms.h — integer side of the class-invariant data: fundamental discriminants,
// reduced forms, prime discriminants, genera, and which conjugate of an invariant belongs to
// which form. Nothing here needs floating point or FLINT.
#pragma once

#include <cstdint>
#include <vector>

namespace orpa::classpoly {

// A binary quadratic form a x^2 + b x y + c y^2 of discriminant b^2 - 4ac = -D.
struct Form {
  long a, b, c;
};

// True when -D (D > 0) is a fundamental discriminant.
bool IsFundamental(long D);
// The reduced forms of discriminant -D (|b| <= a <= c, b >= 0 when |b| = a or a = c), sorted
// by (a, b). Their count is the class number h(-D).
std::vector<Form> ReducedForms(long D);

// h[D] for every D <= X: the number of reduced forms of discriminant -D (for a fundamental
// -D the class number; other entries count imprimitive forms too, or are 0). One pass over
// all reduced forms, about X^1.5 / 14 steps.
std::vector<uint32_t> ClassNumberTable(long X);

// The smallest prime factor of every n <= X (0 and 1 for n = 0, 1).
std::vector<uint32_t> SmallestPrimeFactors(long X);

// The prime discriminants whose product is -D (D fundamental): the odd ones p* = +-p = 1 mod 4
// by increasing p, then the even one (-4, 8 or -8) when D is even.
std::vector<long> PrimeDiscriminants(long D);

// The factors of the discriminant-list entry of D: the even prime discriminant first (written
// as 4 or 8, its sign being implied by the others), then the odd primes in increasing order.
std::vector<long> ListFactors(long D);

// Generators of the real genus field of D (k prime discriminants give k - 1 of them): with n1
// the first negative prime discriminant, the positive d in their order, then n1*d for the
// other negative d.
// members[t] lists the prime discriminants multiplied into q[t].
struct GenusBasis {
  std::vector<long> q;
  std::vector<std::vector<long>> members;
  // Q[s] for s < 2^(k-1): Q[0] = 1, Q[s + t] = Q[s] Q[t] / gcd(Q[s], Q[t])^2 for t = 2^i > s,
  // the integers whose positive square roots form the basis of the genus field.
  std::vector<long> Q;
};
GenusBasis GenusGenerators(long D);

// The Kronecker symbol (d/n), n > 0.
int Kronecker(long d, long n);
// Genus index of a primitive form: bit t is set when the character of q[t] is -1 on the
// integers that the form represents prime to D. The principal genus has index 0.
int GenusIndex(const Form& f, long D, const GenusBasis& basis);

// Invariant codes stored with the class polynomials.
enum InvariantCode {
  kCodeJ = 0,
  kCodeGamma2 = 1,
  kCodeWeberF = 2,
  kCodeWeberF1Sq = 3,
  kCodeWeberF4 = 4,
  kCodeWeberFSq = 5,
  kCodeW3 = 10
};
// The invariant used for D: j for class number one, w3 when 3 | D, the Weber invariants for
// D = 7 (mod 8) and D = 4m, gamma2 for D = 3 (mod 8).
int ChooseInvariant(long D, long h);

// A Weber monomial zeta48^e * 2^(s/2) * w(tau)^k with w one of f, f1, f2.
enum WeberFunction { kF = 0, kF1 = 1, kF2 = 2 };
struct WeberMonomial {
  int e, s, w, k;
  bool operator==(const WeberMonomial& o) const {
    return e == o.e && s == o.s && w == o.w && k == o.k;
  }
};
// The monomial of code 2 to 5 at the principal form.
WeberMonomial PrincipalMonomial(int code);
// The conjugate of the principal monomial that belongs to the reduced form f: by Shimura
// reciprocity it is the principal monomial moved by the matrix of f (taken mod 48), to be
// evaluated at tau_f = (-b + sqrt(-D)) / (2a).
WeberMonomial ConjugateMonomial(const WeberMonomial& principal, const Form& f, long D);

// The exponent t of the cube root of unity in the conjugate zeta3^t * gamma2(tau_f) (3 does
// not divide D).
int Gamma2Twist(const Form& f);
// The conjugate of w3 for 3 | D: -1 when it is 729 (eta(3 tau_f) / eta(tau_f))^12, otherwise
// k in {0, 1, 2} for (-1)^k (eta((tau_f + k) / 3) / eta(tau_f))^12.
int W3Shift(const Form& f);

}  // namespace orpa::classpoly
