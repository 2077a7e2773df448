#include "core/modular/zn_prime.h"

#include <cstdio>
#include <vector>

#include "core/bignum/natops.h"
#include "core/bignum/word.h"
#include "core/common/output.h"
#include "core/modular/zn_exp.h"

namespace orpa {

const int kFirstPrimes[50] = {2,   3,   5,   7,   11,  13,  17,  19,  23,  29,  31,  37,  41,
                              43,  47,  53,  59,  61,  67,  71,  73,  79,  83,  89,  97,  101,
                              103, 107, 109, 113, 127, 131, 137, 139, 149, 151, 157, 163, 167,
                              173, 179, 181, 191, 193, 197, 199, 211, 223, 227, 229};

namespace {

// ZnSqrt gives up when no non-residue turns up below this bound (n is then not prime).
constexpr long kNonResidueSearchMax = 100000;

// The bases of ZnMillerRabin: the primes below 2^16, the first 50 first. A number such as
// n! + 1 has every prime up to n as a square, so that the first 50 primes need not hold the
// non-residue the test wants.
const std::vector<int>& BasePrimes() {
  static const std::vector<int> primes = [] {
    constexpr int kLimit = 1 << 16;
    std::vector<char> composite(kLimit, 0);
    std::vector<int> v;
    for (int p = 2; p < kLimit; ++p) {
      if (composite[p]) continue;
      v.push_back(p);
      for (long q = static_cast<long>(p) * p; q < kLimit; q += p) composite[q] = 1;
    }
    return v;
  }();
  return primes;
}

// n - 1 = 2^e * Q with Q odd (n >= 2).
void OddPart(const Zn& zn, BigNat& Q, int& e) {
  mpz_class m = IntFromNat(ZnModulus(zn)) - 1;
  e = static_cast<int>(mpz_scan1(m.get_mpz_t(), 0));
  mpz_fdiv_q_2exp(m.get_mpz_t(), m.get_mpz_t(), e);
  Q = NatFromInt(m);
}

bool ModulusIs(const Zn& zn, Digit v) {
  return zn.nl == 1 && zn.n[0] == v;
}

// Residue x := x^(2^k) in the current mode.
void SquareTimes(Residue& x, long k, Zn& zn) {
  for (long i = 0; i < k; i++) ZnSquare(x, x, zn);
}

// The report of a square root that does not exist; returns 0.
int NoSqrt(int sign, const Residue& q, const BigNat& n) {
  OutPrintf("%%!%% %d*", sign);
  ZnPrint(q);
  OutPrintf("\n has no sqrt mod ");
  NatPrint(n);
  OutPrintf("\n");
  return 0;
}

}  // namespace

int JacobiWord(long a, long b) {
  if (b <= 0 || (b & 1) == 0) return 0;
  unsigned long ub = static_cast<unsigned long>(b), ua;
  int j = 1;
  if (a < 0) {
    ua = 0UL - static_cast<unsigned long>(a);
    if (ub % 4 == 3) j = -j;
  } else {
    ua = static_cast<unsigned long>(a);
  }
  ua %= ub;
  while (ua != 0) {
    while ((ua & 1) == 0) {
      ua >>= 1;
      if (ub % 8 == 3 || ub % 8 == 5) j = -j;
    }
    unsigned long t = ua;
    ua = ub;
    ub = t;
    if (ua % 4 == 3 && ub % 4 == 3) j = -j;
    ua %= ub;
  }
  return ub == 1 ? j : 0;
}

int JacobiSmall(long a, const BigNat& n) {
  if (a == 0) return 0;
  mpz_t tn;
  return mpz_si_kronecker(a, NatView(tn, n));
}

int JacobiBig(const BigNat& a, const BigNat& n) {
  mpz_t ta, tn;
  mpz_srcptr ma = NatView(ta, a), mn = NatView(tn, n);
  int j = 0;
  if (mpz_sgn(ma) != 0) j = mpz_odd_p(mn) ? mpz_jacobi(ma, mn) : mpz_kronecker(ma, mn);
  if (j == 0) {
    OutPrintf("%%W%% (");
    NatPrint(a);
    OutPrintf("/");
    NatPrint(n);
    OutPrintf(") = 0\n");
  }
  return j;
}

int NextNonResidue(int& v, const BigNat& n, int limit) {
  for (long c = static_cast<long>(v) + 1; c <= static_cast<long>(v) + limit; c++) {
    if (JacobiSmall(c, n) == -1) {
      v = static_cast<int>(c);
      return 1;
    }
  }
  return 0;
}

const Residue* ZnNonResidueQ(const Zn& zn) {
  return zn.nonResQ.get();
}

int ZnSqrt(Residue& z, Residue& q, int sign, int small, Zn& zn) {
  if (ZnIsZero(q)) {
    ZnSetZero(z, zn);
    return 1;
  }
  ZnMtyScope guard(zn);
  bool mont = zn.mtyok != 0;
  BigNat n = ZnModulus(zn), Q;
  int e;
  OddPart(zn, Q, e);
  if (!zn.nonResQ) zn.nonResQ = std::make_unique<Residue>(ZnNew(zn));
  if (ZnIsZero(*zn.nonResQ)) {
    long g = 2;
    while (g < kNonResidueSearchMax && JacobiSmall(g, n) != -1) g++;
    if (g == kNonResidueSearchMax) {
      zn.nonResQ.reset();
      return NoSqrt(sign, q, n);
    }
    Residue gr = ZnNew(zn);
    ZnSetInt(gr, static_cast<Digit>(g), zn);
    if (mont) {
      guard.Set(1);
      ZnExp(gr, gr, 1, Q, zn);
      guard.Set(0);
      ZnFromMty(*zn.nonResQ, gr, zn);
    } else {
      guard.Set(0);
      ZnExp(*zn.nonResQ, gr, 0, Q, zn);
    }
  }
  Residue w = *zn.nonResQ;

  // x := (sign q)^((Q-1)/2) up to sign, t := (sign q)^Q, x := x * sign q; then x^2 = sign q * t.
  Residue x = ZnNew(zn), t = ZnNew(zn);
  mpz_class h = (IntFromNat(Q) - 1) / 2;
  bool odd_exponent = true;  // for Q = 1 the exponent Q itself counts
  if (sgn(h) == 0) {
    ZnSetInt(x, 1, zn);
  } else {
    odd_exponent = mpz_odd_p(h.get_mpz_t());
    BigNat hn = NatFromInt(h);
    if (mont) {
      guard.Set(1);
      if (small && q.len == 1) {
        ZnExp(x, q, 1, hn, zn);
      } else {
        ZnToMty(t, q, zn);
        ZnExp(x, t, 0, hn, zn);
      }
      guard.Set(0);
      ZnFromMty(x, x, zn);
    } else {
      guard.Set(0);
      ZnExp(x, q, 0, hn, zn);
    }
  }
  guard.Set(0);
  if (sign < 0 && odd_exponent) ZnNeg(x, zn);
  ZnSquare(t, x, zn);
  ZnMult(t, t, q, zn);
  if (sign < 0) ZnNeg(t, zn);
  ZnMult(x, x, q, zn);
  if (sign < 0) ZnNeg(x, zn);

  Residue b = ZnNew(zn), tt = ZnNew(zn);
  bool ok = true;
  while (!ZnIsOne(t)) {
    ZnAssign(tt, t, zn);
    int k = 0;
    while (k < e && !ZnIsOne(tt)) {
      ZnSquare(tt, tt, zn);
      k++;
    }
    if (k >= e) {
      ok = false;
      break;
    }
    ZnAssign(b, w, zn);
    SquareTimes(b, e - k - 1, zn);
    ZnMult(x, x, b, zn);
    ZnSquare(w, b, zn);
    ZnMult(t, t, w, zn);
    e = k;
  }
  if (ok) {
    // A composite n that passed the probable-prime test can still lead here with a
    // value that is no root; a root is only returned once it is checked.
    ZnSquare(tt, x, zn);
    ZnAssign(b, q, zn);
    if (sign < 0) ZnNeg(b, zn);
    ok = ZnEqual(tt, b);
  }
  if (!ok) return NoSqrt(sign, q, n);
  ZnAssign(z, x, zn);
  return 1;
}

Verdict ZnMillerRabin(Zn& zn, int count) {
  if (ModulusIs(zn, 2)) return kProbablePrime;
  if (ModulusIs(zn, 1) || (zn.n[0] & 1) == 0) return kComposite;
  if (count < 1) count = 1;
  ZnMtyScope guard(zn);
  bool mont = zn.mtyok != 0;
  BigNat n = ZnModulus(zn), Q;
  int e;
  OddPart(zn, Q, e);
  Residue minus1 = ZnNew(zn), a = ZnNew(zn), y = ZnNew(zn);
  ZnSetInt(minus1, 1, zn);
  ZnNeg(minus1, zn);
  int tested = 0, prev = 0;
  for (int p : BasePrimes()) {
    if (tested == count) break;
    if (JacobiSmall(p, n) != -1) continue;
    Digit av = static_cast<Digit>(p);
    if (zn.nl == 1 && zn.n[0] <= av) av %= zn.n[0];
    if (av == 0) av = 2;
    ZnSetInt(a, av, zn);
    // y := a^Q (in Montgomery form when available), kept in the non-residue cache if that is
    // empty, then
    // squared up to a^((n-1)/2).
    guard.Set(mont ? 1 : 0);
    ZnExp(y, a, mont ? 1 : 0, Q, zn);
    if (!zn.nonResQ || ZnIsZero(*zn.nonResQ)) {
      if (!zn.nonResQ) zn.nonResQ = std::make_unique<Residue>(ZnNew(zn));
      if (mont)
        ZnFromMty(*zn.nonResQ, y, zn);
      else
        ZnAssign(*zn.nonResQ, y, zn);
    }
    SquareTimes(y, e - 1, zn);
    if (mont) ZnFromMty(y, y, zn);
    guard.Set(0);
    if (!ZnEqual(y, minus1)) {
      if (tested > 0) {
        OutPrintf("%%Z%% PSP(%d): ", prev);
        NatFprint(stdout, n);
        OutPrintf("\n");
      }
      return kComposite;
    }
    prev = p;
    tested++;
  }
  if (tested < count) {
    BigNat r;
    if (NatIsSquare(r, n)) return kSquare;
    if (tested == 0) return kUndecided;
  }
  return kProbablePrime;
}

Verdict ZnLucasTest(Zn& zn) {
  // Modulo 3 no parameter has both symbols -1 (the search would meet only zero symbols and
  // warn about each); 2 and 3 are prime.
  if (ModulusIs(zn, 2) || ModulusIs(zn, 3)) return kProbablePrime;
  if (ModulusIs(zn, 1) || (zn.n[0] & 1) == 0) return kComposite;
  ZnMtyScope guard(zn);
  bool mont = zn.mtyok != 0;
  BigNat n = ZnModulus(zn);
  guard.Set(0);
  Residue q = ZnNew(zn), c = ZnNew(zn), s = ZnNew(zn);
  // Search for q = 1/P with ((P^2 - 4)/n) = ((P + 2)/n) = -1, i.e. ((1 - 4q^2)/n) =
  // ((2q^2 + q)/n) = -1. With Montgomery mode P is taken as R/i, which makes the chain
  // below start from the small value i.
  bool found = false;
  for (long i = 2; i < 1000 && !found; i++) {
    if (mont) {
      ZnSetInt(c, static_cast<Digit>(i), zn);
      ZnFromMty(q, c, zn);
      ZnSquare(s, q, zn);  // q^2
      ZnAssign(c, s, zn);
      ZnAdd(c, c, zn);
      ZnAdd(c, q, zn);  // 2q^2 + q
      if (JacobiBig(ZnToNat(c), n) != -1) continue;
      ZnMultInt(s, 4, zn);
      ZnSetInt(c, 1, zn);
      ZnSub(c, s, zn);  // 1 - 4q^2
      found = JacobiBig(ZnToNat(c), n) == -1;
    } else {
      found = JacobiSmall(1 - 4 * i * i, n) == -1 && JacobiSmall(i * (2 * i + 1), n) == -1;
      if (found) ZnSetInt(q, static_cast<Digit>(i), zn);
    }
  }
  if (!found) return kUndecided;
  Residue P = ZnNew(zn), two = ZnNew(zn);
  // A non-invertible q (q is not zero) would show a proper factor of n.
  if (!ZnInverse(P, q, zn)) return kComposite;
  ZnSetInt(two, 2, zn);
  if (mont) {
    guard.Set(1);
    ZnToMty(P, P, zn);
    ZnToMty(two, two, zn);
    ZnToMty(q, q, zn);
  }
  Residue A = P, B = ZnNew(zn), u = ZnNew(zn);
  ZnSquare(B, P, zn);
  ZnSub(B, two, zn);
  mpz_class k = (IntFromNat(n) + 1) / 2;
  mpz_srcptr km = k.get_mpz_t();
  for (long bit = static_cast<long>(mpz_sizeinbase(km, 2)) - 2; bit >= 0; bit--) {
    ZnSquare(s, A, zn);
    ZnSub(s, two, zn);
    ZnSquare(u, B, zn);
    ZnSub(u, two, zn);
    ZnAssign(c, s, zn);
    ZnAdd(c, u, zn);
    if (mpz_tstbit(km, bit)) {
      ZnMult(A, c, q, zn);
      ZnAssign(B, u, zn);
    } else {
      ZnAssign(A, s, zn);
      ZnMult(B, c, q, zn);
    }
  }
  if (mont) ZnFromMty(A, A, zn);
  guard.Set(0);
  ZnAddInt(A, 2, zn);
  return ZnIsZero(A) ? kProbablePrime : kComposite;
}

Verdict ZnIsProbablePrime(Zn& zn) {
  if (ModulusIs(zn, 2)) return kProbablePrime;
  if (ModulusIs(zn, 1)) return kComposite;
  ZnMtyInit(zn, zn.nl);
  Verdict verdict = ZnMillerRabin(zn, 1);
  zn.mty = 0;
  if (zn.nl == 1 && (zn.n[0] & 1)) {
    // A one-word odd modulus gets the exact answer instead of a probable one. The strong test
    // above still runs, since it leaves behind the non-residue power that square roots need.
    if (WordIsPrime(zn.n[0])) return kProbablePrime;
    BigNat root;
    return NatIsSquare(root, ZnModulus(zn)) ? kSquare : kComposite;
  }
  if (verdict != kProbablePrime) return verdict;
  verdict = ZnLucasTest(zn);
  if (verdict != kProbablePrime) {
    OutPrintf("%%Z%% PSP but not LPSP: ");
    NatFprint(stdout, ZnModulus(zn));
    OutPrintf("\n");
  }
  return verdict;
}

}  // namespace orpa
