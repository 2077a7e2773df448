// core/modular/zn_ifma.h — powers of a small base and products of residues with the 52-bit
// multiply-add instructions of AVX-512 (IFMA), for the processors that have them.
#pragma once

#include <memory>
#include <vector>

#include "core/bignum/bignat.h"

namespace orpa {

// Moduli of up to this many digits fit the vector kernel.
inline constexpr int kIfmaMaxLimbs = 208;

// 1 when the processor runs the vector kernel (checked once) and neither ORPA_KERNEL=portable
// nor a KernelOverrideScope (core/modular/kernel.h) keeps the portable path.
int IfmaAvailable();

// y := d^e mod n for the odd nl-digit modulus n (normalised, 1 <= nl <= kIfmaMaxLimbs),
// d < 2^32 and e (el digits, top digit non-zero); y gets nl digits. Returns 1, or 0 without
// touching y when the kernel is not available or the sizes are outside its range.
// Allocates nothing on the heap.
int IfmaExpSmallBase(Digit* y, Digit d, const Digit* e, int el, const Digit* n, int nl);

// Products of residues modulo n of at least this many digits go to IfmaMulMod, where the
// processor has it: plain products from kIfmaMulMinLimbs (two kernel products), Montgomery
// products from kIfmaMontMinLimbs (one kernel product and a shift); measured against GMP's
// product and our reduction, the kernel is ahead from 15 digits on for the latter.
inline constexpr int kIfmaMulMinLimbs = 20;
inline constexpr int kIfmaMontMinLimbs = 15;

// The vector kernel's form of one odd modulus, for products of residues (read-only once made,
// so that copies of a context may share it).
struct IfmaModulus;

// The form of the odd nl-digit modulus n, or null when the kernel is not available or n is
// outside its range.
std::shared_ptr<const IfmaModulus> IfmaPrepare(const Digit* n, int nl);

// z := x*y mod n (mty = 0) or x*y/R mod n with R = 2^(64*nl) (mty = 1), for nl-digit values
// x, y below n; z (nl digits) may alias x or y. Allocates nothing.
void IfmaMulMod(Digit* z, const Digit* x, const Digit* y, int mty, const IfmaModulus& m);

// r (nl digits) := w mod n for the wl-digit value w, when w / R (R = 2^(64 nl)) is below 2^32 n:
// the part above R times R mod n is one kernel product. Returns 0, touching nothing, when w
// is larger.
int IfmaReduceWide(Digit* r, const Digit* w, int wl, const IfmaModulus& m);

// z1 := x1*y1/R and z2 := x2*y2/R mod n (Montgomery products as IfmaMulMod with mty = 1) in
// one pass of the kernel where that pays (moduli of up to 7 vectors), else one after the other.
// Every output may alias any operand.
void IfmaMontMulPair(Digit* z1, const Digit* x1, const Digit* y1, Digit* z2, const Digit* x2,
                     const Digit* y2, const IfmaModulus& m);

// Sums of products x * y_j mod n for a fixed row of factors y_j, kept on the vector kernel
// without normalising: the schoolbook division of polynomials multiplies each quotient digit by
// every coefficient of the divisor. The factors are converted once; each product costs one
// kernel product and adds a value below 2n to its sum.
class IfmaRow {
 public:
  // Room for `factors` factors and `sums` sums, for the modulus m (which must outlive the row).
  IfmaRow(const IfmaModulus& m, int factors, int sums);
  // Factor j := y (nl digits, below n).
  void SetFactor(int j, const Digit* y);
  // The multiplier of the next products := x (nl digits, below n).
  void SetMultiplier(const Digit* x);
  // Sum k += the multiplier times factor j (mod n, below 2n); at most kMaxTerms times per sum
  // between two takes.
  void AddProduct(int k, int j);
  // out (nl + 1 digits) := sum k, which becomes 0. The value is congruent to the sum of the
  // products modulo n and below 2 n kMaxTerms.
  void TakeSum(Digit* out, int k);
  static constexpr int kMaxTerms = 2048;

 private:
  const IfmaModulus& m_;
  int stride_;
  std::vector<uint64_t> store_;  // factors, multiplier, sums, scratch: 64-byte aligned rows
  uint64_t* factors_;
  uint64_t* mult_;
  uint64_t* sums_;
  uint64_t* scratch_;
};

}  // namespace orpa
