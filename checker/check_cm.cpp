// The complex-multiplication record: a point of proven order s > (N^(1/4) + 1)^2.
#include <cstdio>

#include "checker/checks.h"
#include "checker/ec_guarded.h"
#include "checker/quartic_bound.h"
#include "core/common/output.h"
#include "core/modular/zn.h"

namespace orpa {

namespace {

// x := v mod N in Montgomery form.
void SetMty(Residue& x, const BigNat& v, Zn& zn) {
  ZnSetNat(x, v, zn);
  ZnToMty(x, x, zn);
}

int ZeroDivisorMet() {
  OutPrintf("%%!%% A point multiplication met a zero divisor of N\n");
  return 0;
}

// s := the product of p^e over the list; false when it exceeds limit (no point of a curve
// modulo a prime factor of N can have such an order, so the record could not hold).
bool ProvenOrder(mpz_class& s, const std::vector<ReadFactor>& proof, const mpz_class& limit) {
  s = 1;
  for (const ReadFactor& f : proof) {
    mpz_class p = IntFromNat(f.p);
    for (int i = 0; i < f.e; ++i) {
      s *= p;
      if (s > limit) return false;
    }
  }
  return true;
}

// The order of (x, y) on y^2 = x^3 + a*x + b modulo N is exactly s, the product of the proof
// list, and s > (N^(1/4) + 1)^2: then every prime factor of N exceeds sqrt(N).
int CheckOrder(const BigNat& N, const BigNat& a, const BigNat& b, const BigNat& x, const BigNat& y,
               const std::vector<ReadFactor>& proof, RecordOutcome& out) {
  mpz_class n = IntFromNat(N);
  if (n < 5 || gcd(n, mpz_class(6)) != 1) {
    OutPrintf("%%!%% N is not prime to 6\n");
    return 0;
  }
  for (const ReadFactor& f : proof) {
    if (!RelyOnPrime(f.p, out)) return 0;
  }
  mpz_class s;
  if (!ProvenOrder(s, proof, n + 1 + 2 * (mpz_class(sqrt(n)) + 1))) {
    OutPrintf("%%!%% s too large\n");
    return 0;
  }
  if (!AboveQuarticBound(s, n)) {
    OutPrintf("%%!%% s too small\n");
    return 4;
  }

  Zn zn = ZnCreate(N);
  ZnMtyInit(zn, zn.nl);
  Residue A = ZnNew(zn), B = ZnNew(zn), X = ZnNew(zn), Y = ZnNew(zn);
  Residue t = ZnNew(zn), u = ZnNew(zn);
  SetMty(A, a, zn);
  SetMty(B, b, zn);
  SetMty(X, x, zn);
  SetMty(Y, y, zn);
  ZnSquare(t, A, zn);
  ZnMult(t, t, A, zn);
  ZnMultInt(t, 4, zn);
  ZnSquare(u, B, zn);
  ZnMultInt(u, 27, zn);
  ZnAdd(t, u, zn);
  if (!ZnInverse(u, t, zn)) {
    OutPrintf("%%!%% The curve is singular modulo N\n");
    return 0;
  }
  ZnSquare(t, X, zn);
  ZnAdd(t, A, zn);
  ZnMult(t, t, X, zn);
  ZnAdd(t, B, zn);
  ZnSquare(u, Y, zn);
  if (!ZnEqual(t, u)) {
    OutPrintf("%%!%% The point is not on the curve\n");
    return 0;
  }

  EcGuarded ec(A, zn);
  EcJacobian Q = ec.NewPoint(), R = ec.NewPoint();
  for (const ReadFactor& f : proof) {
    mpz_class k = s / IntFromNat(f.p);
    if (!ec.Mul(Q, X, Y, NatFromInt(k))) return ZeroDivisorMet();
    if (ZnIsZero(Q.Z)) {
      OutPrintf("%%!%% Wrong order\n");
      return 4;
    }
    if (!ec.ToAffine(t, u, Q) || !ec.Mul(R, t, u, f.p)) return ZeroDivisorMet();
    if (!ZnIsZero(R.Z)) {
      OutPrintf("%%!%% Wrong order\n");
      return 3;
    }
  }
  return 1;
}

}  // namespace

bool ReadCM(CertReader& in, RecordData& r) {
  const int bound = ListBound(r.N);
  if (!in.ReadInt(r.h) || !in.ReadNumber(r.m) || !in.ReadFactorList(r.list, bound) ||
      !in.ReadNumber(r.a) || !in.ReadNumber(r.b) || !in.ReadNumber(r.x) || !in.ReadNumber(r.y) ||
      !in.ReadFactorList(r.proof, bound))
    return false;
  r.sets_oldm = true;
  r.oldm = r.m;
  return true;
}

void VerifyCM(const RecordData& r, RecordOutcome& out) {
  out.code = CheckOrder(r.N, r.a, r.b, r.x, r.y, r.proof, out);
}

}  // namespace orpa
