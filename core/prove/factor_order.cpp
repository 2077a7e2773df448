#include "core/prove/factor_order.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/bignum/smin.h"
#include "core/bignum/word.h"
#include "core/common/diagnostics.h"
#include "core/common/output.h"
#include "core/common/settings.h"
#include "core/common/timer.h"
#include "core/factor/ecm.h"
#include "core/factor/factor_driver.h"
#include "core/factor/pminus1.h"
#include "core/factor/pplus1.h"
#include "core/factor/rho.h"
#include "core/modular/zn_prime.h"
#include "core/prove/sieve.h"

namespace orpa {

namespace {

constexpr int kKestinPmaxCap = 100000;

BigNat One() {
  return NatFromUint(1);
}

}  // namespace

int RedoBits(int bits, int redo) {
  return bits << (2 * redo);
}

int ReadPmax(int bits, int redo) {
  int pmax = LookupFactorParams(RedoBits(bits, redo)).pmax;
  if (settings.force) pmax *= 2;
  // The cap comes after the doubling, so forced factoring cannot exceed it: 60000 doubled to
  // 120000 ends at 100000.
  if (settings.kestin && pmax > kKestinPmaxCap) pmax = kKestinPmaxCap;
  if (settings.orpaverbose > 0) OutPrintf("%% Pmax[%d]=%d\n", bits, pmax);
  return pmax;
}

FactorParams ReadFactorParams(int bits, int D, int hg, int redo) {
  FactorParamLine line = LookupFactorParams(RedoBits(bits, redo));
  FactorParams fp;
  fp.primefile = DataFile(kPrimeDiffFile);
  fp.tdbound = 0;
  fp.rhodeg = D == 4 ? 4 : 2;
  if (!settings.kestin) {
    fp.rhoit = line.rhoit;
    fp.pm1B1 = line.pm1B1;
    fp.pm1B2 = line.pm1B2;
    fp.ecmB1 = line.ecmB1;
    fp.ecmB2 = line.ecmB2;
    fp.ecmcurves = line.ecmcurves;
  }
  if (settings.force && (D <= 1 || hg == 1) && settings.orpaverbose >= 0)
    OutPrintf("%%W%% Activating forced factorization for D=%d, h/g=%d\n", D, hg);
  return fp;
}

bool SieveTablesFit(const SieveTables* t, const BigNat& n, int reach) {
  return t != nullptr && t->resbound >= reach && NatCmp(t->resN, n) == 0;
}

void SieveCandidates(const BigNat& n, int pmax, int D, const BigInt& A, const BigInt& B,
                     FactorList slots[6], const SieveTables* tables, SieveTables* spare) {
  long double t0 = ThreadCpuTimeMs();
  // The residues of N + 1 come from the presieve of the step; a search run on its own, or for
  // another number or a larger bound, makes its own.
  const int reach = settings.force && D > 4 ? 2 * pmax : pmax;
  SieveTables local;
  const SieveTables* t = tables;
  if (!SieveTablesFit(t, n, reach)) {
    t = spare != nullptr ? spare : &local;
    if (!SieveTablesFit(t, n, reach))
      PreSieveWithTabCompactMax(spare != nullptr ? *spare : local, n, DataFile(kPrimeDiffFile),
                                reach);
  }
  for (int i = 0; i < 6; ++i) FreeFactors(slots[i]);
  if (D <= 1)
    SievePMWithTab(*t, slots[1], slots[0], pmax);
  else if (D == 3)
    SieveD3(*t, slots, pmax, A, B, 0);
  else
    SieveD(*t, slots[1], slots[0], pmax, D, A, 0);
  if (settings.orpaverbose > 0)
    OutPrintf("%%T%% Orpa sieve(%d): %lf\n", D, ThreadCpuSecondsSince(t0));
}

bool IsSquarefree(const Factor* list) {
  for (const Factor* f = list; f; f = f->next.get())
    if (f->e > 1) return false;
  return true;
}

// For n = 41 and m = 32, the list holds 2 with e = 5 and n - 1 = 40 has v = 3, so k = min(3, 2) =
// 2 and the bound is 4.
BigNat NonCyclicBound(const Factor* list, const BigNat& n) {
  BigInt g = 1, n1 = IntFromNat(n) - 1;
  for (const Factor* f = list; f; f = f->next.get()) {
    if (f->e < 2) continue;
    BigInt p = IntFromNat(f->f), rest;
    if (p < 2) continue;
    int v = static_cast<int>(mpz_remove(rest.get_mpz_t(), n1.get_mpz_t(), p.get_mpz_t()));
    int k = std::min(v, f->e / 2);
    BigInt pk;
    mpz_pow_ui(pk.get_mpz_t(), p.get_mpz_t(), k);
    g *= pk;
  }
  return NatFromInt(g);
}

BigNat ExtraSquareGcd(const BigInt& A, const BigInt& B, const BigNat& cofactor) {
  // With A = 20 and B = 12, gcd(18, 12) = 6 and its odd part is 3: 9 divides 4m, hence m. The gcd
  // with the cofactor then drops the 3 if it has already been divided out.
  BigInt g = gcd(BigInt(abs(A - 2)), BigInt(abs(B)));
  // A = 2 with B = 0 gives 0; carried on, gcd(0, cofactor) would return the whole cofactor as a
  // square factor.
  if (g == 0) return One();
  mpz_remove(g.get_mpz_t(), g.get_mpz_t(), BigInt(2).get_mpz_t());
  if (g != 1) g = gcd(g, IntFromNat(cofactor));
  return NatFromInt(g);
}

bool MethodsOff(const FactorParams& fp) {
  return fp.rhoit == 0 && fp.pm1B1 == 0 && fp.pm1B2 == 0 && fp.pp1B1 == 0 && fp.pp1B2 == 0 &&
         fp.ecmB1 == 0 && fp.ecmB2 == 0;
}

namespace {

// What the factoring of the cofactor makes of the order.
OrderResult ToOrderResult(FactorResult r) {
  switch (r) {
    case kFactored:
      return kOrderFactored;
    case kCofactorPrp:
      return kOrderPrp;
    case kNothing:
    case kNotDivisor:
      break;
  }
  return kOrderRejected;
}

}  // namespace

OrderResult FactorCofactor(Zn& next, FactorList& list, const BigNat& cofactor,
                           const FactorParams& fp) {
  const bool all_off = MethodsOff(fp);
  Zn cur = ZnCreate(cofactor);
  if (all_off && !list && !settings.kestin) {
    if (settings.orpaverbose > 0) OutPrintf("%% No factor found, sieve only: no PRP test\n");
    next = std::move(cur);
    return kOrderRejected;
  }
  if (ZnIsProbablePrime(cur) == kProbablePrime) {
    if (settings.orpaverbose > 0) OutPrintf("%% Cofactor after sieve is a probable prime\n");
    next = std::move(cur);
    return kOrderPrp;
  }
  OrderResult r = kOrderRejected;
  Zn out;
  // Each method runs on the cofactor the previous one left, until one of them succeeds.
  auto step = [&](FactorResult result, bool show, const char* line) {
    cur = std::move(out);
    r = ToOrderResult(result);
    if (r != kOrderRejected && show) OutPrintf("%s", line);
  };
  if (fp.rhoit)
    step(Rho(out, list, cur, fp.rhodeg, fp.rhoit, fp.rhoit), settings.orpaverbose > 0,
         "% Factorization completed using Rho\n");
  if (r == kOrderRejected && fp.pm1B1)
    step(Pminus1(out, list, cur, fp.pm1B1, fp.pm1B2, fp.pm1B1, fp.pm1B2, fp.primefile),
         settings.orpaverbose >= 0, "% Factorization completed using p-1\n");
  if (r == kOrderRejected && fp.pp1B1)
    step(Pplus1(out, list, cur, fp.pp1B1, fp.pp1B2, fp.pp1B1, fp.primefile, fp.pp1param), true,
         "% Factorization completed using p+1\n");
  if (r == kOrderRejected && fp.ecmB1)
    step(Ecm(out, list, cur, fp.ecmB1, fp.ecmB2, fp.ecmcurves, fp.primefile), true,
         "% Factorization completed using ECM\n");
  next = std::move(cur);
  return r;
}

OrderResult FactorOrder(Zn& next, FactorList& list, const BigNat& m, Zn& zn, const BigInt* A,
                        const BigInt* B, int D, int depth, int hg, int redo) {
  const int verbose = settings.orpaverbose;
  BigNat cof = m;
  DivideMax(cof, list.get());
  bool complete = NatIsOne(cof);

  // A prime dividing both A - 2 and B divides m twice; the sieve leaves such primes out.
  if (D >= 2 && !complete) {
    BigNat g = ExtraSquareGcd(*A, *B, cof);
    if (!NatIsOne(g)) {
      if (verbose > 0) {
        OutPrintf("%% Extra square factor: ");
        NatPrint(g);
        OutPrintf("\n");
      }
      FactorList gl;
      Zn gz;
      FactorResult r = FactorDriver(gz, gl, g, ReadFactorParams(NatBits(g), D, hg, redo));
      // What the driver leaves as a probable prime is the last prime of g.
      if (r == kCofactorPrp) {
        const BigNat last = ZnModulus(gz);
        const bool proven = last.len() == 1 && WordIsPrime(last.d[0]);
        PushFactor(gl, last, 1, proven ? kFactorPrime : kFactorProbablePrime);
        r = kFactored;
      }
      if (r != kFactored) {
        if (verbose > 0) OutPrintf("%% Sorry, factorization was not complete\n");
        return kOrderRejected;
      }
      // Each prime is recorded with the power actually divided out, so that the list and the
      // cofactor always multiply back to m.
      for (Factor* f = gl.get(); f; f = f->next.get()) {
        int c = DivideOut(cof, f->f);
        if (c > 0) PushFactor(list, f->f, c, f->status);
      }
      complete = NatIsOne(cof);
    }
  }

  OrderResult result;
  if (complete) {
    if (verbose > 0) OutPrintf("%% Factorization completed using sieve only\n");
    next = ZnCreate(One());
    result = kOrderFactored;
  } else {
    const FactorParams fp = ReadFactorParams(NatBits(cof), D, hg, redo);
    // Where no method can shrink the cofactor, an order whose known part is small would make a
    // short step: the first search of a step does not test it.
    const int gain = NatBits(m) - NatBits(cof);
    if (list && redo == 0 && !settings.kestin && MethodsOff(fp) && NatBits(m) > kMinGainFrom &&
        gain < kMinGainBits) {
      if (verbose > 0) OutPrintf("%% The known part of m has %d bits: no PRP test\n", gain);
      return kOrderRejected;
    }
    result = FactorCofactor(next, list, cof, fp);
    if (result == kOrderPrp && !list && !settings.kestin) {
      if (verbose > 0) OutPrintf("%% m is prime, we forget about it\n");
      return kOrderRejected;
    }
  }
  if (result == kOrderRejected) return result;

  if (D >= 2) {
    BigNat n = ZnModulus(zn);
    BigNat g = NonCyclicBound(list.get(), n), smin = Smin(n);
    BigNat Q = NatFromInt(IntFromNat(m) / IntFromNat(g));
    if (NatCmp(g, smin) < 0 && NatCmp(Q, smin) < 0) {
      if (verbose > 0) OutPrintf("%%W%% Risk of too high noncyclicity, I give up\n");
      return kOrderRejected;
    }
  }
  if (settings.cyclic && depth == 0 && !IsSquarefree(list.get())) {
    OutPrintf("%%!%% CYCLIC: non squarefree\n");
    return kOrderRejected;
  }
  return result;
}

}  // namespace orpa
