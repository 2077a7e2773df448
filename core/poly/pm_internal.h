// core/poly/pm_internal.h — helpers private to the polynomial module: coefficient sums of
// products kept unreduced until the end, so that a sum of many products costs one reduction
// modulo N instead of one per product.
#pragma once

#include <vector>

#include "core/modular/zn.h"
#include "core/poly/pm_poly.h"

namespace orpa {

// Stores the k-digit value at p (already below N) into x, keeping the residue invariants.
void ResSetDigits(Residue& x, const Digit* p, int k, const Zn& zn);

// A row of wide accumulators of 2*nl + 2 digits each. In Montgomery mode the sum is kept
// scaled by R, so that Reduce returns the Montgomery form of (sum of plain values).
class WideAcc {
 public:
  WideAcc(int count, Zn& zn);
  void Clear(int k);
  // acc[k] += x (x a residue in the current representation).
  void AddRes(int k, const Residue& x);
  // acc[k] += x*y.
  void AddMul(int k, const Residue& x, const Residue& y);
  // acc[k] += 2*x*y (cross products of a square).
  void AddMul2(int k, const Residue& x, const Residue& y);
  // acc[k] += the l digits at p (l at most width()), taken as they are.
  void AddWide(int k, const Digit* p, int l) { AddDigits(k, p, l); }
  // out := acc[k] mod N (divided by R in Montgomery mode).
  void Reduce(Residue& out, int k);
  int width() const { return w_; }

 private:
  void AddDigits(int k, const Digit* p, int l);
  Zn& zn_;
  int nl_, w_;
  std::vector<Digit> acc_, tmp_, q_;
  Residue one_;
};

// out := (the l digits at p) mod N, divided by R in Montgomery mode; `one` holds 1 and q is
// scratch of at least l + 2 digits.
void ReduceWideDigits(Residue& out, Digit* p, int l, Residue& one, std::vector<Digit>& q, Zn& zn);

// Adds the coefficients of A*B (A^2 when b is null) to acc[0..], not reduced, and returns
// true, when that product is a Kronecker product whose slots fit the accumulator (plain
// residues, no transform); otherwise returns false and leaves acc alone.
bool PmProductWide(WideAcc& acc, const PmPoly& a, const PmPoly* b, Zn& zn);

// x := x / v for a machine word v that divides x; returns the remainder.
Digit NatDivWord(BigNat& x, Digit v);
// x := x * v.
void NatMulWord(BigNat& x, Digit v);

}  // namespace orpa
