// core/modular/zn.h — arithmetic modulo N in a context that owns its scratch space.
//
// A Residue belongs to one Zn: it has room for nl + 1 digits, its value is always below n
// (canonical), `len` is normalised (1 for zero) and every digit from len up to index nl is 0.
// While zn.mty is 1, ZnMult and ZnSquare work on Montgomery forms x*R mod n with
// R = 2^(64*nl); the additive operations, ZnMultInt, ZnHalve, ZnDouble and ZnEqual are correct
// on either form. Products never allocate, except that the first one of a context of
// kIfmaMontMinLimbs digits or more makes its vector kernel's table (zn_ifma.h) once.
#pragma once

#include <cstdio>
#include <memory>
#include <vector>

#include "core/bignum/bignat.h"

namespace orpa {

struct IfmaModulus;

struct Residue {
  std::vector<Digit> d;  // capacity nl + 1 digits
  int len = 1;

  const Digit* data() const { return d.data(); }
  Digit* data() { return d.data(); }
};

struct Zn {
  std::vector<Digit> n;  // the modulus (nl digits, normalised)
  int nl = 0;
  std::vector<Digit> Mbuf;    // scratch for plain products and small multiples (2*nl + 2 digits)
  std::vector<Digit> tbuf;    // scratch for quotients (2*nl + 4 digits)
  Digit V = 0;                // Montgomery constant -n^-1 mod 2^64 (valid when mtyok)
  int Vl = 0;                 // 1 once V is set up
  std::vector<Digit> Mtybuf;  // scratch for Montgomery products and conversions (4*nl + 4 digits)
  int bufl = 0;               // 2*nl + 1
  int mty = 0;                // Montgomery products active
  int mtyl = 0;               // digits removed by one reduction (nl)
  int mtyok = 0;              // V and Mtybuf valid
  // The non-residue cache, whose contract ZnNonResidueQ (core/modular/zn_prime.h) states:
  // z^Q in plain form for a non-residue z, n - 1 = Q*2^e with Q odd; null while not computed.
  std::unique_ptr<Residue> nonResQ;
  // The vector kernel's form of n for products (zn_ifma.h), made on first use; shared by copies.
  std::shared_ptr<const IfmaModulus> ifma;
  int ifmaTried = 0;  // 1 once ifma was made or found unavailable

  Zn() = default;
  Zn(const Zn& other);  // ZnCopy semantics: own modulus copy, fresh scratch, nonResQ duplicated
  Zn& operator=(const Zn& other);
  Zn(Zn&&) = default;
  Zn& operator=(Zn&&) = default;
};

// The Montgomery switch zn.mty belongs to the owner of the context. The rule:
// - A function that changes the switch of a context its caller passed in, for the length of
//   its work, does it with a ZnMtyScope: the constructor sets zn.mty (or keeps it), Set
//   changes it within the scope, the destructor restores the value the caller had.
// - Writing zn.mty directly (or through ZnMtyInit, which turns it on) sets the switch for
//   good. That is left to
//   - the function that created or copied the context: rho, P-1 and P+1 on their working
//     copies (on while they run, off on the copy they hand back), MoveToCofactor on the
//     cofactor's new context (on when the one it replaces was and the cofactor is odd), the Primo
//     and PARI converters and the checker on the contexts they make, and tests and benchmarks on
//     theirs;
//   - the owner of a step record on the record's context N: ProveStep and ApplyProofRecord
//     turn it off;
//   - two functions on the context they are given, as their contract says: ZnIsProbablePrime
//     and FactorVerdict (odd moduli) set up the Montgomery data (ZnMtyInit) and leave the
//     switch off.
//   ZnMtyInit inside a ZnMtyScope (which restores the switch) follows the first rule.
// Neither converts a residue: the residues stay in whatever form they are, and converting
// them is the job of whoever changes the switch.
class ZnMtyScope {
 public:
  ZnMtyScope(Zn& zn, int mty) : zn_(zn), saved_(zn.mty) { zn.mty = mty; }
  explicit ZnMtyScope(Zn& zn) : zn_(zn), saved_(zn.mty) {}
  ~ZnMtyScope() { zn_.mty = saved_; }
  ZnMtyScope(const ZnMtyScope&) = delete;
  ZnMtyScope& operator=(const ZnMtyScope&) = delete;
  void Set(int mty) { zn_.mty = mty; }

 private:
  Zn& zn_;
  int saved_;
};

// Context for the modulus given as digits (normalised count) or as a BigNat (n >= 1; a zero
// modulus ends the program).
Zn ZnCreate(const Digit* n, int nl);
Zn ZnCreate(const BigNat& n);
Zn ZnCopy(const Zn& zn);
// Sets up Montgomery mode with k = nl: mty := 1, mtyok := 1, mtyl := k; returns true. Returns
// false when n is even: Montgomery mode is then unavailable and mty, mtyok stay 0.
bool ZnMtyInit(Zn& zn, int k);
// The modulus as a BigNat.
BigNat ZnModulus(const Zn& zn);

Residue ZnNew(const Zn& zn);  // value 0
Residue ZnDup(const Residue& x);
void ZnAssign(Residue& dst, const Residue& src, const Zn& zn);
void ZnSetZero(Residue& x, const Zn& zn);
void ZnSetInt(Residue& x, Digit v, const Zn& zn);    // x := v (reduced when n has one digit)
void ZnSetNat(Residue& x, const BigNat& v, Zn& zn);  // x := v mod n
void ZnSetDigits(Residue& x, const Digit* v, int k, Zn& zn);  // x := (k digits) mod n
void ZnFromBigInt(Residue& x, const BigInt& z, Zn& zn);       // x := z mod n in [0, n)
BigNat ZnToNat(const Residue& x);                             // the stored value
BigInt ZnToBigInt(const Residue& x);
// Reads one whitespace-delimited token (at most 3100 characters; a longer token is consumed
// and gives 0); a token that begins with '#' holds its number between the first '{' and the
// next '}'. The number is read as a signed decimal and reduced. Returns 1 when a value was
// read, 0 at end of input or on a malformed token (x unchanged).
int ZnRead(Residue& x, FILE* stream, Zn& zn);
int ZnPrint(const Residue& x);
int ZnFprint(FILE* stream, const Residue& x);

int ZnIsZero(const Residue& x);
int ZnIsOne(const Residue& x);  // stored value equal to 1
int ZnEqual(const Residue& x, const Residue& y);

void ZnAdd(Residue& x, const Residue& y, Zn& zn);                     // x := x + y
void ZnAddInt(Residue& x, Digit v, Zn& zn);                           // x := x + v
void ZnSub(Residue& x, const Residue& y, Zn& zn);                     // x := x - y
void ZnSubInt(Residue& x, Digit v, Zn& zn);                           // x := x - v
void ZnNeg(Residue& x, Zn& zn);                                       // x := -x
void ZnMult(Residue& z, const Residue& x, const Residue& y, Zn& zn);  // z := x*y
void ZnSquare(Residue& z, const Residue& x, Zn& zn);                  // z := x^2
// z1 := x1*y1 and z2 := x2*y2, as two calls of ZnMult; Montgomery products on the vector
// kernel go through it together, which for moduli of up to 7 vectors costs less than two
// products. z1 and z2 are distinct, and z1 is not an operand of the second product.
void ZnMultPair(Residue& z1, const Residue& x1, const Residue& y1, Residue& z2, const Residue& x2,
                const Residue& y2, Zn& zn);
void ZnMultInt(Residue& x, Digit v, Zn& zn);  // x := x*v
// 1: z := x^-1. 0: x is not invertible and z := gcd(x, n) (n itself for x = 0).
// Works on stored values as plain numbers, also while mty is 1.
int ZnInverse(Residue& z, const Residue& x, Zn& zn);
// 1: z := x / y. 0: z := gcd(y, n).
int ZnDivide(Residue& z, const Residue& x, const Residue& y, Zn& zn);
void ZnHalve(Residue& x, int k, Zn& zn);                   // x := x / 2^k (n odd)
void ZnDouble(Residue& x, int k, Zn& zn);                  // x := x * 2^k
void ZnToMty(Residue& dst, const Residue& src, Zn& zn);    // dst := src*R mod n
void ZnFromMty(Residue& dst, const Residue& src, Zn& zn);  // dst := src/R mod n

// n - 1 (n >= 2).
BigNat ZnModulusMinusOne(const Zn& zn);
// 1 when the stored value of x is n - 1, else 0 (as ZnIsOne, on the stored value).
int ZnIsMinusOne(const Residue& x, const Zn& zn);
// The Jacobi symbol (x/n) of the stored value, n odd. In Montgomery mode it is also the symbol
// of the value, R being a square. Allocates nothing.
int ZnJacobi(const Residue& x, const Zn& zn);

}  // namespace orpa
