// The N - 1 records: complete factorisation (h = 1), one large prime (h = 3) and the
// primitive-root certificate of the final small prime (h = 0).
#include <cstdio>

#include "checker/classical_common.h"
#include "core/classical/classical_util.h"
#include "core/classical/nminus1.h"
#include "core/common/output.h"
#include "core/modular/zn.h"

namespace orpa {

// Strips every listed prime from M and treats what is left as one more prime, so M = 60 with the
// list 2, 3 leaves cofactor 5 and primes = 5, 2, 3. Witnesses are matched by index, so the
// cofactor's comes first; a cofactor of 1 takes no place in primes.
bool CompleteFactorList(const BigNat& M, const std::vector<ReadFactor>& list,
                        std::vector<BigNat>& primes, BigNat& cofactor, RecordOutcome& out) {
  primes.clear();
  for (const ReadFactor& f : list) {
    if (!RelyOnPrime(f.p, out)) return false;
  }
  mpz_class r = IntFromNat(M);
  for (const ReadFactor& f : list) {
    // The listed exponent is not consulted: all powers of p go. A p that does not divide M passes
    // through here and is refused later by the divisibility test in Theorem1.
    mpz_class p = IntFromNat(f.p);
    while (r % p == 0) r /= p;
  }
  cofactor = NatFromInt(r);
  if (r != 1) {
    if (!RelyOnPrime(cofactor, out)) return false;
    primes.push_back(cofactor);
  }
  for (const ReadFactor& f : list) primes.push_back(f.p);
  return true;
}

bool WitnessValues(const std::vector<BigNat>& list, size_t count, std::vector<uint64_t>& values) {
  if (list.size() != count) {
    OutPrintf("%%!%% %zu witnesses for %zu primes\n", list.size(), count);
    return false;
  }
  values.resize(count);
  for (size_t i = 0; i < count; ++i) {
    if (!WitnessValue(list[i], values[i])) return false;
  }
  return true;
}

bool OddModulus(const BigNat& N) {
  if (NatBits(N) < 2 || N.d[0] % 2 == 0) {
    OutPrintf("%%!%% N must be odd and at least 3\n");
    return false;
  }
  return true;
}

namespace {

// N - 1 completely factored: for every prime p with its witness a, a^(N-1) = 1 and
// a^((N-1)/p) != 1, so the order of the units modulo N is a multiple of N - 1.
int Theorem1(const BigNat& N, const std::vector<BigNat>& primes,
             const std::vector<uint64_t>& witnesses) {
  mpz_class nm1 = IntFromNat(N) - 1;
  Zn zn = ZnCreate(N);
  Residue b = ZnNew(zn), c = ZnNew(zn);
  int result = 1;
  for (size_t i = 0; i < primes.size(); ++i) {
    mpz_class p = IntFromNat(primes[i]);
    if (nm1 % p != 0) {
      OutPrintf("%%!%% Error in Theorem 1\n");
      return 0;
    }
    // b^p is a^(N-1), so one power serves both conditions. For N = 7, p = 3, a = 3: b = 3^2 = 2,
    // which is not 1, and 2^3 = 8 = 1.
    PowInt(b, witnesses[i], NatFromInt(nm1 / p), zn);
    if (ZnIsOne(b)) {
      OutPrintf("%%!%% Error b=1\n");
      return 4;
    }
    PowResidue(c, b, primes[i], zn);
    if (!ZnIsOne(c)) {
      OutPrintf("%%!%% N is not a psp %llu\n", static_cast<unsigned long long>(witnesses[i]));
      // The loop goes on after this, so a later prime can still turn the result into 0 or 4.
      result = 3;
    }
  }
  return result;
}

// N - 1 = 2*q*r with q prime and (2q + 1)^2 > N: a^((N-1)/2) = -1 and a^r != -1.
int CheckTheorem3(const BigNat& N, uint64_t a, const BigNat& q) {
  mpz_class n = IntFromNat(N), qz = IntFromNat(q);
  if (!LucasApplyTh3(N, q)) {
    OutPrintf("%%!%% (2q+1)^2 <= N: q is too small\n");
    return 0;
  }
  if ((n - 1) % (2 * qz) != 0) {
    OutPrintf("Error, p does not divide N-1\n");
    return 0;
  }
  Zn zn = ZnCreate(N);
  Residue y = ZnNew(zn);
  // With e = (N-1)/(2q), y = a^e is tested first and then raised to q, giving a^((N-1)/2). For N =
  // 23, q = 11, a = 5: e = 1, y = 5, and 5^11 = -1.
  PowInt(y, a, NatFromInt((n - 1) / (2 * qz)), zn);
  if (ZnIsMinusOne(y, zn)) {
    OutPrintf("%%!%% a^(m/2) = -1\n");
    return 0;
  }
  PowResidue(y, y, q, zn);
  if (ZnIsMinusOne(y, zn)) return 1;
  OutPrintf("N is not a epsp\n");
  return 3;
}

}  // namespace

bool ReadNminus1(CertReader& in, RecordData& r) {
  if (!in.ReadInt(r.h)) return false;
  r.kind = ClassicalKindOf(-1, r.h);
  if (r.kind == ClassicalKind::kSmallPrime) return in.ReadWitnessList(r.values, kSmallCertMax);
  const int bound = ListBound(r.N);
  if (!in.ReadFactorList(r.list, bound) || !in.ReadWitnessList(r.values, bound)) return false;
  r.sets_oldm = true;
  mpz_class nm1 = IntFromNat(r.N) - 1;
  r.oldm = NatFromInt(nm1 > 0 ? nm1 : mpz_class(0));
  return true;
}

void VerifyNminus1(const RecordData& r, RecordOutcome& out) {
  const BigNat& N = r.N;
  if (r.kind == ClassicalKind::kSmallPrime) {
    out.small_prime = true;
    out.code = CheckSmallPrime(r.values, N);
    return;
  }
  if (r.kind != ClassicalKind::kNMinus1Factored && r.kind != ClassicalKind::kNMinus1Theorem3) {
    OutPrintf("NYI\n");
    return;
  }
  if (!OddModulus(N)) return;
  std::vector<BigNat> primes;
  BigNat R;
  if (!CompleteFactorList(r.oldm, r.list, primes, R, out)) return;
  std::vector<uint64_t> values;
  if (r.kind == ClassicalKind::kNMinus1Factored) {
    if (WitnessValues(r.values, primes.size(), values)) out.code = Theorem1(N, primes, values);
    return;
  }
  if (WitnessValues(r.values, 1, values)) out.code = CheckTheorem3(N, values[0], R);
}

}  // namespace orpa
