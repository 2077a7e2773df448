// checker/ec_guarded.h — scalar multiplication on y^2 = x^3 + a*x + b modulo N whose result
// holds modulo every prime factor of N, or is refused.
//
// Points are Jacobian (X/Z^2, Y/Z^3). Computing modulo a composite N follows the group law
// modulo each prime factor p only while every test "is this value 0?" has the same answer
// modulo N and modulo p: a Z coordinate (or a difference of ordinates) that is 0 modulo some
// prime factors and not others would send the computation down the wrong branch for those.
// So every such value that is not 0 modulo N must be a unit, and the multiplication is
// accepted only when that has been verified by one inversion at the end.
//
// MulPlain multiplies every non-zero Z into an accumulator. Mul (the one the checks use) needs
// fewer products: each Z is the one before it times a factor (2Y in a doubling, H in an
// addition), so while the Z stay non-zero the last one is a multiple of all of them and alone
// must be a unit. Only where a run of non-zero Z ends (a Z becomes 0 modulo N, or an addition
// of opposite points restarts from the point at infinity) does the last Z of the run, with r
// of the opposite points, go into the accumulator.
//
// All residues are in the Montgomery form of a context whose Montgomery mode is on (N odd).
#pragma once

#include <vector>

#include "core/bignum/bignat.h"
#include "core/modular/zn.h"

namespace orpa {

struct EcJacobian {
  Residue X, Y, Z;
};

class EcGuarded {
 public:
  // a: the curve coefficient (Montgomery form). zn.mty must be 1 while the object is used.
  EcGuarded(const Residue& a, Zn& zn);

  // R := k*(x, y) for a finite affine point and k >= 1. Returns 1 when every zero test on
  // the way was sound (R then holds modulo every prime factor of N: R.Z is 0 or a unit);
  // 0 when a value met was a proper zero divisor (R is then meaningless). A sliding window
  // of signed odd digits (width 4 to 7 as k grows: the table of 2^(w-2) affine multiples
  // against one addition per w + 1 bits) and doublings in modified Jacobian coordinates
  // (with a*Z^4 kept); a point with a multiple in the table that is the point at infinity
  // modulo N falls back to MulPlain, and so does k below 2^32.
  int Mul(EcJacobian& R, const Residue& x, const Residue& y, const BigNat& k);

  // The same result and contract by signed binary digits and plain Jacobian formulas, with
  // every non-zero Z multiplied into the accumulator.
  int MulPlain(EcJacobian& R, const Residue& x, const Residue& y, const BigNat& k);

  // (x, y) := the affine point of R, whose Z must be a unit. Returns 0 when it is not.
  int ToAffine(Residue& x, Residue& y, const EcJacobian& R);

  EcJacobian NewPoint() const;

 private:
  // Modified Jacobian: (X, Y, Z) with T = a*Z^4.
  struct Point4 {
    Residue X, Y, Z, T;
  };

  // The sum of the Jacobian (X, Y, Z), Z not 0, and the affine (x, y): t0 := Z^2, t1 := H,
  // t2 := r; when H is not 0 modulo N also t3 := H^2 and the sum in (t6, t5, t4) (Z' = Z*H),
  // and returns true. No guard.
  bool AddSteps(const Residue& X, const Residue& Y, const Residue& Z, const Residue& x,
                const Residue& y);
  // The part of a doubling of (X, Y) that both coordinate systems share: t1 := U = 8*Y^4,
  // t2 := S = 4*X*Y^2, t3 := 3*X^2.
  void DoubleSteps(const Residue& X, const Residue& Y);
  void Double(EcJacobian& P);
  void AddAffine(EcJacobian& P, const Residue& x, const Residue& y);
  // Multiplies v into the accumulator unless v is 0.
  void Guard(const Residue& v);

  void Double4(Point4& P);
  void AddAffine4(Point4& P, const Residue& x, const Residue& y);
  void SetAffine4(Point4& P, const Residue& x, const Residue& y);
  // The odd multiples (2i + 1)(x, y), i < count, as affine points in wx_, wy_ (and -y in wny_).
  // 1 on success; 0 when a zero divisor was met; -1 when a multiple is the point at infinity
  // modulo N (a point of small order).
  int OddMultiples(const Residue& x, const Residue& y, int count);
  // z := x^-1 for a Montgomery form x; 0 when x is not a unit.
  int InverseMty(Residue& z, const Residue& x);

  Zn& zn_;
  Residue a_;
  bool a_zero_;
  Residue acc_;
  Residue t0_, t1_, t2_, t3_, t4_, t5_, t6_, t7_;
  Residue ny_;  // the negated ordinate of the base point
  Point4 P4_, Q4_;
  std::vector<Residue> wx_, wy_, wny_, wz_;  // the window's multiples, and scratch
};

}  // namespace orpa
