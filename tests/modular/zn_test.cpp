#include "core/modular/zn.h"

#include <gtest/gtest.h>

#include "core/common/assert.h"
#include "tests/bignum/gmp_oracle.h"
#include "tests/modular/kernel_paths.h"
#include "tests/modular/residue_oracle.h"
#include "tests/support/fatal.h"

namespace orpa {
namespace {

using test::FileWith;
using test::Mpz;
using test::Nat;
using test::Rng;

// Small moduli: the cases a reader can follow by hand.
TEST(Zn, ArithmeticModuloSeven) {
  Zn zn = ZnCreate(NatFromUint(7));
  auto r = [&](Digit v) {
    Residue x = ZnNew(zn);
    ZnSetInt(x, v, zn);
    return x;
  };
  Residue x = r(5);
  ZnAdd(x, r(4), zn);
  EXPECT_EQ(x.d[0], 2u);
  x = r(2);
  ZnSub(x, r(5), zn);
  EXPECT_EQ(x.d[0], 4u);
  // Zero is its own negative: computing n - 0 would leave 7, which is not a reduced residue.
  x = r(0);
  ZnNeg(x, zn);
  EXPECT_TRUE(ZnIsZero(x));
  x = r(3);
  ZnNeg(x, zn);
  EXPECT_EQ(x.d[0], 4u);
  // 1 is odd, so halving needs the modulus added first: (1 + 7) / 2 = 4, and indeed 2 * 4 = 8 = 1
  // mod 7.
  x = r(1);
  ZnHalve(x, 1, zn);
  EXPECT_EQ(x.d[0], 4u);
  // The second argument counts doublings, so this is 4 * 2^2 = 16 = 2 mod 7.
  x = r(4);
  ZnDouble(x, 2, zn);
  EXPECT_EQ(x.d[0], 2u);
  Residue inv = ZnNew(zn);
  EXPECT_EQ(ZnInverse(inv, r(3), zn), 1);
  EXPECT_EQ(inv.d[0], 5u);
  // A one-digit value at or above a one-digit modulus is reduced, keeping residues canonical.
  EXPECT_EQ(r(23).d[0], 2u);
  // The added digit may exceed the modulus: 6 + 100 = 106 = 15 * 7 + 1. Below, 1 - 100 = -99, and
  // adding 105 gives 6.
  x = r(6);
  ZnAddInt(x, 100, zn);
  EXPECT_EQ(x.d[0], 1u);
  x = r(1);
  ZnSubInt(x, 100, zn);
  EXPECT_EQ(x.d[0], 6u);
}

// Where assertions are on, an operand outside the residue invariant of zn.h (its value n
// itself, a length that is not normalised) and a Montgomery product without the set-up are
// internal errors.
TEST(Zn, OperandsOutsideTheInvariantAreInternalErrorsWhereAssertionsAreOn) {
  if (!kAssertionsOn) GTEST_SKIP() << "assertions are off in this build";
  Zn zn = ZnCreate(NatFromUint(7));
  Residue x = ZnNew(zn), z = ZnNew(zn);
  ZnSetInt(x, 3, zn);
  ZnMult(z, x, x, zn);  // canonical operands pass
  Residue n = ZnNew(zn);
  n.d[0] = 7;
  test::ExpectFatal([&] { ZnMult(z, n, x, zn); }, kInternalErrorStatus, stderr,
                    "IsCanonical(x, zn)");
  Residue unnormalised = ZnNew(zn);
  unnormalised.d[0] = 0;
  unnormalised.len = 2;
  test::ExpectFatal([&] { ZnSquare(z, unnormalised, zn); }, kInternalErrorStatus, stderr,
                    "IsCanonical(x, zn)");
  zn.mty = 1;  // without ZnMtyInit
  test::ExpectFatal([&] { ZnSquare(z, x, zn); }, kInternalErrorStatus, stderr,
                    "!zn.mty || zn.mtyok");
}

// A return of 0 means that no inverse exists, and the output then holds the gcd of the operand and
// n. Here gcd(6, 15) = 3.
TEST(Zn, InverseFailureGivesTheGcd) {
  Zn zn = ZnCreate(NatFromUint(15));
  Residue x = ZnNew(zn), z = ZnNew(zn);
  ZnSetInt(x, 6, zn);
  EXPECT_EQ(ZnInverse(z, x, zn), 0);
  EXPECT_EQ(z.d[0], 3u);
  ZnSetZero(x, zn);
  EXPECT_EQ(ZnInverse(z, x, zn), 0);
  // gcd(0, 15) is 15, so after a failure the output can equal n itself and must not be used as a
  // reduced residue.
  EXPECT_EQ(z.d[0], 15u);
  Residue y = ZnNew(zn);
  ZnSetInt(y, 10, zn);
  ZnSetInt(x, 7, zn);
  // Division fails on the divisor, not the dividend: 7 is a unit modulo 15, but gcd(10, 15) = 5.
  // With divisor 2, whose inverse is 8, the quotient is 7 * 8 = 56 = 11.
  EXPECT_EQ(ZnDivide(z, x, y, zn), 0);
  EXPECT_EQ(z.d[0], 5u);
  ZnSetInt(y, 2, zn);
  EXPECT_EQ(ZnDivide(x, x, y, zn), 1);  // the result may be the dividend
  EXPECT_EQ(x.d[0], 11u);
}

TEST(Zn, FromBigIntReducesBothSigns) {
  Zn zn = ZnCreate(NatFromUint(7));
  Residue x = ZnNew(zn);
  // A negative multiple of n must give 0; subtracting the remainder of the absolute value from n
  // would give 7 instead.
  ZnFromBigInt(x, BigInt(-14), zn);
  EXPECT_TRUE(ZnIsZero(x));
  ZnFromBigInt(x, BigInt(-1), zn);
  EXPECT_EQ(x.d[0], 6u);
  mpz_class big;
  // 10^40 needs 133 bits, so three digits are reduced by a one-digit modulus. Since 10 = 3 and 3^6
  // = 1 modulo 7, the result is 3^4 = 81 = 4.
  mpz_ui_pow_ui(big.get_mpz_t(), 10, 40);
  ZnFromBigInt(x, big, zn);
  EXPECT_EQ(x.d[0], mpz_class(big % 7).get_ui());
  Rng rng(41);
  for (int nl : {1, 2, 9, 60}) {
    mpz_class n = rng.Exact(64 * nl);
    Zn big_zn = ZnCreate(Nat(n));
    for (int i = 0; i < 20; i++) {
      // Lengths start at one digit and grow with i, wrapping after 3 * nl digits, while the sign
      // alternates. For nl = 1 the values therefore run through 1, 2 and 3 digits.
      mpz_class z = rng.Sparse(64 * (1 + i % (3 * nl))) * (i % 2 ? -1 : 1);
      Residue y = ZnNew(big_zn);
      ZnFromBigInt(y, z, big_zn);
      ExpectCanonical(y, big_zn);
      // GMP's % truncates toward zero, so a negative z leaves a remainder in (-n, 0] that has to
      // be moved up by n.
      mpz_class expect = z % n;
      if (expect < 0) expect += n;
      EXPECT_EQ(Value(y), expect);
    }
  }
}

TEST(Zn, ReadTokens) {
  mpz_class n("1000000000000000000000000000057");
  Zn zn = ZnCreate(Nat(n));
  // One stream holds the accepted forms and the rejected ones. A rejected token must be consumed
  // whole, or the reads after it would get out of step.
  FILE* f = FileWith("#a{42} -3 +5 #lbl{-1000000000000000000000000000058} 12x #nobrace 99 " +
                     std::string(3101, '9') + " 7");
  Residue x = ZnNew(zn);
  // A failed read maps to -1, which no reduced residue can equal.
  auto read = [&]() {
    int r = ZnRead(x, f, zn);
    return r ? Value(x) : mpz_class(-1);
  };
  EXPECT_EQ(read(), 42);
  EXPECT_EQ(read(), n - 3);
  EXPECT_EQ(read(), 5);
  EXPECT_EQ(read(), n - 1);
  EXPECT_EQ(read(), -1);       // not a number
  EXPECT_EQ(read(), -1);       // no braces
  EXPECT_EQ(Value(x), n - 1);  // failed reads leave x alone
  EXPECT_EQ(read(), 99);
  EXPECT_EQ(read(), -1);  // too long: consumed
  EXPECT_EQ(read(), 7);
  EXPECT_EQ(ZnRead(x, f, zn), 0);  // end of input
  EXPECT_EQ(Value(x), 7);
  fclose(f);
}

TEST(Zn, CopyOwnsItsState) {
  Rng rng(42);
  mpz_class n = rng.Exact(200) | 1;
  Zn zn = ZnCreate(Nat(n));
  ZnMtyInit(zn, zn.nl);
  zn.nonResQ = std::make_unique<Residue>(ZnNew(zn));
  ZnSetNat(*zn.nonResQ, Nat(rng.Below(n)), zn);
  Zn copy = ZnCopy(zn);
  ASSERT_TRUE(copy.nonResQ);
  EXPECT_NE(copy.nonResQ.get(), zn.nonResQ.get());
  EXPECT_TRUE(ZnEqual(*copy.nonResQ, *zn.nonResQ));
  EXPECT_EQ(copy.mty, 1);
  EXPECT_EQ(copy.mtyok, 1);
  EXPECT_EQ(copy.V, zn.V);
  EXPECT_NE(copy.Mtybuf.data(), zn.Mtybuf.data());
  ZnSetZero(*copy.nonResQ, copy);
  EXPECT_FALSE(ZnIsZero(*zn.nonResQ));
  // The copy computes on its own.
  Residue a = ZnNew(copy), b = ZnNew(copy);
  mpz_class va = rng.Below(n), vb = rng.Below(n);
  ZnSetNat(a, Nat(va), copy);
  ZnSetNat(b, Nat(vb), copy);
  copy.mty = 0;
  ZnMult(a, a, b, copy);
  EXPECT_EQ(Value(a), mpz_class(va * vb % n));
}

TEST(Zn, MtyInitOnEvenModulusLeavesMontgomeryOff) {
  Zn zn = ZnCreate(NatFromUint(1000));
  EXPECT_FALSE(ZnMtyInit(zn, zn.nl));
  EXPECT_EQ(zn.mty, 0);
  EXPECT_EQ(zn.mtyok, 0);
  Zn odd = ZnCreate(NatFromUint(1001));
  EXPECT_TRUE(ZnMtyInit(odd, odd.nl));
  EXPECT_EQ(odd.mty, 1);
  EXPECT_EQ(odd.mtyok, 1);
  EXPECT_EQ(odd.V * 1001, ~Digit(0));  // V = -n^-1 mod 2^64
}

// Every operation against GMP, for moduli of 1 to 208 limbs, in plain and Montgomery form,
// with aliased arguments, and with the operands that stress the carries (0, 1, n - 1).
class ZnRandomOps : public ::testing::TestWithParam<int> {};

void ExpectOpsMatchGmp(int nl) {
  Rng rng(100 + nl);
  for (int trial = 0; trial < 6; trial++) {
    // Trials 4 and 5: a top digit of 24 bits and of one bit.
    const int bits = trial == 4 ? 64 * nl - 40 : trial == 5 ? 64 * nl - 63 : 64 * nl;
    mpz_class n = (trial == 3 ? (mpz_class(1) << (64 * nl)) - rng.Bits(20) : rng.Exact(bits));
    if (trial != 1) n |= 1;  // trial 1: a modulus that may be even (plain arithmetic only)
    Zn zn = ZnCreate(Nat(n));
    bool odd = mpz_odd_p(n.get_mpz_t());
    mpz_class R = mpz_class(1) << (64 * nl), Rinv;
    if (odd) {
      ASSERT_TRUE(ZnMtyInit(zn, zn.nl));
      mpz_invert(Rinv.get_mpz_t(), R.get_mpz_t(), n.get_mpz_t());
    }
    std::vector<mpz_class> values = {0, 1, n - 1, n - 2, n / 2};
    for (int i = 0; i < 12; i++) values.push_back(i % 2 ? rng.Below(n) : rng.Sparse(64 * nl) % n);
    for (size_t i = 0; i + 1 < values.size(); i++) {
      const mpz_class a = values[i], b = values[(i * 7 + 3) % values.size()];
      Residue x = Make(a, zn), y = Make(b, zn), z = ZnNew(zn);
      auto check = [&](const Residue& r, const mpz_class& expect, const char* what) {
        ExpectCanonical(r, zn);
        mpz_class e = expect % n;
        if (e < 0) e += n;
        EXPECT_EQ(Value(r), e) << what << " nl=" << nl << " a=" << a << " b=" << b;
      };
      z = x;
      ZnAdd(z, y, zn);
      check(z, a + b, "add");
      z = x;
      ZnSub(z, y, zn);
      check(z, a - b, "sub");
      z = x;
      ZnAdd(z, z, zn);
      check(z, 2 * a, "add self");
      z = x;
      ZnSub(z, z, zn);
      check(z, 0, "sub self");
      z = x;
      ZnNeg(z, zn);
      check(z, -a, "neg");
      Digit v = rng.Word();
      z = x;
      ZnMultInt(z, v, zn);
      check(z, a * mpz_class(std::to_string(v)), "multint");
      if (nl > 1 || v < n) {
        z = x;
        ZnAddInt(z, v, zn);
        check(z, a + mpz_class(std::to_string(v)), "addint");
        z = x;
        ZnSubInt(z, v, zn);
        check(z, a - mpz_class(std::to_string(v)), "subint");
      }
      for (int k : {1, 5, 63, 64, 130}) {
        z = x;
        ZnDouble(z, k, zn);
        check(z, a << k, "double");
        if (odd) {
          z = x;
          ZnHalve(z, k, zn);
          mpz_class half;
          mpz_class two_k = mpz_class(1) << k;
          mpz_invert(half.get_mpz_t(), two_k.get_mpz_t(), n.get_mpz_t());
          check(z, a * half, "halve");
        }
      }
      zn.mty = 0;
      ZnMult(z, x, y, zn);
      check(z, a * b, "plain mult");
      ZnMult(z, x, x, zn);
      check(z, a * a, "plain mult x x");
      ZnSquare(z, x, zn);
      check(z, a * a, "plain square");
      z = x;
      ZnMult(z, z, y, zn);
      check(z, a * b, "plain mult aliased");
      z = y;
      ZnSquare(z, z, zn);
      check(z, b * b, "plain square aliased");
      mpz_class g;
      mpz_gcd(g.get_mpz_t(), b.get_mpz_t(), n.get_mpz_t());
      z = y;
      int ok = ZnInverse(z, z, zn);
      EXPECT_EQ(ok, g == 1 ? 1 : 0);
      if (ok) {
        ZnMult(z, z, y, zn);
        check(z, 1, "inverse");
        ZnDivide(z, x, y, zn);
        ZnMult(z, z, y, zn);
        check(z, a, "divide");
      } else {
        EXPECT_EQ(Value(z), g);
      }
      if (!odd) continue;
      zn.mty = 1;
      Residue xm = ZnNew(zn), ym = ZnNew(zn);
      ZnToMty(xm, x, zn);
      check(xm, a * R, "to mty");
      ZnToMty(ym, y, zn);
      ZnMult(z, xm, ym, zn);
      check(z, a * b * R, "mty mult");
      ZnSquare(z, xm, zn);
      check(z, a * a * R, "mty square");
      ZnMult(z, xm, xm, zn);
      check(z, a * a * R, "mty mult x x");
      z = xm;
      ZnMult(z, ym, z, zn);
      check(z, a * b * R, "mty mult aliased");
      {
        // Two products at once; the second overwrites its own operand.
        Residue p1 = ZnNew(zn), p2 = ym;
        ZnMultPair(p1, xm, ym, p2, p2, xm, zn);
        check(p1, a * b * R, "mty pair first");
        check(p2, a * b * R, "mty pair second");
        p2 = ym;
        ZnMultPair(p1, xm, xm, p2, p2, p2, zn);
        check(p1, a * a * R, "mty pair square");
        check(p2, b * b * R, "mty pair square in place");
      }
      ZnFromMty(z, z, zn);
      check(z, a * b, "from mty");
      zn.mty = 0;
    }
  }
}

TEST_P(ZnRandomOps, MatchGmp) {
  test::OnEachKernel([&] { ExpectOpsMatchGmp(GetParam()); });
}

INSTANTIATE_TEST_SUITE_P(Limbs, ZnRandomOps,
                         ::testing::Values(1, 2, 3, 4, 7, 8, 14, 15, 16, 17, 19, 20, 33, 60, 100,
                                           208));

TEST(Zn, MinusOneAndJacobiMatchGmp) {
  Rng rng(1313);
  // One-digit moduli, one whose n - 1 borrows across a digit (2^64 + 1), and random ones.
  std::vector<mpz_class> moduli = {mpz_class(3), mpz_class(1000003), (mpz_class(1) << 64) + 1,
                                   (mpz_class(1) << 128) + 1};
  for (int bits : {64, 127, 256, 521}) moduli.push_back(rng.Exact(bits) | 1);
  for (const mpz_class& n : moduli) {
    Zn zn = ZnCreate(Nat(n));
    EXPECT_EQ(Mpz(ZnModulusMinusOne(zn)), n - 1);
    EXPECT_TRUE(ZnIsMinusOne(Make(n - 1, zn), zn));
    for (const mpz_class& v : {mpz_class(0), mpz_class(1), mpz_class(n - 2), mpz_class(n / 2)}) {
      EXPECT_FALSE(ZnIsMinusOne(Make(v, zn), zn)) << n << " " << v;
    }
    for (int i = 0; i < 20; ++i) {
      const mpz_class v = rng.Bits(mpz_sizeinbase(n.get_mpz_t(), 2) + 8) % n;
      const Residue x = Make(v, zn);
      EXPECT_EQ(ZnJacobi(x, zn), mpz_jacobi(v.get_mpz_t(), n.get_mpz_t())) << n << " " << v;
      // The Montgomery form has the same symbol: R is a square.
      if (ZnMtyInit(zn, zn.nl)) {
        Residue m = ZnNew(zn);
        ZnToMty(m, x, zn);
        EXPECT_EQ(ZnJacobi(m, zn), mpz_jacobi(v.get_mpz_t(), n.get_mpz_t()));
        zn.mty = 0;
      }
    }
  }
}

TEST(Zn, MontgomeryRoundTripTwoDigits) {
  mpz_class n("340282366920938463463374607431768211297");  // 2^128 - 159, two digits
  Zn zn = ZnCreate(Nat(n));
  ZnMtyInit(zn, zn.nl);
  Rng rng(44);
  for (int i = 0; i < 50; i++) {
    mpz_class a = rng.Below(n), b = rng.Below(n);
    Residue x = Make(a, zn), y = Make(b, zn), z = ZnNew(zn);
    // Both conversions and the one back overwrite their own input. mty stays at 1 through the
    // loop, so the product between them is a Montgomery one.
    ZnToMty(x, x, zn);
    ZnToMty(y, y, zn);
    ZnMult(z, x, y, zn);
    ZnFromMty(z, z, zn);
    EXPECT_EQ(Value(z), mpz_class(a * b % n));
  }
}

TEST(Zn, SetNatReducesLongValues) {
  Rng rng(45);
  for (int nl : {1, 3, 20}) {
    mpz_class n = rng.Exact(64 * nl);
    Zn zn = ZnCreate(Nat(n));
    Residue x;  // no room yet: the operation provides it
    // For nl = 20 the inputs have 1, 20, 41 and 103 digits. The same x is reused, so later rounds
    // overwrite an older and possibly longer value.
    for (int len : {1, nl, 2 * nl + 1, 5 * nl + 3}) {
      mpz_class v = rng.Exact(64 * len);
      ZnSetNat(x, Nat(v), zn);
      ExpectCanonical(x, zn);
      EXPECT_EQ(Value(x), mpz_class(v % n));
      // Reading nl + 1 digits from x itself relies on the digit above the residue being present
      // and zero. The source is also the destination, so it must not be cleared before it is read.
      ZnSetDigits(x, x.data(), zn.nl + 1, zn);  // its own digits
      EXPECT_EQ(Value(x), mpz_class(v % n));
    }
  }
}

}  // namespace
}  // namespace orpa
