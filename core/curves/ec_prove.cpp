#include "core/curves/ec_prove.h"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/bignum/smin.h"
#include "core/bignum/word.h"
#include "core/common/diagnostics.h"
#include "core/common/output.h"
#include "core/common/settings.h"
#include "core/common/task_random.h"
#include "core/curves/ec_mul.h"

namespace orpa {

namespace {

// Values of x tried for one point before the search gives up (for a prime N of more than a few
// digits about half of all x fit, so this bound is only met for tiny or composite N).
constexpr int kMaxXTries = 1 << 16;
// Points chosen by one call of a proof form before it gives up with 4.
constexpr int kMaxPoints = 64;

bool IsInfinity(const EcModPoint& P) {
  return P.finite == 0;
}

// 1 when x (not 0 modulo N) is a unit; otherwise 0 with gcd(x, N), a proper factor, in factor.
int IsUnit(const Residue& x, Residue& factor, Zn& zn) {
  return ZnInverse(factor, x, zn);
}

void ReportFactor(const Residue& factor) {
  OutPrintf("%% Factor found ");
  ZnPrint(factor);
  OutPrintf("\n");
}

// Window width of the checked multiplier, as the plain one chooses it.
int WindowWidth(const BigNat& m) {
  const int u = Units32(m);
  return u <= 8 ? 4 : u <= 14 ? 5 : 6;
}

// The odd multiples P, 3P, ..., (2^w - 1)P in affine form. Every addition is a chord between
// points of distinct x, so each entry is exact modulo every prime factor of N. When P has so
// small an order that two entries meet, the table shrinks to P alone (w = 1) and the chain
// handles the coincidences. Returns 0 with a factor when an inversion fails.
int OddMultiples(std::vector<EcModPoint>& table, int& w, Residue& factor, const EcModPoint& P,
                 EcModCurve& curve, Zn& zn) {
  table.clear();
  table.push_back(EcModPointClone(P));
  if (w == 1) return 1;
  if (ZnIsZero(P.y)) {
    w = 1;
    return 1;
  }
  EcModPoint D = EcModPointNew(zn);
  if (!EcModDouble(D, P, curve, zn)) {
    ZnAssign(factor, D.x, zn);
    return 0;
  }
  const int size = 1 << (w - 1);
  for (int i = 1; i < size; ++i) {
    if (ZnEqual(D.x, table[i - 1].x)) {
      table.resize(1);
      w = 1;
      return 1;
    }
    table.push_back(EcModPointNew(zn));
    if (!EcModAdd(table[i], D, table[i - 1], curve, zn)) {
      ZnAssign(factor, table[i].x, zn);
      return 0;
    }
  }
  return 1;
}

// Montgomery form of the table and of a for the duration of the chain.
class ChainMode {
 public:
  ChainMode(std::vector<EcModPoint>& table, EcModCurve& curve, Zn& zn)
      : curve_(curve), zn_(zn), mode_(zn) {
    if (zn.mtyok != 1) return;
    mode_.Set(1);
    for (EcModPoint& T : table) {
      ZnToMty(T.x, T.x, zn);
      ZnToMty(T.y, T.y, zn);
    }
    ZnToMty(curve.a, curve.a, zn);
    on_ = true;
  }
  // Back to plain mode; the running point A is converted with it.
  void Leave(EcModCJPoint& A) {
    if (!on_) return;
    mode_.Set(0);
    for (Residue* r : {&A.X, &A.Y, &A.Z, &A.ZZ, &A.ZZZ}) ZnFromMty(*r, *r, zn_);
    ZnFromMty(curve_.a, curve_.a, zn_);
    on_ = false;
  }
  ~ChainMode() {
    if (!on_) return;
    mode_.Set(0);
    ZnFromMty(curve_.a, curve_.a, zn_);
  }
  ChainMode(const ChainMode&) = delete;
  ChainMode& operator=(const ChainMode&) = delete;

 private:
  EcModCurve& curve_;
  Zn& zn_;
  ZnMtyScope mode_;
  bool on_ = false;
};

// The window chain in the projective forms, with the point at infinity made explicit. Inside a
// stretch between two visits of infinity the Z coordinate only ever gets multiplied (by Y in a
// doubling, by x2*Z1^2 - X1 in an addition), so one unit test of Z at the end of the stretch
// shows that every step of it was regular modulo every prime factor. A step that lands on
// Z = 0 modulo N is infinity modulo every prime factor once its input Z is a unit and, for an
// addition that was not a doubling, y2*Z1^3 - Y1 is a unit too.
class CheckedChain {
 public:
  CheckedChain(std::vector<EcModPoint>& table, Residue& factor, EcModCurve& curve, Zn& zn)
      : table_(table),
        factor_(factor),
        curve_(curve),
        zn_(zn),
        A_(EcModCJNew(zn)),
        S_(EcModMJNew(zn)),
        S2_(EcModMJNew(zn)),
        r_(ZnNew(zn)) {}

  int Run(EcModPoint& R, const std::vector<int>& pairs, int count) {
    ChainMode mode(table_, curve_, zn_);
    for (int p = 0; p + 1 < count; p += 2) {
      if (!Add(pairs[p])) return 0;
      const int k = pairs[p + 1];
      for (int d = 1; d < k && !inf_; ++d) {
        EcModMJDouble(S2_, S_, curve_, zn_);
        std::swap(S_, S2_);
        if (ZnIsZero(S_.Z) && !Landed(S2_.Z)) return 0;
      }
      if (inf_) continue;
      if (k >= 1) {
        EcModMJDoubleToCJ(A_, S_, curve_, zn_);
        if (ZnIsZero(A_.Z) && !Landed(S_.Z)) return 0;
      } else {
        EcModCJFromMJ(A_, S_, zn_);
      }
    }
    mode.Leave(A_);
    if (inf_) {
      EcModPointSetInfinity(R, zn_);
      return 1;
    }
    if (!EcModCJToAffine(R, A_, curve_, zn_)) {
      ZnAssign(factor_, R.x, zn_);
      return 0;
    }
    return 1;
  }

 private:
  // S := A + v*P (v odd, table entry |v|/2).
  int Add(int v) {
    EcModPoint& T = table_[(v < 0 ? -v : v) / 2];
    if (inf_) {
      EcModMJFromAffine(S_, T, curve_, zn_);
      if (v < 0) ZnNeg(S_.Y, zn_);
      inf_ = false;
      return 1;
    }
    if (v > 0) {
      EcModCJAddAffine(S_, A_, T, curve_, zn_);
    } else {
      EcModCJSubAffine(S_, A_, T, curve_, zn_);
    }
    if (!ZnIsZero(S_.Z)) return 1;
    if (!IsUnit(A_.Z, factor_, zn_)) return 0;
    ZnMult(r_, T.y, A_.ZZZ, zn_);
    if (v < 0) ZnNeg(r_, zn_);
    ZnSub(r_, A_.Y, zn_);
    if (!ZnIsZero(r_) && !IsUnit(r_, factor_, zn_)) return 0;
    inf_ = true;
    return 1;
  }

  // A doubling gave Z = 0: it is the point at infinity when the input Z was a unit.
  int Landed(const Residue& zin) {
    if (!IsUnit(zin, factor_, zn_)) return 0;
    inf_ = true;
    return 1;
  }

  std::vector<EcModPoint>& table_;
  Residue& factor_;
  EcModCurve& curve_;
  Zn& zn_;
  EcModCJPoint A_;
  EcModMJPoint S_, S2_;
  Residue r_;
  bool inf_ = true;
};

// kEcProved when 4a^3 + 27b^2 is a unit (the curve is elliptic modulo every prime factor of N);
// kEcRetry when it is 0; kEcComposite with the factor printed when it shares a proper factor
// with N.
EcProveResult NonSingular(EcModCurve& curve, Zn& zn) {
  Residue d = ZnNew(zn), t = ZnNew(zn), g = ZnNew(zn);
  ZnSquare(d, curve.a, zn);
  ZnMult(d, d, curve.a, zn);
  ZnMultInt(d, 4, zn);
  ZnSquare(t, curve.b, zn);
  ZnMultInt(t, 27, zn);
  ZnAdd(d, t, zn);
  if (ZnIsZero(d)) return kEcRetry;
  if (IsUnit(d, g, zn)) return kEcProved;
  ReportFactor(g);
  return kEcComposite;
}

// The theorem needs N prime to 6 and N > 3; a multiple of 2 or 3 above 3 is composite.
EcProveResult CheckModulus(const Zn& zn) {
  const Digit low = zn.n[0];
  if (zn.nl == 1 && low <= 3) return kEcRetry;
  if (low % 2 == 0 || mpn_mod_1(zn.n.data(), zn.nl, 3) == 0) return kEcComposite;
  return kEcProved;
}

// The end of a successful search: the curve must be elliptic modulo every prime factor.
EcProveResult FinishStep(EcModCurve& curve, Zn& zn) {
  return NonSingular(curve, zn);
}

// R := m*P; on a factor of N prints it and returns 0.
int Mul(EcModPoint& R, const BigNat& m, const EcModPoint& P, EcModCurve& curve, Zn& zn) {
  Residue factor = ZnNew(zn);
  if (EcModMulChecked(R, factor, m, P, curve, zn)) return 1;
  ReportFactor(factor);
  return 0;
}

bool IsProvenPrimeNode(const Factor& f) {
  return f.f.len() == 1 && WordIsPrime(f.f.d[0]);
}

}  // namespace

Verdict ToVerdict(EcProveResult r) {
  switch (r) {
    case kEcProved:
      return kPrime;
    case kEcComposite:
      return kComposite;
    case kEcRetry:
      break;
  }
  return kUndecided;
}

int EcModFindPoint(EcModCurve& curve, EcModPoint& P, int e, Zn& zn) {
  Residue x = ZnNew(zn), f = ZnNew(zn);
  if (e == 0) {
    ZnAssign(x, P.x, zn);
    x.d[0] &= ~Digit{0xffffffff};
  } else {
    ZnSetInt(x, static_cast<Digit>(TaskRandom() & 63), zn);
  }
  int c = 0;
  for (int tries = 0; tries < kMaxXTries; ++tries) {
    ZnAddInt(x, 1, zn);
    EcModCubic(f, x, curve, zn);
    if (ZnIsZero(f)) continue;
    // A symbol 0 means f shares a factor with N: such an f would make the curve singular.
    const int j = ZnJacobi(f, zn);
    if (j != 0 && (e == 0 || j == e)) {
      c = j;
      break;
    }
  }
  if (c == 0) return 0;
  Residue f2 = ZnNew(zn);
  ZnSquare(f2, f, zn);
  ZnMult(P.x, x, f, zn);
  ZnAssign(P.y, f2, zn);
  ZnMult(curve.a, curve.a, f2, zn);
  ZnMult(f2, f2, f, zn);
  ZnMult(curve.b, curve.b, f2, zn);
  return c;
}

int EcModMulChecked(EcModPoint& R, Residue& factor, const BigNat& m, const EcModPoint& P,
                    EcModCurve& curve, Zn& zn) {
  if (NatIsZero(m) || IsInfinity(P)) {
    EcModPointSetInfinity(R, zn);
    return 1;
  }
  int w = WindowWidth(m);
  std::vector<EcModPoint> table;
  if (!OddMultiples(table, w, factor, P, curve, zn)) return 0;
  std::vector<int> digits, pairs;
  const int count = SignedDigitRecode(m.data(), m.len(), 3, digits);
  const int npairs = WindowChain(pairs, digits, count, w);
  CheckedChain chain(table, factor, curve, zn);
  return chain.Run(R, pairs, npairs);
}

EcProveResult AEcModProveLarge(FactorList& proof, Zn& zn, const BigNat& m, const BigNat& q,
                               EcModCurve& curve, EcModPoint& P, int hint) {
  if (settings.orpaverbose > 0) OutPrintf("%% Entering AEcModProveLarge\n");
  const EcProveResult mod = CheckModulus(zn);
  if (mod != kEcProved) return mod;
  BigInt s, rem;
  IntDivRem(s, rem, IntFromNat(m), IntFromNat(q));
  if (rem != 0) {
    OutPrintf("%%!%% maxp doesn't divide m\n");
    return kEcRetry;
  }
  // Below Smin a point of order q would not exclude a small prime factor of N.
  if (NatCmp(q, Smin(ZnModulus(zn))) < 0) {
    OutPrintf("%%!%% The next number is below Smin\n");
    return kEcRetry;
  }
  const BigNat cofactor = NatFromInt(s);
  int t = hint, e = hint;
  EcModPoint Q = EcModPointNew(zn), R = EcModPointNew(zn);
  for (int points = 0; points < kMaxPoints; ++points) {
    if (EcModFindPoint(curve, P, e, zn) == 0) return kEcRetry;
    if (!Mul(Q, cofactor, P, curve, zn)) return kEcComposite;
    if (IsInfinity(Q)) {
      e = t != 0 ? 1 : 0;
      continue;
    }
    if (!Mul(R, q, Q, curve, zn)) return kEcComposite;
    if (IsInfinity(R)) {
      const EcProveResult done = FinishStep(curve, zn);
      if (done != kEcProved) return done;
      PushFactor(proof, q, 1, kFactorUndecided);
      ZnAssign(P.x, Q.x, zn);
      ZnAssign(P.y, Q.y, zn);
      return kEcProved;
    }
    // A point of the chosen twist whose order is not m: the curve is not the one of order m
    // (a wrong class polynomial, or N is not prime). The step fails.
    if (t != 0) {
      OutPrintf("%%!%% Error in EcModProveLarge: should have the right twist!\n");
      return kEcRetry;
    }
    if (settings.orpaverbose > 0) OutPrintf("%% Twisting\n");
    t = 1;
    e = -1;
  }
  return kEcRetry;
}

EcProveResult AEcModProveSmall(FactorList& proof, Zn& zn, const BigNat& m, const BigNat* q,
                               const Factor* factors, const BigNat& smin, EcModCurve& curve,
                               EcModPoint& P, int hint) {
  if (settings.orpaverbose > 0) OutPrintf("%% Entering AEcModProveSmall\n");
  const EcProveResult mod = CheckModulus(zn);
  if (mod != kEcProved) return mod;
  for (const Factor* f = factors; f; f = f->next.get()) {
    if (f->f.len() > 1 && !(q && NatCmp(f->f, *q) == 0)) {
      OutPrintf("%%!%% A prime of m is 2^64 or more and is not the next number: no proof\n");
      return kEcRetry;
    }
  }
  if (EcModFindPoint(curve, P, hint, zn) == 0) return kEcRetry;
  EcModPoint R = EcModPointNew(zn);
  if (!Mul(R, m, P, curve, zn)) return kEcComposite;
  // Neither the curve nor its twist of order m: the step fails (a wrong curve, or N is not
  // prime).
  if (!IsInfinity(R)) {
    if (hint != 0) {
      OutPrintf("%%!%% Error, we should have the right twist\n");
      return kEcRetry;
    }
    if (EcModFindPoint(curve, P, -1, zn) == 0) return kEcRetry;
    if (!Mul(R, m, P, curve, zn)) return kEcComposite;
    if (!IsInfinity(R)) {
      OutPrintf("%%!%% mP <> O ...\n");
      return kEcRetry;
    }
  }
  BigNat s;
  if (EcModProvenPart(proof, s, curve, P, m, q, factors, zn) != kEcProved) return kEcComposite;
  if (NatCmp(s, smin) < 0) return kEcRetry;
  return FinishStep(curve, zn);
}

EcProveResult EcModProvenPart(FactorList& proof, BigNat& s, EcModCurve& curve, const EcModPoint& P,
                              const BigNat& m, const BigNat* q, const Factor* factors, Zn& zn) {
  // The primes in order: q first (proved later in the chain), then the factored part; a prime
  // met again is skipped, and its exponent is taken from m itself, so that a list that counts
  // a prime twice or with a wrong exponent cannot inflate the proven part.
  struct Node {
    const BigNat* l;
    int status;
    bool provable;
  };
  std::vector<Node> nodes;
  auto seen = [&nodes](const BigNat& l) {
    for (const Node& n : nodes)
      if (NatCmp(*n.l, l) == 0) return true;
    return false;
  };
  if (q) nodes.push_back({q, kFactorUndecided, true});
  for (const Factor* f = factors; f; f = f->next.get())
    if (!seen(f->f)) nodes.push_back({&f->f, f->status, IsProvenPrimeNode(*f)});

  BigInt run = IntFromNat(m);  // a multiple of the order of P
  BigInt proven = 1;
  EcModPoint Q = EcModPointNew(zn);
  for (const Node& node : nodes) {
    const BigInt l = IntFromNat(*node.l);
    if (l < 2) continue;
    BigInt base = run;
    int k = 0;
    while (base % l == 0) {
      base /= l;
      ++k;
    }
    if (k == 0) continue;
    if (!Mul(Q, NatFromInt(base), P, curve, zn)) return kEcComposite;
    // Q = base*P has an order dividing l^k; e is that order's exponent once l^e*Q = O.
    int e = 0;
    if (!IsInfinity(Q)) {
      for (int j = 1; j <= k; ++j) {
        if (!Mul(Q, *node.l, Q, curve, zn)) return kEcComposite;
        if (IsInfinity(Q)) {
          e = j;
          break;
        }
      }
      // No infinity within l^k: run was not a multiple of the order of P; keep it whole.
      if (e == 0) continue;
    }
    BigInt le;
    mpz_pow_ui(le.get_mpz_t(), l.get_mpz_t(), e);
    run = base * le;
    if (e == 0 || !node.provable) continue;
    proven *= le;
    PushFactor(proof, *node.l, e, node.status);
  }
  s = NatFromInt(proven);
  return kEcProved;
}

}  // namespace orpa
