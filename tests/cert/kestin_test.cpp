// The script of prime-order mode: its lines as written, and the curves it states checked with a
// curve arithmetic of its own on GMP integers (E_p of prime order n, E_n of order p).
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "core/cert/kestin_output.h"
#include "core/cert/restart.h"
#include "core/data/dlist_entry.h"
#include "core/modular/zn_prime.h"
#include "core/prove/descent.h"
#include "core/prove/dlist.h"
#include "core/prove/factor_order.h"
#include "core/prove/prove_phase.h"
#include "core/prove/sieve.h"
#include "tests/curves/curve_oracle.h"
#include "tests/prove/prove_test_util.h"

namespace orpa::test {
namespace {

using test::RefMul;
using test::RefPoint;

std::string Dec(const BigInt& z) {
  return z.get_str();
}
std::string Dec(const Residue& r) {
  return ZnToBigInt(r).get_str();
}

// The lines of out that are not comments of the prover ("%" lines).
std::string ScriptLines(const std::string& out) {
  std::istringstream in(out);
  std::string s;
  for (std::string line; std::getline(in, line);)
    if (line.empty() || line[0] != '%') s += line + "\n";
  return s;
}

// The four numbers of "<name>:=EllipticCurve([F? !a, b]);" and "ok,<pt>:=IsPoint([x, y], ...".
bool CompanionValues(const std::string& s, BigInt& a, BigInt& b, BigInt& x, BigInt& y) {
  std::smatch c, p;
  if (!std::regex_search(s, c, std::regex("En:=EllipticCurve\\(\\[Fn !([0-9]+), ([0-9]+)\\]\\)")) ||
      !std::regex_search(s, p, std::regex("ok,Pn:=IsPoint\\(\\[([0-9]+), ([0-9]+)\\], En\\)")))
    return false;
  a = BigInt(c[1].str());
  b = BigInt(c[2].str());
  x = BigInt(p[1].str());
  y = BigInt(p[2].str());
  return true;
}

std::string FirstBlock(const cert& st, const BigInt& p, const BigInt& n) {
  return "Dp:=" + std::to_string(st.D) + ";\np:=" + Dec(p) +
         ";\nFp:=FiniteField(p, 1:Optimize:=false);\n"
         "// Frobenius of Ep is pi_p = (Ap+Bp*sqrt(Dp))/2\nAp:=" +
         Dec(st.A) + ";\nBp:=" + Dec(st.B) + ";\n4*p-(Ap^2+Dp*Bp^2); // should be 0\nn:=" + Dec(n) +
         ";\nFn:=FiniteField(n, 1:Optimize:=false);\nEp:=EllipticCurve([Fp !" + Dec(st.E.a) + ", " +
         Dec(st.E.b) + "]);\nok,Pp:=IsPoint([" + Dec(st.P.x) + ", " + Dec(st.P.y) +
         "], Ep);\nn * Pp; // should yield [0, 1, 0]\n";
}

// (x, y) lies on y^2 = x^3 + a x + b modulo q and has order `order` there, a prime in the Hasse
// interval of q: then the curve has exactly `order` points.
void ExpectPointOfPrimeOrder(const BigInt& a, const BigInt& b, const BigInt& x, const BigInt& y,
                             const BigInt& q, const BigInt& order) {
  EXPECT_EQ(test::Mod(y * y - x * x * x - a * x - b, q), 0) << "point off the curve mod " << q;
  EXPECT_NE(mpz_probab_prime_p(order.get_mpz_t(), 30), 0) << order;
  const BigInt t = q + 1 - order;
  EXPECT_LE(t * t, 4 * q) << "order outside the Hasse interval";
  const RefPoint P{x, y, false};
  EXPECT_TRUE(RefMul(order, P, a, q).inf) << order << " * P != O mod " << q;
}

// Runs the script for a proved step of p with prime order n and checks every line of it.
void CheckScript(cert& step, const Zn& nz) {
  const BigInt p = IntFromNat(ZnModulus(step.N)), n = IntFromNat(ZnModulus(nz));
  ::testing::internal::CaptureStdout();
  KestinOutput(nz, step);
  const std::string script = ScriptLines(::testing::internal::GetCapturedStdout());
  BigInt a, b, x, y;
  ASSERT_TRUE(CompanionValues(script, a, b, x, y)) << script;
  const BigInt An = 2 - step.A;
  EXPECT_EQ(script, FirstBlock(step, p, n) +
                        "// Frobenius of En is pi_n = (2-Ap+Bp*sqrt(Dp))/2\nAn:=" + Dec(An) +
                        ";\nBn:=" + Dec(step.B) +
                        ";\n4*n-(An^2+Dp*Bn^2); // should be 0\nEn:=EllipticCurve([Fn !" + Dec(a) +
                        ", " + Dec(b) + "]);\nok,Pn:=IsPoint([" + Dec(x) + ", " + Dec(y) +
                        "], En);\np * Pn; // should yield [0, 1, 0]\n");
  EXPECT_EQ(4 * p, step.A * step.A + step.D * step.B * step.B);
  EXPECT_EQ(4 * n, An * An + step.D * step.B * step.B);
  ExpectPointOfPrimeOrder(ZnToBigInt(step.E.a), ZnToBigInt(step.E.b), ZnToBigInt(step.P.x),
                          ZnToBigInt(step.P.y), p, n);
  ExpectPointOfPrimeOrder(a, b, x, y, n, p);
}

class KestinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseShippedData();
    settings.orpaverbose = 0;
    settings.kestin = 1;
  }
  SettingsGuard guard_;
};

// The step of a prime as prime-order mode finds and proves it, with its order.
bool PrimeOrderStep(const mpz_class& p, cert& step, Zn& next) {
  Zn zn = PrimeContext(p);
  const BigNat n = ZnModulus(zn);
  const int pmax = ReadPmax(NatBits(n));
  SieveTables sieve;
  PreSieveWithTabCompactMax(sieve, n, DataFile("Data/difnp5e6.data"), pmax, 350000);
  ::testing::internal::CaptureStdout();
  const auto r = SearchStep(next, zn, step, 0, pmax, 0, false, &sieve);
  const Verdict proved = r == kSearchPrp ? ProveStep(step, &next) : kUndecided;
  ::testing::internal::GetCapturedStdout();
  return r == kSearchPrp && proved == kPrime;
}

TEST_F(KestinTest, ScriptOfTheCurvesFoundForSeveralPrimes) {
  for (const char* p :
       {"1000000000000000000000000000057", "61092565655137129249221574315985011194757694253751",
        "9131564299661210778710824007285894714887288095746702063"}) {
    SCOPED_TRACE(p);
    cert step;
    Zn next;
    ASSERT_TRUE(PrimeOrderStep(mpz_class(p), step, next));
    EXPECT_EQ(step.factors, nullptr);
    EXPECT_NE(step.D % 8, 0);
    EXPECT_NE(step.D % 8, 4);
    EXPECT_NE(step.D % 8, 7);
    EXPECT_FALSE(step.D % 3 == 2 && mpz_class(p) % 3 == 2) << step.D;
    CheckScript(step, next);
  }
}

// The record of a prime p = (25 + 19 B^2)/4 whose order n = p - 4 (trace 5) is prime, proved.
bool TraceFiveStep(cert& step, Zn& nz) {
  for (mpz_class B = mpz_class(1) << 50 | 1;; B += 2) {
    const mpz_class p = (25 + 19 * B * B) / 4, n = p - 4;
    if (!mpz_probab_prime_p(p.get_mpz_t(), 30) || !mpz_probab_prime_p(n.get_mpz_t(), 30)) continue;
    step.N = PrimeContext(p);
    step.D = 19;
    if (!LookupHG(19, step.h, step.g)) return false;
    step.A = 5;
    step.B = B;
    step.m = Nat(n);
    step.mlen = step.m.len();
    step.root = ZnNew(step.N);
    BigInt a, b;
    if (SolveNorm(a, b, step.root, 19, step.N) != 1) return false;
    nz = PrimeContext(n);
    ::testing::internal::CaptureStdout();
    const auto r = ProveStep(step, &nz);
    ::testing::internal::GetCapturedStdout();
    return r == kPrime;
  }
}

TEST_F(KestinTest, TraceFiveGivesACompanionTraceOfMinusThree) {
  cert step;
  Zn nz;
  ASSERT_TRUE(TraceFiveStep(step, nz));
  CheckScript(step, nz);
  ::testing::internal::CaptureStdout();
  KestinOutput(nz, step);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("\nAn:=-3;\n"), std::string::npos);
}

TEST_F(KestinTest, ACompositeOrderEndsTheScriptAfterItsFirstBlock) {
  cert step;
  Zn nz;
  ASSERT_TRUE(TraceFiveStep(step, nz));
  // The first block is written as it stands; the companion for 3n, with no square root of
  // -19 to be found, fails.
  const BigInt p = IntFromNat(ZnModulus(step.N));
  const BigInt n3 = 3 * IntFromNat(ZnModulus(nz));
  const Zn bad = ZnCreate(NatFromInt(n3));
  ::testing::internal::CaptureStdout();
  KestinOutput(bad, step);
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string first = FirstBlock(step, p, n3), gasp = "%!% Gasp, n is not prime\n";
  EXPECT_EQ(out.substr(0, first.size()), first);
  ASSERT_GE(out.size(), gasp.size());
  EXPECT_EQ(out.substr(out.size() - gasp.size()), gasp);
  EXPECT_EQ(out.find("Frobenius of En"), std::string::npos);
}

}  // namespace
}  // namespace orpa::test
