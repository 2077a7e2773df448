// core/curves/ec_mul.h — scalar multiplication m*P on curves modulo N.
//
// Multipliers are digit vectors (least significant first) with a count; they are never
// modified. Window widths and method choices are taken on the multiplier's size in 32-bit
// units. Every multiplier returns 1, or 0 when an inversion failed (N composite) with a proper
// factor of N in R.x (single curve) or in `factor` (batched).
#pragma once

#include <vector>

#include "core/curves/ec_mod.h"

namespace orpa {

// R := m*P (R may be P). Window 4, 5 or 6 for multipliers of up to 8, up to 14, or more
// 32-bit units; recoding threshold 3. Runs the chain in Montgomery form when zn.mtyok is 1;
// expects zn.mty 0 and leaves it 0; the curve's a and b come back unchanged.
int EcModMul(EcModPoint& R, const Digit* m, int mlen, const EcModPoint& P, EcModCurve& curve,
             Zn& zn);
inline int EcModMul(EcModPoint& R, const BigNat& m, const EcModPoint& P, EcModCurve& curve,
                    Zn& zn) {
  return EcModMul(R, m.data(), m.len(), P, curve, zn);
}
// EcModMul with window width w >= 1 and recoding threshold t >= 1.
int EcModMulWindow(EcModPoint& R, int w, int t, const Digit* m, int mlen, const EcModPoint& P,
                   EcModCurve& curve, Zn& zn);

// Signed digits (-1, 0, 1, least significant first) of m >= 1, with at most bits(m) + 1
// entries and a +1 on top; a run gets rewritten once its balance of ones over zeros moves by
// t. Returns the count. m = 0 gives no digits.
int SignedDigitRecode(const Digit* m, int mlen, int t, std::vector<int>& digits);
// Pairs (v, k), most significant first: the value is the Horner evaluation ex := (ex + v)*2^k.
// Every v is odd with |v| <= 2^w - 1, the first v positive. Returns the count of integers.
int WindowChain(std::vector<int>& pairs, const std::vector<int>& digits, int count, int w);
// R := the value of the chain applied to the table of odd multiples (entry i = (2i+1)*P).
// The table is converted to Montgomery form when zn.mtyok is 1 and is not converted back.
// 1, or 0 with a factor of N in R.x from the final inversion.
int EcModChain(EcModPoint& R, const std::vector<int>& pairs, int count, int w,
               std::vector<EcModPoint>& table, EcModCurve& curve, Zn& zn);

// R[j] := m*P[j] on every curve j (R must not be P), on plain residues. Needs the work area of
// EcModBatchInit for at least n curves. Chooses the word method for one 32-bit unit, otherwise
// the window method with the width and threshold of the multiplier's size.
int EcModBatchMul(Residue& factor, EcModPoint* R, const Digit* m, int mlen, EcModPoint* P,
                  EcModCurve* curves, int n, const unsigned char* mask, Zn& zn);
// Signed sliding windows over a table of 2^(w-1) rows of n points (w >= 1, t >= 1); R may be P.
int EcModBatchMulWindow(Residue& factor, EcModPoint* R, int w, int t, const Digit* m, int mlen,
                        EcModPoint* P, EcModCurve* curves, int n, const unsigned char* mask,
                        Zn& zn);
// Signed double-and-add from the least significant bit; m >= 1.
int EcModBatchMulWord(Residue& factor, EcModPoint* R, const Digit* m, int mlen, EcModPoint* P,
                      EcModCurve* curves, int n, const unsigned char* mask, Zn& zn);

}  // namespace orpa
