// core/poly/pm_poly.h — polynomials with residue coefficients modulo N: storage, elementary
// operations, products, plain division, gcd and powering modulo a polynomial.
//
// Every operation takes the Zn context last. Results go into caller-allocated polynomials
// whose capacity (`size`) the caller chose large enough; capacity is never checked. An
// operation that returns a status returns 1 on success and 0 when a leading coefficient
// cannot be inverted (N composite); the non-invertible residue (its gcd with N) is then left
// in the constant coefficient of the result named in the comment.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/bignum/bignat.h"
#include "core/common/settings.h"
#include "core/modular/zn.h"

namespace orpa {

struct PreFft;  // cached transforms, core/poly/pm_fft.h
struct PreFftDeleter {
  void operator()(PreFft* p) const;
};

// A polynomial of capacity degree `size`: coefficients coef[0..size] exist, coef[i] is the
// coefficient of X^i, those above `deg` are not part of the value. A view (PmView) points into
// another polynomial's coefficients and owns nothing; it must not outlive that polynomial.
struct PmPoly {
  int deg = 0;
  int size = 0;
  Residue* coef = nullptr;
  std::unique_ptr<PmPoly> recip;                  // floor(X^(2 deg)/this), owned
  std::unique_ptr<PreFft, PreFftDeleter> prefft;  // cached transforms, owned
  std::vector<Residue> store;                     // the owned coefficients (empty for a view)

  PmPoly() = default;
  PmPoly(PmPoly&&) = default;
  PmPoly& operator=(PmPoly&&) = default;
  PmPoly(const PmPoly&) = delete;
  PmPoly& operator=(const PmPoly&) = delete;

  Residue& operator[](int i) { return coef[i]; }
  const Residue& operator[](int i) const { return coef[i]; }
  Residue& lead() { return coef[deg]; }
  const Residue& lead() const { return coef[deg]; }
};

// The module's settings are settings.pm (PmSettings, core/common/settings.h).

// Digit count of N in 32-bit units, the k of every size threshold of this module.
int PmDigits(const Zn& zn);

// ---- storage ----
PmPoly PmNew(int d, const Zn& zn);              // capacity d, d + 1 zero coefficients, deg 0
PmPoly PmView(PmPoly& p, int offset, int deg);  // coefficients offset.. of p, degree deg
PmPoly PmDup(const PmPoly& s, const Zn& zn);    // PmNew(s.size) then PmCopy; no attachments
void PmZero(PmPoly& p, int d, const Zn& zn);    // coefficients 0..d := 0, deg := 0
// D := S (D needs capacity S.deg). Attachments of D describe its old value and are dropped.
void PmCopy(PmPoly& d, const PmPoly& s, const Zn& zn);
// Drops the reciprocal and the cached transforms (call before changing a modulus in place).
void PmDropAttachments(PmPoly& p);
void PmNormalize(PmPoly& p);    // lowers deg over zero leading coefficients
int PmIsZero(const PmPoly& p);  // the zero constant

// "c*X^d+...+c0" on standard output (non-zero middle terms only).
void PmPrint(const PmPoly& p);
void PmToMty(PmPoly& p, Zn& zn);    // coefficients 0..deg into Montgomery form
void PmFromMty(PmPoly& p, Zn& zn);  // and back

// ---- elementary arithmetic ----
void PmEval(Residue& r, const Residue& x, const PmPoly& p, Zn& zn);  // r := P(x), Horner
void PmAdd(PmPoly& a, const PmPoly& b, Zn& zn);                      // A := A + B, normalised
void PmSub(PmPoly& a, const PmPoly& b, Zn& zn);                      // A := A - B, normalised
void PmScale(PmPoly& p, const Residue& u, Zn& zn);                   // P := u*P, normalised

// ---- products (R distinct from the operands; R needs capacity deg A + deg B) ----
void PmMultiplyPlain(PmPoly& r, const PmPoly& a, const PmPoly& b, Zn& zn);  // normalised
void PmSquarePlain(PmPoly& r, const PmPoly& a, Zn& zn);                     // normalised
// Karatsuba for deg A = deg B; deg R := 2 deg A (not normalised); A and B are unchanged.
void PmMultiplyKaratsuba(PmPoly& r, const PmPoly& a, const PmPoly& b, Zn& zn);
void PmSquareKaratsuba(PmPoly& r, const PmPoly& a, Zn& zn);
// One integer product of the packed coefficients; deg R := deg A + deg B (not normalised).
void PmMultiplyKronecker(PmPoly& r, const PmPoly& a, const PmPoly& b, Zn& zn);
void PmSquareKronecker(PmPoly& r, const PmPoly& a, Zn& zn);
// deg A = deg B: FFT, Kronecker, Karatsuba or plain by the settings and the degree.
void PmMultiplyBalanced(PmPoly& r, const PmPoly& a, const PmPoly& b, Zn& zn);
// deg A > deg B: A cut into blocks of deg B + 1 coefficients, each a balanced product.
void PmMultiplyUnbalanced(PmPoly& r, const PmPoly& a, const PmPoly& b, Zn& zn);
// The general product (cached transforms when an operand carries a PreFft record).
void PmMultiply(PmPoly& r, const PmPoly& a, const PmPoly& b, Zn& zn);
void PmSquare(PmPoly& r, const PmPoly& a, Zn& zn);
// R := floor(A*B / X^n), deg R := deg A + deg B - n; and R := A*B mod X^n, deg R := n - 1.
// Both normalised.
void PmMultiplyHighPlain(PmPoly& r, const PmPoly& a, const PmPoly& b, int n, Zn& zn);
void PmMultiplyLowPlain(PmPoly& r, const PmPoly& a, const PmPoly& b, int n, Zn& zn);
void PmMultiplyHigh(PmPoly& r, const PmPoly& a, const PmPoly& b, int n, Zn& zn);
void PmMultiplyLow(PmPoly& r, const PmPoly& a, const PmPoly& b, int n, Zn& zn);

// ---- division, gcd and powering ----
// Makes M monic in place (nothing in Montgomery mode). Failure slot: M's constant coefficient.
int PmMakeMonic(PmPoly& m, Zn& zn);
// R := A mod M for monic M; R may be A. Returns 1.
int PmRemainderPlain(PmPoly& r, const PmPoly& a, const PmPoly& m, Zn& zn);
// Makes M monic, then R := A mod M (fast when M carries a reciprocal). R may be A.
// Failure slot: R's constant coefficient.
int PmRemainder(PmPoly& r, const PmPoly& a, PmPoly& m, Zn& zn);
// Q := A div B, R := A mod B for deg A >= deg B and any B with invertible leading
// coefficient; B unchanged. R may be A. Failure slot: Q's constant coefficient.
int PmDivide(PmPoly& q, PmPoly& r, const PmPoly& a, const PmPoly& b, Zn& zn);
// Q := A div B for monic B (Q := 0 when deg A < deg B); through B's reciprocal if it has one.
void PmQuotientPlain(PmPoly& q, const PmPoly& a, const PmPoly& b, Zn& zn);
void PmQuotient(PmPoly& q, const PmPoly& a, const PmPoly& b, Zn& zn);
// R := A*B mod M, R := A^2 mod M (M made monic). R may be A. Failure slot: R's constant coef.
int PmMultiplyMod(PmPoly& r, const PmPoly& a, const PmPoly& b, PmPoly& m, Zn& zn);
int PmSquareMod(PmPoly& r, const PmPoly& a, PmPoly& m, Zn& zn);
// G := gcd(A, B) by Euclid; A and B are consumed (B made monic along the way).
// Failure slot: G's constant coefficient.
int PmGcdPlain(PmPoly& g, PmPoly& a, PmPoly& b, Zn& zn);
// G := gcd(A, B), monic (or the constant 1); plain or half-gcd by size; A, B unchanged.
int PmGcd(PmPoly& g, const PmPoly& a, const PmPoly& b, Zn& zn);
// R := A^e mod M (A reduced mod M, e of el digits with a non-zero top digit).
// Failure slot: R's constant coefficient.
int PmExpMod(PmPoly& r, const PmPoly& a, const Digit* e, int el, PmPoly& m, Zn& zn);
// PmExpMod with Montgomery coefficients below degree 40 and a reciprocal from degree 40.
int PmExpModAuto(PmPoly& r, PmPoly& a, const Digit* e, int el, PmPoly& m, Zn& zn);

}  // namespace orpa
