// core/poly/pm_roots.h — one root modulo a prime N of a polynomial that splits into distinct
// linear factors, l-th roots of residues, and cubics and quartics by radicals.
//
// Status of the root finders: 1 a root was found, 0 no root (the method failed or the root
// did not check), -1 a residue that cannot be inverted modulo N turned up (N composite): it
// is left in the root slot. The polynomial passed in is never changed. The context must not
// be in Montgomery mode.
#pragma once

#include <cstdint>
#include <vector>

#include "core/bignum/bignat.h"
#include "core/poly/pm_poly.h"

namespace orpa {

// One entry (l, k) of the divisor list of N - 1: l^k exactly divides N - 1 (for l = 2, the
// power taken may stop short of the full one).
struct SmallDivisor {
  int l = 0;
  int k = 0;
};

// PmRootBySplitting(root, P, 4, 0).
int PmOneRoot(Residue& root, const PmPoly& p, Zn& zn);
// Splits P down to degree <= t (shifts X + u from u = b on), solves the rest by its degree
// and checks the root against P.
int PmRootBySplitting(Residue& root, const PmPoly& p, int t, uint32_t b, Zn& zn);
// Skolem's method, then splitting to degree 1; Cailler's method, then splitting to degree 2
// with shifts from 1. P monic of degree 4 resp. 3.
int PmOneRootForDegree4(Residue& root, const PmPoly& p, Zn& zn);
int PmOneRootForDegree3(Residue& root, const PmPoly& p, Zn& zn);
// One root of the monic quadratic P (1/0); both roots; all three roots of a monic cubic.
int rootdeg2(Residue& root, const PmPoly& p, Zn& zn);
int PmRootsDeg2(Residue* roots, const PmPoly& p, Zn& zn);
int PmRootsDeg3(Residue* roots, const PmPoly& p, Zn& zn);
// 1 when P(x) = 0.
int PmIsRoot(const PmPoly& p, const Residue& x, Zn& zn);

// What a splitting step did (the root finders above keep the 1, 0, -1 of the module).
enum class SplitResult {
  kSplit,     // F holds what the step promises
  kGaveUp,    // no factor found (PmSplitOnce only)
  kNotSplit,  // the polynomial is no product of distinct linear factors modulo N (a wrong
              // class polynomial: no root is to be found)
  kResidue,   // a residue that cannot be inverted modulo N turned up (N composite)
};

// F := a proper monic factor of the monic P of degree <= deg P / 2, trying the shifts after
// `counter` (which runs on). kSplit; kGaveUp after 99 fruitless shifts or when P does not
// split into distinct linear factors (with a line saying so); kResidue with the residue in P's
// constant coefficient.
SplitResult PmSplitOnce(PmPoly& p, PmPoly& f, uint32_t& counter, Zn& zn);
// The passes over the divisor list with E = (X + u)^Q mod P: F := the smallest factor found.
// kSplit, kNotSplit, or kResidue with the residue in P's constant coefficient.
SplitResult PmSplitBySmallPrimes(PmPoly& f, PmPoly& p, const PmPoly& e,
                                 const std::vector<SmallDivisor>& list, const BigNat& q, Zn& zn);
// F := the smallest factor among gcd(C, B - zeta^j), zeta a primitive l^k-th root of unity
// (e = (N - 1)/l^k up to the part of 2). kSplit; kNotSplit when the gcds show that C is no
// product of distinct linear factors; kResidue with the residue in C's constant coefficient.
SplitResult PmSplitDeg1WithD(PmPoly& f, PmPoly& c, PmPoly& b, int l, int k, const BigNat& e,
                             Zn& zn);
// The divisor list of x = N - 1 for a polynomial of degree d (primes below max(3d, 100));
// x is replaced by the cofactor Q.
int FindSmallDivisors(BigNat& x, int d, std::vector<SmallDivisor>& list);
// zeta := g^e for the least g in 2..9999 that makes it a primitive l^k-th root of unity: 1,
// or 0 when none does.
int FindRootOfUnity(Residue& zeta, int l, int k, const BigNat& e, Zn& zn);

// root := an l-th root of a (l prime). z is the caller's slot for an l-th power non-residue
// (zero until one is known; filled here when needed). 1, 0 (a has no l-th root), -1 (residue
// in root).
int ModRoot(Residue& root, const Residue& a, int l, Residue& z, Zn& zn);
int ModRootNew(Residue& root, const Residue& a, int l, Zn& zn);
// A root of X^l - a by splitting.
int ModRootByPoly(Residue& root, const Residue& a, int l, Zn& zn);
// z := the least g >= 2 (searched up to kNonResidueSearch) with zeta := g^((N-1)/l) != 1:
// 1, or 0 when l does not divide N - 1 or no g was found.
constexpr int kNonResidueSearch = 10000;
int FindNonResidue(Residue& z, Residue& zeta, int l, Zn& zn);
// m := x / l^v with l not dividing m; returns v.
int ValuationSplit(BigNat& m, const BigNat& x, int l);

// Cubics and quartics by radicals (1 root, 0 the method does not apply, -1 residue in root).
int Cailler(Residue& root, const PmPoly& p, Zn& zn);
// s := c2 / 3 and T := T(Y - s) = Y^3 + r Y + q in place: 1, or 0 with the residue in T's
// constant coefficient.
int Tschirnaus(PmPoly& t, Residue& s, Zn& zn);
// Z := Z^2 + (3q/r) Z - r/3 (Z needs capacity 2): 1, or 0 with the residue in Z's constant
// coefficient.
int CaillerResolvent(PmPoly& z, const Residue& r, const Residue& q, Zn& zn);
// root := a root Y of the depressed cubic whose resolvent is Z, for N = 1 mod 3 (nmod3 = 1).
int CaillerSolve(Residue& root, int nmod3, const PmPoly& z, Zn& zn);
int PmQuarticSkolem(Residue& root, const PmPoly& p, Zn& zn);

}  // namespace orpa
