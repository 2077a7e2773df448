#include "core/modular/zn_prime.h"

#include <gtest/gtest.h>

#include "core/bignum/word.h"
#include "tests/bignum/gmp_oracle.h"
#include "tests/modular/kernel_paths.h"
#include "tests/modular/residue_oracle.h"

namespace orpa {
namespace {

using test::Mpz;
using test::Nat;
using test::Rng;
using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

mpz_class NextPrime(const mpz_class& from) {
  mpz_class p;
  mpz_nextprime(p.get_mpz_t(), from.get_mpz_t());
  return p;
}

TEST(Jacobi, KnownValues) {
  // The non-zero squares modulo 7 are 1, 2 and 4, so 2 gives 1, while 3 and -1 = 6 give -1. 6 and
  // 9 share the factor 3, hence 0.
  EXPECT_EQ(JacobiWord(2, 7), 1);
  EXPECT_EQ(JacobiWord(3, 7), -1);
  EXPECT_EQ(JacobiWord(-1, 7), -1);
  EXPECT_EQ(JacobiWord(6, 9), 0);
  EXPECT_EQ(JacobiWord(5, 1), 1);
  // -3 is 4 = 2^2 modulo 7. A zero numerator gives 0 here even over 1, where the usual convention
  // gives 1.
  EXPECT_EQ(JacobiSmall(-3, NatFromUint(7)), 1);
  EXPECT_EQ(JacobiSmall(0, NatFromUint(7)), 0);
  EXPECT_EQ(JacobiSmall(0, NatFromUint(1)), 0);
}

TEST(Jacobi, MatchesGmp) {
  Rng rng(61);
  for (int i = 0; i < 2000; i++) {
    // A shift of at least one bit clears the sign, so b stays positive, and the low bit makes it
    // odd as the symbol requires. Casting a before its shift keeps the sign, so both signs occur
    // at many lengths.
    long b = static_cast<long>(rng.Word() >> (1 + i % 62)) | 1;
    long a = static_cast<long>(rng.Word()) >> (i % 63);
    if (i % 5 == 0) a = -a;
    EXPECT_EQ(JacobiWord(a, b), mpz_si_kronecker(a, mpz_class(std::to_string(b)).get_mpz_t()))
        << a << "/" << b;
    mpz_class n = rng.Exact(64 * (1 + i % 20)) | 1;
    EXPECT_EQ(JacobiSmall(a, Nat(n)), mpz_si_kronecker(a, n.get_mpz_t()));
    // Adding 1 rules out zero. The numerator cycles through 25 lengths and the modulus through 20,
    // so either may be the longer one.
    mpz_class big = rng.Bits(64 * (1 + i % 25)) + 1;
    int expect = mpz_jacobi(big.get_mpz_t(), n.get_mpz_t());
    if (expect == 0) CaptureStdout();
    EXPECT_EQ(JacobiBig(Nat(big), Nat(n)), expect);
    if (expect == 0) GetCapturedStdout();
  }
  // LONG_MIN + 1 is -LONG_MAX, a multiple of the modulus, so the symbol is 0. LONG_MIN itself has
  // no positive counterpart in a long, which makes it the edge case for handling the sign.
  EXPECT_EQ(JacobiWord(LONG_MIN + 1, LONG_MAX), 0);
  EXPECT_EQ(JacobiWord(LONG_MIN, 3), mpz_si_kronecker(LONG_MIN, mpz_class(3).get_mpz_t()));
}

TEST(Jacobi, BigWarnsOnZero) {
  CaptureStdout();
  EXPECT_EQ(JacobiBig(NatFromUint(6), NatFromUint(9)), 0);
  EXPECT_EQ(GetCapturedStdout(), "%W% (6/9) = 0\n");
  CaptureStdout();
  EXPECT_EQ(JacobiBig(NatFromUint(2), NatFromUint(1000003)), -1);  // 1000003 = 3 mod 8
  EXPECT_EQ(JacobiBig(NatFromUint(2), NatFromUint(19)), -1);
  EXPECT_EQ(GetCapturedStdout(), "");
}

TEST(Jacobi, NextNonResidue) {
  // The search resumes above v: from 0 it passes 2 and stops at 3, then passes 4 and stops at 5.
  // On failure v keeps its old value. Modulo a square no symbol is -1, so the last search runs to
  // its limit and returns 0.
  int v = 0;
  EXPECT_EQ(NextNonResidue(v, NatFromUint(7), 10), 1);
  EXPECT_EQ(v, 3);
  EXPECT_EQ(NextNonResidue(v, NatFromUint(7), 10), 1);
  EXPECT_EQ(v, 5);
  v = 0;
  EXPECT_EQ(NextNonResidue(v, NatFromUint(7), 2), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(NextNonResidue(v, Nat(mpz_class(1000003) * 1000003), 500), 0);
}

// The root expected for sign * q modulo n; it is not looked at when ok is 0.
struct SqrtCase {
  Digit n, q;
  int sign;
  int ok;
  Digit root;
};

TEST(ZnSqrt, SmallPrimes) {
  for (bool mty : {false, true}) {
    // These pin which of the two roots is returned: 7^2 = 49 = 10 modulo 13, and -3 = 10 gives the
    // same 7 rather than 6. Likewise 10^2 = 100 = 15 = -2 modulo 17. 5 is not a square modulo 13.
    for (SqrtCase c :
         {SqrtCase{13, 10, 1, 1, 7}, SqrtCase{13, 3, -1, 1, 7}, SqrtCase{13, 0, 1, 1, 0},
          SqrtCase{17, 2, 1, 1, 6}, SqrtCase{17, 2, -1, 1, 10}, SqrtCase{13, 5, 1, 0, 0}}) {
      Zn zn = ZnCreate(NatFromUint(c.n));
      if (mty) {
        ZnMtyInit(zn, zn.nl);
        zn.mty = 0;
      }
      Residue q = ZnNew(zn), z = ZnNew(zn);
      ZnSetInt(q, c.q, zn);
      if (!c.ok) CaptureStdout();
      EXPECT_EQ(ZnSqrt(z, q, c.sign, 0, zn), c.ok) << c.n << " " << c.q;
      if (!c.ok) {
        EXPECT_EQ(GetCapturedStdout(), "%!% 1*5\n has no sqrt mod 13\n");
        continue;
      }
      EXPECT_EQ(z.d[0], c.root) << c.n << " " << c.sign << "*" << c.q << " mty " << mty;
      EXPECT_EQ(q.d[0], c.q);  // q unchanged
      if (mty) {
        EXPECT_EQ(ZnSqrt(z, q, c.sign, 1, zn), 1);  // the one-digit path
        EXPECT_EQ(z.d[0], c.root);
      }
    }
  }
}

// Primes with n - 1 = 2^e * Q for e = 1, 2, 3 and large e, of one to many digits.
void ExpectRootsOfRandomPrimes() {
  Rng rng(62);
  std::vector<mpz_class> primes = {(mpz_class(1) << 127) - 1, mpz_class("1000003"),
                                   mpz_class("18446744073709551557")};
  for (int e : {2, 3, 40, 64, 130}) {
    for (int bits : {e + 20, 700}) {
      mpz_class k = rng.Exact(bits - e) | 1;
      while (mpz_probab_prime_p(mpz_class((k << e) + 1).get_mpz_t(), 30) == 0) k += 2;
      primes.push_back((k << e) + 1);
    }
  }
  primes.push_back(NextPrime(rng.Exact(64 * 30)));
  for (const mpz_class& p : primes) {
    for (bool mty : {false, true}) {
      Zn zn = ZnCreate(Nat(p));
      if (mty) {
        ZnMtyInit(zn, zn.nl);
        zn.mty = 0;
      }
      for (int i = 0; i < 8; i++) {
        int sign = i % 2 ? -1 : 1;
        bool small = mty && i % 4 == 3;
        mpz_class r = small ? rng.Bits(20) : rng.Below(p);
        mpz_class q = small ? r : mpz_class(r * r % p);
        Residue qr = Make(q, zn), z = ZnNew(zn);
        int square = mpz_jacobi(mpz_class(sign * q).get_mpz_t(), p.get_mpz_t());
        if (square < 0) CaptureStdout();
        int ok = ZnSqrt(z, qr, sign, small ? 1 : 0, zn);
        if (square < 0) {
          GetCapturedStdout();
          EXPECT_EQ(ok, 0);
          continue;
        }
        ASSERT_EQ(ok, 1) << p << " " << sign << "*" << q;
        mpz_class expect = (sign * q) % p;
        if (expect < 0) expect += p;
        EXPECT_EQ(mpz_class(Value(z) * Value(z) % p), expect) << p;
        EXPECT_EQ(Value(qr), q);
        EXPECT_EQ(zn.mty, 0);  // the caller's switch is restored
      }
      ASSERT_TRUE(ZnNonResidueQ(zn));
      EXPECT_FALSE(ZnIsZero(*ZnNonResidueQ(zn)));
    }
  }
}

TEST(ZnSqrt, RandomPrimesOfSeveralShapes) {
  test::OnEachKernel(ExpectRootsOfRandomPrimes);
}

// On a composite that passes the strong test a square root may not exist; none is claimed
// unless it squares back.
TEST(ZnSqrt, NeverReturnsAFalseRootModuloAComposite) {
  // 2 has symbol 1 modulo 703, so the first non-residue is 3, and 3^351 = -1 modulo 703 with 702 =
  // 2 * 351. The strong test therefore passes on that base.
  Zn zn = ZnCreate(NatFromUint(703));  // 19 * 37, a pseudoprime to its first base
  ZnMtyInit(zn, zn.nl);
  zn.mty = 0;
  Residue q = ZnNew(zn), z = ZnNew(zn), sq = ZnNew(zn);
  int found = 0;
  CaptureStdout();
  for (Digit v = 1; v < 703; v++) {
    ZnSetInt(q, v, zn);
    if (ZnSqrt(z, q, 1, 0, zn)) {
      found++;
      ZnSquare(sq, z, zn);
      EXPECT_EQ(sq.d[0], v);
    }
  }
  GetCapturedStdout();
  // Without at least one root found, the loop would pass without having checked anything.
  EXPECT_GT(found, 0);
}

TEST(ZnIsProbablePrime, Verdicts) {
  struct Case {
    mpz_class n;
    Verdict verdict;
  };
  mpz_class m89 = (mpz_class(1) << 89) - 1;
  std::vector<Case> cases = {
      {m89, kProbablePrime},
      {1000, kComposite},
      {mpz_class(1) << 100, kComposite},
      {mpz_class(1000003) * 1000003, kSquare},
      {2, kProbablePrime},
      {3, kProbablePrime},
      {1, kComposite},
      {mpz_class(1000003) * 1000033, kComposite},
      {561, kComposite},
      {mpz_class("3825123056546413051"), kComposite},
      {mpz_class("318665857834031151167461"), kComposite},  // strong pseudoprime to 2..37
      {m89 * m89, kSquare},
  };
  for (const Case& c : cases) {
    Zn zn = ZnCreate(Nat(c.n));
    CaptureStderr();
    EXPECT_EQ(ZnIsProbablePrime(zn), c.verdict) << c.n;
    GetCapturedStderr();
    EXPECT_EQ(zn.mty, 0);
  }
}

void ExpectPrimalityAgreesWithGmp() {
  Rng rng(63);
  for (int nl = 1; nl <= 60; nl += (nl < 8 ? 1 : 13)) {
    mpz_class p = NextPrime(rng.Exact(64 * nl)), q = NextPrime(rng.Exact(64 * nl));
    Zn zp = ZnCreate(Nat(p));
    EXPECT_EQ(ZnIsProbablePrime(zp), kProbablePrime) << p;
    // The strong test leaves the power of a non-residue that square roots rely on.
    ASSERT_TRUE(ZnNonResidueQ(zp));
    mpz_class zq = Value(*ZnNonResidueQ(zp)), m1 = p - 1;
    int e = static_cast<int>(mpz_scan1(m1.get_mpz_t(), 0));
    mpz_class half;
    mpz_powm(half.get_mpz_t(), zq.get_mpz_t(), mpz_class(mpz_class(1) << (e - 1)).get_mpz_t(),
             p.get_mpz_t());
    EXPECT_EQ(half, p - 1);
    for (const mpz_class& c : {mpz_class(p * q), mpz_class(p * 3), mpz_class(p + 2 * (nl + 1))}) {
      if (mpz_probab_prime_p(c.get_mpz_t(), 30)) continue;
      Zn zc = ZnCreate(Nat(c));
      CaptureStderr();
      EXPECT_EQ(ZnIsProbablePrime(zc), kComposite) << c;
      GetCapturedStderr();
    }
  }
}

TEST(ZnIsProbablePrime, AgreesWithGmpOnRandomNumbers) {
  test::OnEachKernel(ExpectPrimalityAgreesWithGmp);
}

TEST(ZnIsProbablePrime, SmallNumbersAgainstTheWordTest) {
  for (uint64_t n = 3; n < 30000; n += 2) {
    Zn zn = ZnCreate(NatFromUint(n));
    CaptureStderr();
    CaptureStdout();
    auto v = ZnIsProbablePrime(zn);
    GetCapturedStdout();
    GetCapturedStderr();
    ASSERT_EQ(v == kProbablePrime, WordIsPrime(n)) << n << " verdict " << VerdictCode(v);
  }
}

TEST(ZnMillerRabin, MessagesAndExhaustedTable) {
  Zn zn = ZnCreate(NatFromUint(703));
  ZnMtyInit(zn, zn.nl);
  EXPECT_EQ(ZnMillerRabin(zn, 1), kProbablePrime);
  // The line is a diagnostic, on standard output like all of them.
  CaptureStdout();
  EXPECT_EQ(ZnMillerRabin(zn, 3), kComposite);
  std::string out = GetCapturedStdout();
  EXPECT_EQ(out.rfind("%Z% PSP(", 0), 0u) << out;
  EXPECT_NE(out.find("): 703\n"), std::string::npos) << out;

  Zn again = ZnCreate(NatFromUint(703));
  CaptureStdout();
  // A one-word modulus is decided exactly, so the Lucas test and its message are not reached.
  EXPECT_EQ(ZnIsProbablePrime(again), kComposite);
  EXPECT_EQ(GetCapturedStdout(), "");

  // n = r * s with s = r modulo 4 * (product of the first 50 primes): each of them has the
  // same symbol modulo r and s, so none is a non-residue modulo n; the bases go on past them.
  // So does 320! + 1 (a probable prime), for which every prime up to 320 is a square: with the
  // first 50 primes alone it could not be decided.
  mpz_class M = 4;
  for (int p = 2, found = 0; found < 50; p++)
    if (WordIsPrime(p)) M *= p, found++;
  mpz_class r = 1009, s = r + M;
  while (!mpz_probab_prime_p(s.get_mpz_t(), 30)) s += M;
  mpz_class f320;
  mpz_fac_ui(f320.get_mpz_t(), 320);
  for (bool mty : {false, true}) {
    Zn zrs = ZnCreate(Nat(r * s));
    if (mty) ZnMtyInit(zrs, zrs.nl);
    EXPECT_EQ(ZnMillerRabin(zrs, 1), kComposite);
    Zn zf = ZnCreate(Nat(f320 + 1));
    if (mty) ZnMtyInit(zf, zf.nl);
    EXPECT_EQ(ZnMillerRabin(zf, 3), kProbablePrime);
  }
  // A square has no non-residue at all.
  Zn sq = ZnCreate(Nat(mpz_class(1000003) * 1000003));
  EXPECT_EQ(ZnMillerRabin(sq, 1), kSquare);
}

TEST(ZnLucasTest, WithoutMontgomery) {
  struct Case {
    mpz_class n;
    Verdict verdict;
  };
  for (const Case& c :
       {Case{1000003, kProbablePrime}, Case{mpz_class(1000003) * 1000033, kComposite},
        Case{mpz_class(1000003) * 1000003, kUndecided},
        Case{(mpz_class(1) << 521) - 1, kProbablePrime}}) {
    Zn zn = ZnCreate(Nat(c.n));
    EXPECT_EQ(ZnLucasTest(zn), c.verdict) << c.n;
  }
}

}  // namespace
}  // namespace orpa

namespace orpa {

// Word-size moduli get exact verdicts: the tiny primes on which the Lucas test has no usable
// parameter, strong pseudoprimes to the first non-residue base, and squares.
TEST(ZnIsProbablePrime, OneWordModuliAreDecidedExactly) {
  struct Case {
    uint64_t n;
    Verdict verdict;
  };
  const Case cases[] = {{3, kProbablePrime},
                        {5, kProbablePrime},
                        {7, kProbablePrime},
                        {97, kProbablePrime},
                        {18446744073709551557ull, kProbablePrime},
                        {9, kSquare},
                        {1000003ull * 1000003ull, kSquare},
                        {3215031751ull, kComposite},
                        {561, kComposite},
                        {703, kComposite},
                        {4, kComposite},
                        {36, kComposite}};
  for (const Case& c : cases) {
    Zn zn = ZnCreate(NatFromUint(c.n));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(ZnIsProbablePrime(zn), c.verdict) << c.n;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.n;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.n;
  }
}

}  // namespace orpa
