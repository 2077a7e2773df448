// The factoring of a candidate order: the parameter file, the checks an order must pass and
// the results of FactorOrder.
#include "core/prove/factor_order.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/bignum/smin.h"
#include "core/common/settings.h"
#include "core/prove/sieve.h"
#include "tests/prove/prove_test_util.h"
#include "tests/support/fatal.h"

namespace orpa::test {
namespace {

// Size classes 32, 64 and 128 bits; the fields after the first count up so that each line can
// be recognised.
const char kParams[] =
    "32 1000 10 0 11 12 13 14 15\n"
    "64 2000 20 0 21 22 23 24 25\n"
    "\n"
    "128 3000 30 0 31 32 33 34 35\n";

TEST(FactorParams, LookupTakesTheFirstLineAtOrAboveTheSize) {
  FixtureData data;
  data.WriteParams(kParams);
  settings.orpaverbose = -1;
  struct Case {
    int bits, pmax;
  };
  for (Case c : std::vector<Case>{
           {1, 1000}, {32, 1000}, {33, 2000}, {64, 2000}, {100, 3000}, {100000, 3000}})
    EXPECT_EQ(ReadPmax(c.bits), c.pmax) << c.bits;
  settings.force = 1;
  EXPECT_EQ(ReadPmax(40), 4000);
  settings.force = 0;
  // The file was read once: writing it again changes nothing, a file elsewhere is read anew.
  data.WriteParams("32 250000 1 0 2 3 4 5 6\n");
  EXPECT_EQ(ReadPmax(40), 2000);
  FixtureData other;
  other.WriteParams("32 250000 1 0 2 3 4 5 6\n");
  settings.orpaverbose = -1;
  EXPECT_EQ(ReadPmax(40), 250000);
  settings.kestin = 1;
  EXPECT_EQ(ReadPmax(40), 100000);
}

TEST(FactorParams, RecordOfOneRun) {
  FixtureData data;
  data.WriteParams(kParams);
  FactorParams fp = ReadFactorParams(40, 7, 3, 0);
  EXPECT_EQ(fp.primefile, data.DataFile("difnp5e6.data"));
  EXPECT_EQ((std::vector<int>{fp.tdbound, fp.rhoit, fp.rhodeg, fp.pm1B1, fp.pm1B2, fp.pp1B1,
                              fp.pp1B2, fp.pp1param, fp.ecmB1, fp.ecmB2, fp.ecmcurves}),
            (std::vector<int>{0, 20, 2, 21, 22, 0, 0, 0, 23, 24, 25}));
  // A redo looks up four times the size; D = 4 walks rho with x^4 + 1.
  fp = ReadFactorParams(20, 4, 1, 1);
  EXPECT_EQ(fp.rhoit, 30);
  EXPECT_EQ(fp.rhodeg, 4);
  settings.kestin = 1;
  fp = ReadFactorParams(40, 7, 3, 0);
  EXPECT_EQ((std::vector<int>{fp.rhoit, fp.pm1B1, fp.pm1B2, fp.ecmB1, fp.ecmB2, fp.ecmcurves}),
            (std::vector<int>(6, 0)));
}

TEST(FactorParams, ForcedFactoringIsAnnounced) {
  FixtureData data;
  data.WriteParams(kParams);
  settings.force = 1;
  settings.orpaverbose = 0;
  ::testing::internal::CaptureStdout();
  ReadFactorParams(40, -1, 0, 0);
  ReadFactorParams(40, 7, 3, 0);
  ReadFactorParams(40, 7, 1, 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "%W% Activating forced factorization for D=-1, h/g=0\n"
            "%W% Activating forced factorization for D=7, h/g=1\n");
}

TEST(FactorParams, MissingEmptyOrMalformedFileIsFatal) {
  FixtureData data;
  const std::string path = data.DataFile("factorm.params");
  const auto lookup = [] { LookupFactorParams(10); };
  test::ExpectFatal(lookup, 1, stdout, "%!% Cannot open the parameter file " + path + "\n");
  data.WriteParams("\n");
  test::ExpectFatal(lookup, 1, stdout, "%!% The parameter file " + path + " is empty\n");
  data.WriteParams("32 1000 10 0 11 12 13 14\n");
  test::ExpectFatal(lookup, 1, stdout, "%!% Malformed line 1 in the parameter file " + path + "\n");
  // The whole file is read: a bad line after the one looked up is fatal too.
  data.WriteParams("32 1000 10 0 11 12 13 14 15\n64 x\n");
  test::ExpectFatal(lookup, 1, stdout, "%!% Malformed line 2 in the parameter file " + path + "\n");
  // Nothing was kept for the failed reads.
  data.WriteParams("32 1000 10 0 11 12 13 14 15\n");
  EXPECT_EQ(LookupFactorParams(10).pmax, 1000);
}

TEST(OrderChecks, SquarefreeNonCyclicBoundAndExtraSquare) {
  FactorList list;
  PushFactor(list, NatFromUint(7), 1, kFactorPrime);
  EXPECT_TRUE(IsSquarefree(list.get()));
  PushFactor(list, NatFromUint(5), 2, kFactorPrime);
  PushFactor(list, NatFromUint(3), 4, kFactorPrime);
  EXPECT_FALSE(IsSquarefree(list.get()));
  // N - 1 = 2 * 3 * 5^3 * 11: min(1, 4/2) for 3, min(3, 2/2) for 5, 7 has exponent 1.
  EXPECT_EQ(Mpz(NonCyclicBound(list.get(), NatFromUint(2 * 3 * 125 * 11 + 1))), 15);
  EXPECT_EQ(Mpz(NonCyclicBound(list.get(), NatFromUint(2 * 11 + 1))), 1);

  // gcd(|A - 2|, |B|) without its factors 2, then its part in the cofactor.
  EXPECT_EQ(Mpz(ExtraSquareGcd(2 + 4 * 105, 8 * 35, NatFromUint(5 * 7 * 1009))), 35);
  EXPECT_EQ(Mpz(ExtraSquareGcd(-(4 * 105 - 2), -8 * 35, NatFromUint(7 * 1009))), 7);
  EXPECT_EQ(Mpz(ExtraSquareGcd(2 + 4 * 105, 8 * 35, NatFromUint(11))), 1);
  EXPECT_EQ(Mpz(ExtraSquareGcd(6, 8, NatFromUint(15))), 1);
}

// FactorOrder on orders built for the purpose, with a list as the sieve gives it. Cofactors
// of up to 64 bits get P-1, those of 65 to 512 bits no method at all, larger ones rho and P-1.
class FactorOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.orpaverbose = 1;
    data_.WriteParams(
        "64 1000 0 0 100 1000 0 0 0\n"
        "512 1000 0 0 0 0 0 0 0\n"
        "100000 1000 100 0 200 1000 0 0 0\n");
  }
  // Runs FactorOrder on m for the step of N = n (classical D = -1 unless A and B are given),
  // with the primes of `sieved` as the sieve list; returns the result and the output.
  OrderResult Run(const mpz_class& m, const std::vector<long>& sieved, std::string& out, int D = -1,
                  int depth = 1, const BigInt* A = nullptr, const BigInt* B = nullptr,
                  int redo = 0) {
    list_.reset();
    for (long p : sieved) PushFactor(list_, NatFromUint(p), 0, kFactorPrime);
    Zn zn = PrimeContext(n_);
    ::testing::internal::CaptureStdout();
    auto r = FactorOrder(next_, list_, Nat(m), zn, A, B, D, depth, 0, redo);
    out = ::testing::internal::GetCapturedStdout();
    return r;
  }
  static bool Has(const std::string& out, const std::string& line) {
    return out.find(line) != std::string::npos;
  }
  SettingsGuard guard_;
  FixtureData data_;
  mpz_class n_ = mpz_class("1000000000000000000000000000057");  // the modulus of the step
  FactorList list_;
  Zn next_;
  const mpz_class q_ = (mpz_class(1) << 127) - 1;  // prime
};

TEST_F(FactorOrderTest, CompletelyFactoredBySieve) {
  std::string out;
  EXPECT_EQ(Run(8 * 3 * 5 * 7, {2, 3, 5, 7}, out), kOrderFactored);
  EXPECT_TRUE(Has(out, "% Factorization completed using sieve only\n")) << out;
  EXPECT_EQ(Mpz(ZnModulus(next_)), 1);
  EXPECT_EQ(Mpz(FactorProduct(list_.get())), 8 * 3 * 5 * 7);
}

TEST_F(FactorOrderTest, ProbablePrimeCofactor) {
  std::string out;
  EXPECT_EQ(Run(4 * 3 * q_, {2, 3}, out), kOrderPrp);
  EXPECT_TRUE(Has(out, "% Cofactor after sieve is a probable prime\n")) << out;
  EXPECT_EQ(Mpz(ZnModulus(next_)), q_);
}

TEST_F(FactorOrderTest, PrimeOrderOnlyInPrimeOrderMode) {
  const mpz_class big = (mpz_class(1) << 521) - 1;  // prime, in the class with methods on
  std::string out;
  EXPECT_EQ(Run(big, {}, out), kOrderRejected);
  EXPECT_TRUE(Has(out, "% m is prime, we forget about it\n")) << out;
  settings.kestin = 1;
  EXPECT_EQ(Run(big, {}, out), kOrderPrp);
  EXPECT_EQ(Mpz(ZnModulus(next_)), big);
}

TEST_F(FactorOrderTest, SieveOnlyMakesNoProbablePrimeTest) {
  std::string out;
  EXPECT_EQ(Run(q_ * q_, {}, out), kOrderRejected);
  EXPECT_TRUE(Has(out, "% No factor found, sieve only: no PRP test\n")) << out;
  settings.kestin = 1;  // the test is made all the same
  EXPECT_EQ(Run(q_, {}, out), kOrderPrp);
  EXPECT_FALSE(Has(out, "No factor found")) << out;
}

TEST_F(FactorOrderTest, CyclicCurvesRefuseASquareAtTheFirstStep) {
  settings.cyclic = 1;
  settings.orpaverbose = -1;
  std::string out;
  EXPECT_EQ(Run(2 * 9 * q_, {2, 3}, out, -1, 0), kOrderRejected);
  EXPECT_EQ(out, "%!% CYCLIC: non squarefree\n");
  EXPECT_EQ(Run(2 * 9 * q_, {2, 3}, out, -1, 1), kOrderPrp);
  EXPECT_EQ(Run(2 * 3 * q_, {2, 3}, out, -1, 0), kOrderPrp);
}

TEST_F(FactorOrderTest, CascadeFactorsTheCofactor) {
  const mpz_class big = (mpz_class(1) << 521) - 1;  // prime; 1201 - 1 = 2^4 * 3 * 5^2
  const mpz_class m = 2 * mpz_class(1201) * 1201 * big;
  std::string out;
  EXPECT_EQ(Run(m, {2}, out), kOrderPrp);
  EXPECT_TRUE(Has(out, "% Factorization completed using Rho\n") ||
              Has(out, "% Factorization completed using p-1\n"))
      << out;
  EXPECT_EQ(Mpz(ZnModulus(next_)), big);
  EXPECT_EQ(Mpz(FactorProduct(list_.get())) * big, m);
}

TEST_F(FactorOrderTest, ExtraSquareFactor) {
  // 5 divides A - 2 and B, so 25 divides m; the sieve leaves it out. The driver finds 5 prime:
  // it is recorded with the power m holds.
  std::string out;
  BigInt A = 2 + 10, B = 10;
  EXPECT_EQ(Run(2 * 25 * q_, {2}, out, 7, 1, &A, &B), kOrderPrp);
  EXPECT_TRUE(Has(out, "% Extra square factor: 5\n")) << out;
  EXPECT_FALSE(Has(out, "Too bad")) << out;
  EXPECT_EQ(Mpz(ZnModulus(next_)), q_);
  EXPECT_EQ(Mpz(FactorProduct(list_.get())) * q_, 2 * 25 * q_);
  EXPECT_EQ(Mpz(list_->f), 5);
  EXPECT_EQ(list_->e, 2);
  EXPECT_EQ(list_->status, kFactorPrime);
  // 1013^2 divides A - 2 and B (1013 is inert for D = 7): P-1 splits 1013^2, and 1013 is
  // recorded with the power m holds.
  const mpz_class p2 = 1013 * 1013;
  A = 2 + 2 * p2;
  B = 2 * p2;
  const mpz_class m = 2 * p2 * p2 * q_;
  EXPECT_EQ(Run(m, {2}, out, 7, 1, &A, &B), kOrderPrp) << out;
  EXPECT_TRUE(Has(out, "% Extra square factor: 1026169\n")) << out;
  EXPECT_EQ(Mpz(FactorProduct(list_.get())) * q_, m);
  EXPECT_EQ(Mpz(list_->f), 1013);
  EXPECT_EQ(list_->e, 4);
}

TEST_F(FactorOrderTest, SmallGainIsRejectedBeforeTheTestInTheFirstSearch) {
  // Above 2048 bits, with every method off, the sieve must have taken 8 bits off m.
  data_.WriteParams("64 1000 0 0 100 1000 0 0 0\n100000 1000 0 0 0 0 0 0 0\n");
  mpz_class q;
  mpz_class start = mpz_class(1) << 2100;
  mpz_nextprime(q.get_mpz_t(), start.get_mpz_t());
  std::string out;
  EXPECT_EQ(Run(4 * 3 * q, {2, 3}, out), kOrderRejected);
  EXPECT_TRUE(Has(out, "% The known part of m has 3 bits: no PRP test\n")) << out;
  EXPECT_FALSE(Has(out, "probable prime")) << out;
  EXPECT_EQ(Run(8 * 3 * 5 * 7 * 11 * q, {2, 3, 5, 7, 11}, out), kOrderPrp) << out;
  EXPECT_EQ(Mpz(ZnModulus(next_)), q);
  // A redo, prime-order mode and smaller orders take any gain.
  EXPECT_EQ(Run(4 * 3 * q, {2, 3}, out, -1, 1, nullptr, nullptr, 1), kOrderPrp) << out;
  EXPECT_EQ(Run(4 * 3 * q_, {2, 3}, out), kOrderPrp) << out;
  settings.kestin = 1;
  EXPECT_EQ(Run(4 * 3 * q, {2, 3}, out), kOrderPrp) << out;
}

TEST_F(FactorOrderTest, TooNonCyclicOrderIsRefused) {
  // N = 1 mod 3^20 and m = 3^40: a group of that order may be (Z/3^20)^2, whose points all
  // have order at most 3^20, below Smin.
  const mpz_class t = 3486784401;  // 3^20
  mpz_class n = t * (mpz_class(1) << 60) + 1;
  while (!mpz_probab_prime_p(n.get_mpz_t(), 30)) n += t;
  n_ = n;
  std::string out;
  EXPECT_EQ(Run(t * t, {3}, out, 7), kOrderRejected);
  EXPECT_TRUE(Has(out, "%W% Risk of too high noncyclicity, I give up\n")) << out;
  EXPECT_EQ(Run(t * t, {3}, out, -1), kOrderFactored);  // classical steps are not concerned
}

}  // namespace
}  // namespace orpa::test
