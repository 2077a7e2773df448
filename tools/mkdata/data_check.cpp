/*
 * Checks a data directory by recomputing what its files claim. CheckDataDirectory reads the
 * discriminant list and compares it with counts of reduced binary quadratic forms, then reads the
 * Weber files and pairs their records with the lines of the list. CheckWeberRecord tests a record
 * modulo random primes: it decodes a factor of the class polynomial, finds its roots, builds the
 * curve of each root and compares the derived twist hints with the curve's real order. The two
 * readers stop at the first syntax error, while the checks gather their findings as strings in a
 * CheckReport.
 */
#include "tools/mkdata/data_check.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <set>
#include <sstream>

#include "core/classpoly/forms.h"
#include "tools/mkdata/fp64.h"
#include "tools/mkdata/mkdata.h"

namespace orpa::mkdata {

namespace {

constexpr size_t kMaxNumberLength = 9999;
constexpr int kMaxPrimeTries = 24;

// The % of C++ keeps the sign of the dividend, so -6 % 8 is -6; this gives 2, the residue from 0
// to m-1 that the comparisons with A need. m must be positive.
long long Mod(long long x, long long m) {
  long long r = x % m;
  return r < 0 ? r + m : r;
}

bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  text = ss.str();
  return true;
}

std::string Where(long D) {
  return "D=" + std::to_string(D) + ": ";
}

// The first test rejects an empty string and a lone minus sign, as no digit follows. The sign
// counts towards the length limit, leading zeros pass and a plus sign does not.
bool IsDecimal(const std::string& s) {
  size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
  if (i == s.size() || s.size() > kMaxNumberLength) return false;
  return std::all_of(s.begin() + i, s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// ---------------------------------------------------------------------------------------
// The list, recomputed from the reduced forms.

// The reduced forms of discriminant -D, enumerated by a, then b.
std::vector<Form> EnumerateForms(long D) {
  std::vector<Form> forms;
  // A reduced form has |b| <= a <= c, so D = 4ac - b^2 >= 3a^2, which bounds a. For D=23 the loops
  // find (1,1,6), (2,-1,3) and (2,1,3), and a=3 is out because 27 > 23: three forms.
  for (long a = 1; 3 * a * a <= D; ++a)
    for (long b = -a + 1; b <= a; ++b) {
      // b^2 + D can be a multiple of 4 only when b and D have the same parity.
      if ((b - D) % 2 != 0) continue;
      long num = b * b + D;
      if (num % (4 * a) != 0) continue;
      long c = num / (4 * a);
      // With a = c, the forms with b and -b are equivalent, so only b >= 0 is kept; the range of b
      // leaves out -a for the same reason.
      if (c < a || (c == a && b < 0)) continue;
      forms.push_back({a, b, c});
    }
  return forms;
}

// Gives the same number as EnumerateForms without storing forms. b starts at the first value above
// -a with the parity of D and moves by 2: for D=23, a=2 it starts at -1. Neither function tests
// for a common factor of a, b and c, so the count is the class number only for a fundamental
// discriminant, where none can occur.
long CountForms(long D) {
  long h = 0;
  for (long a = 1; 3 * a * a <= D; ++a)
    for (long b = ((a + 1 + D) % 2 == 0) ? -a + 1 : -a + 2; b <= a; b += 2) {
      long num = b * b + D;
      if (num % (4 * a) != 0) continue;
      long c = num / (4 * a);
      if (c > a || (c == a && b >= 0)) ++h;
    }
  return h;
}

// The list factors: 4 or 8 for an even D, then the odd primes of D in increasing order.
std::vector<long> ExpectedFactors(long D) {
  std::vector<long> f;
  long n = D;
  if (n % 2 == 0) {
    // An even fundamental discriminant has D mod 16 = 4 when its even part is 4; otherwise the
    // part is 8. D=20 gives 4 and 5, D=24 gives 8 and 3.
    f.push_back(n % 16 == 4 ? 4 : 8);
    while (n % 2 == 0) n /= 2;
  }
  // Each prime is divided out once, which is enough because the odd part of a fundamental
  // discriminant is squarefree. The loop ends when n has come down to 1.
  for (long p = 3; p <= n; p += 2)
    if (n % p == 0) {
      f.push_back(p);
      n /= p;
    }
  return f;
}

// Genera counted on the forms: the forms are grouped by the values of all k characters of
// the prime discriminants; there must be 2^(k-1) groups of equal size.
bool GeneraMatch(long D, const std::vector<long>& factors, const std::vector<Form>& forms) {
  std::vector<long> discs;
  long odd = 1;
  for (size_t i = (D % 2 == 0) ? 1 : 0; i < factors.size(); ++i) {
    long p = factors[i];
    discs.push_back(p % 4 == 1 ? p : -p);
    odd *= discs.back();
  }
  // The even prime discriminant is what remains of -D once the signed odd ones are divided out:
  // for D=20 it is -20/5 = -4, for D=24 it is -24/-3 = 8.
  if (D % 2 == 0) discs.push_back(-D / odd);
  std::map<std::vector<int>, size_t> groups;
  for (const Form& f : forms) {
    long n = 0;
    // Looks for a value n of the form, at coprime arguments, that is prime to D; the characters of
    // n then depend only on the genus. The first value tried is a itself. For D=20 the form
    // (2,2,3) gives 2 at (1,0), which shares a factor with 20, and then 7 at (1,1). A form with a
    // common factor dividing D would never end the loop.
    for (long x = 1; n == 0; ++x)
      for (long y = 0; y <= x && n == 0; ++y)
        for (long sx : {x, -x}) {
          long v = f.a * sx * sx + f.b * sx * y + f.c * y * y;
          if (n == 0 && std::gcd(sx, y) == 1 && std::gcd(v, D) == 1) n = v;
        }
    std::vector<int> chars;
    for (long d : discs) chars.push_back(Kronecker(d, n));
    ++groups[chars];
  }
  // The product of the k characters is 1 on any n that a form represents, so half of the sign
  // patterns cannot occur. D=20 has k=2, hence 2 genera, with one of its two forms in each.
  size_t g = size_t{1} << (factors.size() - 1);
  if (groups.size() != g) return false;
  for (const auto& [chars, count] : groups)
    if (count != forms.size() / g) return false;
  return true;
}

// Sort key of the list: first the class number divided by the number of genera, then D.
struct Key {
  long degree, D;
  bool operator<(const Key& o) const { return degree != o.degree ? degree < o.degree : D < o.D; }
};

// The extension of the list (lines first_end + 1 onwards). Class numbers come from one count
// of all reduced forms up to ext_max_D; every 997th line, and every line with D below 10^5,
// is recounted from its own forms, with its genera.
template <class Fail>
void CheckListExtension(const std::vector<ListEntry>& list, size_t first_end,
                        std::set<long>& listed, const ListRules& rules, Fail fail) {
  const std::vector<uint32_t> table = ClassNumberTable(rules.ext_max_D);
  // Sorts before any real key. The extension starts its own order here and is not compared with
  // the last line of the first part.
  Key last{0, 0};
  std::set<long> ext;
  for (size_t i = first_end; i < list.size(); ++i) {
    const ListEntry& e = list[i];
    const std::string at = "line " + std::to_string(i + 1) + ", D=" + std::to_string(e.D) + ": ";
    // This must come before the table lookup and the form counts, which need a D in range; a line
    // that fails is skipped altogether.
    if (e.D <= 4 || e.D > rules.ext_max_D || !IsFundamental(e.D)) {
      fail(at + "not a fundamental discriminant in range");
      continue;
    }
    if (!listed.insert(e.D).second) fail(at + "listed twice");
    ext.insert(e.D);
    if (e.factors != ExpectedFactors(e.D)) fail(at + "wrong prime discriminants");
    for (long p : e.factors)
      if (p % 2 != 0 && p > rules.ext_max_prime) fail(at + "prime factor above the bound");
    long h = table[e.D];
    if (i % 997 == 0 || e.D < 100000) {
      std::vector<Form> forms = EnumerateForms(e.D);
      if (static_cast<long>(forms.size()) != h) fail(at + "the form count disagrees");
      if (!GeneraMatch(e.D, e.factors, forms)) fail(at + "forms do not fall into the genera");
    }
    // The list writes class number one as -1, so h=1 has to be matched against -1.
    if (e.h != (h == 1 ? -1 : h)) fail(at + "class number is " + std::to_string(h));
    if (h % e.Genera() != 0) fail(at + "class number not a multiple of the genera");
    Key key{h / e.Genera(), e.D};
    if (!(last < key)) fail(at + "out of order");
    last = key;
  }
  // Completeness: every admissible D sorting before the last line of the extension is listed.
  std::set<long> first(listed);
  // By now listed holds both parts. Taking out the extension's own D leaves the first part, which
  // ExtensionCandidates gets as its second argument.
  for (long D : ext) first.erase(D);
  for (const auto& [degree, D, h] : ExtensionCandidates(rules, first)) {
    // Stopping here relies on the candidates coming in key order. What sorts after the last line
    // is not demanded, so the extension may end at any point.
    if (!(Key{degree, D} < last)) break;
    if (!ext.count(D)) fail("D=" + std::to_string(D) + " is missing from the extension");
  }
}

// ---------------------------------------------------------------------------------------
// Records modulo N.

struct Prime {
  // The sign of A is open: a curve belonging to this prime has N+1-A or N+1+A points, and
  // CheckModulo tries both signs.
  u64 N;
  long long A, B;
};

// A prime N of 60 to 64 bits with 4N = A^2 + D B^2 (a norm from the maximal order, so the
// class polynomials split into distinct linear factors modulo N). With want_mod8_path the
// prime is also one on which the even-D construction derives its twist hint.
Prime FindNormPrime(long D, bool want_mod8_path, std::mt19937_64& rng) {
  // Keeps D*B^2 below about 2^64. A has at most 32 bits, so A^2 is below 2^64 too, and the sum
  // needs the 128-bit type.
  const double b_max = std::sqrt(18446744073709551615.0 / static_cast<double>(D));
  for (;;) {
    long long B = 1 + static_cast<long long>(rng() % static_cast<u64>(b_max));
    long long A = static_cast<long long>(rng() >> 32);
    // Makes A^2 + D*B^2 a multiple of 4. An even fundamental D is itself a multiple of 4, so A
    // must be even; an odd one is 3 modulo 4, so A and B must have the same parity.
    if (D % 2 == 0)
      A &= ~1LL;
    else if ((A - B) % 2 != 0)
      A ^= 1;
    u128 four_n = static_cast<u128>(A) * A + static_cast<u128>(D) * B * B;
    if (four_n % 4 != 0) continue;
    u128 n = four_n / 4;
    if (n < (static_cast<u128>(1) << 59) || n >= (static_cast<u128>(1) << 64)) continue;
    u64 N = static_cast<u64>(n);
    // Has to agree with the mod8_path condition in Construct; otherwise primes would be drawn that
    // never reach the hint.
    if (want_mod8_path && (N % 4 != 1 || (D % 8 != 0 && B % 4 != 0))) continue;
    if (IsPrime64(N)) return {N, A, B};
  }
}

// The coefficients c_i (X^0 first) of the genus factor picked by the square roots rho_t
// (negated where `flip` has bit t set).
bool DecodePolynomial(const WeberRecord& r, const Fp& F, unsigned flip, Poly& f, std::string& why) {
  const long G = r.GenusDegree();
  const long m = r.head.ClassNumber() / G;
  // Both arrays are indexed by a bit set of generators: rho[s] is a square root of Q[s], and entry
  // 0 is 1.
  std::vector<u64> rho(G, 1);
  std::vector<long> Q(G, 1);
  for (size_t i = 0; (1L << i) < G; ++i) {
    long t = 1L << i;
    Q[t] = r.q[i];
    if (!F.Sqrt(F.FromSigned(r.q[i]), rho[t])) {
      why = "q=" + std::to_string(r.q[i]) + " is not a square modulo N";
      return false;
    }
    if ((flip >> i) & 1) rho[t] = F.Neg(rho[t]);
    for (long s = 1; s < t; ++s) {
      Q[s + t] = Q[s] * Q[t];
      rho[s + t] = F.Mul(rho[s], rho[t]);
      // A common factor d leaves the product of two generators with a square d^2, which is removed
      // from Q and as d from the root. With 6 and 10, d=2 gives Q = 60/4 = 15 and rho =
      // sqrt(6)*sqrt(10)/2 = sqrt(15).
      long d = std::gcd(Q[s], Q[t]);
      if (d != 1) {
        Q[s + t] /= d * d;
        rho[s + t] = F.Mul(rho[s + t], F.Inv(F.FromSigned(d)));
      }
    }
  }
  const u64 den_inv = F.Inv(F.FromSigned(r.denominator));
  f.assign(m + 1, 0);
  f[m] = 1;
  for (long i = 0; i < m; ++i) {  // numbers of X^(m-1-i)
    u64 c = 0;
    // Each coefficient takes G numbers, one for each rho. With G=2 and generator q, coefficient i
    // is (numbers[2i] + numbers[2i+1]*sqrt(q)) / denominator, and the highest power comes first.
    for (long s = 0; s < G; ++s) c = F.Add(c, F.Mul(F.FromDecimal(r.numbers[i * G + s]), rho[s]));
    f[m - 1 - i] = F.Mul(c, den_inv);
  }
  return true;
}

// When ok is false only why counts; j and hints may already be partly filled.
struct Built {
  bool ok = true;
  std::string why;
  u64 j = 0;
  std::vector<int> hints;  // twist hints the construction derives (none when it has none)
};

// j from the root u by the code's formula; x receives the Weber value that the even-D
// construction works with (codes 2 to 5).
bool JFromRoot(int code, u64 u, const Fp& F, u64& j, u64& x) {
  auto cube = [&](u64 v) { return F.Mul(v, F.Mul(v, v)); };
  if (u == 0) return false;
  switch (code) {
    case kCodeJ:
      j = u;
      return true;
    case kCodeGamma2:
      j = cube(u);
      return true;
    case kCodeWeberF: {
      u64 u24 = F.Pow(u, 24);
      // Here x is u^-24, so the quotient (x-16)^3 / x used at the end of the function becomes a
      // product with u^24. The j, gamma2 and w3 cases return without setting x.
      x = F.Inv(u24);
      j = F.Mul(cube(F.Sub(x, 16)), u24);
      return true;
    }
    case kCodeW3:
      j = F.Mul(F.Mul(cube(F.Add(u, 3)), F.Add(u, 27)), F.Inv(u));
      return true;
    case kCodeWeberF1Sq:
      x = F.Neg(F.Pow(F.Mul(2, F.Mul(u, u)), 6));
      break;
    case kCodeWeberF4:
      x = F.Pow(u, 6);
      break;
    case kCodeWeberFSq:
      x = F.Pow(F.Mul(2, F.Mul(u, u)), 6);
      break;
    default:
      x = u;
  }
  if (x == 0) return false;
  j = F.Mul(cube(F.Sub(x, 16)), F.Inv(x));
  return true;
}

// With k = j/(1728-j) the curve is y^2 = x^3 + 3kx + 2k, whose invariant is 1728k/(k+1) = j. For
// j=1728 the inverse does not exist, and for j=0 both coefficients vanish; CheckModulo refuses
// these two values before it counts points.
Curve CurveFromJ(u64 j, const Fp& F) {
  u64 k = F.Mul(j, F.Inv(F.Sub(1728 % F.p, j)));
  return {F.Mul(3, k), F.Mul(2, k)};
}

u64 Rhs(const Curve& E, u64 x, const Fp& F) {
  return F.Add(F.Mul(F.Add(F.Mul(x, x), E.a), x), E.b);
}

// Returns 0 for a D without a rule, which Construct takes as no hint. Otherwise the sign must turn
// when A is negated, because the same curve is tested for both signs of A.
int ClassNumberOneHint(long D, long long A, const Fp& F) {
  auto leg = [&](long long v) { return F.Legendre(F.FromSigned(v)); };
  const u64 N = F.p;
  if (D == 8) {
    int sigma = leg(105);
    if (N % 16 < 8) sigma = -sigma;
    if (N % 4 == 3) sigma = -sigma;
    // N = (A/2)^2 + 2B^2 is odd, so A is 2 or 6 modulo 8 and negating it swaps the two. Mod is
    // needed for negative A: -6 counts as 2.
    if (Mod(A, 8) == 2) sigma = -sigma;
    return sigma;
  }
  int sigma;
  switch (D) {
    case 7:
      sigma = leg(15) * (N % 4 == 1 ? -1 : 1);
      break;
    case 11:
      sigma = leg(21);
      break;
    case 19:
      sigma = leg(3);
      break;
    case 43:
      sigma = leg(70);
      break;
    case 67:
      sigma = leg(105) * leg(341);
      break;
    case 163:
      sigma = leg(2310) * leg(12673) * leg(127);
      break;
    default:
      return 0;
  }
  int tau = Kronecker(std::llabs(A) % D, D);
  if (A > 0) tau = -tau;
  return sigma * tau;
}

// The curve and twist hints that the construction for D derives from the root u, for the
// candidate with trace term A (and companion B).
Built Construct(const WeberRecord& r, u64 u, long long A, long long B, const Fp& F) {
  Built out;
  const long D = r.head.D;
  const int code = r.invcode;
  auto fail = [&](const std::string& why) {
    out.ok = false;
    out.why = why;
    return out;
  };
  if (r.head.h == -1 && r.head.Genera() == 1) {  // class number one: the record holds j
    // The polynomial is X + c with c the stored number, so its root is -c and the negation gives c
    // back.
    out.j = F.Neg(u);
    if (int hint = ClassNumberOneHint(D, A, F)) out.hints.push_back(hint);
    return out;
  }
  u64 x = 0;
  if (D % 2 == 1 && D % 3 != 0) {  // through gamma2
    u64 gamma2 = u;
    // With t = u^8 and v = 1/t, gamma2 = (v^3 - 16)*t. Its cube is (u^-24 - 16)^3 * u^24, the same
    // j that JFromRoot has for this code. No hint arises on this path.
    if (code == kCodeWeberF) {
      u64 t = F.Pow(u, 8);
      if (t == 0) return fail("u = 0");
      u64 v = F.Inv(t);
      gamma2 = F.Mul(F.Sub(F.Mul(v, F.Mul(v, v)), 16), t);
    }
    out.j = F.Mul(gamma2, F.Mul(gamma2, gamma2));
    return out;
  }
  if (!JFromRoot(code, u, F, out.j, x)) return fail("u is not invertible in the j formula");
  Curve E = CurveFromJ(out.j, F);
  if (D % 3 == 0) {
    if (code == kCodeJ) return out;
    u64 den = F.Sub(F.Add(F.Mul(u, u), F.Mul(18, u)), 27);
    if (den == 0) return fail("w^2 + 18w - 27 = 0");
    u64 x0 = F.Neg(F.Mul(F.Mul(F.Add(u, 27), F.Add(u, 3)), F.Inv(den)));
    int chi = F.Legendre(Rhs(E, x0, F));
    // Turns the symbol into a residue modulo 3, as -1 is 2 there. With chi=2, A=-4 has residue 2
    // and gives hint -1, while A=4 has residue 1 and gives +1.
    if (chi == -1) chi = 2;
    out.hints.push_back(chi == Mod(A, 3) ? -1 : 1);
    return out;
  }
  bool mod8_path = (D % 8 == 0 || Mod(B, 4) == 0) && F.p % 4 == 1 && code >= kCodeWeberF &&
                   code <= kCodeWeberFSq;
  u64 s;
  // If 64-x is not a square there is no hint for this root. That is not a fault: CheckWeberRecord
  // draws another prime when none of the roots gave one.
  if (!mod8_path || !F.Sqrt(F.Sub(64, x), s)) return out;  // the generic path: no hint
  // A square root is known only up to sign, so the hint is derived from both and each must prove
  // right.
  for (u64 root : {s, F.Neg(s)}) {
    u64 d1 = F.Neg(F.Add(x, 8));
    if (root == 0 || d1 == 0) return fail("division by zero in the even-D hint");
    u64 x0 = F.Mul(F.Mul(F.Sub(F.Mul(12, F.Inv(root)), 1), F.Sub(16, x)), F.Inv(d1));
    // The symbol picks the residue of A modulo 8 that goes with the curve as built: 6 for -1,
    // otherwise 2. For A=-6, which is 2 modulo 8, theta=2 gives hint +1.
    int theta = F.Legendre(Rhs(E, x0, F)) == -1 ? 6 : 2;
    out.hints.push_back(Mod(A, 8) == theta ? 1 : -1);
  }
  return out;
}

// The cases follow the branches of Construct, so a code let through here needs a branch there that
// can turn its root into j. For class number one the code is not looked at, only the -1 mark.
bool CodeAccepted(const WeberRecord& r) {
  const long D = r.head.D;
  const int c = r.invcode;
  if (r.head.ClassNumber() == 1 && r.head.Genera() == 1) return r.head.h == -1;
  if (D % 2 == 1 && D % 3 != 0) return c == kCodeGamma2 || c == kCodeWeberF;
  if (D % 3 == 0) return c == kCodeJ || c == kCodeW3;
  return c == kCodeJ || (c >= kCodeWeberF && c <= kCodeWeberFSq);
}

// Checks the record modulo one prime; false (with why) on the first fault.
bool CheckModulo(const WeberRecord& r, const Prime& P, CheckReport& report, bool& hinted,
                 std::mt19937_64& rng, std::string& why) {
  const Fp F{P.N};
  const long G = r.GenusDegree();
  const long m = r.head.ClassNumber() / G;
  std::vector<unsigned> flips{0};
  // G is a power of two, so G-1 has all generator bits set: G=4 gives 3. Two choices of sign are
  // tested, with no root negated and with all negated.
  if (G > 1) flips.push_back(static_cast<unsigned>(G - 1));
  for (unsigned flip : flips) {
    Poly f;
    if (!DecodePolynomial(r, F, flip, f, why)) return false;
    std::vector<u64> roots = PolyRoots(f, F, rng);
    // N is a norm, so the polynomial must split completely. Fewer than m distinct roots means
    // wrong coefficients.
    if (static_cast<long>(roots.size()) != m) {
      why = "the polynomial has " + std::to_string(roots.size()) + " distinct roots of " +
            std::to_string(m) + " modulo N=" + std::to_string(P.N);
      return false;
    }
    for (u64 u : roots) {
      int sign = 0;
      for (long long a : {P.A, -P.A}) {
        Built b = Construct(r, u, a, a == P.A ? P.B : -P.B, F);
        if (!b.ok) {
          why = b.why + " modulo N=" + std::to_string(P.N);
          return false;
        }
        // The order found for +A gives the order for -A.
        if (sign == 0) {
          if (b.j == 0 || b.j == 1728 % F.p) {
            why = "j = 0 or 1728";
            return false;
          }
          sign = OrderSign(CurveFromJ(b.j, F), P.A, F, rng);
          if (sign == 0) {
            why = "the curve of j has neither N+1-A nor N+1+A points, N=" + std::to_string(P.N);
            return false;
          }
          ++report.roots;
        }
        // A curve with N+1-A points has N+1+a points when a = -A, so the expected hint changes
        // sign. The points are counted just once for each root, since j does not depend on a.
        int wanted = (a == P.A) ? sign : -sign;  // +1: the curve built has N + 1 - a points
        for (int hint : b.hints) {
          if (hint != wanted) {
            why = "twist hint " + std::to_string(hint) + " is wrong for A=" + std::to_string(a) +
                  " modulo N=" + std::to_string(P.N);
            return false;
          }
          ++report.hints;
          ++report.hints_per_code[r.invcode];
          hinted = true;
        }
      }
    }
  }
  return true;
}

}  // namespace

bool ReadDiscriminantList(const std::string& path, std::vector<ListEntry>& out,
                          std::string& error) {
  std::string text;
  if (!ReadFile(path, text)) {
    error = "cannot read " + path;
    return false;
  }
  out.clear();
  size_t pos = 0, line = 1;
  while (pos < text.size()) {
    ListEntry e;
    std::string why;
    if (!ParseHeader(text, pos, e, why)) {
      error = path + ":" + std::to_string(line) + ": " + why;
      return false;
    }
    // Each entry, the last included, must be closed by a newline. On an error, out keeps the
    // entries read so far.
    if (pos >= text.size() || text[pos] != '\n') {
      error = path + ":" + std::to_string(line) + ": text after the entry";
      return false;
    }
    ++pos;
    ++line;
    out.push_back(e);
  }
  return true;
}

bool ReadWeberFile(const std::string& path, std::vector<WeberRecord>& out, std::string& error) {
  std::string text;
  if (!ReadFile(path, text)) {
    error = "cannot read " + path;
    return false;
  }
  out.clear();
  size_t pos = 0;
  while (pos < text.size()) {
    WeberRecord r;
    std::string why;
    if (!ParseHeader(text, pos, r.head, why)) {
      error = path + ": record " + std::to_string(out.size() + 1) + ": " + why;
      return false;
    }
    const std::string at = path + ": D=" + std::to_string(r.head.D) + ": ";
    size_t close = text.find(')', pos);
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != '\n') {
      error = at + "record not closed by \")\" at the end of a line";
      return false;
    }
    std::string body = text.substr(pos, close - pos);
    pos = close + 2;
    // An opening parenthesis here means that this record lacks its own closing one and the search
    // ran into the next record.
    if (body.find('(') != std::string::npos) {
      error = at + "parenthesis inside the record";
      return false;
    }
    std::istringstream in(body);
    std::vector<std::string> tok;
    for (std::string t; in >> t;) tok.push_back(t);
    if (tok.size() < 2 || !IsDecimal(tok[0]) || !IsDecimal(tok[1])) {
      error = at + "missing code and g0";
      return false;
    }
    r.invcode = std::atoi(tok[0].c_str());
    r.g0 = std::atoi(tok[1].c_str());
    size_t k = 2;
    const long G = r.GenusDegree();
    if (G > 1) {
      // Reads one generator for each doubling up to G, so G=4 has two. The limit of nine
      // characters keeps atol within a 32-bit long.
      for (long t = 1; t < G; t *= 2) {
        if (k >= tok.size() || !IsDecimal(tok[k]) || tok[k].size() > 9) {
          error = at + "bad genus generator";
          return false;
        }
        r.q.push_back(std::atol(tok[k++].c_str()));
      }
      if (k >= tok.size() || !IsDecimal(tok[k]) || tok[k].size() > 9) {
        error = at + "bad denominator";
        return false;
      }
      r.denominator = std::atol(tok[k++].c_str());
      // A power of two has a single bit, so 8 & 7 = 0 passes and 6 & 5 = 4 fails.
      if (r.denominator <= 0 || (r.denominator & (r.denominator - 1)) != 0) {
        error = at + "denominator is not a power of two";
        return false;
      }
    }
    const long m = r.head.ClassNumber() / G;
    if (r.invcode >= 100) {
      error = at + "tower encoding";
      return false;
    }
    if (static_cast<long>(tok.size() - k) != m * G) {
      error = at + "expected " + std::to_string(m * G) + " coefficients in the Weber encoding";
      return false;
    }
    for (; k < tok.size(); ++k) {
      if (!IsDecimal(tok[k])) {
        error = at + "bad number " + tok[k];
        return false;
      }
      // The numbers stay text because they can be far longer than a machine word; DecodePolynomial
      // reduces them modulo N.
      r.numbers.push_back(tok[k]);
    }
    out.push_back(std::move(r));
  }
  return true;
}

void CheckDiscriminantList(const std::vector<ListEntry>& list, const ListRules& rules,
                           CheckReport& report) {
  auto fail = [&](const std::string& s) { report.failures.push_back("list: " + s); };
  const ListEntry head[3] = {{{1}, 0, 1}, {{3}, 3, 1}, {{4}, 4, 1}};
  // Must return here, because the loop below reads the first three lines unconditionally.
  if (list.size() < 3 || list.size() > rules.max_lines + rules.ext_lines) {
    fail("has " + std::to_string(list.size()) + " lines");
    return;
  }
  report.entries += static_cast<long>(list.size());
  for (int i = 0; i < 3; ++i)
    if (!(list[i] == head[i])) fail("line " + std::to_string(i + 1) + " is not D=0, 3, 4");
  std::set<long> listed;
  Key last{0, 0};
  const size_t first_end = std::min(list.size(), rules.max_lines);
  for (size_t i = 3; i < first_end; ++i) {
    const ListEntry& e = list[i];
    const std::string at = "line " + std::to_string(i + 1) + ", D=" + std::to_string(e.D) + ": ";
    if (e.D <= 4 || e.D > rules.max_D || !IsFundamental(e.D)) {
      fail(at + "not a fundamental discriminant in range");
      continue;
    }
    if (!listed.insert(e.D).second) fail(at + "listed twice");
    std::vector<Form> forms = EnumerateForms(e.D);
    long h = static_cast<long>(forms.size());
    if (e.h != (h == 1 ? -1 : h)) fail(at + "class number is " + std::to_string(h));
    if (h > rules.max_h) fail(at + "class number above the bound");
    if (e.factors != ExpectedFactors(e.D)) fail(at + "wrong prime discriminants");
    if (!GeneraMatch(e.D, e.factors, forms)) fail(at + "forms do not fall into the genera");
    Key key{h / e.Genera(), e.D};
    if (!(last < key)) fail(at + "out of order");
    last = key;
  }
  // Completeness: every admissible D that sorts before the last entry is listed.
  for (long D = 5; D <= rules.max_D; ++D) {
    // Runs through the whole range of D, so a gap shows even if the lines present are right. D=20
    // has factors 4 and 5 and class number 2, hence the key (1, 20).
    if (!IsFundamental(D) || listed.count(D)) continue;
    long h = CountForms(D);
    if (h > rules.max_h) continue;
    long k = static_cast<long>(ExpectedFactors(D).size());
    Key key{h / (1L << (k - 1)), D};
    if (key < last) fail("D=" + std::to_string(D) + " is missing");
  }
  if (list.size() > first_end) CheckListExtension(list, first_end, listed, rules, fail);
}

void CheckWeberRecord(const WeberRecord& r, CheckReport& report) {
  const long D = r.head.D;
  ++report.records;
  ++report.per_code[r.invcode];
  auto fail = [&](const std::string& s) { report.failures.push_back(Where(D) + s); };
  if (!CodeAccepted(r)) return fail("code " + std::to_string(r.invcode) + " not accepted");
  if (r.head.Genera() > 1 && r.g0 == 0) return fail("not in the genus-field encoding");
  // The genus field of k prime discriminants needs k-1 square roots.
  if (r.GenusDegree() > 1 && r.q.size() + 1 != r.head.factors.size())
    return fail("wrong number of genus generators");
  // The even-D construction derives its hint only for some primes; keep drawing primes
  // until one exercises it.
  const bool want_mod8_path = D % 2 == 0 && D % 3 != 0 && r.invcode != kCodeJ && r.head.h != -1;
  const bool has_hint = want_mod8_path || (D % 3 == 0 && r.invcode == kCodeW3) || r.head.h == -1;
  // The seed depends only on D, so another run draws the same primes and a failure can be
  // repeated.
  std::mt19937_64 rng(static_cast<u64>(D) * 0x9E3779B97F4A7C15ULL + 1);
  bool hinted = false;
  for (int tries = 0; tries < kMaxPrimeTries; ++tries) {
    Prime P = FindNormPrime(D, want_mod8_path, rng);
    std::string why;
    if (!CheckModulo(r, P, report, hinted, rng, why)) return fail(why);
    // One prime is enough when no hint is expected. Otherwise the loop goes on until a hint has
    // been compared, up to kMaxPrimeTries primes.
    if (hinted || !has_hint) return;
  }
  fail("no prime exercised the twist hint");
}

CheckReport CheckDataDirectory(const std::string& data_dir, const ListRules& rules) {
  CheckReport report;
  std::vector<ListEntry> list;
  std::string error;
  if (!ReadDiscriminantList(data_dir + "/orpa.pkg.DfD", list, error)) {
    report.failures.push_back(error);
    return report;
  }
  CheckDiscriminantList(list, rules, report);

  std::map<long, std::pair<WeberRecord, std::string>> records;
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  // With an error code a missing directory does not throw but yields no files, and the listed
  // discriminants are then reported as having no record.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(data_dir + "/Weber", ec))
    files.push_back(entry.path());
  // Directory order is unspecified; sorting keeps the order of the failures stable.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    if (file.extension() != ".wwdx") {
      report.failures.push_back("unexpected file " + file.string());
      continue;
    }
    std::vector<WeberRecord> in_file;
    if (!ReadWeberFile(file.string(), in_file, error)) {
      report.failures.push_back(error);
      continue;
    }
    for (WeberRecord& r : in_file) {
      // A record with class number 6 and 2 genera belongs in h6g2.wwdx.
      std::string expected = "h" + std::to_string(r.head.ClassNumber()) + "g" +
                             std::to_string(r.head.Genera()) + ".wwdx";
      if (file.filename() != expected)
        report.failures.push_back(Where(r.head.D) + "record in " + file.filename().string());
      // D is copied first because r is moved from in the next statement. On a duplicate the record
      // stored first stays.
      long D = r.head.D;
      if (!records.emplace(D, std::make_pair(std::move(r), file.string())).second)
        report.failures.push_back(Where(D) + "more than one record");
    }
  }
  // The records of the first part are shipped; the extension's are computed by the prover.
  for (size_t i = 0; i < std::min(list.size(), rules.max_lines); ++i) {
    const ListEntry& e = list[i];
    if (e.D <= 4) continue;
    auto it = records.find(e.D);
    if (it == records.end()) {
      report.failures.push_back(Where(e.D) + "no record");
      continue;
    }
    const WeberRecord& r = it->second.first;
    if (!(r.head == e)) report.failures.push_back(Where(e.D) + "header differs from the list");
    CheckWeberRecord(r, report);
    // Matched records are taken out, so what is left at the end has no line in the first part of
    // the list; a record for a line of the extension is reported too.
    records.erase(it);
  }
  for (const auto& [D, rec] : records)
    report.failures.push_back(Where(D) + "record not in the list (" + rec.second + ")");
  return report;
}

}  // namespace orpa::mkdata
