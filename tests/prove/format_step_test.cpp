// The steps the Primo and PARI formats express: the next number alone proves the step.
#include "core/prove/format_step.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/bignum/smin.h"
#include "core/common/settings.h"
#include "core/prove/descent.h"
#include "tests/prove/prove_test_util.h"
#include "tests/support/quartic_oracle.h"

namespace orpa::test {
namespace {

// Sets the certificate format for the life of the object.
class FormatScope {
 public:
  explicit FormatScope(const char* format) {
    strcpy(saved_, settings.cert.format);
    strcpy(settings.cert.format, format);
  }
  ~FormatScope() { strcpy(settings.cert.format, saved_); }

 private:
  char saved_[sizeof(CertOutput::format)];
};

bool Expresses(int D, SearchResult result, Factor* list, const mpz_class& n, const mpz_class& q) {
  return CertFormatExpressesStep(D, result, list, Nat(n), Nat(q));
}

// The least odd q above (n^(1/4) + 1)^2, found in interval arithmetic (not by the integer test
// that the format's rule calls).
mpz_class LeastEcNext(const mpz_class& n) {
  const mpz_class q = QuarticBoundOracle(n).LeastAbove();
  return q % 2 == 0 ? q + 1 : q;
}

TEST(PrimoSteps, TheNextNumberAloneMustProveTheStep) {
  FormatScope primo("primo");
  const mpz_class n = (mpz_class(1) << 200) + 235;  // any size above 2^64 will do
  const mpz_class qmin = LeastEcNext(n);
  // Elliptic steps: exactly from the bound on, odd numbers only.
  EXPECT_TRUE(Expresses(7, kSearchPrp, nullptr, n, qmin));
  EXPECT_FALSE(Expresses(7, kSearchPrp, nullptr, n, qmin - 2));
  EXPECT_FALSE(Expresses(7, kSearchPrp, nullptr, n, qmin + 1));
  // A q between the bound and Smin, whose proof in the other formats also rests on the small
  // primes of the order, is enough on its own here.
  const mpz_class smin = Mpz(Smin(Nat(n)));
  ASSERT_GT(smin, qmin);
  EXPECT_TRUE(Expresses(7, kSearchPrp, nullptr, n, smin - (smin % 2 == 0 ? 1 : 2)));

  // Short N - 1 and N + 1 steps: (2q + 1)^2 > N holds but q is not above S = (N -/+ 1)/q.
  const mpz_class r = sqrt(n - 1);  // r^2 <= n - 1 < (r + 1)^2
  const mpz_class short_q = r % 2 == 0 ? r - 1 : r;
  EXPECT_FALSE(Expresses(-1, kSearchPrp, nullptr, n, short_q));
  EXPECT_FALSE(Expresses(1, kSearchPrp, nullptr, n, short_q));
  const mpz_class long_q = r % 2 == 0 ? r + 1 : r + 2;
  EXPECT_TRUE(Expresses(-1, kSearchPrp, nullptr, n, long_q));
  EXPECT_TRUE(Expresses(1, kSearchPrp, nullptr, n, long_q));
}

TEST(PrimoSteps, CompletelyFactoredOrdersHandOnTheirLargestPrime) {
  FormatScope primo("primo");
  const mpz_class n = (mpz_class(1) << 200) + 235;
  const mpz_class qmin = LeastEcNext(n);
  auto list_of = [](std::vector<mpz_class> primes) {
    FactorList list;
    for (const mpz_class& p : primes) PushFactor(list, Nat(p), 1, kFactorProbablePrime);
    return list;
  };
  // The next number given for a factored order is 1: the largest prime counts.
  FactorList large = list_of({2, 3, qmin});
  EXPECT_TRUE(Expresses(7, kSearchFactored, large.get(), n, 1));
  // Several small primes and no prime large enough on its own.
  FactorList several = list_of({2, 1009, mpz_class(1) << 61, qmin - 2});
  EXPECT_FALSE(Expresses(7, kSearchFactored, several.get(), n, 1));
  const mpz_class r = sqrt(n - 1);
  FactorList short_nm1 = list_of({2, 1009, r % 2 == 0 ? r - 1 : r});
  EXPECT_FALSE(Expresses(-1, kSearchFactored, short_nm1.get(), n, 1));
  EXPECT_FALSE(Expresses(7, kSearchFactored, nullptr, n, 1));
}

TEST(PrimoSteps, OnlyThePrimoFormatRestrictsAndOnlyAbove64Bits) {
  const mpz_class n = (mpz_class(1) << 200) + 235, w = (mpz_class(1) << 64) - 59;
  {
    FormatScope c("c");
    EXPECT_TRUE(Expresses(7, kSearchPrp, nullptr, n, 101));
    EXPECT_TRUE(Expresses(-1, kSearchPrp, nullptr, n, 101));
  }
  FormatScope primo("primo");
  EXPECT_FALSE(Expresses(7, kSearchPrp, nullptr, n, 101));
  // Numbers below 2^64 end the Primo chain: their steps are never written.
  EXPECT_TRUE(Expresses(7, kSearchPrp, nullptr, w, 101));
  EXPECT_TRUE(Expresses(-1, kSearchPrp, nullptr, w, 2));
}

// The PARI format has elliptic steps only: an N - 1 or N + 1 step above 2^64 is refused
// whatever its q; below 2^64, where the chain has stopped, every step is.
TEST(PariSteps, EllipticStepsOnlyAbove2To64) {
  FormatScope pari("pari");
  const mpz_class n = (mpz_class(1) << 200) + 235;
  const mpz_class qmin = LeastEcNext(n);
  EXPECT_TRUE(Expresses(7, kSearchPrp, nullptr, n, qmin));
  EXPECT_FALSE(Expresses(7, kSearchPrp, nullptr, n, qmin - 2));
  const mpz_class long_q = sqrt(n - 1) + 2;
  EXPECT_FALSE(Expresses(-1, kSearchPrp, nullptr, n, long_q));
  EXPECT_FALSE(Expresses(1, kSearchPrp, nullptr, n, long_q));
  const mpz_class small = (mpz_class(1) << 64) - 59;
  EXPECT_TRUE(Expresses(-1, kSearchPrp, nullptr, small, 3));
}

}  // namespace
}  // namespace orpa::test
