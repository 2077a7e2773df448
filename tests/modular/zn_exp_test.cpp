#include "core/modular/zn_exp.h"

#include <gtest/gtest.h>

#include "core/modular/zn_ifma.h"
#include "tests/bignum/gmp_oracle.h"
#include "tests/modular/kernel_paths.h"
#include "tests/modular/residue_oracle.h"
#include "tests/support/fatal.h"

namespace orpa {
namespace {

using test::Mpz;
using test::Nat;
using test::Rng;

mpz_class PowMod(const mpz_class& b, const mpz_class& e, const mpz_class& n) {
  mpz_class r;
  mpz_powm(r.get_mpz_t(), b.get_mpz_t(), e.get_mpz_t(), n.get_mpz_t());
  return r;
}

enum Method { kDispatch, kBinary, kBlock };

void Exp(Method m, int window, Residue& z, const Residue& x, const BigNat& e, Zn& zn) {
  switch (m) {
    case kDispatch:
      return ZnExp(z, x, 0, e, zn);
    case kBinary:
      return ZnExpBinary(z, x, e.data(), e.len(), zn);
    case kBlock:
      return ZnExpBlock(z, x, e.data(), e.len(), window, zn);
  }
}

// Exponents of 1 to 40 32-bit units (across every switch of the method), ones whose bit
// length is a multiple of the window, and every window size, in both forms.
void ExpectAllMethodsMatchGmp() {
  Rng rng(51);
  for (int nl : {1, 3, 16}) {
    mpz_class n = rng.Exact(64 * nl) | 1;
    Zn zn = ZnCreate(Nat(n));
    ZnMtyInit(zn, zn.nl);
    mpz_class R = mpz_class(1) << (64 * nl);
    std::vector<mpz_class> exps = {1, 2, 3, 4, (mpz_class(1) << 64) - 1, mpz_class(1) << 64};
    for (int units : {1, 2, 3, 10, 11, 16, 17, 40}) exps.push_back(rng.Exact(32 * units));
    for (int bits : {20, 24, 30, 35, 42}) exps.push_back(rng.Exact(bits * 12));
    for (const mpz_class& e : exps) {
      mpz_class base = rng.Below(n);
      Residue x = Make(base, zn), xm = ZnNew(zn), z = ZnNew(zn);
      zn.mty = 0;
      ZnToMty(xm, x, zn);
      mpz_class plain = PowMod(base, e, n), mont = plain * R % n;
      for (Method m : {kDispatch, kBinary, kBlock}) {
        for (int window = (m == kBlock ? 1 : 0); window <= (m == kBlock ? 7 : 0); window++) {
          zn.mty = 0;
          Exp(m, window, z, x, Nat(e), zn);
          ExpectCanonical(z, zn);
          EXPECT_EQ(Value(z), plain) << "method " << m << " m=" << window << " e=" << e;
          zn.mty = 1;
          z = xm;
          Exp(m, window, z, z, Nat(e), zn);  // result in place of the base
          EXPECT_EQ(Value(z), mont) << "mty method " << m << " m=" << window << " e=" << e;
        }
      }
    }
  }
}

TEST(ZnExp, AllMethodsMatchGmp) {
  test::OnEachKernel(ExpectAllMethodsMatchGmp);
}

TEST(ZnExp, MethodFollowsThirtyTwoBitUnits) {
  struct Case {
    int bits, window;
  };
  // 2 units: binary; 3 and 10: m = 4; 11 and 16: m = 5; 17: m = 6.
  for (Case c : {Case{1, 0}, Case{64, 0}, Case{65, 4}, Case{96, 4}, Case{320, 4}, Case{321, 5},
                 Case{352, 5}, Case{512, 5}, Case{513, 6}, Case{544, 6}, Case{5000, 6}}) {
    BigNat e = Nat(mpz_class(1) << (c.bits - 1));
    EXPECT_EQ(ZnExpWindow(e.data(), e.len()), c.window) << c.bits << " bits";
  }
}

TEST(ZnExp, WindowSizeChangesBetweenCalls) {
  Rng rng(52);
  mpz_class n = rng.Exact(192) | 1;
  Zn zn = ZnCreate(Nat(n));
  mpz_class base = rng.Below(n), e = rng.Exact(400);
  Residue x = Make(base, zn), z = ZnNew(zn);
  for (int m : {4, 5, 4, 7, 1, 6}) {
    ZnExpBlock(z, x, Nat(e).data(), Nat(e).len(), m, zn);
    EXPECT_EQ(Value(z), PowMod(base, e, n)) << m;
  }
}

void ExpectSmallBaseGivesMontgomeryForm() {
  Rng rng(53);
  // Full top digits, and top digits with room for some bases but not for others.
  for (int bits : {64, 128, 320, 2112, 60, 127, 250, 1661, 2100}) {
    const int nl = (bits + 63) / 64;
    mpz_class n = rng.Exact(bits) | 1;
    Zn zn = ZnCreate(Nat(n));
    ZnMtyInit(zn, zn.nl);
    mpz_class R = mpz_class(1) << (64 * nl);
    for (Digit d : {Digit(0), Digit(1), Digit(2), Digit(3), Digit(229), Digit(4099), ~Digit(0),
                    Digit(rng.Word())}) {
      if (nl == 1 && d >= n) continue;
      for (const mpz_class& e : {mpz_class(1), mpz_class(2), rng.Exact(64 * nl)}) {
        Residue x = ZnNew(zn), z = ZnNew(zn);
        ZnSetInt(x, d, zn);
        for (int mty : {0, 1}) {
          zn.mty = mty;  // the form of the result does not depend on the switch
          mpz_class dd(std::to_string(d));
          const mpz_class want = PowMod(dd, e, n) * R % n;
          ZnExp(z, x, 1, Nat(e), zn);
          ExpectCanonical(z, zn);
          EXPECT_EQ(Value(z), want) << "d=" << d << " e=" << e;
          // Our own method itself, which ZnExp passes by on small and large moduli.
          ZnExpSmallBase(z, x, Nat(e).data(), Nat(e).len(), zn);
          ExpectCanonical(z, zn);
          EXPECT_EQ(Value(z), want) << "scalar, d=" << d << " e=" << e;
        }
      }
    }
  }
  // d = 2 and e = n - 1 on a prime: the Montgomery form of 1.
  mpz_class p = (mpz_class(1) << 127) - 1;
  Zn zn = ZnCreate(Nat(p));
  ZnMtyInit(zn, zn.nl);
  Residue x = ZnNew(zn), z = ZnNew(zn);
  ZnSetInt(x, 2, zn);
  ZnExp(z, x, 1, Nat(p - 1), zn);
  EXPECT_EQ(Value(z), mpz_class((mpz_class(1) << 128) % p));
}

TEST(ZnExp, SmallBaseGivesMontgomeryForm) {
  test::OnEachKernel(ExpectSmallBaseGivesMontgomeryForm);
}

TEST(ZnExp, SmallBaseOutsideItsConditionsStillCorrect) {
  // A base of several digits, or a context without Montgomery set-up, still gets x^e * R.
  Rng rng(54);
  mpz_class n = rng.Exact(256) | 1, R = mpz_class(1) << 256, e = rng.Exact(100);
  Zn zn = ZnCreate(Nat(n));
  mpz_class base = rng.Below(n);
  Residue x = Make(base, zn), z = ZnNew(zn);
  ZnExp(z, x, 1, Nat(e), zn);
  EXPECT_EQ(Value(z), mpz_class(PowMod(base, e, n) * R % n));
  ZnMtyInit(zn, zn.nl);
  ZnExp(z, x, 1, Nat(e), zn);
  EXPECT_EQ(Value(z), mpz_class(PowMod(base, e, n) * R % n));
}

// The mpz_powm route, called directly on small moduli, and ZnExp on either side of the sizes
// where it changes method: bases 0, 1, n - 1 and random, one-digit bases, moduli whose top
// digit is 1 or full, in both forms and in place.
void ExpectGmpRouteMatchesGmpOnEverySize() {
  Rng rng(55);
  for (int nl : {1, 2, 5, kZnExpIfmaMinLimbs - 1, kZnExpIfmaMinLimbs, kZnExpSmallOwnMinLimbs - 1,
                 kZnExpSmallOwnMinLimbs, 26, kZnExpBlockOwnMinLimbs - 1, kZnExpBlockOwnMinLimbs,
                 kZnExpSmallOwnMaxLimbs, kZnExpSmallOwnMaxLimbs + 1, kZnExpBlockOwnMaxLimbs,
                 kZnExpBlockOwnMaxLimbs + 1}) {
    for (bool small_top : {false, true}) {
      mpz_class n;
      if (!small_top)
        n = (mpz_class(1) << (64 * nl)) - (rng.Exact(60) * 2 + 1);
      else if (nl == 1)
        n = 3;
      else
        n = (mpz_class(1) << (64 * (nl - 1))) + (rng.Exact(64 * nl - 70) | 1);
      Zn zn = ZnCreate(Nat(n));
      ZnMtyInit(zn, zn.nl);
      ASSERT_EQ(zn.nl, nl);
      mpz_class R = mpz_class(1) << (64 * nl);
      const mpz_class e = rng.Exact(nl > 26 ? 300 : 64 * nl), e1 = 1;
      for (const mpz_class& base : {mpz_class(0), mpz_class(1), mpz_class(n - 1), rng.Below(n)}) {
        for (const mpz_class& ex : {e1, e}) {
          Residue x = Make(base, zn), xm = ZnNew(zn), z = ZnNew(zn);
          ZnToMty(xm, x, zn);
          const mpz_class plain = PowMod(base, ex, n), mont = plain * R % n;
          zn.mty = 0;
          ZnExpGmp(z, x, 0, Nat(ex).data(), Nat(ex).len(), zn);
          ExpectCanonical(z, zn);
          EXPECT_EQ(Value(z), plain) << nl << " digits";
          ZnExp(z, x, 0, Nat(ex), zn);
          EXPECT_EQ(Value(z), plain) << nl << " digits, dispatch";
          zn.mty = 1;
          z = xm;
          ZnExpGmp(z, z, 0, Nat(ex).data(), Nat(ex).len(), zn);
          EXPECT_EQ(Value(z), mont) << nl << " digits, Montgomery";
          z = xm;
          ZnExp(z, z, 0, Nat(ex), zn);
          EXPECT_EQ(Value(z), mont) << nl << " digits, Montgomery, dispatch";
        }
      }
      for (Digit d : {Digit(1), Digit(2), Digit(229), ~Digit(0)}) {
        if (nl == 1 && d >= n) continue;
        Residue x = ZnNew(zn), z = ZnNew(zn);
        ZnSetInt(x, d, zn);
        const mpz_class want = PowMod(mpz_class(std::to_string(d)), e, n) * R % n;
        for (int mty : {0, 1}) {
          zn.mty = mty;
          ZnExpGmp(z, x, 1, Nat(e).data(), Nat(e).len(), zn);
          ExpectCanonical(z, zn);
          EXPECT_EQ(Value(z), want) << nl << " digits, base " << d;
          ZnExp(z, x, 1, Nat(e), zn);
          EXPECT_EQ(Value(z), want) << nl << " digits, base " << d << ", dispatch";
        }
      }
    }
  }
}

TEST(ZnExp, GmpRouteMatchesGmpOnEverySize) {
  test::OnEachKernel(ExpectGmpRouteMatchesGmpOnEverySize);
}

// The vector kernel against mpz_powm: every size from 1 to 40 digits and larger ones up to its
// limit, moduli with a top digit of 1 or full, bases 0, 1, 2, 2^32 - 1 and random, short and
// full exponents; and what it refuses.
TEST(IfmaExpSmallBase, MatchesGmp) {
  if (!IfmaAvailable()) GTEST_SKIP() << "no AVX-512 IFMA on this processor";
  Rng rng(56);
  std::vector<int> sizes;
  for (int nl = 1; nl <= 40; nl++) sizes.push_back(nl);
  for (int nl : {52, 63, 64, 65, 80, 104, 128, 160, 207, kIfmaMaxLimbs}) sizes.push_back(nl);
  for (int nl : sizes) {
    for (bool small_top : {false, true}) {
      mpz_class n;
      if (!small_top)
        n = rng.Exact(64 * nl) | 1;
      else if (nl == 1)
        n = 3;
      else
        n = (mpz_class(1) << (64 * (nl - 1))) + (rng.Exact(64 * nl - 70) | 1);
      BigNat nn = Nat(n);
      ASSERT_EQ(nn.len(), nl);
      std::vector<mpz_class> exps = {1, 2, rng.Exact(nl > 64 ? 200 : 64 * nl)};
      for (Digit d : {Digit(0), Digit(1), Digit(2), Digit(0xffffffff), Digit(rng.Word() >> 32)}) {
        for (const mpz_class& e : exps) {
          BigNat en = Nat(e);
          std::vector<Digit> y(nl, ~Digit(0));
          ASSERT_EQ(IfmaExpSmallBase(y.data(), d, en.data(), en.len(), nn.data(), nl), 1);
          mpz_class got;
          mpz_import(got.get_mpz_t(), nl, -1, sizeof(Digit), 0, 0, y.data());
          EXPECT_EQ(got, PowMod(mpz_class(std::to_string(d)), e, n))
              << nl << " digits, d=" << d << " e=" << e;
        }
      }
    }
  }
  // Refused: a base of 2^32, an even modulus, too many digits.
  BigNat n = Nat(rng.Exact(640) | 1), e = Nat(mpz_class(12345));
  Digit y[kIfmaMaxLimbs + 1];
  EXPECT_EQ(IfmaExpSmallBase(y, Digit(1) << 32, e.data(), e.len(), n.data(), n.len()), 0);
  BigNat even = Nat(rng.Exact(640) * 2);
  EXPECT_EQ(IfmaExpSmallBase(y, 3, e.data(), e.len(), even.data(), even.len()), 0);
  BigNat big = Nat(rng.Exact(64 * (kIfmaMaxLimbs + 1)) | 1);
  EXPECT_EQ(IfmaExpSmallBase(y, 3, e.data(), e.len(), big.data(), big.len()), 0);
}

// v as nl digits, zero-padded.
std::vector<Digit> ToDigits(const mpz_class& v, int nl) {
  std::vector<Digit> d(nl + 1, 0);
  mpz_export(d.data(), nullptr, -1, sizeof(Digit), 0, 0, v.get_mpz_t());
  d.resize(nl);
  return d;
}

mpz_class FromDigits(const Digit* p, int l) {
  mpz_class v;
  mpz_import(v.get_mpz_t(), l, -1, sizeof(Digit), 0, 0, p);
  return v;
}

// The kernel's reduction of wide values and its sums of products by a row of factors, against
// GMP: moduli with full and short top digits, values of every length up to 2 nl + 2 digits,
// high parts just below and just above the limit the reduction takes, and sums of the most
// terms a sum may take with every factor and multiplier n - 1.
TEST(IfmaKernel, WideReductionAndRowSumsMatchGmp) {
  if (!IfmaAvailable()) GTEST_SKIP() << "no AVX-512 IFMA on this processor";
  Rng rng(57);
  for (int nl : {1, 2, 13, 15, 16, 26, 52, 53, 104}) {
    for (int top : {64, 24, 1}) {
      const mpz_class n = rng.Exact(64 * (nl - 1) + top) | 1;
      const BigNat nn = Nat(n);
      if (nn.len() != nl) continue;
      auto km = IfmaPrepare(nn.data(), nl);
      ASSERT_TRUE(km);
      const long nbits = static_cast<long>(mpz_sizeinbase(n.get_mpz_t(), 2));
      const mpz_class R = mpz_class(1) << (64 * nl);
      std::vector<mpz_class> values = {
          0, 1, n - 1, n, n + 1, R - 1, R, n * n, (n << (64 * nl + 31)) - 1};
      for (int l = 1; l <= 2 * nl + 2; l++) values.push_back(rng.Exact(64 * l));
      for (const mpz_class& w : values) {
        std::vector<Digit> wd(2 * nl + 3, 0), r(nl, ~Digit(0));
        mpz_export(wd.data(), nullptr, -1, sizeof(Digit), 0, 0, w.get_mpz_t());
        const int wl = static_cast<int>(mpz_size(w.get_mpz_t())) + 1;  // one zero digit on top
        const mpz_class h = w / R;
        const bool takes =
            h == 0 || static_cast<long>(mpz_sizeinbase(h.get_mpz_t(), 2)) <= nbits + 31;
        ASSERT_EQ(IfmaReduceWide(r.data(), wd.data(), wl, *km), takes ? 1 : 0) << nl << " " << w;
        if (takes) {
          EXPECT_EQ(FromDigits(r.data(), nl), w % n) << nl << " digits, w=" << w;
        }
      }
      // Just above the limit: h with nbits + 32 bits.
      const mpz_class over = (mpz_class(1) << (nbits + 31)) * R;
      std::vector<Digit> od(2 * nl + 3, 0), r(nl);
      mpz_export(od.data(), nullptr, -1, sizeof(Digit), 0, 0, over.get_mpz_t());
      const int ol = static_cast<int>(mpz_size(over.get_mpz_t()));
      EXPECT_EQ(IfmaReduceWide(r.data(), od.data(), ol, *km), 0);

      // Rows: three factors, four sums; sum k takes terms from every factor in turn.
      const int terms = nl > 16 ? IfmaRow::kMaxTerms : 40;
      IfmaRow row(*km, 3, 4);
      std::vector<mpz_class> f = {n - 1, rng.Below(n), 0}, want(4, 0);
      for (int j = 0; j < 3; j++) row.SetFactor(j, ToDigits(f[j], nl).data());
      for (int t = 0; t < terms; t++) {
        const mpz_class x = t % 2 ? n - 1 : rng.Below(n);
        row.SetMultiplier(ToDigits(x, nl).data());
        for (int k = 0; k < 4; k++) {
          if (k == 3 && t % 3) continue;
          row.AddProduct(k, (t + k) % 3);
          want[k] += x * f[(t + k) % 3];
        }
      }
      for (int k = 0; k < 4; k++) {
        std::vector<Digit> out(nl + 1);
        row.TakeSum(out.data(), k);
        const mpz_class got = FromDigits(out.data(), nl + 1);
        EXPECT_EQ(got % n, want[k] % n) << nl << " digits, sum " << k;
        EXPECT_LT(got, 2 * n * IfmaRow::kMaxTerms);
        row.TakeSum(out.data(), k);  // emptied by the take
        EXPECT_EQ(FromDigits(out.data(), nl + 1), 0);
      }
    }
  }
}

TEST(ZnExp, ZeroTopDigitIsFatal) {
  Zn zn = ZnCreate(NatFromUint(101));
  Residue x = ZnNew(zn), z = ZnNew(zn);
  ZnSetInt(x, 3, zn);
  Digit e[2] = {5, 0};
  test::ExpectFatal([&] { ZnExpBinary(z, x, e, 2, zn); }, kInternalErrorStatus, stderr,
                    "Error, es is 0\n");
  test::ExpectFatal([&] { ZnExpBlock(z, x, e, 2, 4, zn); }, kInternalErrorStatus, stderr,
                    "Error, nbits is 0\n");
  test::ExpectFatal([&] { ZnExp(z, x, 0, e, 2, zn); }, kInternalErrorStatus, stderr,
                    "Error, nbits is 0\n");
  test::ExpectFatal([&] { ZnExpGmp(z, x, 0, e, 2, zn); }, kInternalErrorStatus, stderr,
                    "Error, nbits is 0\n");
}

}  // namespace
}  // namespace orpa
