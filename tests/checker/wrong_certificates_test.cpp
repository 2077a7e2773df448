// Wrong certificates are refused: each is a valid one with one field changed, or a small
// certificate of a composite that passes the power conditions alone.
#include <algorithm>

#include "tests/checker/checker_fixture.h"

namespace orpa::test {
namespace {

const mpz_class kWord = mpz_class(1) << 64;

const Certificate& Cm() {
  return Built({Step::kCm3}, 40, 1);
}
// The first certificate of the plan, over the seeds 1 to 30, for which pred holds.
template <class Pred>
const Certificate& FirstBuilt(const std::vector<Step>& plan, int digits, Pred pred) {
  for (unsigned long seed = 1; seed < 30; ++seed) {
    const Certificate& c = Built(plan, digits, seed);
    if (!c.records.empty() && pred(c)) return c;
  }
  return Built(plan, digits, 0);
}

// A whole-order proof list of at least three entries.
const Certificate& CmWhole() {
  return FirstBuilt({Step::kCm3Whole}, 30,
                    [](const Certificate& c) { return c.records[0].proof.size() >= 3; });
}
// One record before the primitive-root record.
const Certificate& ShortChain() {
  return FirstBuilt({Step::kNm1Large}, 30,
                    [](const Certificate& c) { return c.records.size() == 2; });
}
// The first record leaves a prime of at least 2^64 to the second.
const Certificate& LongChain() {
  return Built({Step::kNm1Large, Step::kNp1Large}, 50, 3);
}

TEST(WrongCertificates, CurveAndPoint) {
  ASSERT_FALSE(Cm().records.empty());
  ExpectRefused(Render(Mutated(Cm(), [](Certificate& c) { c.records[0].b = 0; })), 0,
                "%!% The curve is singular modulo N\n");
  ExpectRefused(Render(Mutated(Cm(), [](Certificate& c) { c.records[0].y += 1; })), 0,
                "%!% The point is not on the curve\n");
  ExpectRefused(Render(Mutated(Cm(), [](Certificate& c) { c.records[0].proof = {2}; })), 0,
                "%!% s too small\n");
  // A point of order q is not one of order 3q.
  ExpectRefused(Render(Mutated(Cm(), [](Certificate& c) { c.records[0].proof.push_back(3); })), 0,
                "%!% Wrong order\n");
}

// Merging two entries of the proof list into their product keeps s, and the power conditions
// still hold for the product; but a composite entry hides orders that are too small.
TEST(WrongCertificates, CompositeInTheProofList) {
  const Certificate& c = CmWhole();
  ASSERT_FALSE(c.records.empty());
  const std::vector<mpz_class>& proof = c.records[0].proof;
  ASSERT_GE(proof.size(), 3u);
  mpz_class product = proof[0] * proof[1];
  ExpectRefused(Render(Mutated(c,
                               [&](Certificate& m) {
                                 std::vector<mpz_class>& p = m.records[0].proof;
                                 p.erase(p.begin(), p.begin() + 2);
                                 p.insert(p.begin(), product);
                               })),
                0, "%!% " + product.get_str() + " is not prime\n");
}

// N = p1 * p2 where the point has the order s of the proof list modulo p1 but a small prime
// order ell modulo p2. For a prime p != ell of the list, (s/p)P is the point at infinity
// modulo p2 only: its Z coordinate is a zero divisor, not 0, and the computation no longer
// follows the group law modulo p2. Every other condition of the record holds.
TEST(WrongCertificates, CompositeModulusThroughAZeroDivisor) {
  const Certificate& c = CmWhole();
  ASSERT_FALSE(c.records.empty());
  const Record& rec = c.records[0];
  mpz_class ell = 0;
  for (const mpz_class& p : rec.proof) {
    if (p >= 5 && p < 1000 && std::count(rec.proof.begin(), rec.proof.end(), p) == 1) ell = p;
  }
  ASSERT_NE(ell, 0) << "no small prime of exponent 1 in the proof list";
  long p2, b2;
  test::RefPoint P2;
  TorsionPoint(static_cast<unsigned>(ell.get_ui()), 0, 5, p2, b2, P2);
  Certificate bad;
  bad.records = {rec, SmallPrimeRecord(static_cast<unsigned>(rec.proof[0].get_ui()))};
  Record& w = bad.records[0];
  w.N = rec.N * p2;
  w.b = Crt(rec.b, rec.N, b2, p2);
  w.x = Crt(rec.x, rec.N, P2.x, p2);
  w.y = Crt(rec.y, rec.N, P2.y, p2);
  ExpectRefused(Render(bad), 0, "%!% A point multiplication met a zero divisor of N\n");
}

TEST(WrongCertificates, BrokenChains) {
  const Certificate& c = LongChain();
  ASSERT_GE(c.records.size(), 3u);
  ASSERT_GE(c.records[1].N, kWord);
  // The primitive-root record's prime divides N - 1, but it is not the prime left unproven.
  Certificate cut = Mutated(c, [](Certificate& m) {
    m.records.erase(m.records.begin() + 1, m.records.end() - 1);
    m.records.back() = SmallPrimeRecord(2);
  });
  ExpectRefused(Render(cut), 1, "%!% N is not the prime that the record before left to this one\n");
  // The certificate ends while the prime is still left.
  RunResult r = CheckText(Render(Mutated(c, [](Certificate& m) { m.records.resize(1); })));
  EXPECT_EQ(Verdicts(r.out), "y");
  EXPECT_NE(r.out.find("is NOT valid: the prime left by the last record is not proven\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.status, 1);
  // Two primes of 2^64 or more cannot both be left to the next record.
  ExpectRefused(Render(Mutated(
                    c, [](Certificate& m) { m.records[0].factors.push_back(m.records[1].N + 2); })),
                0, "%!% More than one prime is left to the next record\n");
}

TEST(WrongCertificates, ChainWithoutPrimitiveRootRecord) {
  const Certificate& c = ShortChain();
  ASSERT_EQ(c.records.size(), 2u);
  RunResult r = CheckText(Render(Mutated(c, [](Certificate& m) { m.records.pop_back(); })));
  EXPECT_EQ(Verdicts(r.out), "y");
  EXPECT_NE(r.out.find("is NOT valid: the chain does not end with a primitive-root record\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.status, 1);
}

// A number that does not divide the chain value ends the check of the file; a certificate
// after it is not looked at.
TEST(WrongCertificates, NumberThatDoesNotDivideTheChainValue) {
  const Certificate& c = ShortChain();
  ASSERT_EQ(c.records.size(), 2u);
  Certificate wrong = Mutated(c, [](Certificate& m) {
    unsigned p = 97;
    while ((m.records[0].N - 1) % p == 0) p -= 2;
    m.records.back() = SmallPrimeRecord(p);
  });
  RunResult r = CheckText(Render(std::vector<Certificate>{wrong, c}));
  EXPECT_EQ(Verdicts(r.out), "y") << r.out;
  EXPECT_NE(
      r.out.find("%!% p does not divide oldm\n%!% oldm=" + mpz_class(c.records[0].N - 1).get_str() +
                 "\n%!% p   =" + wrong.records[1].N.get_str() + "\n"),
      std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("is NOT valid: record 1 breaks the chain\n"), std::string::npos);
  EXPECT_EQ(r.out.find("is valid"), std::string::npos) << r.out;
  EXPECT_EQ(r.status, 1);
}

// The h of a classical record names its theorem: a code that names none for its D is refused.
TEST(WrongCertificates, ClassicalCodesOfNoTheorem) {
  const Certificate& minus = Built({Step::kNm1Full}, 40, 5);
  const Certificate& plus = Built({Step::kNp1Full}, 40, 5);
  ASSERT_FALSE(minus.records.empty());
  ASSERT_FALSE(plus.records.empty());
  for (int h : {7, 13, 15})
    ExpectRefused(Render(Mutated(minus, [h](Certificate& m) { m.records[0].h = h; })), 0, "NYI\n");
  for (int h : {3, 7})
    ExpectRefused(Render(Mutated(plus, [h](Certificate& m) { m.records[0].h = h; })), 0,
                  "%W% Case h=" + std::to_string(h) + " unknown\n");
}

TEST(WrongCertificates, ClassicalLists) {
  const Certificate& full = Built({Step::kNm1Full}, 40, 5);
  ASSERT_FALSE(full.records.empty());
  ExpectRefused(Render(Mutated(full, [](Certificate& m) { m.records[0].witnesses.pop_back(); })), 0,
                "witnesses for");
  const Certificate& plus = Built({Step::kNp1Full}, 40, 5);
  ASSERT_FALSE(plus.records.empty());
  ExpectRefused(Render(Mutated(plus, [](Certificate& m) { m.records[0].witnesses.pop_back(); })), 0,
                "witnesses for");
  // An algebra whose discriminant is a square modulo N: its norm-one group has order N - 1.
  ExpectRefused(
      Render(Mutated(plus,
                     [](Certificate& m) { m.records[0].param = m.records[0].N % 4 == 1 ? 4 : 0; })),
      0, "%!% N is not a Lucas-psp\n");
}

// A classical record of N, D, h, its factor list, algebra parameter and witnesses, followed
// by the primitive-root record of p.
std::string Classical(long N, int D, int h, std::vector<mpz_class> factors, long param,
                      std::vector<mpz_class> witnesses, unsigned p) {
  Certificate c;
  c.records = {Record{}, SmallPrimeRecord(p)};
  Record& r = c.records[0];
  r.N = N;
  r.D = D;
  r.h = h;
  r.factors = std::move(factors);
  r.param = param;
  r.witnesses = std::move(witnesses);
  return Render(c);
}

// Composites that pass the power conditions of the one-large-prime theorems: only the size
// condition tells them apart. 247 = 13 * 19, 246 = 2 * 3 * 41, q = 3 and 12^123 = -1 modulo
// 247; 77 = 7 * 11, 78 = 2 * 3 * 13, q = 3, b = 2 and t = 7.
TEST(WrongCertificates, SizeConditionsOfTheLargePrimeTheorems) {
  ExpectRefused(Classical(247, -1, 3, {2, 41}, 0, {12}, 3), 0,
                "%!% (2q+1)^2 <= N: q is too small\n");
  ExpectRefused(Classical(77, 1, 15, {2, 13}, 2, {7}, 3), 0, "%!% (2q-1)^2 <= N: q is too small\n");
}

// The algebra of an N + 1 record: 13 = 1 mod 4 with b = 13 has the discriminant 52; modulo
// 11 with a = 1, t^2 + t - 1 vanishes at t = 7.
TEST(WrongCertificates, AlgebraAndCandidateNorm) {
  ExpectRefused(Classical(13, 1, 13, {2, 7}, 13, {1, 1}, 7), 0,
                "%!% The discriminant of the algebra is not prime to N\n");
  ExpectRefused(Classical(11, 1, 13, {2, 3}, 1, {7, 7}, 3), 0,
                "%!% The norm of the candidate 7 is not invertible\n");
}

TEST(WrongCertificates, PrimitiveRootRecords) {
  // 4^14 = 1 and 4^7 = 4 modulo 15: the witness conditions hold for the listed prime 2, but
  // 15 - 1 has the prime 7 as well.
  ExpectRefused("15\n-1\n0\n15\n4\n1\n2\n1\n0\n0\n", 0,
                "%!% The primes listed for p=15 leave 7 of p-1\n");
  ExpectRefused("7\n-1\n0\n7\n2\n2\n2\n1\n3\n2\n1\n2\n1\n0\n0\n", 0, "%!% 2^3 != 1 mod 7\n");
  ExpectRefused("9\n-1\n0\n9\n2\n1\n2\n1\n0\n0\n", 0, "%!% 2^(p-1) != 1 mod 9\n");
  for (const char* p : {"1", "4"}) {
    ExpectRefused(std::string(p) + "\n-1\n0\n" + p + "\n3\n1\n2\n1\n0\n0\n", 0,
                  std::string("%!% ") + p + " is not an odd prime\n");
  }
  // The certificate of 5 under the number 7.
  const Certificate& c = ShortChain();
  Certificate other = Mutated(c, [](Certificate& m) {
    unsigned p = static_cast<unsigned>(m.records.back().N.get_ui());
    m.records.back() = SmallPrimeRecord(p == 2 ? 3 : 2);
    m.records.back().N = p;
  });
  ExpectRefused(Render(other), 1, "%!% The primitive-root certificate is for ");
}

}  // namespace
}  // namespace orpa::test
