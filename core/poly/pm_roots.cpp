// Root finding by splitting with the small prime powers of N - 1, and l-th roots of residues.
#include "core/poly/pm_roots.h"

#include <gmp.h>

#include <cmath>
#include <cstdio>

#include "core/bignum/natops.h"
#include "core/common/diagnostics.h"
#include "core/common/output.h"
#include "core/common/settings.h"
#include "core/common/timer.h"
#include "core/modular/zn_exp.h"
#include "core/modular/zn_prime.h"
#include "core/poly/pm_fast.h"
#include "core/poly/pm_internal.h"

namespace orpa {

namespace {

// z := x^e for a natural exponent (x^0 = 1).
void ExpNat(Residue& z, const Residue& x, const BigNat& e, Zn& zn) {
  if (NatIsZero(e)) {
    ZnSetInt(z, 1, zn);
    return;
  }
  ZnExp(z, x, 0, e, zn);
}

void ExpWord(Residue& z, const Residue& x, Digit e, Zn& zn) {
  ExpNat(z, x, NatFromUint(e), zn);
}

}  // namespace

int PmIsRoot(const PmPoly& p, const Residue& x, Zn& zn) {
  Residue v = ZnNew(zn);
  PmEval(v, x, p, zn);
  return ZnIsZero(v);
}

// ---------------------------------------------------------------- splitting

int PmRootBySplitting(Residue& root, const PmPoly& p, int t, uint32_t b, Zn& zn) {
  PmPoly w = PmDup(p, zn);
  // A non-monic polynomial is made monic first; a leading coefficient that is not
  // invertible reveals a factor of N.
  if (!PmMakeMonic(w, zn)) {
    ZnAssign(root, w[0], zn);
    return -1;
  }
  PmPoly f = PmNew(p.deg, zn);
  uint32_t counter = b - 1;
  int status = 1;
  while (w.deg > t) {
    long double t0 = ThreadCpuTimeMs();
    PmPrecompute(w, zn);
    const SplitResult split = PmSplitOnce(w, f, counter, zn);
    if (split == SplitResult::kSplit) {
      if (!PmMakeMonic(f, zn)) {
        ZnAssign(root, f[0], zn);
        return -1;
      }
      if (settings.PmVerbose >= 0)
        OutPrintf("%%T%% Factor of degree %d found: %f\n", f.deg, ThreadCpuSecondsSince(t0));
      if (f.deg > 0) {
        w = std::move(f);
        f = PmNew(w.deg, zn);
      }
      continue;
    }
    if (split == SplitResult::kResidue) {
      ZnAssign(root, w[0], zn);
      return -1;
    }
    status = 0;
    break;
  }
  if (status != 0) {
    switch (w.deg) {
      case 1:
        ZnAssign(root, w[0], zn);
        ZnNeg(root, zn);
        break;
      case 2:
        status = rootdeg2(root, w, zn);
        break;
      case 3:
        status = PmOneRootForDegree3(root, w, zn);
        break;
      case 4:
        status = PmOneRootForDegree4(root, w, zn);
        break;
      default:
        break;
    }
  }
  if (status <= 0) return status;
  return PmIsRoot(p, root, zn);
}

int PmOneRoot(Residue& root, const PmPoly& p, Zn& zn) {
  return PmRootBySplitting(root, p, 4, 0, zn);
}

int PmOneRootForDegree4(Residue& root, const PmPoly& p, Zn& zn) {
  int st = PmQuarticSkolem(root, p, zn);
  // Both 1 and -1 are final; only 0 goes on to splitting. Its limit of 1 lies below degree 4, so
  // the splitting cannot call this function again.
  if (st != 0) return st;
  return PmRootBySplitting(root, p, 1, 0, zn);
}

int PmOneRootForDegree3(Residue& root, const PmPoly& p, Zn& zn) {
  int st = Cailler(root, p, zn);
  if (st != 0) return st;
  return PmRootBySplitting(root, p, 2, 1, zn);
}

SplitResult PmSplitOnce(PmPoly& p, PmPoly& f, uint32_t& counter, Zn& zn) {
  int n = p.deg;
  BigNat q = ZnModulusMinusOne(zn);
  std::vector<SmallDivisor> list;
  FindSmallDivisors(q, n, list);
  if (settings.PmTrace > 0) {
    OutPrintf("%% Small divisors are:");
    for (const SmallDivisor& d : list) OutPrintf(" %d^%d", d.l, d.k);
    OutPrintf("\n");
  }
  PmZero(f, 0, zn);
  PmPoly s = PmNew(1, zn), e = PmNew(n, zn);
  SplitResult status = SplitResult::kSplit;
  for (int attempts = 1; f.deg == 0 || f.deg == n; attempts++) {
    if (attempts == 100) {
      status = SplitResult::kGaveUp;
      break;
    }
    counter++;
    ZnSetInt(s[0], counter, zn);
    ZnSetInt(s[1], 1, zn);
    s.deg = 1;
    if (!PmExpModAuto(e, s, q.data(), q.len(), p, zn)) {
      ZnAssign(p[0], e[0], zn);
      return SplitResult::kResidue;
    }
    const SplitResult split = PmSplitBySmallPrimes(f, p, e, list, q, zn);
    if (split == SplitResult::kNotSplit) {
      if (settings.orpaverbose >= 0)
        OutPrintf("%%!%% The polynomial does not split into distinct linear factors\n");
      status = SplitResult::kGaveUp;
      break;
    }
    if (split == SplitResult::kResidue) return SplitResult::kResidue;
  }
  if (status == SplitResult::kSplit && 2 * f.deg > n) {
    PmPoly g = PmNew(n, zn);
    PmQuotient(g, p, f, zn);
    PmCopy(f, g, zn);
  }
  return status;
}

SplitResult PmSplitBySmallPrimes(PmPoly& f, PmPoly& p, const PmPoly& e,
                                 const std::vector<SmallDivisor>& list, const BigNat& q, Zn& zn) {
  PmPoly c = PmDup(p, zn), d = PmDup(e, zn);
  PmPoly b = PmNew(p.deg, zn);
  for (int i = static_cast<int>(list.size()) - 1; i >= 0; i--) {
    BigNat r = NatFromUint(1);
    for (size_t j = 0; j < list.size(); j++) {
      if (static_cast<int>(j) == i) continue;
      for (int m = 0; m < list[j].k; m++) NatMulWord(r, list[j].l);
    }
    BigNat ex = NatFromInt(IntFromNat(q) * IntFromNat(r));
    if (!PmExpModAuto(b, d, r.data(), r.len(), c, zn)) {
      ZnAssign(p[0], b[0], zn);
      return SplitResult::kResidue;
    }
    const SplitResult split = PmSplitDeg1WithD(f, c, b, list[i].l, list[i].k, ex, zn);
    if (split == SplitResult::kNotSplit) return SplitResult::kNotSplit;
    if (split == SplitResult::kResidue) {
      ZnAssign(p[0], c[0], zn);
      return SplitResult::kResidue;
    }
    if (f.deg <= 2) break;
    if (f.deg < c.deg) {
      PmCopy(c, f, zn);
      if (i > 0 && !PmRemainder(d, d, c, zn)) {
        ZnAssign(p[0], d[0], zn);
        return SplitResult::kResidue;
      }
    }
  }
  if (c.deg < f.deg) PmCopy(f, c, zn);
  return SplitResult::kSplit;
}

namespace {

// Whether gcd(C, B + 1) is C (g is scratch). A failed gcd counts as yes: the caller's next
// gcd reports the factor of N.
bool SplitsOnTheOtherSide(const PmPoly& c, PmPoly& b, PmPoly& g, Zn& zn) {
  Residue one = ZnNew(zn);
  ZnSetInt(one, 1, zn);
  ZnAdd(b[0], one, zn);
  int st = PmGcd(g, c, b, zn);
  ZnSub(b[0], one, zn);
  return !st || (!PmIsZero(g) && g.deg == c.deg);
}

}  // namespace

SplitResult PmSplitDeg1WithD(PmPoly& f, PmPoly& c, PmPoly& b, int l, int k, const BigNat& e,
                             Zn& zn) {
  PmCopy(f, c, zn);
  Residue zeta = ZnNew(zn), z = ZnNew(zn);
  if (!FindRootOfUnity(zeta, l, k, e, zn))
    Fatal(kInternalErrorStatus, stderr, "%%!%% Gasp in PmSplitDeg1WithD\n");
  long n = l;
  for (int i = 1; i < k; i++) n *= l;
  ZnSetInt(z, 1, zn);
  int s = 0;
  bool tried_all = true;  // false once a break ends the loop
  PmPoly g = PmNew(c.deg, zn), h = PmNew(c.deg, zn);
  for (long j = 0; j < n; j++) {
    long double t0 = ThreadCpuTimeMs();
    ZnSub(b[0], z, zn);
    int st = PmGcd(g, c, b, zn);
    ZnAdd(b[0], z, zn);
    if (!st) {
      ZnAssign(c[0], g[0], zn);
      return SplitResult::kResidue;
    }
    int dg = PmIsZero(g) ? 0 : g.deg;
    s += dg;
    if (settings.PmTrace > 0)
      OutPrintf("##Split(-, %d, %d^%d): i=%ld, deg=%d, tp=%lf\n", c.deg, l, k, j, dg,
                ThreadCpuSecondsSince(t0));
    if (dg > 0) {
      if (dg == c.deg) {
        tried_all = false;
        break;
      }
      if (2 * dg > c.deg) {
        PmQuotient(h, c, g, zn);
        PmCopy(g, h, zn);
      }
      if (g.deg < f.deg) PmCopy(f, g, zn);
      if (f.deg <= 2) {
        tried_all = false;
        break;
      }
    }
    if (s == c.deg) {
      tried_all = false;
      break;
    }
    if (n == 2) {
      // With no root on the side of 1, a product of distinct linear factors has all of them
      // on the side of -1.
      if (dg == 0 && !SplitsOnTheOtherSide(c, b, g, zn)) return SplitResult::kNotSplit;
      return SplitResult::kSplit;
    }
    ZnMult(z, z, zeta, zn);
  }
  // Every root x of a product of distinct linear factors has (x + u)^e among the l^k-th roots
  // of unity: factors missing means that C does not split into them.
  if (n != 2 && tried_all && s < c.deg) return SplitResult::kNotSplit;
  return SplitResult::kSplit;
}

int FindRootOfUnity(Residue& zeta, int l, int k, const BigNat& e, Zn& zn) {
  if (l == 2 && k == 1) {
    ZnSetInt(zeta, 1, zn);
    ZnNeg(zeta, zn);
    return 1;
  }
  Residue g = ZnNew(zn), t = ZnNew(zn);
  for (Digit v = 2; v <= 9999; v++) {
    ZnSetInt(g, v, zn);
    ExpNat(zeta, g, e, zn);
    if (ZnIsZero(zeta)) continue;
    ZnAssign(t, zeta, zn);
    int raises = 0;
    // The number of l-th powers needed to reach 1 gives the order of zeta, which must be l^k and
    // not a smaller power. For N = 17, l^k = 16 and e = 1, g = 2 reaches 1 after 3 squarings and
    // is refused; g = 3 needs 4.
    while (raises < k && !ZnIsOne(t)) {
      ExpWord(t, t, l, zn);
      raises++;
    }
    if (raises == k) return 1;
  }
  return 0;
}

int FindSmallDivisors(BigNat& x, int d, std::vector<SmallDivisor>& list) {
  int bound = 3 * d > 99 ? 3 * d : 100;
  if (settings.PmTrace > 0) OutPrintf("%% Finding all divisors <= %d\n", bound);
  list.clear();
  SmallDivisor two{2, 0};
  // The power of 2 stops at the first one not below the bound, since a splitting pass may try a
  // gcd for each 2^k-th root of unity. With bound 100 and N - 1 divisible by 2^20, k is 7 and 2^13
  // stays in the cofactor.
  for (long pw = 1; !NatIsZero(x) && (x.d[0] & 1) == 0;) {
    NatDivWord(x, 2);
    two.k++;
    pw *= 2;
    if (pw >= bound) break;
  }
  list.push_back(two);
  // Trial divisors 3, 5, 7, 11, 13, 17, 19, 23, 25, ...: after 5 the steps alternate 2, 4.
  for (int l = 3, step = 2; l < bound; l == 3 ? l = 5 : (l += step, step = 6 - step)) {
    int k = 0;
    while (mpn_mod_1(x.data(), x.len(), l) == 0 && !NatIsZero(x)) {
      NatDivWord(x, l);
      k++;
    }
    // Composite trial divisors such as 25 end here, their primes having been divided out earlier.
    if (k == 0) continue;
    list.push_back({l, k});
    if (list.size() == 100) {
      OutPrintf("%%W%% Too many divisors!!!\n");
      break;
    }
  }
  return static_cast<int>(list.size());
}

// ---------------------------------------------------------------- l-th roots

int ValuationSplit(BigNat& m, const BigNat& x, int l) {
  m = x;
  int v = 0;
  // Zero is divisible by every l, so without the first test the loop would not end. For x = 54 and
  // l = 3 it leaves m = 2 and v = 3.
  while (!NatIsZero(m) && mpn_mod_1(m.data(), m.len(), l) == 0) {
    NatDivWord(m, l);
    v++;
  }
  return v;
}

int FindNonResidue(Residue& z, Residue& zeta, int l, Zn& zn) {
  BigNat q = ZnModulusMinusOne(zn);
  if (NatDivWord(q, l) != 0) {
    OutPrintf("%%!%% Zn->n <> 1 mod p\n");
    return 0;
  }
  Residue g = ZnNew(zn);
  for (Digit v = 2; v <= kNonResidueSearch; v++) {
    ZnSetInt(g, v, zn);
    // For a small N the candidates reach N itself, which reduces to zero; by then every nonzero
    // residue from 2 on has been tried.
    if (ZnIsZero(g)) break;
    ExpNat(zeta, g, q, zn);
    if (!ZnIsOne(zeta)) {
      ZnAssign(z, g, zn);
      return 1;
    }
  }
  return 0;
}

// u := l^-1 mod m, taken in 1..m so that l*u - 1 >= 0. 0 when the gcd is not 1 (left in g).
static int InverseModCofactor(BigNat& u, BigNat& g, int l, const BigNat& m) {
  if (NatIsOne(m)) {
    u = NatFromUint(1);
    return 1;
  }
  if (!NatInvert(g, u, NatFromUint(l), m)) return 0;
  if (NatIsZero(u)) u = m;
  return 1;
}

int ModRoot(Residue& root, const Residue& a, int l, Residue& z, Zn& zn) {
  BigNat m, u, g;
  int v = ValuationSplit(m, ZnModulusMinusOne(zn), l);
  // With v <= 1, an l-th power a satisfies a^m = 1 (v = 0: any nonzero a). As l u = 1 mod m,
  // (a^u)^l = a. For a = 0 the exponent u >= 1 matters, as ExpNat gives 1 for exponent 0.
  if (v <= 1 || ZnIsZero(a)) {
    if (!InverseModCofactor(u, g, l, m)) {
      ZnSetNat(root, g, zn);
      return -1;
    }
    ExpNat(root, a, u, zn);
    return 1;
  }
  // This tests whether l^(v-1) exceeds about 1000, the length of the trial search below. For l =
  // 3, v = 7 (729) still searches and v = 8 (2187) splits X^l - a.
  if (std::log(static_cast<double>(l)) * (v - 1) > 6.90775) return ModRootByPoly(root, a, l, zn);
  long n = 1;
  for (int i = 1; i < v; i++) n *= l;
  Residue zeta = ZnNew(zn);
  if (ZnIsZero(z) && !FindNonResidue(z, zeta, l, zn)) return 0;
  BigNat ml = m;
  NatMulWord(ml, l);
  Residue r = ZnNew(zn), s = ZnNew(zn), t = ZnNew(zn);
  // Since z is no l-th power, r has order l^(v-1), and s lies in its group if a is an l-th power.
  // N = 19, l = 3, a = 8: m = 2, z = 2, r = 2^6 = 7, s = 8^2 = 7, so lambda = 1.
  ExpNat(r, z, ml, zn);
  ExpNat(s, a, m, zn);
  // Discrete logarithm of s in the group of order l^(v-1) generated by r, by trial.
  ZnSetInt(t, 1, zn);
  long lambda = 0;
  while (!ZnEqual(t, s)) {
    ZnMult(t, t, r, zn);
    if (++lambda > n) {
      OutPrintf("%%!%% Error in ModRoot, lambda > q**(k-1)\n");
      return 0;
    }
  }
  if (!InverseModCofactor(u, g, l, m)) {
    ZnSetNat(root, g, zn);
    return -1;
  }
  ExpNat(root, a, u, zn);
  // a^u misses the root by the factor z^(-lambda (l u - 1)); for lambda = 0 it is the root
  // already. In the example u = 1, the factor is 2^-2 = 5, and 8 * 5 = 40 = 2 modulo 19, with 2^3
  // = 8.
  if (lambda > 0) {
    BigNat w = u;
    NatMulWord(w, l);
    // u >= 1 keeps l u - 1 from going below zero; the top digit may become zero, hence the
    // normalising.
    mpn_sub_1(w.data(), w.data(), w.len(), 1);
    NatNormalise(w);
    Residue y = ZnNew(zn);
    if (!ZnInverse(y, z, zn)) {
      ZnAssign(root, y, zn);
      return -1;
    }
    ExpNat(y, y, w, zn);
    ExpWord(y, y, static_cast<Digit>(lambda), zn);
    ZnMult(root, root, y, zn);
  }
  return 1;
}

int ModRootNew(Residue& root, const Residue& a, int l, Zn& zn) {
  Residue z = ZnNew(zn);
  return ModRoot(root, a, l, z, zn);
}

int ModRootByPoly(Residue& root, const Residue& a, int l, Zn& zn) {
  PmPoly p = PmNew(l, zn);
  ZnSetInt(p[l], 1, zn);
  ZnAssign(p[0], a, zn);
  ZnNeg(p[0], zn);
  p.deg = l;
  // The limit must stay below 3: a cubic X^3 - a passed to PmOneRootForDegree3 would go through
  // Cailler and ModRoot back to this function without end.
  return PmRootBySplitting(root, p, 2, 0, zn);
}

}  // namespace orpa
