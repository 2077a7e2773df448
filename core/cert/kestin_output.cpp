#include "core/cert/kestin_output.h"

#include <cstdio>

#include "core/common/output.h"
#include "core/modular/zn_prime.h"
#include "core/prove/dlist.h"
#include "core/prove/prove_phase.h"

namespace orpa {

namespace {

void Line(const char* before, const BigNat& x, const char* after) {
  OutPrintf("%s", before);
  NatPrint(x);
  OutPrintf("%s", after);
}

void Line(const char* before, const BigInt& x, const char* after) {
  OutPrintf("%s", before);
  IntPrint(x);
  OutPrintf("%s", after);
}

// "<before>a, b<after>" and "<before>x, y<after>" for the curve and its point.
void Pair(const char* before, const Residue& u, const Residue& v, const char* after) {
  OutPrintf("%s", before);
  ZnPrint(u);
  OutPrintf(", ");
  ZnPrint(v);
  OutPrintf("%s", after);
}

// The record of n that the companion proof works on: the discriminant of p, the trace 2 - A_p
// (the Frobenius of E_n is 1 minus that of E_p), order p and a square root of -D modulo n.
bool CompanionRecord(cert& rec, const Zn& n, const cert& step) {
  rec.N = n;
  rec.D = step.D;
  rec.rgD = step.rgD;
  rec.h = step.h;
  rec.g = step.g;
  rec.A = 2 - step.A;
  rec.B = step.B;
  rec.m = ZnModulus(step.N);
  rec.mlen = rec.m.len();
  rec.root = ZnNew(rec.N);
  BigInt a, b;
  return SolveNorm(a, b, rec.root, rec.D, rec.N) >= 0;
}

}  // namespace

void KestinOutput(const Zn& n, cert& step) {
  const BigNat p = ZnModulus(step.N);
  const BigNat nv = ZnModulus(n);
  OutPrintf("Dp:=%d;\n", step.D);
  Line("p:=", p, ";\n");
  OutPrintf("Fp:=FiniteField(p, 1:Optimize:=false);\n");
  OutPrintf("// Frobenius of Ep is pi_p = (Ap+Bp*sqrt(Dp))/2\n");
  Line("Ap:=", step.A, ";\n");
  Line("Bp:=", step.B, ";\n");
  OutPrintf("4*p-(Ap^2+Dp*Bp^2); // should be 0\n");
  Line("n:=", nv, ";\n");
  OutPrintf("Fn:=FiniteField(n, 1:Optimize:=false);\n");
  Pair("Ep:=EllipticCurve([Fp !", step.E.a, step.E.b, "]);\n");
  Pair("ok,Pp:=IsPoint([", step.P.x, step.P.y, "], Ep);\n");
  OutPrintf("n * Pp; // should yield [0, 1, 0]\n");

  cert rec;
  if (!CompanionRecord(rec, n, step) || ProveStep(rec, &step.N) != kPrime) {
    OutPrintf("%%!%% Gasp, n is not prime\n");
    return;
  }
  OutPrintf("// Frobenius of En is pi_n = (2-Ap+Bp*sqrt(Dp))/2\n");
  Line("An:=", rec.A, ";\n");
  Line("Bn:=", rec.B, ";\n");
  OutPrintf("4*n-(An^2+Dp*Bn^2); // should be 0\n");
  Pair("En:=EllipticCurve([Fn !", rec.E.a, rec.E.b, "]);\n");
  Pair("ok,Pn:=IsPoint([", rec.P.x, rec.P.y, "], En);\n");
  OutPrintf("p * Pn; // should yield [0, 1, 0]\n");
}

}  // namespace orpa
