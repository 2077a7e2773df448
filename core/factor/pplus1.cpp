#include "core/factor/pplus1.h"

#include <cstdio>
#include <vector>

#include "core/common/diagnostics.h"
#include "core/common/output.h"
#include "core/common/settings.h"
#include "core/common/timer.h"
#include "core/factor/factor_check.h"
#include "core/factor/prime_table.h"
#include "core/modular/zn_prime.h"

namespace orpa {

int Pplus1Choose(int P, const Zn& zn) {
  const BigNat n = ZnModulus(zn);
  if ((n.d[0] & 1) == 0) return 0;
  for (int v = P + 1; v <= P + 500; ++v) {
    const long d = static_cast<long>(v) * v - 4;
    // For n = 77 and P = 1, v = 2 gives d = 0 and symbol 0, then v = 3 gives d = 5 and symbol -1,
    // so 3 is returned.
    if (JacobiSmall(d, n) == -1) return v;
  }
  OutPrintf("%%W%% Problem in Pplus1Choose: too many trials\n");
  return 0;
}

void LucasV(Residue& result, const Residue& P, const Digit* e, int count, Zn& zn) {
  int top = count - 1;
  while (top > 0 && e[top] == 0) --top;
  if (count < 1 || e[top] == 0) Fatal(kInternalErrorStatus, stderr, "Error, es is 0\n");
  // (A, B) = (V_k, V_{k+1}), k running through the leading bits of e.
  Residue A = ZnDup(P);
  Residue B = ZnNew(zn);
  Residue U = ZnNew(zn);
  // 2 in the form of the products (in Montgomery form it is not the stored 2).
  Residue two = ZnNew(zn);
  ZnSetInt(two, 2, zn);
  if (zn.mty) ZnToMty(two, two, zn);
  ZnSquare(B, P, zn);
  ZnSub(B, two, zn);
  const int bits = top * kDigitBits + (kDigitBits - __builtin_clzll(e[top]));
  for (int i = bits - 2; i >= 0; --i) {
    const int bit = static_cast<int>((e[i / kDigitBits] >> (i % kDigitBits)) & 1);
    ZnMult(U, A, B, zn);
    ZnSub(U, P, zn);  // V_{2k+1}
    if (bit) {
      ZnSquare(B, B, zn);
      ZnSub(B, two, zn);  // V_{2k+2}
      ZnAssign(A, U, zn);
    } else {
      ZnSquare(A, A, zn);
      ZnSub(A, two, zn);  // V_{2k}
      ZnAssign(B, U, zn);
    }
  }
  ZnAssign(result, A, zn);
}

namespace {

// One run of the first stage from the starting value P0.
FactorResult Pplus1Run(Zn& cur, FactorList& list, int b1, int b2, int nbgcd,
                       const std::string& path, int P0) {
  if (b1 == 0 && b2 == 0) return kNothing;
  if (settings.pp1verbose >= 0)
    OutPrintf("%% Entering P+1 with b1=%d b2=%d nbgcd=%d\n", b1, b2, nbgcd);
  const long double start = ThreadCpuTimeMs();
  const PrimeSpan primes = PrimeTableOf(path).UpTo(b1);
  Residue V = ZnNew(cur);
  Residue W = ZnNew(cur);
  ZnSetNat(V, NatFromUint(static_cast<uint64_t>(P0)), cur);
  if (cur.mty) ZnToMty(V, V, cur);
  FactorResult result = kNothing;
  int count = 0, last = 2;
  bool checked = false;
  auto power = [&](long q) {
    const Digit e = static_cast<Digit>(q);
    LucasV(V, V, &e, 1, cur);
  };
  auto check = [&]() {
    checked = true;
    // gcd(V - 2, n), on the plain value of V.
    ZnAssign(W, V, cur);
    if (cur.mty) ZnFromMty(W, W, cur);
    ZnSubInt(W, 2, cur);
    BigNat g;
    if (FactorGcd(g, ZnToNat(W), ZnModulus(cur)) != GcdResult::kProperFactor) return true;
    result = MoveToCofactor(cur, g, list, "P+1.I", [&](Zn& from, Zn& to) {
      CarryResidue(V, from, to);
      W = ZnNew(to);
    });
    return result == kNothing;
  };
  power(LargestPowerAtMost(2, b1 < 1 ? 1 : b1));
  bool goon = true;
  for (int p : primes) {
    if (p > b1) break;
    const long q = LargestPowerAtMost(p, b1);
    if (settings.pp1verbose > 6) OutPrintf("p=%d q=%ld\n", p, q);
    power(q);
    last = p;
    ++count;
    checked = false;
    if (nbgcd > 0 && count % nbgcd == 0 && !check()) {
      goon = false;
      break;
    }
  }
  if (goon && !checked) check();
  if (result != kNothing && settings.pp1verbose >= 0) OutPrintf("%% splitting p <= %d\n", last);
  if (settings.pp1verbose >= 0)
    OutPrintf("%% Time for P+1-Step 1 is %lf\n", ThreadCpuSecondsSince(start));
  return result;
}

}  // namespace

FactorResult Pplus1(Zn& out, FactorList& list, const Zn& zn, int b1, int b2, int nbgcd,
                    const std::string& path, int trials) {
  Zn cur = ZnCopy(zn);
  // The products run in Montgomery form where they can, as in rho and P-1.
  if (UseMty(cur)) cur.mty = 1;
  FactorResult result = kNothing;
  if (b1 != 0) {
    int P0 = 1;
    for (int i = 1; i <= trials; ++i) {
      P0 = Pplus1Choose(P0, cur);
      if (P0 == 0) break;
      if (settings.pp1verbose >= 0) OutPrintf("%%P+1%% %d-th trial with P=%d\n", i, P0);
      result = Pplus1Run(cur, list, b1, b2, nbgcd, path, P0);
      if (result != kNothing) {
        OutPrintf("%% Factorization completed after %d trial(s)\n", i);
        break;
      }
    }
  }
  cur.mty = 0;
  out = std::move(cur);
  return result;
}

}  // namespace orpa
