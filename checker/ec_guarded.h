// checker/ec_guarded.h — scalar multiplication on y^2 = x^3 + a*x + b modulo N whose result
// holds modulo every prime factor of N, or is refused.
//
// Points are Jacobian (X/Z^2, Y/Z^3). Computing modulo a composite N follows the group law
// modulo each prime factor p only while every test "is this value 0?" has the same answer
// modulo N and modulo p: a Z coordinate (or a difference of ordinates) that is 0 modulo some
// prime factors and not others would send the computation down the wrong branch for those.
// So every such value that is not 0 modulo N is multiplied into an accumulator, and the
// multiplication is accepted only when the accumulator is invertible at the end.
//
// All residues are in the Montgomery form of a context whose Montgomery mode is on (N odd).
#pragma once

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
  // 0 when a value met was a proper zero divisor (R is then meaningless).
  int Mul(EcJacobian& R, const Residue& x, const Residue& y, const BigNat& k);

  // (x, y) := the affine point of R, whose Z must be a unit. Returns 0 when it is not.
  int ToAffine(Residue& x, Residue& y, const EcJacobian& R);

  EcJacobian NewPoint() const;

 private:
  void Double(EcJacobian& P);
  void AddAffine(EcJacobian& P, const Residue& x, const Residue& y);
  // Multiplies v into the accumulator unless v is 0.
  void Guard(const Residue& v);

  Zn& zn_;
  Residue a_;
  bool a_zero_;
  Residue acc_;
  Residue t0_, t1_, t2_, t3_, t4_, t5_, t6_;
  Residue ny_;  // the negated ordinate of the base point
};

}  // namespace orpa
