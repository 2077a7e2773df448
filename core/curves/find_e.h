// core/curves/find_e.h — the curve with complex multiplication by the order of discriminant -D
// modulo a prime N with trace A (4N = A^2 + D*B^2), and the twist hint of the proof step.
//
// Twist hints: 1 the curve built has N + 1 - A points; -1 its quadratic twist has; 0 unknown.
// A and B are signed as the norm equation's candidate gave them; root is a square root of -D
// modulo N. root and the coefficients set are plain residues; the context may be in either
// mode on entry, it is used in plain mode and its mode is restored.
#pragma once

#include "core/bignum/bignat.h"
#include "core/curves/ec_mod.h"
#include "core/modular/zn.h"

namespace orpa {

// Builds the curve for (D, h, g, A, B): by a special construction where one applies, else from
// the j-invariant of the class-invariant data (hint 0). Returns 1, or the status of
// CurveFromJ; 0 with "%!% No invariant found, sorry" when the data give no root.
int FindE(EcModCurve& curve, int& hint, int D, int h, int g, const BigInt& A, const BigInt& B,
          const Residue& root, Zn& zn);
// The special constructions (D = 3, D = 4, class number one, Stark's theorem, 3 | D, 8 | D).
// Non-zero when one of them built the curve and set the hint.
int FindESpecial(EcModCurve& curve, int& hint, int D, int h, int g, const BigInt& A,
                 const BigInt& B, const Residue& root, Zn& zn);

// a := 3k, b := 2k with k = j / (1728 - j): a curve of invariant j. 1, or 0 when 1728 - j is
// not invertible (the factor is reported).
int CurveFromJ(EcModCurve& curve, const Residue& j, Zn& zn);

// D = 3: b of the curve y^2 = x^3 + b with N + 1 - A points.
void FindBFor3(Residue& b, const BigInt& A, const BigInt& B, Zn& zn);
// The case A != +-L of FindBFor3, with 4N = L^2 + 27 M^2 and L = 1 mod 3.
void FindEFor3NewHard(Residue& b, const BigInt& A, const BigInt& B, const BigInt& L,
                      const BigInt& M, Zn& zn);
// D = 4: a of the curve y^2 = x^3 + a*x with N + 1 - A points.
void FindAFor4(Residue& a, const BigInt& A, const BigInt& B, Zn& zn);
// a := s or 1/s for s = sqrt(k), chosen by s^((N-1)/4) * 2*nu = +-beta; a is unchanged (and a
// message goes to standard error) when neither holds.
void Case3WithSqrt(Residue& a, const BigInt& beta, const BigInt& nu, int k, Zn& zn);
// out := an element p with p^((N-1)/4) = w, for w a fourth root of unity (N = 1 mod 4);
// the candidate is the context's non-residue cache (ZnNonResidueQ, core/modular/zn_prime.h)
// when it is filled, else the first of the small primes from index start on that fits; an
// internal error when none fits.
void QuarticCharSolve(Residue& out, const Residue& w, int start, Zn& zn);
// The twist hint for the class-number-one discriminants 7, 8, 11, 19, 43, 67, 163 (1 for 3
// and 4, 0 for any other D).
int TwistForClassNumber1(int D, const BigInt& A, Zn& zn);

// D odd, 3 not dividing D: the curve from gamma2 (and gamma3 for the Stark codes). 0 when no
// invariant was found.
int FindEByStark(EcModCurve& curve, int& hint, int D, int h, int g, const BigInt& A,
                 const BigInt& B, const Residue& root, Zn& zn);
// 3 | D: the curve from the w3 invariant with its twist.
int FindEForD0mod3(EcModCurve& curve, int& hint, int D, int h, int g, const BigInt& A,
                   const BigInt& B, const Residue& root, Zn& zn);
// 8 | D (or 4 | B): the curve from a Weber invariant with its twist; 0 when the theorem does
// not apply (N = 3 mod 4, another code, 64 - x not a square).
int FindEForD0mod8(EcModCurve& curve, int& hint, int D, int h, int g, const BigInt& A,
                   const BigInt& B, const Residue& root, Zn& zn);

}  // namespace orpa
