#include "core/cert/primo_output.h"

#include <cstdio>

#include "core/bignum/smin.h"
#include "core/classical/lucas_v.h"
#include "core/common/build_info.h"
#include "core/common/output.h"
#include "core/common/settings.h"
#include "core/curves/ec_mul.h"
#include "core/modular/zn.h"

namespace orpa {

namespace {

// Witnesses and points tried per step before the step is given up.
constexpr int kPrimoTries = 1000;

// "$" and upper-case hexadecimal digits, "-$" for a negative value, "0" for zero.
std::string Hex(const BigInt& v) {
  if (v == 0) return "0";
  BigInt a = abs(v);
  return std::string(v < 0 ? "-$" : "$") + a.get_str(-16);
}

void Key(std::string& out, const char* key, const BigInt& v) {
  out += key;
  out += '=';
  out += Hex(v);
  out += '\n';
}

BigInt PowMod(const BigInt& b, const BigInt& e, const BigInt& n) {
  BigInt r;
  mpz_powm(r.get_mpz_t(), b.get_mpz_t(), e.get_mpz_t(), n.get_mpz_t());
  return r;
}

int Jacobi(const BigInt& a, const BigInt& n) {
  return mpz_jacobi(IntMod(a, n).get_mpz_t(), n.get_mpz_t());
}

// The representative of x mod n in [-(n-1)/2, (n-1)/2] (n odd).
BigInt Centred(const BigInt& x, const BigInt& n) {
  BigInt r = IntMod(x, n);
  return r > n / 2 ? r - n : r;
}

bool Refuse(int k, const char* why) {
  OutPrintf("%%!%% Step %d cannot be written in Primo format: %s\n", k, why);
  return false;
}

// Whether the point P = (TL, L^2) of y^2 = x^3 + aL^2 x + bL^3 (N prime), the point the
// format's elliptic test makes of T, has [S]P != O and, unless order_known, [R][S]P = O.
bool PointFits(const BigInt& N, const BigInt& a, const BigInt& b, const BigInt& T, const BigInt& L,
               const BigInt& S, const BigInt& R, bool order_known) {
  Zn zn = ZnCreate(NatFromInt(N));
  ZnMtyInit(zn, zn.nl);
  zn.mty = 0;
  EcModCurve E = EcModCurveNew(zn);
  ZnFromBigInt(E.a, a * L * L, zn);
  ZnFromBigInt(E.b, b * L * L * L, zn);
  EcModPoint P = EcModPointNew(zn), Q = EcModPointNew(zn);
  ZnFromBigInt(P.x, T * L, zn);
  ZnFromBigInt(P.y, L * L, zn);
  if (!EcModMul(Q, NatFromInt(S), P, E, zn) || !Q.finite) return false;
  if (order_known) return true;
  if (!EcModMul(P, NatFromInt(R), Q, E, zn)) return false;
  return !P.finite;
}

// Whether the step was proved by a point of order R itself: the proof list is R alone.
bool ProvedByPointOfOrderR(const cert& c, const BigInt& R) {
  const Factor* f = c.proof.get();
  return f && !f->next && f->e == 1 && IntFromNat(f->f) == R && c.P.finite && !c.P.x.d.empty();
}

void EcKeys(std::string& out, const BigInt& S, const BigInt& W, const BigInt& a, const BigInt& b,
            const BigInt& T, const BigInt& N) {
  Key(out, "S", S);
  Key(out, "W", W);
  Key(out, "A", Centred(a, N));
  Key(out, "B", Centred(b, N));
  Key(out, "T", T);
}

// The elliptic test of a complex-multiplication step of order m.
bool EcSection(std::string& out, const cert& c, const BigInt& N, const BigInt& R, int k) {
  const BigInt m = IntFromNat(c.m);
  if (IntMod(m, R) != 0) return Refuse(k, "the next number does not divide the order");
  const BigInt S = m / R, W = N + 1 - m;
  if (W * W >= 4 * N) return Refuse(k, "the order is outside the Hasse interval");
  if (mpz_even_p(R.get_mpz_t()) || !ExceedsQuarticBound(R, N))
    return Refuse(k, "the next number is even or not above (N^(1/4) + 1)^2");
  const BigInt a = c.E.a.d.empty() ? BigInt(0) : ZnToBigInt(c.E.a);
  const BigInt b = c.E.b.d.empty() ? BigInt(0) : ZnToBigInt(c.E.b);
  if (IntMod(4 * a * a * a + 27 * b * b, N) == 0) return Refuse(k, "the curve is singular");
  // T = x(P) for the point P of order R that the proving phase found on this curve: the format's
  // point is then +-P, for which [R][S]P = O is what that phase showed (R*P = O, P finite).
  if (ProvedByPointOfOrderR(c, R)) {
    const BigInt T = ZnToBigInt(c.P.x), L = IntMod(T * T * T + a * T + b, N);
    if (L != 0 && Jacobi(L, N) == 1 && PointFits(N, a, b, T, L, S, R, true)) {
      EcKeys(out, S, W, a, b, T, N);
      return true;
    }
  }
  for (long t = 0; t < kPrimoTries; ++t) {
    const BigInt T = t;
    const BigInt L = IntMod(T * T * T + a * T + b, N);
    // A non-zero square L makes the format's curve isomorphic to ours.
    if (L == 0 || Jacobi(L, N) != 1) continue;
    if (!PointFits(N, a, b, T, L, S, R, false)) continue;
    EcKeys(out, S, W, a, b, T, N);
    return true;
  }
  return Refuse(k, "no T gives a point of order R");
}

// S = M/R for M = N -/+ 1 with the format's conditions: S even, R odd and R > S.
bool ClassicalS(BigInt& S, const BigInt& M, const BigInt& R, int k) {
  if (IntMod(M, R) != 0) return Refuse(k, "the next number does not divide N -/+ 1");
  S = M / R;
  if (mpz_odd_p(S.get_mpz_t()) || mpz_even_p(R.get_mpz_t()) || R <= S)
    return Refuse(k, "the next number is not odd and larger than S");
  return true;
}

bool NMinus1Section(std::string& out, const BigInt& N, const BigInt& R, int k) {
  BigInt S;
  if (!ClassicalS(S, N - 1, R, k)) return false;
  for (long w = 2; w < kPrimoTries; ++w) {
    const BigInt B = w;
    if (PowMod(B, N - 1, N) != 1) continue;
    if (gcd(IntMod(PowMod(B, S, N) - 1, N), N) != 1) continue;
    Key(out, "S", S);
    Key(out, "B", B);
    return true;
  }
  return Refuse(k, "no base B found");
}

bool NPlus1Section(std::string& out, const BigInt& N, const BigInt& R, int k) {
  BigInt S;
  if (!ClassicalS(S, N + 1, R, k)) return false;
  for (long w = 2; w < kPrimoTries; ++w) {
    const BigInt Q = w, P = w % 2 + 1;
    if (Jacobi(Q, N) != -1 || Jacobi(P * P - 4 * Q, N) != -1) continue;
    if (LucasV(P, Q, (N + 1) / 2, N) != 0) continue;
    if (gcd(LucasV(P, Q, S / 2, N), N) != 1) continue;
    Key(out, "S", S);
    Key(out, "Q", Q);
    return true;
  }
  return Refuse(k, "no parameter Q found");
}

bool BelowWord(const BigInt& x) {
  return mpz_sizeinbase(x.get_mpz_t(), 2) <= 64;
}

size_t Digits(const BigInt& x, int base) {
  return x.get_str(base).size();
}

}  // namespace

bool BuildPrimoCertificate(std::string& text, const char* label, const cert* tabcert, int ncert,
                           const BigNat& n) {
  std::string tests;
  int count = 0;
  BigInt N = IntFromNat(n);
  // Record ncert is the final prime (at most 100), so every step above 2^64 has a next one.
  for (int k = 0; k < ncert && !BelowWord(N); ++k) {
    const cert& c = tabcert[k];
    if (IntFromNat(ZnModulus(c.N)) != N) return Refuse(k, "the chain is broken");
    const BigInt R = IntFromNat(ZnModulus(tabcert[k + 1].N));
    tests += "\n[" + std::to_string(++count) + "]\n";
    const StepFamily family = FamilyOf(c);
    bool ok = family == StepFamily::kCm        ? EcSection(tests, c, N, R, k)
              : family == StepFamily::kNMinus1 ? NMinus1Section(tests, N, R, k)
                                               : NPlus1Section(tests, N, R, k);
    if (!ok) return false;
    N = R;
  }
  if (!BelowWord(N)) return Refuse(ncert, "the chain ends above 2^64");

  const BigInt n0 = IntFromNat(n);
  text = "[PRIMO - Primality Certificate]\nFormat=4\n";
  text += "TestCount=" + std::to_string(count) + "\n";
  text += "\n[Comments]\n";
  text += std::string("Certified by orpa version ") + OrpaVersion() + "\n";
  if (label[0] != '\0') text += std::string(label) + "\n";
  text += "\n[Candidate]\nN=" + Hex(n0) + "\n";
  text += "HexadecimalSize=" + std::to_string(Digits(n0, 16)) + "\n";
  text += "DecimalSize=" + std::to_string(Digits(n0, 10)) + "\n";
  text += "BinarySize=" + std::to_string(mpz_sizeinbase(n0.get_mpz_t(), 2)) + "\n";
  text += tests;
  return true;
}

std::string PrimoAppendName(const std::string& file, int i) {
  return i <= 1 ? file : file + "." + std::to_string(i);
}

}  // namespace orpa
