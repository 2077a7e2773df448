// core/curves/find_e.cpp — curves with complex multiplication: the discriminants with extra
// automorphisms (D = 3, 4) directly from A and B, the others from class invariants, with the
// quadratic twist decided by residue characters wherever a theorem gives it.
#include "core/curves/find_e.h"

#include <cstdio>
#include <cstdlib>

#include "core/common/diagnostics.h"
#include "core/common/output.h"
#include "core/common/settings.h"
#include "core/common/timer.h"
#include "core/curves/class_invariant.h"
#include "core/modular/zn_exp.h"
#include "core/modular/zn_inverse_or_factor.h"
#include "core/modular/zn_prime.h"

namespace orpa {

namespace {

// x mod k in 0 .. k-1 for every sign of x (k > 0).
long Mod(const BigInt& x, long k) {
  return static_cast<long>(mpz_fdiv_ui(x.get_mpz_t(), static_cast<unsigned long>(k)));
}

BigInt Modulus(const Zn& zn) {
  return IntFromNat(ZnModulus(zn));
}

Residue Res(const BigInt& v, Zn& zn) {
  Residue r = ZnNew(zn);
  ZnFromBigInt(r, v, zn);
  return r;
}

// z := x^e for e >= 1.
void Power(Residue& z, const Residue& x, const BigInt& e, Zn& zn) {
  ZnExp(z, x, 0, NatFromInt(e), zn);
}

// (x^3 + a*x + b / N).
int JacobiOfCubic(const Residue& x, EcModCurve& curve, Zn& zn) {
  Residue y = ZnNew(zn);
  EcModCubic(y, x, curve, zn);
  return ZnJacobi(y, zn);
}

// The least v in 2 .. limit + 1 with (v/N) = -1, or 0.
int LeastNonResidue(int limit, const Zn& zn) {
  int v = 1;
  return NextNonResidue(v, ZnModulus(zn), limit) ? v : 0;
}

// x := num / den for small integers (den invertible modulo N).
void SetFraction(Residue& x, long num, long den, Zn& zn) {
  Residue d = Res(BigInt(den), zn);
  Residue inv = ZnNew(zn);
  ZnInverseOrFactor(inv, d, zn);
  Residue n = Res(BigInt(num), zn);
  ZnMult(x, n, inv, zn);
}

// x := v^3 * x.
void MultiplyByCube(Residue& x, long v, Zn& zn) {
  // The product starts from BigInt(v), so v*v*v is formed in big integers and cannot overflow a
  // long.
  Residue c = Res(BigInt(v) * v * v, zn);
  ZnMult(x, x, c, zn);
}

// (2A mod D / D) with the sign rule of Stark's construction.
int StarkTwist(int D, const BigInt& A, const Zn& zn) {
  // Mod folds a negative 2A into 0 .. D-1 before the character is taken. With D = 11 and A = -4,
  // 2A = -8 becomes 3, a square modulo 11, so the character is 1; as 11 % 8 = 3, the hint is -1
  // for N = 3 mod 4 and 1 for N = 1 mod 4.
  int hint = JacobiWord(Mod(2 * A, D), D);
  if (D % 8 == 3 && Mod(Modulus(zn), 4) == 3) hint = -hint;
  return hint;
}

}  // namespace

// Builds y^2 = x^3 + 3k*x + 2k with k = j/(1728 - j), which has invariant j; j = 864 gives k = 1,
// a = 3, b = 2. Returns 0 with a and b untouched when 1728 - j has no inverse. j = 0 would give a
// = b = 0, one reason why D = 3 has its own construction.
int CurveFromJ(EcModCurve& curve, const Residue& j, Zn& zn) {
  Residue d = ZnNew(zn), k = ZnNew(zn);
  ZnSetInt(d, 1728, zn);
  ZnSub(d, j, zn);
  if (!ZnInverseOrFactor(k, d, zn)) return 0;
  ZnMult(k, k, j, zn);
  ZnAssign(curve.b, k, zn);
  ZnAdd(curve.b, k, zn);
  ZnAssign(curve.a, curve.b, zn);
  ZnAdd(curve.a, k, zn);
  return 1;
}

// ---- D = 3 ----

void FindEFor3NewHard(Residue& b, const BigInt& A, const BigInt& B, const BigInt& L,
                      const BigInt& M, Zn& zn) {
  (void)B;
  if (settings.orpaverbose > 1) OutPrintf("%% D=3: case A <> +/- L\n");
  const BigInt twoA = 2 * A, p9 = L + 9 * M, m9 = L - 9 * M;
  int alpha = 1, sigma = 1;
  if (twoA == p9) {
    alpha = 1, sigma = 1;
  } else if (twoA == m9) {
    alpha = -1, sigma = 1;
  } else if (twoA == -p9) {
    alpha = 1, sigma = -1;
  } else if (twoA == -m9) {
    alpha = -1, sigma = -1;
  } else {
    OutPrintf("%%!%% Error in FindEFor3NewHard\n");
  }
  long t = Mod(M, 12);
  long kappa = 0;  // 0: the cubic-character search decides
  int search_from = -1;
  if (t == 0 || t == 6) {
    if (settings.orpaverbose > 0) OutPrintf("%% M = 0 mod 6: hopeless\n");
    search_from = 2;
  } else if (t % 2 == 1) {
    if (settings.orpaverbose > 0) OutPrintf("%% M = 1 mod 2: 2 is not a cube\n");
    long delta = ((Mod(L, 12) + 3 * t) / 2) % 6;
    if (delta == 2) {
      kappa = alpha == 1 ? 2 : 4;
    } else if (delta == 5) {
      kappa = alpha == -1 ? 2 : 4;
    } else {
      OutPrintf("%%!%% Error, alpha6 <> 2 or 5 mod 6\n");
      search_from = 0;
    }
  } else {
    if (settings.orpaverbose > 0) OutPrintf("%% M = 0 mod 2: 2 is a cube, but not 3\n");
    if (t % 3 == 1)
      kappa = alpha == -1 ? 3 : 9;
    else
      kappa = alpha == 1 ? 3 : 9;
  }
  Residue k = ZnNew(zn);
  if (search_from < 0) {
    ZnFromBigInt(k, BigInt(kappa), zn);
  } else {
    // kappa = 4p or 1/(4p) for the first p whose 4p is not a cube, matched by the cubic
    // character against (L + 9M) / (L - 9M).
    Residue q = Res(alpha == 1 ? p9 : m9, zn), r = Res(alpha == 1 ? m9 : p9, zn);
    BigInt e = (Modulus(zn) - 1) / 3;
    Residue fp = ZnNew(zn), omega = ZnNew(zn), lhs = ZnNew(zn);
    bool found = false;
    for (int i = search_from; i < 50 && !found; i++) {
      ZnSetInt(fp, static_cast<Digit>(4 * kFirstPrimes[i]), zn);
      Power(omega, fp, e, zn);
      if (ZnIsOne(omega)) continue;
      ZnMult(lhs, omega, r, zn);
      if (ZnEqual(lhs, q)) {
        ZnAssign(k, fp, zn);
        found = true;
        break;
      }
      ZnMult(lhs, omega, q, zn);
      if (ZnEqual(lhs, r)) {
        ZnInverseOrFactor(k, fp, zn);
        found = true;
        break;
      }
      break;
    }
    if (!found) Fatal(kInternalErrorStatus, stdout, "%%!%% Sorry, b not found\n");
  }
  ZnAssign(b, k, zn);
  ZnHalve(b, 2, zn);
  if (ZnJacobi(b, zn) != sigma) {
    int v = LeastNonResidue(1000, zn);
    if (v == 0) {
      OutPrintf("%%!%% Problem in finding non quadratic residue\n");
      v = 1;
    }
    MultiplyByCube(b, v, zn);
  }
}

// Rewrites A^2 + 3B^2 as L^2 + 27M^2 with L = 1 mod 3, then picks b for the curve y^2 = x^3 + b.
// Example for N = 7, A = 4, B = 2: L = M = 1, FindEFor3NewHard takes kappa = 4, hence b = 1, and
// moves it to 27 = 6 because sigma is -1 and 3 is the least non-residue. y^2 = x^3 + 6 then has 4
// = 7 + 1 - A points.
void FindBFor3(Residue& b, const BigInt& A, const BigInt& B, Zn& zn) {
  BigInt L, M;
  if (Mod(B, 3) == 0) {
    L = A;
    M = B / 3;
  } else {
    // When neither A nor B is a multiple of 3, exactly one of A + B and A - B is. M loses its sign
    // here; the four-way match on 2A in FindEFor3NewHard recovers it.
    bool plus = Mod(A + B, 3) == 0;
    BigInt P = plus ? BigInt(A + B) : BigInt(A - B);
    M = abs(P / 6);
    L = plus ? BigInt((A - 3 * B) / 2) : BigInt((A + 3 * B) / 2);
  }
  if (Mod(L, 3) == 2) L = -L;
  // If B is a multiple of 3, L is A or -A and one of the first two branches applies, so the last
  // one is reached only for the other B.
  if (A == L) {
    if (settings.orpaverbose > 1) OutPrintf("%% D=3: case A = L\n");
    int v = LeastNonResidue(50, zn);
    if (v == 0) v = 1;
    ZnSetInt(b, 1, zn);
    MultiplyByCube(b, v, zn);
    ZnHalve(b, 2, zn);
  } else if (A == -L) {
    if (settings.orpaverbose > 1) OutPrintf("%% D=3: case A = -L, taking b = 16.\n");
    ZnSetInt(b, 16, zn);
  } else {
    FindEFor3NewHard(b, A, B, L, M, zn);
  }
}

// ---- D = 4 ----

void QuarticCharSolve(Residue& out, const Residue& w, int start, Zn& zn) {
  const BigInt n = Modulus(zn);
  const bool n5mod8 = Mod(n, 8) == 5;
  if (ZnIsOne(w)) {
    ZnSetInt(out, 1, zn);
    return;
  }
  const bool wminus1 = ZnIsMinusOne(w, zn);
  if (wminus1 && n5mod8) {
    ZnSetInt(out, 1, zn);
    ZnNeg(out, zn);
    return;
  }
  const BigInt e = (n - 1) / 4;
  Residue p = ZnNew(zn), r = ZnNew(zn);
  if (const Residue* cached = ZnNonResidueQ(zn)) {
    ZnAssign(p, *cached, zn);
    Power(r, p, e, zn);
  } else {
    int i = start;
    for (; i < 50; i++) {
      ZnSetInt(p, static_cast<Digit>(kFirstPrimes[i]), zn);
      Power(r, p, e, zn);
      if (!ZnIsOne(r)) break;
    }
    if (i == 50)
      Fatal(kInternalErrorStatus, stderr, "%%!%% a not found after %d trials\n", 50 - start);
  }
  if (!ZnEqual(r, w)) {
    if (wminus1) {
      ZnSquare(p, p, zn);
    } else {
      if (ZnIsMinusOne(r, zn)) {
        Residue s = ZnNew(zn);
        if (ZnSqrt(s, p, zn)) ZnAssign(p, s, zn);
        Power(r, p, e, zn);
      }
      // p^((N-1)/4) is now the other primitive fourth root; both changes below conjugate it.
      if (!ZnEqual(r, w)) {
        if (n5mod8) {
          ZnNeg(p, zn);
        } else {
          Residue inv = ZnNew(zn);
          ZnInverseOrFactor(inv, p, zn);
          ZnAssign(p, inv, zn);
        }
      }
    }
  }
  ZnAssign(out, p, zn);
}

// Decides between sqrt(k) and its inverse as a, whichever has quartic character beta/(2nu). The
// test is multiplied out to avoid an inversion: t = beta selects the root, t = -beta the inverse.
// If neither holds, a keeps its old value and a message goes to stderr.
void Case3WithSqrt(Residue& a, const BigInt& beta, const BigInt& nu, int k, Zn& zn) {
  Residue kk = ZnNew(zn), s = ZnNew(zn), t = ZnNew(zn);
  ZnSetInt(kk, static_cast<Digit>(k), zn);
  ZnSqrt(s, kk, zn);
  Power(t, s, (Modulus(zn) - 1) / 4, zn);
  Residue twonu = Res(2 * nu, zn);
  ZnMult(t, t, twonu, zn);
  Residue b = Res(beta, zn);
  if (ZnEqual(t, b)) {
    ZnAssign(a, s, zn);
    return;
  }
  ZnAdd(t, b, zn);
  if (ZnIsZero(t)) {
    ZnInverseOrFactor(a, s, zn);
    return;
  }
  OutFlush(stdout);
  OutFprintf(stderr, "%%!%% Gasp in Case3WithSqrt\n");
}

namespace {

// a for D = 4 when A/2 = -beta (odd), with nu = B/2.
void OddBranchFor4(Residue& a, const BigInt& beta, const BigInt& nu, Zn& zn) {
  // Here a must have quartic character -1. For N = 5 mod 8, -1 has it; otherwise small constants
  // are chosen from nu and beta, with the search as last resort.
  if (Mod(Modulus(zn), 8) == 5) {
    ZnSetInt(a, 1, zn);
    ZnNeg(a, zn);
    return;
  }
  long l = Mod(abs(nu), 4);
  if (l == 1 || l == 3) {
    ZnSetInt(a, 4, zn);
  } else if (l == 2) {
    ZnSetInt(a, 2, zn);
  } else if (Mod(beta, 3) == 0) {
    ZnSetInt(a, 3, zn);
  } else {
    // d is 1 or 2, so the test below holds exactly when eps is not 0. The search is thus left with
    // nu divisible by both 4 and 3.
    long d = Mod(beta, 3), eps = (2 * Mod(nu, 3)) % 3;
    if (eps == d || (eps + d) % 3 == 0) {
      ZnSetInt(a, 9, zn);
    } else {
      Residue w = ZnNew(zn);
      ZnSetInt(w, 1, zn);
      ZnNeg(w, zn);
      QuarticCharSolve(a, w, 1, zn);
    }
  }
}

// a for D = 4 when A/2 is even, with nu = -A/4.
void EvenBranchFor4(Residue& a, const BigInt& beta, const BigInt& nu, Zn& zn) {
  long rho = Mod(nu, 4);
  if (rho == 1) {
    SetFraction(a, 1, 2, zn);
  } else if (rho == 3) {
    ZnSetInt(a, 2, zn);
  } else if (rho == 2) {
    Case3WithSqrt(a, beta, nu, 2, zn);
  } else {
    // nu is a multiple of 4, so gamma is 0, 2 or 4. For nu = 4 and beta = 5 (N = 89), gamma = 4
    // and x = 2 = (2*4) % 3, so a = 3; indeed 3^22 = 34 = 5/8 modulo 89.
    long gamma = Mod(nu, 6);
    if (gamma == 0) {
      Residue w = Res(beta, zn), d = Res(2 * nu, zn), inv = ZnNew(zn);
      ZnInverseOrFactor(inv, d, zn);
      ZnMult(w, w, inv, zn);
      QuarticCharSolve(a, w, 5, zn);
    } else {
      long x = Mod(beta, 6) % 3;
      if (x == 0)
        Case3WithSqrt(a, beta, nu, 3, zn);
      else if (x == (2 * gamma) % 3)
        ZnSetInt(a, 3, zn);
      else
        SetFraction(a, 1, 3, zn);
    }
  }
}

}  // namespace

void FindAFor4(Residue& a, const BigInt& A, const BigInt& B, Zn& zn) {
  // Of A/2 and B one is odd when N = (A/2)^2 + B^2 is odd; beta is that one with its sign set to
  // make it 1 mod 4. For N = 5, A = 4, B = 1: beta = 1, nu = -1, and EvenBranchFor4 gives a = 2;
  // y^2 = x^3 + 2x has 2 = 5 + 1 - A points.
  const BigInt a2 = A / 2;
  const bool a2odd = Mod(a2, 2) == 1;
  const BigInt& o = a2odd ? a2 : B;
  const BigInt beta = Mod(o, 4) == 1 ? o : BigInt(-o);
  if (a2 == beta)
    ZnSetInt(a, 1, zn);
  else if (a2 == -beta)
    OddBranchFor4(a, beta, B / 2, zn);
  else
    EvenBranchFor4(a, beta, BigInt(-A / 4), zn);
}

// ---- class number one ----

int TwistForClassNumber1(int D, const BigInt& A, Zn& zn) {
  const BigNat n = ZnModulus(zn);
  const long nmod16 = Mod(IntFromNat(n), 16);
  auto J = [&n](long v) { return JacobiSmall(v, n); };
  if (D == 3 || D == 4) return 1;
  if (D == 8) {
    int sigma = J(105);
    if (nmod16 < 8) sigma = -sigma;
    if (nmod16 % 4 == 3) sigma = -sigma;
    if (Mod(A, 8) == 2) sigma = -sigma;
    return sigma;
  }
  int sigma;
  switch (D) {
    case 7:
      sigma = J(15);
      if (nmod16 % 4 == 1) sigma = -sigma;
      break;
    case 11:
      sigma = J(21);
      break;
    case 19:
      sigma = J(3);
      break;
    case 43:
      sigma = J(70);
      break;
    case 67:
      sigma = J(105) * J(341);
      break;
    case 163:
      sigma = J(2310) * J(12673) * J(127);
      break;
    default:
      return 0;
  }
  // Every D that gets here is 3 mod 4, so -1 is a non-residue modulo D and the two steps together
  // give tau = -(A/D). For D = 7, A = 2 gives -1 and A = -2 gives 1.
  int tau = JacobiWord(Mod(abs(A), D), D);
  if (A > 0) tau = -tau;
  return sigma * tau;
}

// ---- discriminants with class invariants ----

int FindEByStark(EcModCurve& curve, int& hint, int D, int h, int g, const BigInt& A,
                 const BigInt& B, const Residue& root, Zn& zn) {
  (void)B, (void)root;
  Residue g2 = ZnNew(zn), g3 = ZnNew(zn);
  int code = 0;
  int status = FindG2G3s(g2, g3, code, D, h, g, zn);
  if (status == 0) return 0;
  // These invariants yield only j, as the cube of g2, and j does not tell a curve from its twist;
  // hint 0 leaves that to the caller's point test.
  if (code == kInvGamma2 || code == kInvWeberF) {
    Residue j = ZnNew(zn);
    ZnSquare(j, g2, zn);
    ZnMult(j, j, g2, zn);
    hint = 0;
    return CurveFromJ(curve, j, zn);
  }
  if (settings.orpaverbose > 0) OutPrintf("%% Using Stark's theorem\n");
  Residue c = ZnNew(zn);
  // The model is a = D*g2/48, b = -D*g3/864. StarkTwist's sign refers to this scaling, so the two
  // must change together.
  SetFraction(c, D, 48, zn);
  ZnMult(curve.a, g2, c, zn);
  SetFraction(c, -D, 864, zn);
  ZnMult(curve.b, g3, c, zn);
  hint = StarkTwist(D, A, zn);
  return status;
}

int FindEForD0mod3(EcModCurve& curve, int& hint, int D, int h, int g, const BigInt& A,
                   const BigInt& B, const Residue& root, Zn& zn) {
  (void)B;
  if (settings.orpaverbose > 0) OutPrintf("%% Entering FindEForD0mod3\n");
  long double t0 = ThreadCpuTimeMs();
  Residue j = ZnNew(zn), w = ZnNew(zn);
  int code = 0;
  FindJ(j, w, code, D, h, g, root, 1, zn);
  if (settings.orpaverbose > 0) OutPrintf("%%T%% FindW: %lf\n", ThreadCpuSecondsSince(t0));
  // The curve must be set before JacobiOfCubic below, which evaluates its cubic at x0.
  int status = CurveFromJ(curve, j, zn);
  if (code == kInvJ) {
    hint = 0;
    return status;
  }
  // x0 = -(w + 27)(w + 3) / (w^2 + 18w - 27): the abscissa whose character fixes the twist.
  Residue num = ZnDup(w), t = ZnDup(w), den = ZnNew(zn), inv = ZnNew(zn);
  ZnAddInt(num, 27, zn);
  ZnAddInt(t, 3, zn);
  ZnMult(num, num, t, zn);
  ZnNeg(num, zn);
  // The denominator is evaluated as (w + 18)*w - 27. For w = 1: num = -(28*4) = -112, den = -8, x0
  // = 14.
  ZnAssign(den, w, zn);
  ZnAddInt(den, 18, zn);
  ZnMult(den, den, w, zn);
  ZnSubInt(den, 27, zn);
  ZnInverseOrFactor(inv, den, zn);
  Residue x0 = ZnNew(zn);
  ZnMult(x0, num, inv, zn);
  int chi = JacobiOfCubic(x0, curve, zn);
  // Character -1 is written as 2 to be comparable with A mod 3, which Mod returns as 0, 1 or 2.
  if (chi == -1) chi = 2;
  hint = chi == Mod(A, 3) ? -1 : 1;
  return status;
}

int FindEForD0mod8(EcModCurve& curve, int& hint, int D, int h, int g, const BigInt& A,
                   const BigInt& B, const Residue& root, Zn& zn) {
  (void)B;
  // A return of 0 from here on makes FindE fall back to the plain j construction with hint 0.
  if (Mod(Modulus(zn), 4) == 3) return 0;
  Residue j = ZnNew(zn), x = ZnNew(zn);
  int code = 0;
  FindJ(j, x, code, D, h, g, root, 1, zn);
  // This range test relies on the numeric order of the kInv constants.
  if (code < kInvWeberF || code > kInvWeberFSquare) return 0;
  if (settings.orpaverbose > 0) {
    if (D % 8 == 0)
      OutPrintf("%% Using the 8 | D theorem\n");
    else
      OutPrintf("%% Using the 8 | D theorem (even if D=%d mod 8)\n", D % 8);
  }
  CurveFromJ(curve, j, zn);
  Residue d = ZnNew(zn), s = ZnNew(zn);
  ZnSetInt(d, 64, zn);
  ZnSub(d, x, zn);
  if (!ZnSqrt(s, d, zn)) {
    OutFlush(stdout);
    OutFprintf(stderr, "%%!%% Not a square in D0mod8\n");
    return 0;
  }
  // x0 = (12/sqrt(64 - x) - 1) (16 - x) / (-x - 8).
  Residue x0 = ZnNew(zn), t = ZnNew(zn), inv = ZnNew(zn);
  if (!ZnInverseOrFactor(inv, s, zn)) return 0;
  // inv first holds 12/s - 1; once x0 has absorbed it, it is reused for the inverse of the
  // denominator. For x = 28 and s = 6: 1 * (-12) / (-36) = 1/3.
  ZnMultInt(inv, 12, zn);
  ZnSubInt(inv, 1, zn);
  ZnSetInt(t, 16, zn);
  ZnSub(t, x, zn);
  ZnMult(x0, inv, t, zn);
  ZnAssign(t, x, zn);
  ZnAddInt(t, 8, zn);
  ZnNeg(t, zn);
  if (!ZnInverseOrFactor(inv, t, zn)) return 0;
  ZnMult(x0, x0, inv, zn);
  // theta is the value of A mod 8 that goes with this curve: 6 for character -1, else 2. A = -2
  // counts as 6.
  long theta = JacobiOfCubic(x0, curve, zn) == -1 ? 6 : 2;
  hint = Mod(A, 8) == theta ? 1 : -1;
  return 1;
}

int FindESpecial(EcModCurve& curve, int& hint, int D, int h, int g, const BigInt& A,
                 const BigInt& B, const Residue& root, Zn& zn) {
  // The order of the tests matters: 3, 4 and the class number one cases must be taken out before
  // the tests on D modulo 2, 3 and 8, which would also match them. For D = 3 only curve.b is
  // written and for D = 4 only curve.a; the other coefficient stays as the caller set it.
  if (D == 3) {
    FindBFor3(curve.b, A, B, zn);
    hint = 1;
    return 1;
  }
  if (D == 4) {
    FindAFor4(curve.a, A, B, zn);
    hint = 1;
    return 1;
  }
  if (h == -1 && g == 1) {
    Residue j = ZnNew(zn), u = ZnNew(zn);
    int code = 0;
    FindJ(j, u, code, D, h, 1, root, 1, zn);
    CurveFromJ(curve, j, zn);
    hint = TwistForClassNumber1(D, A, zn);
    return 1;
  }
  if (D % 2 == 1 && D % 3 != 0) return FindEByStark(curve, hint, D, h, g, A, B, root, zn);
  if (D % 3 == 0) return FindEForD0mod3(curve, hint, D, h, g, A, B, root, zn);
  if (D % 8 == 0 || Mod(B, 4) == 0) return FindEForD0mod8(curve, hint, D, h, g, A, B, root, zn);
  return 0;
}

int FindE(EcModCurve& curve, int& hint, int D, int h, int g, const BigInt& A, const BigInt& B,
          const Residue& root, Zn& zn) {
  // Plain residue arithmetic for the duration of the construction.
  ZnMtyScope plain(zn, 0);
  int status = 1;
  // A failed attempt may already have written the curve, as FindEForD0mod8 does before its square
  // root; CurveFromJ below overwrites both coefficients.
  if (!FindESpecial(curve, hint, D, h, g, A, B, root, zn)) {
    hint = 0;
    long double t0 = ThreadCpuTimeMs();
    Residue j = ZnNew(zn), u = ZnNew(zn);
    int code = 0;
    int found = FindJ(j, u, code, D, h, g, root, 1, zn);
    if (settings.orpaverbose > 0) OutPrintf("%%T%% FindJ: %lf\n", ThreadCpuSecondsSince(t0));
    // No root (a class polynomial that does not split is wrong): the step fails.
    if (found != 1) {
      OutPrintf("%%!%% No invariant found, sorry\n");
      return 0;
    }
    status = CurveFromJ(curve, j, zn);
  }
  if (settings.orpaverbose > 0) OutPrintf("%% E found\n");
  return status;
}

}  // namespace orpa
