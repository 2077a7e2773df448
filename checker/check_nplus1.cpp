// The N + 1 records: complete factorisation (h = 13, or 1) and one large prime (h = 15), in
// the algebra (Z/NZ)[T]/(T^2 - a*T - b) chosen by the record's first witness.
#include <cstdio>
#include <string>

#include "checker/classical_common.h"
#include "core/classical/classical_util.h"
#include "core/classical/nplus1.h"
#include "core/classical/quad_algebra.h"
#include "core/common/output.h"
#include "core/modular/zn.h"

namespace orpa {

namespace {

// The stored value of x in decimal.
std::string Decimal(const Residue& x) {
  std::string s;
  NatToString(s, ZnToNat(x), 10);
  return s;
}

// The algebra of the parameter w. Its discriminant (4b for kind 1, a^2 + 4 for kind 3) must
// be prime to N: modulo a prime factor that divides it the algebra is not a field or a
// product of two fields, and the orders of its norm-one elements say nothing about N.
bool AlgebraOfWitness(QuadAlgebra& alg, uint64_t w, const BigNat& N, Zn& zn) {
  mpz_class n = IntFromNat(N), p = mpz_class(static_cast<unsigned long>(w));
  mpz_class disc = n % 4 == 1 ? mpz_class(4 * p) : mpz_class(p * p + 4);
  if (gcd(disc, n) != 1) {
    OutPrintf("%%!%% The discriminant of the algebra is not prime to N\n");
    return false;
  }
  QuadAlgebraFromParam(alg, w, zn);
  return true;
}

// (x, y) := alpha(t) = (t + T)/(t + conj T), an element of norm 1, when the norm of t + T is
// invertible; false otherwise.
bool Candidate(Residue& x, Residue& y, QuadAlgebra& alg, uint64_t t, Zn& zn) {
  Residue tr = ZnNew(zn), u = ZnNew(zn), inv = ZnNew(zn);
  ZnSetInt(tr, t, zn);
  ZnSquare(u, tr, zn);
  ZnMult(inv, alg.a, tr, zn);
  ZnAdd(u, inv, zn);
  ZnSub(u, alg.b, zn);
  if (!ZnInverse(inv, u, zn)) {
    OutPrintf("%%!%% The norm of the candidate %llu is not invertible\n",
              static_cast<unsigned long long>(t));
    return false;
  }
  QuadCandidate(x, y, alg, t, zn);
  return true;
}

// N + 1 completely factored: for every prime q with its witness v, alpha(v)^(N+1) = 1 and
// alpha(v)^((N+1)/q) - 1 is not 0 modulo any prime factor of N.
int CheckConditionIII(const BigNat& N, const std::vector<BigNat>& primes,
                      const std::vector<uint64_t>& witnesses, QuadAlgebra& alg, Zn& zn) {
  const mpz_class np1 = IntFromNat(N) + 1;
  Residue x = ZnNew(zn), y = ZnNew(zn), bx = ZnNew(zn), by = ZnNew(zn);
  Residue r = ZnNew(zn), d = ZnNew(zn);
  ZnSetInt(r, 1, zn);
  for (size_t i = 0; i < primes.size(); ++i) {
    const mpz_class q = IntFromNat(primes[i]);
    if (np1 % q != 0) {
      OutPrintf("%%!%% Error in ConditionIII: not a divisor\n");
      return 4;
    }
    if (!Candidate(x, y, alg, witnesses[i], zn)) return 0;
    QuadPow(bx, by, x, y, alg, NatFromInt(np1 / q), zn);
    if (QuadIsOne(bx, by)) {
      OutPrintf("%%!%% y=1\n(");
      OutPrintf("%s, %s)\n", Decimal(bx).c_str(), Decimal(by).c_str());
      return 4;
    }
    QuadPow(x, y, bx, by, alg, primes[i], zn);
    if (!QuadIsOne(x, y)) {
      OutPrintf("%%!%% N is not a Lucas-psp\n");
      return 3;
    }
    ZnAssign(d, bx, zn);
    ZnSubInt(d, 1, zn);
    ZnMult(r, r, ZnIsZero(d) ? by : d, zn);
  }
  if (!ZnInverse(d, r, zn)) {
    OutPrintf("%%!%% Gcd nontrivial, please check\n");
    OutPrintf("%s\n", Decimal(d).c_str());
    return 3;
  }
  return 1;
}

// N + 1 = 2*q*e with q prime and (2q - 1)^2 > N: alpha(v)^((N+1)/2) = -1, alpha(v)^e != -1.
int CheckCLTheorem15(const BigNat& N, uint64_t v, const BigNat& q, QuadAlgebra& alg, Zn& zn) {
  const mpz_class n = IntFromNat(N), qz = IntFromNat(q);
  if (!NPlusOneSizeTest(N, q)) {
    OutPrintf("%%!%% (2q-1)^2 <= N: q is too small\n");
    return 0;
  }
  if ((n + 1) % (2 * qz) != 0) {
    OutPrintf("%%!%% Error in CLTheorem15: not a divisor\n");
    return 4;
  }
  Residue x = ZnNew(zn), y = ZnNew(zn);
  if (!Candidate(x, y, alg, v, zn)) return 0;
  QuadPow(x, y, x, y, alg, NatFromInt((n + 1) / (2 * qz)), zn);
  if (QuadIsMinusOne(x, y, zn)) {
    OutPrintf("%%!%% y=-1\n");
    return 4;
  }
  QuadPow(x, y, x, y, alg, q, zn);
  if (QuadIsMinusOne(x, y, zn)) return 1;
  OutPrintf("%%!%% N is not a Lucas-psp\n");
  return 3;
}

}  // namespace

bool ReadNplus1(CertReader& in, RecordData& r) {
  const int bound = ListBound(r.N);
  if (!in.ReadInt(r.h) || !in.ReadFactorList(r.list, bound) || !in.ReadNumber(r.w) ||
      !in.ReadWitnessList(r.values, bound))
    return false;
  r.kind = ClassicalKindOf(1, r.h);
  r.sets_oldm = true;
  r.oldm = NatFromInt(IntFromNat(r.N) + 1);
  return true;
}

void VerifyNplus1(const RecordData& r, RecordOutcome& out) {
  const BigNat& N = r.N;
  if (r.kind != ClassicalKind::kNPlus1Factored && r.kind != ClassicalKind::kNPlus1Theorem15) {
    OutPrintf("%%W%% Case h=%d unknown\n", r.h);
    return;
  }
  if (!OddModulus(N)) return;
  std::vector<BigNat> primes;
  BigNat R;
  uint64_t param;
  if (!CompleteFactorList(r.oldm, r.list, primes, R, out) || !WitnessValue(r.w, param)) return;
  Zn zn = ZnCreate(N);
  QuadAlgebra alg;
  if (!AlgebraOfWitness(alg, param, N, zn)) return;
  std::vector<uint64_t> values;
  if (r.kind == ClassicalKind::kNPlus1Theorem15) {
    if (WitnessValues(r.values, 1, values)) out.code = CheckCLTheorem15(N, values[0], R, alg, zn);
    return;
  }
  if (WitnessValues(r.values, primes.size(), values))
    out.code = CheckConditionIII(N, primes, values, alg, zn);
}

}  // namespace orpa
