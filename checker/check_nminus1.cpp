// The N - 1 records: complete factorisation (h = 1), one large prime (h = 3) and the
// primitive-root certificate of the final small prime (h = 0).
#include <cstdio>

#include "checker/classical_common.h"
#include "core/modular/zn.h"
#include "core/modular/zn_exp.h"

namespace orpa {

bool CompleteFactorList(const BigNat& M, const std::vector<ReadFactor>& list,
                        std::vector<BigNat>& primes, BigNat& cofactor, RecordOutcome& out) {
  primes.clear();
  for (const ReadFactor& f : list) {
    if (!RelyOnPrime(f.p, out)) return false;
  }
  mpz_class r = IntFromNat(M);
  for (const ReadFactor& f : list) {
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
    printf("%%!%% %zu witnesses for %zu primes\n", list.size(), count);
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
    printf("%%!%% N must be odd and at least 3\n");
    return false;
  }
  return true;
}

namespace {

// Powers of one-digit bases modulo N in Montgomery form.
class MtyPowers {
 public:
  explicit MtyPowers(const BigNat& N) : zn_(ZnCreate(N)) {
    ZnMtyInit(zn_, zn_.nl);
    one_ = ZnNew(zn_);
    ZnSetInt(one_, 1, zn_);
    ZnToMty(one_, one_, zn_);
    minus_one_ = ZnDup(one_);
    ZnNeg(minus_one_, zn_);
  }
  // z := a^e for e >= 1.
  void Pow(Residue& z, uint64_t a, const BigNat& e) {
    ZnSetInt(z, a, zn_);
    ZnToMty(z, z, zn_);
    ZnExp(z, z, 0, e, zn_);
  }
  void Pow(Residue& z, const Residue& x, const BigNat& e) { ZnExp(z, x, 0, e, zn_); }
  bool IsOne(const Residue& x) const { return ZnEqual(x, one_); }
  bool IsMinusOne(const Residue& x) const { return ZnEqual(x, minus_one_); }
  Residue New() const { return ZnNew(zn_); }

 private:
  Zn zn_;
  Residue one_, minus_one_;
};

// N - 1 completely factored: for every prime p with its witness a, a^(N-1) = 1 and
// a^((N-1)/p) != 1, so the order of the units modulo N is a multiple of N - 1.
int Theorem1(const BigNat& N, const std::vector<BigNat>& primes,
             const std::vector<uint64_t>& witnesses) {
  mpz_class nm1 = IntFromNat(N) - 1;
  MtyPowers pw(N);
  Residue b = pw.New(), c = pw.New();
  int result = 1;
  for (size_t i = 0; i < primes.size(); ++i) {
    mpz_class p = IntFromNat(primes[i]);
    if (nm1 % p != 0) {
      printf("%%!%% Error in Theorem 1\n");
      return 0;
    }
    pw.Pow(b, witnesses[i], NatFromInt(nm1 / p));
    if (pw.IsOne(b)) {
      printf("%%!%% Error b=1\n");
      return 4;
    }
    pw.Pow(c, b, primes[i]);
    if (!pw.IsOne(c)) {
      printf("%%!%% N is not a psp %llu\n", static_cast<unsigned long long>(witnesses[i]));
      result = 3;
    }
  }
  return result;
}

// N - 1 = 2*q*r with q prime and (2q + 1)^2 > N: a^((N-1)/2) = -1 and a^r != -1.
int CheckTheorem3(const BigNat& N, uint64_t a, const BigNat& q) {
  mpz_class n = IntFromNat(N), qz = IntFromNat(q);
  if ((2 * qz + 1) * (2 * qz + 1) <= n) {
    printf("%%!%% (2q+1)^2 <= N: q is too small\n");
    return 0;
  }
  if ((n - 1) % (2 * qz) != 0) {
    printf("Error, p does not divide N-1\n");
    return 0;
  }
  MtyPowers pw(N);
  Residue y = pw.New();
  pw.Pow(y, a, NatFromInt((n - 1) / (2 * qz)));
  if (pw.IsMinusOne(y)) {
    printf("%%!%% a^(m/2) = -1\n");
    return 0;
  }
  pw.Pow(y, y, q);
  if (pw.IsMinusOne(y)) return 1;
  printf("N is not a epsp\n");
  return 3;
}

}  // namespace

void CheckNminus1(CertReader& in, const BigNat& N, RecordOutcome& out) {
  int h;
  if (!in.ReadInt(h)) return;
  if (h == 0) {
    std::vector<BigNat> values;
    if (!in.ReadWitnessList(values, kSmallCertMax)) return;
    out.small_prime = true;
    out.code = CheckSmallPrime(values, N);
    return;
  }
  std::vector<ReadFactor> list;
  std::vector<BigNat> witnesses;
  const int bound = ListBound(N);
  if (!in.ReadFactorList(list, bound) || !in.ReadWitnessList(witnesses, bound)) return;
  out.sets_oldm = true;
  mpz_class nm1 = IntFromNat(N) - 1;
  out.oldm = NatFromInt(nm1 > 0 ? nm1 : mpz_class(0));
  if (h != 1 && h != 3) {
    printf("NYI\n");
    return;
  }
  if (!OddModulus(N)) return;
  std::vector<BigNat> primes;
  BigNat R;
  if (!CompleteFactorList(out.oldm, list, primes, R, out)) return;
  std::vector<uint64_t> values;
  if (h == 1) {
    if (WitnessValues(witnesses, primes.size(), values)) out.code = Theorem1(N, primes, values);
    return;
  }
  if (WitnessValues(witnesses, 1, values)) out.code = CheckTheorem3(N, values[0], R);
}

}  // namespace orpa
