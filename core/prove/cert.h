// core/prove/cert.h — the step record of a primality proof and the table that holds them.
#pragma once

#include "core/bignum/bignat.h"
#include "core/curves/ec_mod.h"
#include "core/factorlist/factor_list.h"
#include "core/modular/zn.h"

namespace orpa {

// One link N_k -> N_(k+1) of a proof. The descent fills N to mlen and factors; the proving
// phase adds proof, E and P.
struct cert {
  Zn N;                // the modulus context of N_k, the number this step proves (own copy)
  int D = 0;           // -1: N - 1 step; 1: N + 1 step; >= 2: discriminant of a CM step
  int rgD = 0;         // rank in the discriminant list of the entry this step used
  Residue root;        // a square root of -D modulo N (CM steps)
  int h = 0;           // CM: class number as stored in the list; classical: kind of proof
  int g = 0;           // number of genera of D
  BigInt A, B;         // 4N = A^2 + D*B^2 with the signs of the chosen candidate (CM steps)
  BigNat m;            // the chosen curve order N + 1 - A (CM steps)
  int mlen = 0;        // digit count of m
  FactorList factors;  // the completely factored part of m (of N - 1 or N + 1 for D = -1, 1)
  FactorList proof;    // data of the proof
  EcModCurve E;        // the curve of a CM step
  EcModPoint P;        // its point
};

// Room of the table: a proof has at most this many steps (a 3000-digit number needs about
// 500 to 700).
constexpr int kTabCertSize = 2000;

// Releases what steps 0 to ncert hold (nothing when ncert is -1), leaving empty records.
inline void ReleaseCerts(cert* tabcert, int ncert) {
  for (int k = 0; k <= ncert; k++) tabcert[k] = cert{};
}

}  // namespace orpa
