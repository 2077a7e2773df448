// core/curves/class_invariant.h — class invariants read from the data files Data/Weber/h*g*.wwdx
// (Weber and tower encodings) and h*g*.cwdx (cyclic encoding), one root of the stored
// polynomial modulo a prime N, and the j-invariant (or gamma2, gamma3) derived from it.
//
// Every routine works on plain residues: the context must not be in Montgomery mode. Statuses
// are 1 for success and 0 when no value was obtained (no record, no root, a failed
// inversion); the tower reader also returns -1 for a level whose leading coefficient cannot
// be inverted (N composite).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/data/dlist_entry.h"
#include "core/modular/zn.h"
#include "core/poly/pm_poly.h"

namespace orpa {

// Invariant codes of the records. A stored code of kInvTower or more selects the tower
// encoding of code - kInvTower.
enum InvariantCode : int {
  kInvJ = 0,
  kInvGamma2 = 1,
  kInvWeberF = 2,         // f/sqrt(2)
  kInvWeberF1Square = 3,  // f1^2/sqrt(2)
  kInvWeberF4 = 4,        // f^4
  kInvWeberFSquare = 5,   // f^2/sqrt(2)
  kInvYuiZagier = 6,
  kInvW3 = 10,
  kInvStark = 11,
  kInvStarkWeberF = 12,
  kInvTower = 100,
};

// Prints the name of the invariant code on standard output (no newline); "unknown" for the
// codes without a name.
void PrintInvariantName(int code);

// Reads one header, "((" factors ")" D h as in the discriminant list (leading white space
// skipped). 1, or 0 at end of file or on a line that
// does not have the header's form.
int ReadInvariantRecordHeader(FILE* f, DEntry& e);
// Skips the rest of a record: up to the next ')' and then to the end of that line.
void SkipInvariantRecord(FILE* f);
// Reads headers until one has discriminant D (the file is then just after its h). 1, or 0
// when the file ends first.
int FindInvariantRecord(FILE* f, int D, DEntry& e);

// Reads one number of a record into x (reduced modulo N): a signed decimal of at most 9999
// characters, or a token '#'... holding the number between its first '{' and the next '}'.
// 1, or 0 at end of file or on a malformed token.
int ReadInvariantToken(Residue& x, FILE* f, Zn& zn);

// The path of the class-invariant file for (|h|, g) with extension "wwdx" or "cwdx", under
// the data path of the settings.
std::string InvariantFilePath(int h, int g, const char* ext);

// p := the polynomial record read from f: its degree first when degree is -1, then the
// coefficients from X^degree down to X^0 (tokens). 1, or 0 on malformed input.
int ReadPolynomial(PmPoly& p, FILE* f, int degree, Zn& zn);
// p := the monic polynomial of degree h/G of the Weber encoding over a field of degree G
// (G = 1: over the rationals; G > 1: log2(G) generators, the denominator, G numbers per
// coefficient). 1, or 0 on malformed input, a generator without a square root modulo N or a
// failed inversion.
int ReadWeberPolynomial(PmPoly& p, int h, int G, FILE* f, Zn& zn);

// u := a root of the last polynomial of a tower record read from f (just after the code and
// g0). 1, 0 (no root) or -1 (a level with a non-invertible leading coefficient).
int GetInvariantByGalois(Residue& u, FILE* f, Zn& zn);
// u := a root of the .wwdx polynomial of D in the file at path, or of the record computed for
// this run when the file lacks it (h the class number as listed); invcode receives the
// record's code (reduced below kInvTower). A missing file whose record cannot be computed
// ends the program (status 0).
int GetInvariant(Residue& u, int D, int h, int& invcode, const std::string& path, Zn& zn);

// out := sum over i = 1 .. h-1 of (a_i + b_i*root) * zeta^(h-i), the pairs (a_i, b_i) read
// from f; zetapow[k] holds zeta^k. 1, or 0 on malformed input.
int ReadResolvent(Residue& out, int h, const Residue& root, const std::vector<Residue>& zetapow,
                  FILE* f, Zn& zn);
// u := a root from the cyclic record in f (just after its three integers), for a class
// group of order h (2 <= h <= 100) with h | N - 1. 1, or 0 when no h-th root exists or an
// inversion failed.
int CyclicSolve(Residue& u, const Residue& root, int h, FILE* f, Zn& zn);
// u := a root from the .cwdx record of D at path. 0 when the file or the record is missing or
// the record's h does not divide N - 1.
int GetInvariantCyclic(Residue& u, int D, const Residue& root, int& invcode,
                       const std::string& path, Zn& zn);

// u := a root of the class invariant of D: from the .cwdx file first when usecyclic is set,
// else (or when that gives nothing) from the .wwdx file. h as stored in the list (its
// absolute value is used), g the number of genera, root a square root of -D modulo N.
int FindInvariantRoot(Residue& u, int& invcode, int D, int h, int g, const Residue& root,
                      int usecyclic, Zn& zn);
// j := the j-invariant of the curves with complex multiplication by the order of
// discriminant -D. u receives the invariant's root, or for the codes 2 to 5 the value x with
// j = (x - 16)^3 / x. For h = 1, g = 1 the stored root is -j.
int FindJ(Residue& j, Residue& u, int& invcode, int D, int h, int g, const Residue& root,
          int usecyclic, Zn& zn);
// g2 := gamma2 and, for the codes 11 and 12, g3 := gamma3 from the record's extra data
// (else 0), from the .wwdx record of D. A missing file ends the program (status 0).
int FindG2G3s(Residue& g2, Residue& g3, int& invcode, int D, int h, int g, Zn& zn);

}  // namespace orpa
