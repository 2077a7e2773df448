// Steps whose discriminant has no shipped class polynomial: the record computed for the run
// proves the step, and a wrong one makes the step fail instead of proving anything.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/bignum/smin.h"
#include "core/classpoly/forms.h"
#include "core/classpoly/record_text.h"
#include "core/prove/cert.h"
#include "core/prove/prove_phase.h"
#include "tests/prove/prove_test_util.h"

namespace orpa::test {
namespace {

// A step of N for D whose order m = N + 1 - A is F * q with F made of primes below 1000 and
// q a probable prime at least Smin(N).
struct CmStep {
  mpz_class N, A, B, q;
  std::vector<std::pair<unsigned long, int>> small;
};

CmStep FindStep(long D, gmp_randclass& rng) {
  for (;;) {
    CmStep s;
    s.A = rng.get_z_bits(60);
    s.B = rng.get_z_bits(56);
    mpz_class four = s.A * s.A + D * s.B * s.B;
    if (four % 4 != 0) continue;
    s.N = four / 4;
    if (!mpz_probab_prime_p(s.N.get_mpz_t(), 30)) continue;
    mpz_class m = s.N + 1 - s.A;
    for (unsigned long p = 2; p < 1000; ++p) {
      int e = 0;
      while (mpz_divisible_ui_p(m.get_mpz_t(), p)) {
        m /= p;
        ++e;
      }
      if (e) s.small.push_back({p, e});
    }
    s.q = m;
    if (s.small.empty() || !mpz_probab_prime_p(m.get_mpz_t(), 30)) continue;
    if (NatCmp(Nat(s.q), Smin(Nat(s.N))) < 0) continue;
    return s;
  }
}

Verdict Prove(const CmStep& s, long D, int h, int g) {
  cert st;
  st.N = PrimeContext(s.N);
  st.D = static_cast<int>(D);
  st.h = h;
  st.g = g;
  st.A = s.A;
  st.B = s.B;
  const mpz_class root = s.A * [&] {
    mpz_class inv;
    mpz_invert(inv.get_mpz_t(), s.B.get_mpz_t(), s.N.get_mpz_t());
    return inv;
  }() % s.N;
  st.root = ZnNew(st.N);
  ZnFromBigInt(st.root, root, st.N);
  st.m = Nat(s.N + 1 - s.A);
  st.mlen = st.m.len();
  for (auto [p, e] : s.small) AppendFactor(st.factors, NatFromUint(p), e, kFactorPrime);
  const Zn next = ZnCreate(Nat(s.q));
  ::testing::internal::CaptureStdout();
  const auto r = ProveStep(st, &next);
  ::testing::internal::GetCapturedStdout();
  return r;
}

TEST(ComputedRecords, ProveAStepAndAWrongOneFailsIt) {
  SettingsGuard guard;
  UseShippedData();
  settings.orpaverbose = 0;
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(4711);
  // No shipped records (those stop at D = 100000); invariant codes 2, 10, 1, 4, 5 and 3.
  for (long D : {1234567L, 255255L, 1000003L, 1000052L, 1000036L, 1200008L}) {
    ASSERT_TRUE(classpoly::IsFundamental(D)) << D;
    const long h = static_cast<long>(classpoly::ReducedForms(D).size());
    const int g = 1 << (classpoly::ListFactors(D).size() - 1);
    std::string error;
    const std::string* text = classpoly::ComputedRecordText(D, h, error);
    ASSERT_NE(text, nullptr) << error;
    const std::string good = *text;
    const CmStep s = FindStep(D, rng);
    EXPECT_EQ(Prove(s, D, static_cast<int>(h), g), kPrime) << "D=" << D;

    // One unit added to the last number of the record: the polynomial is wrong.
    std::string bad = good;
    size_t at = bad.rfind(')') - 1;
    bad[at] = bad[at] == '9' ? '0' : bad[at] + 1;
    classpoly::ReplaceComputedRecord(D, bad);
    EXPECT_NE(Prove(s, D, static_cast<int>(h), g), kPrime) << "D=" << D;
    classpoly::ReplaceComputedRecord(D, good);
    EXPECT_EQ(Prove(s, D, static_cast<int>(h), g), kPrime) << "D=" << D;
  }
}

}  // namespace
}  // namespace orpa::test
