// core/curves/class_invariant.cpp — reading class-invariant records and turning one root of the
// stored polynomial into j.
#include "core/curves/class_invariant.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numeric>

#include "core/classpoly/record_text.h"
#include "core/common/diagnostics.h"
#include "core/common/output.h"
#include "core/common/settings.h"
#include "core/common/timer.h"
#include "core/common/token_reader.h"
#include "core/data/dlist_entry.h"
#include "core/modular/zn_exp.h"
#include "core/modular/zn_inverse_or_factor.h"
#include "core/modular/zn_prime.h"
#include "core/poly/pm_roots.h"

namespace orpa {

namespace {

// unique_ptr does not call its deleter on null, so a File made from a failed open never reaches
// fclose.
struct FileCloser {
  void operator()(FILE* f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// z := x^k for a small exponent k >= 1.
void PowWord(Residue& z, const Residue& x, Digit k, Zn& zn) {
  ZnExp(z, x, 0, &k, 1, zn);
}

// x := v for a signed machine integer.
void SetLong(Residue& x, long v, Zn& zn) {
  ZnFromBigInt(x, BigInt(v), zn);
}

// h must be positive, as the cast would turn a negative class number into a huge divisor; callers
// pass the absolute value or check h >= 2 first.
int DividesNMinusOne(int h, const Zn& zn) {
  BigInt n = IntFromNat(ZnModulus(zn)) - 1;
  return mpz_divisible_ui_p(n.get_mpz_t(), static_cast<unsigned long>(h)) != 0;
}

// Reads "code g0" after a header and prints them at verbosity above 0.
int ReadCodeAndG0(FILE* f, int D, const DEntry& e, int& invcode, int& g0) {
  if (fscanf(f, "%d %d", &invcode, &g0) != 2) return 0;
  if (settings.orpaverbose > 0) {
    OutPrintf("%% D=%d h=%d g=%d invcode=%d (", D, e.h, e.g, invcode);
    // invcode still carries the tower offset here, since RootOfRecord removes it later; it is
    // taken off for the name only, so 102 prints as code 2.
    PrintInvariantName(invcode >= kInvTower ? invcode - kInvTower : invcode);
    OutPrintf(") g0=%d\n", g0);
  }
  return 1;
}

// The record of D computed for this run (h as listed), opened as a file; null when it cannot
// be computed.
File OpenComputedRecord(int D, int h) {
  std::string error;
  const std::string* text = classpoly::ComputedRecordText(D, h, error);
  if (!text) {
    if (settings.orpaverbose > 0) OutPrintf("%%W%% No record computed: %s\n", error.c_str());
    return nullptr;
  }
  if (settings.orpaverbose > 0) OutPrintf("%% Record of D=%d computed\n", D);
  // The stream reads the text in place, so the text must outlive the File; mode "r" keeps the
  // const_cast from leading to a write.
  return File(fmemopen(const_cast<char*>(text->data()), text->size(), "r"));
}

// Positions a file after the code and g0 of the record of D: the shipped .wwdx file at path,
// else the record computed for this run. A missing file whose record cannot be computed
// either ends the program; null when the record is missing or malformed.
File OpenWeberRecord(const std::string& path, int D, int h, DEntry& e, int& invcode, int& g0) {
  File f(fopen(path.c_str(), "r"));
  if (!f || !FindInvariantRecord(f.get(), D, e)) {
    File computed = OpenComputedRecord(D, h);
    if (!computed && !f) Fatal(0, stdout, "%%!%% Sorry, file %s does not exist\n", path.c_str());
    if (!computed || !FindInvariantRecord(computed.get(), D, e)) {
      OutPrintf("%%!%% Error, data for %d not in %s\n", D, path.c_str());
      return nullptr;
    }
    f = std::move(computed);
  }
  if (!ReadCodeAndG0(f.get(), D, e, invcode, g0)) return nullptr;
  return f;
}

// u := a root of the record's polynomial (Weber or tower encoding); invcode loses its
// tower offset. `who` names the caller in the timing line.
int RootOfRecord(Residue& u, FILE* f, const DEntry& e, int& invcode, int g0, const char* who,
                 Zn& zn) {
  if (invcode >= kInvTower) {
    invcode -= kInvTower;
    return GetInvariantByGalois(u, f, zn);
  }
  int G = g0 != 0 ? e.g : 1;
  PmPoly p;
  if (!ReadWeberPolynomial(p, std::abs(e.h), G, f, zn)) return 0;
  long double t0 = ThreadCpuTimeMs();
  int status = PmOneRoot(u, p, zn);
  if (settings.orpaverbose > 0)
    OutPrintf("%%T%% one root in %s: %lfs\n", who, ThreadCpuSecondsSince(t0));
  return status;
}

// x := (x - 16)^3 / x, with the inversion's status.
int JFromX(Residue& j, const Residue& x, Zn& zn) {
  // The copy t leaves x intact for the inversion. x = 64 gives 48^3 / 64 = 1728.
  Residue t = ZnDup(x), inv = ZnNew(zn);
  ZnSubInt(t, 16, zn);
  PowWord(t, t, 3, zn);
  if (!ZnInverseOrFactor(inv, x, zn)) return 0;
  ZnMult(j, t, inv, zn);
  return 1;
}

// The distinct primes of a small h, with multiplicity.
std::vector<int> PrimeFactorsWithMultiplicity(int h) {
  // Trial division in ascending order: 12 gives 2, 2, 3. PrimitiveRootOfUnity relies on equal
  // primes being neighbours to skip repeats, while HthRoot needs every copy.
  std::vector<int> out;
  for (int p = 2; p * p <= h; p++)
    while (h % p == 0) {
      out.push_back(p);
      h /= p;
    }
  if (h > 1) out.push_back(h);
  return out;
}

// zeta := a primitive h-th root of unity g^((N-1)/h) for the least g >= 2 that gives one
// (h | N - 1). An element whose power is merely not 1 would do only for prime h.
int PrimitiveRootOfUnity(Residue& zeta, int h, Zn& zn) {
  BigNat e = ZnModulusMinusOne(zn);
  {
    BigInt q = IntFromNat(e) / h;
    e = NatFromInt(q);
  }
  std::vector<int> primes = PrimeFactorsWithMultiplicity(h);
  Residue g = ZnNew(zn), t = ZnNew(zn);
  for (Digit v = 2; v <= kNonResidueSearch; v++) {
    ZnSetInt(g, v, zn);
    // A zero residue means v has reached N, so no untried residue is left.
    if (ZnIsZero(g)) break;
    ZnExp(zeta, g, 0, e, zn);
    bool primitive = true;
    for (size_t i = 0; i < primes.size() && primitive; i++) {
      if (i > 0 && primes[i] == primes[i - 1]) continue;
      // For prime N, zeta^h = 1 already holds, and an order below h would divide h/p for some
      // prime p of h. With N = 13 and h = 4, 2^3 = 8 and 8^2 = 12, not 1, so 8 has order 4.
      PowWord(t, zeta, static_cast<Digit>(h / primes[i]), zn);
      primitive = !ZnIsOne(t);
    }
    if (primitive) return 1;
  }
  return 0;
}

// root := an h-th root of a, by successive prime roots; when h | N - 1 any p-th root of an
// h-th power is again an (h/p)-th power. 1, 0 (none) or -1 (residue in root).
int HthRoot(Residue& root, const Residue& a, int h, Zn& zn) {
  Residue cur = ZnDup(a), next = ZnNew(zn);
  // Each pass replaces cur by a p-th root of itself: h = 12 takes two square roots and then a cube
  // root.
  for (int p : PrimeFactorsWithMultiplicity(h)) {
    int st = ModRootNew(next, cur, p, zn);
    if (st != 1) {
      // Only a negative status hands the residue in next to the caller; with status 0, root is
      // left unwritten.
      if (st < 0) ZnAssign(root, next, zn);
      return st;
    }
    // ModRoot may return a value that is not a root when a has none; check it.
    Residue back = ZnNew(zn);
    PowWord(back, next, static_cast<Digit>(p), zn);
    if (!ZnEqual(back, cur)) return 0;
    ZnAssign(cur, next, zn);
  }
  ZnAssign(root, cur, zn);
  return 1;
}

}  // namespace

void PrintInvariantName(int code) {
  const char* name = "unknown";
  switch (code) {
    case kInvJ:
      name = "j";
      break;
    case kInvGamma2:
      name = "gamma2";
      break;
    case kInvWeberF:
      name = "f/sqrt(2)";
      break;
    case kInvWeberF1Square:
      name = "f1^2/sqrt(2)";
      break;
    case kInvWeberF4:
      name = "f^4";
      break;
    case kInvWeberFSquare:
      name = "f^2/sqrt(2)";
      break;
    case kInvYuiZagier:
      name = "Yui/Zagier's";
      break;
    case kInvW3:
      name = "w3";
      break;
    case kInvStark:
      name = "Stark's";
      break;
    case kInvStarkWeberF:
      name = "Stark's with f/sqrt(2)";
      break;
    default:
      break;
  }
  OutPrintf("%s", name);
}

int ReadInvariantRecordHeader(FILE* f, DEntry& e) {
  // Records are separated by line ends and may run over several lines, so white space before
  // a header is skipped; the header itself has the discriminant list's form.
  int c;
  do c = getc(f);
  while (c != EOF && isspace(c));
  if (c == EOF) return 0;
  // The header reader has to see this first character again; one character of pushback is all that
  // ungetc guarantees.
  ungetc(c, f);
  return ReadDEntryHeader(f, e) == kDEntryOk;
}

void SkipInvariantRecord(FILE* f) {
  int c;
  do c = getc(f);
  while (c != EOF && c != ')');
  while (c != EOF && c != '\n') c = getc(f);
}

int FindInvariantRecord(FILE* f, int D, DEntry& e) {
  // The search runs forward from the current position and also ends at a header that does not
  // parse, so records after a malformed one are not reached.
  while (ReadInvariantRecordHeader(f, e)) {
    if (e.D == D) return 1;
    SkipInvariantRecord(f);
  }
  return 0;
}

int ReadInvariantToken(Residue& x, FILE* f, Zn& zn) {
  constexpr size_t kTokenMax = 9999;
  std::string tok;
  if (ReadBoundedToken(f, tok, kTokenMax) != TokenRead::kToken) return 0;
  if (tok[0] == '#') {
    size_t open = tok.find('{');
    size_t close = open == std::string::npos ? open : tok.find('}', open + 1);
    if (close == std::string::npos) return 0;
    tok = tok.substr(open + 1, close - open - 1);
  }
  // A record ends with ')' right after its last number.
  while (!tok.empty() && tok.back() == ')') tok.pop_back();
  size_t at = tok[0] == '-' || tok[0] == '+' ? 1 : 0;
  if (at == tok.size()) return 0;
  for (size_t i = at; i < tok.size(); i++)
    if (!isdigit(static_cast<unsigned char>(tok[i]))) return 0;
  BigInt z(tok[0] == '+' ? tok.substr(1) : tok, 10);
  ZnFromBigInt(x, z, zn);
  return 1;
}

// The sign of h is dropped: h = -4, g = 2 and "wwdx" give Data/Weber/h4g2.wwdx under the data
// path.
std::string InvariantFilePath(int h, int g, const char* ext) {
  char name[64];
  snprintf(name, sizeof name, "/h%dg%d.%s", std::abs(h), g, ext);
  return DataFile((std::string("Data/Weber") + name).c_str());
}

int ReadPolynomial(PmPoly& p, FILE* f, int degree, Zn& zn) {
  if (degree < 0 && fscanf(f, "%d", &degree) != 1) return 0;
  if (degree < 0) return 0;
  p = PmNew(degree, zn);
  for (int i = degree; i >= 0; i--)
    if (!ReadInvariantToken(p[i], f, zn)) return 0;
  p.deg = degree;
  // Coefficients are reduced modulo N as they are read, so leading ones may have become zero and
  // the degree must be brought down.
  PmNormalize(p);
  return 1;
}

int ReadWeberPolynomial(PmPoly& p, int h, int G, FILE* f, Zn& zn) {
  constexpr int kGenusMax = 128;
  if (G < 1 || G > kGenusMax || h < G) return 0;
  std::vector<Residue> rho;
  // Q and rho are indexed by sets of generators written as bit masks, and rho[s]^2 = Q[s] modulo N
  // is kept for each filled entry. Entry 0 is the empty product, 1.
  std::vector<int64_t> Q(G, 1);
  rho.push_back(ZnNew(zn));
  ZnSetInt(rho[0], 1, zn);
  for (int s = 1; s < G; s++) rho.push_back(ZnNew(zn));
  int e = 0;
  if (G > 1) {
    Residue d = ZnNew(zn), dinv = ZnNew(zn);
    for (int t = 1; t < G; t <<= 1) {
      long qt;
      if (fscanf(f, "%ld", &qt) != 1 || qt <= 0) return 0;
      Residue q = ZnNew(zn);
      SetLong(q, qt, zn);
      if (!ZnSqrt(rho[t], q, zn)) return 0;
      Q[t] = qt;
      for (int s = 1; s < t; s++) {
        Q[s + t] = Q[s] * Q[t];
        ZnMult(rho[s + t], rho[s], rho[t], zn);
        // Taking the common factor out keeps the relation between rho and Q: Q[1] = 6 and Q[2] =
        // 10 have g = 2, so Q[3] = 60 / 4 = 15 and rho[3] = rho[1] * rho[2] / 2.
        int64_t g = std::gcd(Q[s], Q[t]);
        if (g != 1) {
          Q[s + t] /= g * g;
          SetLong(d, static_cast<long>(g), zn);
          if (!ZnInverseOrFactor(dinv, d, zn)) return 0;
          ZnMult(rho[s + t], rho[s + t], dinv, zn);
        }
      }
    }
    long den;
    if (fscanf(f, "%ld", &den) != 1 || den <= 0) return 0;
    // The denominator is applied as a power of two, by e halvings of each finished coefficient:
    // den = 8 gives e = 3. With G = 1 none is read and e stays 0.
    for (; den > 1; den >>= 1) e++;
  }
  int m = h / G;
  p = PmNew(m, zn);
  // The leading 1 is not stored in the record. Tokens start at X^(m-1), G for each coefficient,
  // the s-th being the multiplier of rho[s].
  ZnSetInt(p[m], 1, zn);
  Residue n = ZnNew(zn), term = ZnNew(zn);
  for (int i = m - 1; i >= 0; i--) {
    ZnSetZero(p[i], zn);
    for (int s = 0; s < G; s++) {
      if (!ReadInvariantToken(n, f, zn)) return 0;
      ZnMult(term, n, rho[s], zn);
      ZnAdd(p[i], term, zn);
    }
    ZnHalve(p[i], e, zn);
  }
  p.deg = m;
  return 1;
}

int GetInvariantByGalois(Residue& u, FILE* f, Zn& zn) {
  int n;
  if (fscanf(f, "%d", &n) != 1 || n < 1) return 0;
  PmPoly p;
  if (!ReadPolynomial(p, f, -1, zn)) return 0;
  long double t0 = ThreadCpuTimeMs();
  int status = PmOneRoot(u, p, zn);
  if (settings.orpaverbose > 0)
    OutPrintf("%%T%% root of P1(%d) in GetInvariant: %lfs\n", p.deg, ThreadCpuSecondsSince(t0));
  if (status != 1) {
    OutPrintf("%%!%% Sorry, pb in GetInvariantByGalois\n");
    return status < 0 ? -1 : 0;
  }
  Residue c = ZnNew(zn);
  for (int i = 2; i <= n; i++) {
    int d;
    if (fscanf(f, "%d", &d) != 1 || d < 0) return 0;
    PmPoly pi = PmNew(d, zn);
    for (int k = d; k >= 0; k--) {
      PmPoly ck;
      if (!ReadPolynomial(ck, f, -1, zn)) return 0;
      PmEval(c, u, ck, zn);
      ZnAssign(pi[k], c, zn);
    }
    pi.deg = d;
    PmNormalize(pi);
    if (!PmMakeMonic(pi, zn)) {
      OutPrintf("%%!%% Error in GetInvariantByGalois: P%d=", i);
      PmPrint(pi);
      OutPrintf("\n");
      return -1;
    }
    t0 = ThreadCpuTimeMs();
    status = PmOneRoot(u, pi, zn);
    if (settings.orpaverbose > 0)
      OutPrintf("%%T%% root of P%d(%d) in GetInvariant: %lfs\n", i, pi.deg,
                ThreadCpuSecondsSince(t0));
    if (status != 1) {
      OutPrintf("%%!%% Sorry, pb in GetInvariantByGalois\n");
      return status < 0 ? -1 : 0;
    }
  }
  return status;
}

int GetInvariant(Residue& u, int D, int h, int& invcode, const std::string& path, Zn& zn) {
  DEntry e;
  int g0;
  File f = OpenWeberRecord(path, D, h, e, invcode, g0);
  if (!f) return 0;
  return RootOfRecord(u, f.get(), e, invcode, g0, "GetInvariant", zn);
}

int ReadResolvent(Residue& out, int h, const Residue& root, const std::vector<Residue>& zetapow,
                  FILE* f, Zn& zn) {
  Residue a = ZnNew(zn), b = ZnNew(zn);
  ZnSetZero(out, zn);
  // For h = 3 this adds (a1 + b1*root)*zeta^2 and (a2 + b2*root)*zeta; zetapow[0] is not used.
  // When a token is malformed, out is left with a partial sum.
  for (int i = 1; i < h; i++) {
    if (!ReadInvariantToken(a, f, zn) || !ReadInvariantToken(b, f, zn)) return 0;
    ZnMult(b, b, root, zn);
    ZnAdd(a, b, zn);
    ZnMult(a, a, zetapow[h - i], zn);
    ZnAdd(out, a, zn);
  }
  return 1;
}

int CyclicSolve(Residue& u, const Residue& root, int h, FILE* f, Zn& zn) {
  // h | N - 1 is what makes (N-1)/h an integer, so that PrimitiveRootOfUnity can raise candidates
  // to it.
  if (h < 2 || h > 100 || !DividesNMinusOne(h, zn)) return 0;
  std::vector<Residue> zetapow;
  for (int k = 0; k < h; k++) zetapow.push_back(ZnNew(zn));
  ZnSetInt(zetapow[0], 1, zn);
  if (!PrimitiveRootOfUnity(zetapow[1], h, zn)) return 0;
  for (int k = 2; k < h; k++) ZnMult(zetapow[k], zetapow[k - 1], zetapow[1], zn);

  Residue r1 = ZnNew(zn), theta = ZnNew(zn), half = ZnNew(zn);
  if (!ReadResolvent(r1, h, root, zetapow, f, zn)) return 0;
  // r1 is needed again as a divisor at the end, so only a copy is halved. theta becomes an h-th
  // root of r1/2, and a negative status from HthRoot is reported as 0.
  ZnAssign(half, r1, zn);
  ZnHalve(half, 1, zn);
  if (HthRoot(theta, half, h, zn) != 1) return 0;

  Residue s = ZnNew(zn), block = ZnNew(zn), thetapow = ZnDup(theta);
  for (int r = 2; r < h; r++) {
    if (!ReadResolvent(block, h, root, zetapow, f, zn)) return 0;
    // Multiplying before use makes thetapow equal theta^r in round r, matching the r-th block of
    // the record.
    ZnMult(thetapow, thetapow, theta, zn);
    ZnMult(block, block, thetapow, zn);
    ZnAdd(s, block, zn);
  }
  Residue t = ZnNew(zn), inv = ZnNew(zn);
  if (!ReadInvariantToken(t, f, zn)) return 0;
  if (!ZnInverseOrFactor(inv, r1, zn)) return 0;
  // The result is u = (s/r1 + theta + t) / h, where t is the single token stored after the h - 1
  // blocks.
  ZnMult(u, s, inv, zn);
  ZnAdd(u, theta, zn);
  ZnAdd(u, t, zn);
  Residue hres = ZnNew(zn);
  ZnSetInt(hres, static_cast<Digit>(h), zn);
  // h divides N - 1 and is therefore coprime to N, so this inverse exists.
  if (!ZnInverseOrFactor(inv, hres, zn)) return 0;
  ZnMult(u, u, inv, zn);
  return 1;
}

int GetInvariantCyclic(Residue& u, int D, const Residue& root, int& invcode,
                       const std::string& path, Zn& zn) {
  File f(fopen(path.c_str(), "r"));
  if (!f) {
    // A missing file is mentioned only at verbosity above 1, because FindInvariantRoot goes on to
    // the .wwdx file.
    if (settings.orpaverbose > 1) OutPrintf("%% File %s does not exist\n", path.c_str());
    return 0;
  }
  DEntry e;
  if (!FindInvariantRecord(f.get(), D, e)) {
    if (settings.orpaverbose > 0) OutPrintf("%%W%% Data for %d not in %s\n", D, path.c_str());
    return 0;
  }
  if (e.h == 0 || !DividesNMinusOne(std::abs(e.h), zn)) return 0;
  int unused1, unused2;
  // The two unused integers must still be consumed: CyclicSolve expects the stream at the first
  // pair of the first block.
  if (fscanf(f.get(), "%d %d %d", &invcode, &unused1, &unused2) != 3) return 0;
  if (settings.orpaverbose > 0) OutPrintf("%% Now entering the marvelous Galois solver\n");
  long double t0 = ThreadCpuTimeMs();
  ZnSetZero(u, zn);
  int status = CyclicSolve(u, root, std::abs(e.h), f.get(), zn);
  if (settings.orpaverbose > 0) OutPrintf("%% tpcyc=%fs\n", ThreadCpuSecondsSince(t0));
  return status;
}

int FindInvariantRoot(Residue& u, int& invcode, int D, int h, int g, const Residue& root,
                      int usecyclic, Zn& zn) {
  int status = 0;
  if (usecyclic)
    status = GetInvariantCyclic(u, D, root, invcode, InvariantFilePath(h, g, "cwdx"), zn);
  // With usecyclic off, status is still 0, so this test serves both as the direct route and as the
  // fallback; a successful read replaces both u and invcode.
  if (status == 0) status = GetInvariant(u, D, h, invcode, InvariantFilePath(h, g, "wwdx"), zn);
  if (settings.orpaverbose > 0) OutPrintf("%% u has been computed\n");
  return status;
}

int FindJ(Residue& j, Residue& u, int& invcode, int D, int h, int g, const Residue& root,
          int usecyclic, Zn& zn) {
  h = std::abs(h);
  int status = FindInvariantRoot(u, invcode, D, h, g, root, usecyclic, zn);
  if (h == 1 && g == 1) {
    ZnAssign(j, u, zn);
    ZnNeg(j, zn);
    return status;
  }
  if (status != 1) return status;
  Residue x = ZnNew(zn), t = ZnNew(zn);
  switch (invcode) {
    case kInvJ:
      ZnAssign(j, u, zn);
      return status;
    case kInvGamma2:
      PowWord(j, u, 3, zn);
      return status;
    case kInvWeberF: {
      // x = u^-24 and j = (x - 16)^3 * u^24.
      Residue u24 = ZnNew(zn);
      // u^24 is used twice, inverted to give x and as 1/x in j, so one inversion is enough. u = 1
      // gives x = 1 and j = (-15)^3 = -3375.
      PowWord(u24, u, 24, zn);
      if (!ZnInverseOrFactor(x, u24, zn)) return 0;
      ZnAssign(t, x, zn);
      ZnSubInt(t, 16, zn);
      PowWord(t, t, 3, zn);
      ZnMult(j, t, u24, zn);
      ZnAssign(u, x, zn);
      return 1;
    }
    case kInvWeberF1Square:
    case kInvWeberFSquare:
      // x = -+(2u^2)^6.
      ZnSquare(x, u, zn);
      // For u = 1 this doubles 1 to 2, and 2^6 = 64. Code 5 keeps x = 64, so j = 1728; code 3
      // takes x = -64, so j = (-80)^3 / -64 = 8000.
      ZnDouble(x, 1, zn);
      PowWord(x, x, 6, zn);
      if (invcode == kInvWeberF1Square) ZnNeg(x, zn);
      ZnAssign(u, x, zn);
      return JFromX(j, x, zn);
    case kInvWeberF4:
      PowWord(x, u, 6, zn);
      // u receives x before the inversion in JFromX, so it holds x even if that fails.
      ZnAssign(u, x, zn);
      return JFromX(j, x, zn);
    case kInvW3: {
      // j = (u + 3)^3 (u + 27) / u.
      Residue inv = ZnNew(zn);
      // Works on copies, so u stays the invariant's root. u = 27 gives 30^3 * 54 / 27 = 54000.
      ZnAssign(t, u, zn);
      ZnAddInt(t, 3, zn);
      PowWord(t, t, 3, zn);
      ZnAssign(x, u, zn);
      ZnAddInt(x, 27, zn);
      ZnMult(t, t, x, zn);
      if (!ZnInverseOrFactor(inv, u, zn)) return 0;
      ZnMult(j, t, inv, zn);
      return 1;
    }
    default:
      return JFromX(j, u, zn);
  }
}

int FindG2G3s(Residue& g2, Residue& g3, int& invcode, int D, int h, int g, Zn& zn) {
  DEntry e;
  int g0;
  File f = OpenWeberRecord(InvariantFilePath(h, g, "wwdx"), D, h, e, invcode, g0);
  if (!f) return 0;
  Residue u = ZnNew(zn);
  int status = RootOfRecord(u, f.get(), e, invcode, g0, "FindG2G3s", zn);
  // Zero is both the result for codes without gamma3 data and the starting value of the Horner
  // loop below.
  ZnSetZero(g3, zn);
  if (status == 1) {
    if (invcode == kInvWeberF || invcode == kInvStarkWeberF) {
      // gamma2 = (u^-24 - 16) * u^8.
      Residue t = ZnNew(zn), v = ZnNew(zn);
      PowWord(t, u, 8, zn);
      status = ZnInverseOrFactor(v, t, zn);
      // v is u^-8, so its cube is u^-24. u = 1 gives g2 = 1 - 16 = -15, whose cube -3375 is the j
      // that FindJ derives from the same root.
      PowWord(g2, v, 3, zn);
      ZnSubInt(g2, 16, zn);
      ZnMult(g2, g2, t, zn);
    } else {
      ZnAssign(g2, u, zn);
    }
  }
  // The extra data follow the polynomial in the same record, so the stream must stay where
  // RootOfRecord left it. They are a degree n, the divisor v and n + 1 coefficients, highest
  // first.
  if (status == 1 && (invcode == kInvStark || invcode == kInvStarkWeberF)) {
    int n;
    Residue v = ZnNew(zn), c = ZnNew(zn);
    if (fscanf(f.get(), "%d", &n) != 1 || n < 0 || !ReadInvariantToken(v, f.get(), zn)) return 0;
    for (int k = n; k >= 0; k--) {
      if (!ReadInvariantToken(c, f.get(), zn)) return 0;
      // Horner step: with n = 1 the loop yields c1*g2 + c0, which is then divided by v.
      ZnMult(g3, g3, g2, zn);
      ZnAdd(g3, c, zn);
    }
    Residue vinv = ZnNew(zn);
    ZnInverse(vinv, v, zn);
    ZnMult(g3, g3, vinv, zn);
  }
  return status;
}

}  // namespace orpa
