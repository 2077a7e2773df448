#include "core/factor/pminus1.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/common/output.h"
#include "core/common/settings.h"
#include "core/common/timer.h"
#include "core/factor/factor_check.h"
#include "core/factor/prime_table.h"
#include "core/modular/zn_exp.h"

namespace orpa {

namespace {

constexpr long kMaxB2 = 4999000;
constexpr int kAccumulatorBits = 8 * 32;  // apply the exponent once it exceeds 8 units
constexpr int kGapTable = 200;            // a^2, a^4, ..., a^400

// The running state of both stages on the current context.
struct Pm1 {
  Zn cur;
  FactorList& list;
  bool mty;
  Residue a, one, tmp;
  FactorResult result = kNothing;
  PrimeSpan primes;  // the odd primes both stages walk

  Pm1(const Zn& zn, FactorList& l, PrimeSpan p)
      : cur(ZnCopy(zn)), list(l), mty(UseMty(cur)), primes(p) {
    if (mty) cur.mty = 1;
    a = ZnNew(cur);
    one = ZnNew(cur);
    tmp = ZnNew(cur);
    SetConstant(a, 97);
    SetConstant(one, 1);
  }

  // Constants in the form the products expect, so that a - 1 is the true a - 1.
  void SetConstant(Residue& x, Digit v) {
    ZnSetNat(x, NatFromUint(v), cur);
    if (cur.mty) ZnToMty(x, x, cur);
  }
  bool IsOne(const Residue& x) const { return ZnEqual(x, one) != 0; }
  void Power(const BigInt& s) {
    if (s == 1) return;
    const BigNat e = NatFromInt(s);
    ZnExp(a, a, 0, e, cur);
  }

  // gcd(x, n): on a proper factor records it and moves to the cofactor, carrying the residues
  // listed. Returns true while the method goes on.
  bool Gcd(const Residue& x, const char* label, std::vector<Residue*> carry) {
    BigNat g;
    Residue plain = ZnDup(x);
    if (cur.mty) ZnFromMty(plain, plain, cur);
    if (FactorGcd(g, ZnToNat(plain), ZnModulus(cur)) != GcdResult::kProperFactor) return true;
    result = MoveToCofactor(cur, g, list, label, [&](Zn& from, Zn& to) {
      carry.push_back(&a);
      for (Residue* r : carry) CarryResidue(*r, from, to);
      tmp = ZnNew(to);
    });
    // one is re-made rather than carried: 1 in Montgomery form differs between moduli.
    if (result == kNothing) SetConstant(one, 1);
    return result == kNothing;
  }

  // Stage 1; returns false when it ends early. last receives the last prime used (1: none).
  bool Step1(long b1, int cmax1, int& last) {
    if (settings.pm1verbose >= 0)
      OutPrintf("%% Entering P-1 Step 1 with b1=%ld cmax1=%d\n", b1, cmax1);
    BigInt s = LargestPowerAtMost(2, b1 < 1 ? 1 : b1);
    if (settings.pm1verbose > 0) OutPrintf("p=2 q=%s\n", s.get_str().c_str());
    last = 1;
    int count = 0;
    bool checked = false;
    for (int p : primes) {
      if (p > b1) break;
      const long q = LargestPowerAtMost(p, b1);
      s *= q;
      last = p;
      ++count;
      checked = false;
      if (settings.pm1verbose > 0) OutPrintf("p=%d q=%ld\n", p, q);
      if (settings.pm1verbose > 0 && count % 100 == 0)
        OutPrintf("%d-th prime reached is %d\n", count, p);
      if (static_cast<int>(mpz_sizeinbase(s.get_mpz_t(), 2)) > kAccumulatorBits) {
        Power(s);
        s = 1;
      }
      if (cmax1 > 0 && count % cmax1 == 0) {
        if (!Check1(s)) return false;
        checked = true;
      }
    }
    if (!checked || s != 1) return Check1(s);
    return true;
  }

  bool Check1(BigInt& s) {
    Power(s);
    s = 1;
    if (ZnIsZero(a)) OutPrintf("Error in Pminus1, a = 0\n");
    ZnAssign(tmp, a, cur);
    ZnSub(tmp, one, cur);
    if (!Gcd(tmp, "P-1.I", {})) return false;
    if (IsOne(a)) {
      OutPrintf("%%!%% P-1: a=1\n");
      return false;
    }
    return true;
  }

  // Stage 2 over the primes in (p0, b2].
  void Step2(int p0, long b2, int cmax2) {
    if (settings.pm1verbose >= 0)
      OutPrintf("%% P-1: entering Step 2 up to b2=%ld at %lf\n", b2, CpuSeconds());
    std::vector<Residue> table;
    table.reserve(kGapTable);
    table.push_back(ZnNew(cur));
    ZnSquare(table[0], a, cur);
    for (int i = 1; i < kGapTable; ++i) {
      table.push_back(ZnNew(cur));
      ZnMult(table[i], table[i - 1], table[0], cur);
    }
    const BigNat e = NatFromUint(static_cast<uint64_t>(p0));
    ZnExp(a, a, 0, e, cur);
    Residue S = ZnDup(a);
    ZnSub(S, one, cur);
    std::vector<Residue*> carry{&S};
    for (Residue& t : table) carry.push_back(&t);
    int qprev = p0, count = 0;
    bool checked = true;
    for (int q : primes) {
      if (q <= p0) continue;
      if (q > b2) break;
      const int gap = (q - qprev) / 2;
      if (gap < 1 || gap > kGapTable) break;  // not met with a file of consecutive primes
      ZnMult(a, a, table[gap - 1], cur);
      qprev = q;
      ZnAssign(tmp, a, cur);
      ZnSub(tmp, one, cur);
      if (ZnIsZero(tmp)) OutPrintf("%%!%% Error in Pminus1 step2, a = 1\n");
      ZnMult(S, S, tmp, cur);
      ++count;
      checked = false;
      if (cmax2 > 0 && count % cmax2 == 0) {
        checked = true;
        if (!Gcd(S, "P-1.II", carry)) {
          if (settings.pm1verbose >= 0) OutPrintf("%%P-1 splitting p=%d\n", q);
          return;
        }
        SetConstant(S, 1);
      }
    }
    if (!checked) Gcd(S, "P-1.II", carry);
  }
};

}  // namespace

FactorResult Pminus1(Zn& out, FactorList& list, const Zn& zn, long b1, long b2, int cmax1,
                     int cmax2, const std::string& path) {
  if (b1 == 0 && b2 == 0) {
    out = ZnCopy(zn);
    return kNothing;
  }
  b2 = std::min(b2, kMaxB2);
  if (settings.pm1verbose > 0)
    OutPrintf("%% Entering P-1 with b1=%ld b2=%ld cmax1=%d cmax2=%d\n", b1, b2, cmax1, cmax2);
  // Stage 1 reads the table up to b1, so it must reach the larger bound.
  Pm1 m(zn, list, FactoringPrimes(path, static_cast<int>(std::max(std::min(b1, kMaxB2), b2))));
  long double t = ThreadCpuTimeMs();
  int last = 1;
  m.Step1(b1, cmax1, last);
  if (m.result != kNothing && settings.pm1verbose >= 0) OutPrintf("%% splitting p <= %d\n", last);
  if (settings.pm1verbose >= 0) OutPrintf("%% Time for P-1.I is %lf\n", ThreadCpuSecondsSince(t));
  if (m.result == kNothing && b2 != 0) {
    if (m.IsOne(m.a)) {
      OutPrintf("%%!%% P-1: cannot perform step 2 with a=1\n");
    } else {
      t = ThreadCpuTimeMs();
      m.Step2(last, b2, cmax2);
      if (settings.pm1verbose >= 0)
        OutPrintf("%% Time for P-1.II is %lf\n", ThreadCpuSecondsSince(t));
    }
  }
  m.cur.mty = 0;
  out = std::move(m.cur);
  return m.result;
}

}  // namespace orpa
