// core/prove/cert.h — the step record of a primality proof and the table that holds them.
#pragma once

#include <cstdint>

#include "core/bignum/bignat.h"
#include "core/curves/ec_mod.h"
#include "core/factorlist/factor_list.h"
#include "core/modular/zn.h"

namespace orpa {

// What a step record holds. The search fills a record of kind kSearched (its D tells which
// theorem will prove it); the proof of the step sets the kind of proof it made, and only the
// fields of that kind:
//   kCm               D >= 2: proof = the list of the elliptic step, E = the curve, P = the point.
//   kNMinus1Theorem3  D = -1, the next number q with (2q + 1)^2 > N: proof = the witness a.
//   kNMinus1Factored  D = -1, N - 1 factored completely: the next number joins factors at the
//                     front, proof = one witness per prime of factors.
//   kNPlus1Theorem15  D = 1, q large enough for Theorem 15: algebraParam = the parameter of the
//                     quadratic algebra, proof = the witness.
//   kNPlus1Factored   D = 1, N + 1 factored completely (factors kept as the search left them):
//                     algebraParam, proof = the witnesses after it.
//   kSmallPrime       the final prime p <= 100, a record after the last step (D = -1): proof =
//                     its primitive-root certificate.
enum class StepKind {
  kSearched,
  kCm,
  kNMinus1Theorem3,
  kNMinus1Factored,
  kNPlus1Theorem15,
  kNPlus1Factored,
  kSmallPrime,
};

// One link N_k -> N_(k+1) of a proof. The descent fills N to mlen and factors; the proving
// phase adds kind and the fields of that kind.
struct cert {
  Zn N;                // the modulus context of N_k, the number this step proves (own copy)
  int D = 0;           // -1: N - 1 step; 1: N + 1 step; >= 2: discriminant of a CM step
  int rgD = 0;         // rank in the discriminant list of the entry this step used
  Residue root;        // a square root of -D modulo N (CM steps)
  int h = 0;           // the class number as stored in the list (its sign kept; 1 for D <= 1)
  int g = 0;           // number of genera of D
  BigInt A, B;         // 4N = A^2 + D*B^2 with the signs of the chosen candidate (CM steps)
  BigNat m;            // the chosen curve order N + 1 - A (CM steps)
  int mlen = 0;        // digit count of m
  FactorList factors;  // the completely factored part of m (of N - 1 or N + 1 for D = -1, 1)
  StepKind kind = StepKind::kSearched;  // how the step was proved
  FactorList proof;                     // data of the proof (every kind)
  EcModCurve E;                         // kCm: the curve
  EcModPoint P;                         // kCm: its point
  uint64_t algebraParam = 0;            // kNPlus1*: the first witness, a one-digit number
};

// The three families of records: each has its own text in the certificate formats.
enum class StepFamily { kCm, kNMinus1, kNPlus1 };
// The family of c's kind, or, for a record not proved yet (kSearched), the one its D names.
StepFamily FamilyOf(const cert& c);

// The number that the certificate formats and the history write after D for a record: the
// class number for a CM record and for one not proved yet (kSearched), else the code of its
// kind: 3 and 1 (N - 1 by Theorem3, by complete factorisation), 15 and 13 (N + 1 by
// Theorem 15, by complete factorisation), 0 (the final small prime).
int StepKindCode(const cert& c);

// The kind of proof that code names for a record of the given D (the reverse of
// StepKindCode for a proved record: kCm for any code when D >= 2). False when D and code name
// no kind of proof of a step (a small-prime record, code 0, is not the proof of a step).
bool StepKindOfCode(int D, int code, StepKind& kind);

// Room of the table: a proof has at most this many steps (a 3000-digit number needs about
// 500 to 700).
constexpr int kTabCertSize = 2000;

// Releases what steps 0 to ncert hold (nothing when ncert is -1), leaving empty records.
inline void ReleaseCerts(cert* tabcert, int ncert) {
  for (int k = 0; k <= ncert; k++) tabcert[k] = cert{};
}

}  // namespace orpa
