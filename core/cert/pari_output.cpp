#include "core/cert/pari_output.h"

#include "core/bignum/smin.h"
#include "core/common/output.h"
#include "core/curves/ec_mul.h"
#include "core/modular/zn.h"

namespace orpa {

namespace {

// Abscissae tried per step before the step is given up.
constexpr int kPariTries = 1000;

bool Refuse(int k, const char* why) {
  OutPrintf("%%!%% Step %d cannot be written in PARI format: %s\n", k, why);
  return false;
}

bool BelowWord(const BigInt& x) {
  return mpz_sizeinbase(x.get_mpz_t(), 2) <= 64;
}

// The curve y^2 = x^3 + a x + b modulo the prime N and a point on it.
struct Step {
  BigInt a, x, y;
};

// Whether P = (x, y) on y^2 = x^3 + a x + b (N prime) has [s]P != O and [q][s]P = O.
bool PointFits(const BigInt& N, const BigInt& a, const BigInt& b, const BigInt& x, const BigInt& y,
               const BigInt& s, const BigInt& q) {
  Zn zn = ZnCreate(NatFromInt(N));
  ZnMtyInit(zn, zn.nl);
  zn.mty = 0;
  EcModCurve E = EcModCurveNew(zn);
  ZnFromBigInt(E.a, a, zn);
  ZnFromBigInt(E.b, b, zn);
  EcModPoint P = EcModPointNew(zn), Q = EcModPointNew(zn);
  ZnFromBigInt(P.x, x, zn);
  ZnFromBigInt(P.y, y, zn);
  if (!EcModMul(Q, NatFromInt(s), P, E, zn) || !Q.finite) return false;
  if (!EcModMul(P, NatFromInt(q), Q, E, zn)) return false;
  return !P.finite;
}

// A point for the step: the proving phase's point when it is on the curve and fits, else
// P = (TL, L^2) on the curve y^2 = x^3 + a L^2 x + b L^3 for the least T >= 0 with L = T^3 + aT
// + b a non-zero square (that curve is then isomorphic to ours) and a point that fits.
bool FindPoint(Step& st, const cert& c, const BigInt& N, const BigInt& s, const BigInt& q) {
  const BigInt a = c.E.a.d.empty() ? BigInt(0) : ZnToBigInt(c.E.a);
  const BigInt b = c.E.b.d.empty() ? BigInt(0) : ZnToBigInt(c.E.b);
  if (IntMod(4 * a * a * a + 27 * b * b, N) == 0) return false;
  if (c.P.finite && !c.P.x.d.empty() && !c.P.y.d.empty()) {
    const BigInt x = ZnToBigInt(c.P.x), y = ZnToBigInt(c.P.y);
    if (IntMod(y * y - x * x * x - a * x - b, N) == 0 && PointFits(N, a, b, x, y, s, q)) {
      st = Step{a, x, y};
      return true;
    }
  }
  for (long t = 0; t < kPariTries; ++t) {
    const BigInt T = t, L = IntMod(T * T * T + a * T + b, N);
    if (L == 0 || mpz_jacobi(L.get_mpz_t(), N.get_mpz_t()) != 1) continue;
    const BigInt a2 = IntMod(a * L * L, N), x = IntMod(T * L, N), y = IntMod(L * L, N);
    if (!PointFits(N, a2, IntMod(b * L * L * L, N), x, y, s, q)) continue;
    st = Step{a2, x, y};
    return true;
  }
  return false;
}

}  // namespace

bool BuildPariCertificate(std::string& text, const cert* tabcert, int ncert, const BigNat& n) {
  BigInt N = IntFromNat(n);
  if (BelowWord(N)) {
    text = N.get_str() + "\n";
    return true;
  }
  std::string steps;
  // Record ncert is the final prime (at most 100), so every step above 2^64 has a next one.
  for (int k = 0; k < ncert && !BelowWord(N); ++k) {
    const cert& c = tabcert[k];
    if (IntFromNat(ZnModulus(c.N)) != N) return Refuse(k, "the chain is broken");
    if (FamilyOf(c) != StepFamily::kCm) return Refuse(k, "it is not an elliptic step");
    const BigInt q = IntFromNat(ZnModulus(tabcert[k + 1].N)), m = IntFromNat(c.m);
    if (IntMod(m, q) != 0) return Refuse(k, "the next number does not divide the order");
    if (!ExceedsQuarticBound(q, N))
      return Refuse(k, "the next number is not above (N^(1/4) + 1)^2");
    const BigInt s = m / q, t = N + 1 - m;
    Step st;
    if (!FindPoint(st, c, N, s, q)) return Refuse(k, "no point of order q found");
    if (!steps.empty()) steps += ", ";
    steps += "[" + N.get_str() + ", " + t.get_str() + ", " + s.get_str() + ", " + st.a.get_str() +
             ", [" + st.x.get_str() + ", " + st.y.get_str() + "]]";
    N = q;
  }
  if (!BelowWord(N)) return Refuse(ncert, "the chain ends above 2^64");
  text = "[" + steps + "]\n";
  return true;
}

}  // namespace orpa
