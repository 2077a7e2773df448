// The discriminant list: its line format, the walk with its rank, the genus filter, the norm
// equation and the candidate orders.
#include "core/prove/dlist.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>

#include "core/common/settings.h"
#include "core/modular/zn.h"
#include "core/prove/descent.h"
#include "tests/prove/prove_test_util.h"

namespace orpa::test {
namespace {

// Reads one header from text.
DEntryStatus ParseHeader(const std::string& text, DEntry& e) {
  FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  DEntryStatus r = ReadDEntryHeader(f, e);
  fclose(f);
  return r;
}

TEST(DListEntry, ReadsTheLineFormat) {
  struct Case {
    const char* text;
    DEntryStatus status;
    std::vector<int> factors;
    int D, h, g;
  };
  const std::string twenty = "((3 5 7 11 13 17 19 23 29 31 37 41 43 47 53 59 61 67 71 73) 1 1\n";
  const std::string nineteen = "((3 5 7 11 13 17 19 23 29 31 37 41 43 47 53 59 61 67 71) 1 1\n";
  const std::vector<Case> cases = {
      {"((3) 3 1\n", kDEntryOk, {3}, 3, 1, 1},
      {"((4) 4 1 anything after h\n", kDEntryOk, {4}, 4, 1, 1},
      {"((8 3 5) 120 4\n", kDEntryOk, {8, 3, 5}, 120, 4, 4},
      {"((   7) 7 -1", kDEntryOk, {7}, 7, -1, 1},  // blanks before the first; no newline
      {"((-4 3 7)84 4\n", kDEntryOk, {-4, 3, 7}, 84, 4, 4},
      {"((0) 0 1\n", kDEntryOk, {}, 0, 1, 1},  // a zero last value is not stored
      {"((3 0) 3 1\n", kDEntryOk, {3}, 3, 1, 1},
      {nineteen.c_str(),
       kDEntryOk,
       {3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53, 59, 61, 67, 71},
       1,
       1,
       1 << 18},
      {"", kDEntryEof, {}, 0, 0, 0},
      {"(3) 3 1\n", kDEntryMalformed, {}, 0, 0, 0},
      {" ((3) 3 1\n", kDEntryMalformed, {}, 0, 0, 0},
      {"((3  5) 15 2\n", kDEntryMalformed, {}, 0, 0, 0},  // two blanks
      {"((3 -5) 15 2\n", kDEntryMalformed, {}, 0, 0, 0},  // a sign after the first
      {"((3 0 5) 15 2\n", kDEntryMalformed, {}, 0, 0, 0},
      {"((3 5 15 2\n", kDEntryMalformed, {}, 0, 0, 0},  // no closing parenthesis
      {"((3) 3\n", kDEntryMalformed, {}, 0, 0, 0},      // no h
      {"((3) x 1\n", kDEntryMalformed, {}, 0, 0, 0},
      {"((3) 3 1234567890\n", kDEntryMalformed, {}, 0, 0, 0},
      {"((3", kDEntryMalformed, {}, 0, 0, 0},  // the file ends inside the header
      {twenty.c_str(), kDEntryMalformed, {}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    DEntry e;
    ASSERT_EQ(ParseHeader(c.text, e), c.status) << c.text;
    if (c.status != kDEntryOk) continue;
    EXPECT_EQ(std::vector<int>(e.fac, e.fac + e.nfac), c.factors) << c.text;
    EXPECT_EQ(e.D, c.D) << c.text;
    EXPECT_EQ(e.h, c.h) << c.text;
    EXPECT_EQ(e.g, c.g) << c.text;
  }
}

TEST(GenusTest, SingleDigitNumberNotAboveD) {
  // 4*7 = 3^2 + 19*1^2, but a number not above D is never taken.
  DEntry e{.nfac = 1, .fac = {19}, .D = 19, .h = 1, .g = 1};
  EXPECT_EQ(GenusTest(e, NatFromUint(7)), 0);
  EXPECT_EQ(GenusTest(e, NatFromUint(23)), 1);  // 4*23 = 4^2 + 19*2^2
  DEntry classical{.nfac = 0, .fac = {}, .D = 0, .h = 1, .g = 1};
  EXPECT_EQ(GenusTest(classical, NatFromUint(7)), 1);
}

// Fundamental discriminants of every class of D with one and with several classes per genus.
const int kDs[] = {3, 4, 7, 8, 11, 15, 19, 20, 23, 24, 31, 35, 39, 40, 47, 51, 52, 56, 84, 88, 120};

TEST(SolveNorm, AgreesWithExhaustiveSearchOnSmallPrimes) {
  SettingsGuard guard;
  settings.orpaverbose = -1;
  mpz_class n = 101;
  for (int count = 0; count < 300; ++count) {
    mpz_nextprime(n.get_mpz_t(), n.get_mpz_t());
    Zn zn = PrimeContext(n);
    BigNat nn = Nat(n);
    GenusCacheClear();
    for (int D : kDs) {
      std::vector<int> f = GenusFactors(D);
      DEntry e;
      e.nfac = static_cast<int>(f.size());
      std::copy(f.begin(), f.end(), e.fac);
      e.D = D;
      e.h = ClassNumber(D);
      e.g = 1 << (e.nfac - 1);
      bool norm = IsNormBruteForce(n.get_si(), D);
      int genus = GenusTest(e, nn);
      // A norm is in the principal genus; with one class per genus the converse holds.
      if (norm) {
        EXPECT_EQ(genus, 1) << n << " D=" << D;
      }
      if (e.h == e.g) {
        EXPECT_EQ(genus, norm ? 1 : 0) << n << " D=" << D;
      }
      if (!genus) continue;
      BigInt A, B;
      Residue root = ZnNew(zn);
      ASSERT_EQ(SolveNorm(A, B, root, D, zn), norm ? 1 : 0) << n << " D=" << D;
      mpz_class r = Mpz(ZnToNat(root));
      EXPECT_EQ((r * r + D) % n, 0) << n << " D=" << D;
      if (norm) {
        EXPECT_EQ(A * A + D * B * B, 4 * n) << n << " D=" << D;
      }
    }
  }
}

TEST(SolveNorm, LargePrimesThatAreNorms) {
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(2024);
  for (int D : {3, 4, 7, 8, 20, 23, 84, 1555, 40003}) {
    // From 200 bits the reduction goes by Lehmer rounds far above its bound.
    for (int bits : {64, 200, 700, 2500}) {
      mpz_class n = NormPrime(rng, D, bits);
      Zn zn = PrimeContext(n);
      BigInt A, B;
      Residue root = ZnNew(zn);
      ASSERT_EQ(SolveNorm(A, B, root, D, zn), 1) << n << " D=" << D;
      EXPECT_EQ(A * A + D * B * B, 4 * n);
      EXPECT_GE(A, 0);
      EXPECT_GE(B, 0);
      mpz_class r = Mpz(ZnToNat(root));
      EXPECT_EQ((r * r + D) % n, 0);
    }
  }
}

// Roots of -D are built from roots of the characters kept per modulus: a walk over the list
// that switches between two moduli must never mix their roots.
TEST(SolveNorm, RootsStayCorrectAcrossTheListAndAcrossModuli) {
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(77);
  mpz_class n1 = NormPrime(rng, 3, 330), n2 = NormPrime(rng, 4, 330);
  Zn z1 = PrimeContext(n1), z2 = PrimeContext(n2);
  DList dl;
  DListOpen(dl, "Data/orpa.pkg.DfD", 0);
  int rank = 0, norms = 0, roots = 0;
  DEntry e;
  while (rank < 400 && NextD(dl, rank, ZnModulus(z1), e) == 1) {
    if (e.D < 2) continue;
    for (Zn* zn : {&z1, &z2}) {
      const mpz_class n = zn == &z1 ? n1 : n2;
      if (mpz_si_kronecker(-e.D, n.get_mpz_t()) != 1) continue;
      BigInt A, B;
      Residue root = ZnNew(*zn);
      int r = SolveNorm(A, B, root, e.D, *zn);
      ASSERT_GE(r, 0) << "D=" << e.D;
      mpz_class s = Mpz(ZnToNat(root));
      EXPECT_EQ((s * s + e.D) % n, 0) << "D=" << e.D;
      ++roots;
      if (r == 1) {
        EXPECT_EQ(A * A + e.D * B * B, 4 * n) << "D=" << e.D;
        ++norms;
      }
    }
  }
  EXPECT_GT(roots, 40);
  EXPECT_GT(norms, 2);
}

TEST(CandidateOrders, ThirteenWithD4) {
  Zn zn = PrimeContext(13);
  BigInt A, B;
  Residue root = ZnNew(zn);
  ASSERT_EQ(SolveNorm(A, B, root, 4, zn), 1);
  EXPECT_EQ(A, 6);
  EXPECT_EQ(B, 2);
  std::vector<Candidate> cands;
  CandidateOrders(cands, 4, A, B, NatFromUint(13));
  std::vector<std::array<long, 3>> got;  // A, B, m
  for (const Candidate& c : cands) got.push_back({c.A.get_si(), c.B.get_si(), Mpz(c.m).get_si()});
  std::vector<std::array<long, 3>> want = {{4, 3, 10}, {-4, -3, 18}, {6, 2, 8}, {-6, -2, 20}};
  EXPECT_EQ(got, want);
}

TEST(CandidateOrders, EveryOrderSolvesTheNormEquation) {
  gmp_randclass rng(gmp_randinit_default);
  rng.seed(7);
  for (int D : {3, 4, 7, 11, 24}) {
    mpz_class n = NormPrime(rng, D, 120);
    BigInt A, B;
    std::vector<Candidate> cands = NormCandidates(n, D, A, B);
    ASSERT_EQ(cands.size(), D == 3 ? 6u : D == 4 ? 4u : 2u);
    for (size_t i = 0; i < cands.size(); ++i) {
      const Candidate& c = cands[i];
      EXPECT_TRUE(c.hasAB);
      EXPECT_EQ(c.A * c.A + D * c.B * c.B, 4 * n) << "D=" << D << " #" << i;
      EXPECT_EQ(Mpz(c.m), n + 1 - c.A) << "D=" << D << " #" << i;
      if (i % 2 == 1) {
        EXPECT_EQ(c.A, -cands[i - 1].A);  // each pair gives N + 1 -/+ a
      }
    }
    if (D == 3) {
      // The sieve's slot order: (A, B), then (A + 3B)/2 and |A - 3B|/2.
      EXPECT_EQ(cands[2].A, (A + 3 * B) / 2);
      EXPECT_EQ(cands[4].A, abs(A - 3 * B) / 2);
    }
  }
  std::vector<Candidate> cands;
  CandidateOrders(cands, 0, 0, 0, NatFromUint(1009));
  ASSERT_EQ(cands.size(), 2u);
  EXPECT_FALSE(cands[0].hasAB);
  EXPECT_EQ(Mpz(cands[0].m), 1008);
  EXPECT_EQ(Mpz(cands[1].m), 1010);
}

// A list walk over a fixture file for a prime with (-7/N) = -1, so that the entries of D = 7
// all fail the genus test.
class DListWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.orpaverbose = 0;
    settings.kestin = 0;
    n_ = 1000037;  // 1000037 = 3 mod 7, a non-residue: (-7/N) = (N/7) = -1
    ASSERT_EQ(JacobiSmall(-7, Nat(n_)), -1);
  }
  // NextD from rank over the list text; returns its result, the rank and the output.
  int Walk(const std::string& text, int& rank, DEntry& e, std::string& out) {
    data_.WriteList(text);
    DList dl;
    DListOpen(dl, data_.DataFile("orpa.pkg.DfD"), rank);
    ::testing::internal::CaptureStdout();
    int r = NextD(dl, rank, Nat(n_), e);
    out = ::testing::internal::GetCapturedStdout();
    return r;
  }
  static std::string Repeat(const std::string& line, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += line;
    return s;
  }
  SettingsGuard guard_;
  FixtureData data_;
  mpz_class n_;
};

TEST_F(DListWalk, RankCountsLinesToTheEndOfTheFile) {
  const std::string fail = "((7) 7 1\n", pass = "((0) 0 1\n";
  struct Case {
    std::string text;
    int start, result, rank;
  };
  const std::vector<Case> cases = {
      {fail + fail + pass + pass, 0, 1, 3},
      {fail + fail + pass + pass, 3, 1, 4},  // starts after its rank
      {fail + fail + pass, 3, 0, 4},         // the file ends
      {Repeat(fail, 3676) + pass, 0, 1, 3677},
      {Repeat(fail, 3677) + pass, 0, 1, 3678},  // the list has no cap: every line is read
      {Repeat(fail, 160000) + pass, 0, 1, 160001},
      {Repeat(fail, 3677) + pass, 5000, 0, 5001},  // starts past the end
  };
  for (const Case& c : cases) {
    int rank = c.start;
    DEntry e;
    std::string out;
    EXPECT_EQ(Walk(c.text, rank, e, out), c.result) << c.start;
    EXPECT_EQ(rank, c.rank) << c.start;
    EXPECT_EQ(out, "");
  }
}

// Entries of a degree |h|/g above the cap are passed over but keep their ranks; D <= 4 is
// never passed over. (-11/N) = (-31/N) = (-4/N) = 1, so every entry passes the genus
// test when it is read.
TEST_F(DListWalk, DegreeCapPassesOverLargerDegrees) {
  data_.WriteList("((11) 11 9\n((4) 4 99\n((31) 31 8\n");
  struct Case {
    int cap, rank, D;
  };
  for (const Case& c : {Case{0, 1, 11}, Case{9, 1, 11}, Case{8, 2, 4}}) {
    DList dl;
    DListOpen(dl, data_.DataFile("orpa.pkg.DfD"), 0);
    dl.maxDegree = c.cap;
    int rank = 0;
    DEntry e;
    ASSERT_EQ(NextD(dl, rank, Nat(n_), e), 1) << c.cap;
    EXPECT_EQ(rank, c.rank) << c.cap;
    EXPECT_EQ(e.D, c.D) << c.cap;
    if (c.cap == 8) {
      ASSERT_EQ(NextD(dl, rank, Nat(n_), e), 1);
      EXPECT_EQ(rank, 3);
      EXPECT_EQ(e.D, 31);
    }
  }
  // Steps of numbers up to 2048 bits read the degrees of the shipped records only.
  EXPECT_EQ(DegreeCap(100), 8);
  EXPECT_EQ(DegreeCap(2048), 8);
  EXPECT_EQ(DegreeCap(2049), 0);
  EXPECT_EQ(DegreeCap(9966), 0);
}

TEST_F(DListWalk, MalformedLineIsReportedAndEndsTheSearch) {
  int rank = 0;
  DEntry e;
  std::string out;
  EXPECT_EQ(Walk("((7) 7 1\n((7) 7 1\n((3  5) 15 2\n((0) 0 1\n", rank, e, out), -1);
  EXPECT_NE(out.find("%!% Malformed entry at line 3 of "), std::string::npos) << out;
}

TEST_F(DListWalk, PrimeOrderModeDiscards) {
  settings.kestin = 1;
  settings.orpaverbose = 2;
  int rank = 0;
  DEntry e;
  std::string out;
  // 1000037 = 2 mod 3; D = 0 is discarded like any D = 0 mod 8, D = 1 is not.
  EXPECT_EQ(Walk("((0) 0 1\n((4) 4 1\n((7) 7 1\n((11) 11 1\n((1) 1 1\n", rank, e, out), 1);
  EXPECT_EQ(e.D, 1);
  EXPECT_EQ(out,
            "% Discarding D=0=0 mod 8\n% Discarding D=4=4 mod 8\n% Discarding D=7=7 mod 8\n"
            "% Discarding D=11=2 mod 3\n");
}

// The search over a list for 1000037: line 1 fails the genus test, the next lines are the
// candidates D of the table in order.
class NormSearch : public ::testing::Test {
 protected:
  int Search(const std::vector<int>& Ds, NormResult& res, int& rank, std::string& out) {
    std::string list = ListLine(7);
    for (int D : Ds) list += ListLine(D);
    data_.WriteList(list);
    Zn zn = PrimeContext(n_);
    DList dl;
    DListOpen(dl, data_.DataFile("orpa.pkg.DfD"), 0);
    rank = 0;
    Residue root = ZnNew(zn);
    ::testing::internal::CaptureStdout();
    int r = FindNextNormD(res, rank, root, dl, zn, Nat(n_));
    out = ::testing::internal::GetCapturedStdout();
    return r;
  }
  SettingsGuard guard_;
  FixtureData data_;
  mpz_class n_ = 1000037;
};

TEST_F(NormSearch, ReturnsTheFirstNormWithItsCandidates) {
  settings.orpaverbose = 1;
  const std::vector<int> Ds = {23, 31, 39, 11, 47, 51};
  size_t first = 0;
  while (first < Ds.size() && !IsNormBruteForce(n_.get_si(), Ds[first])) ++first;
  ASSERT_LT(first, Ds.size());
  const int D = Ds[first];
  NormResult res;
  int rank;
  std::string out;
  ASSERT_EQ(Search(Ds, res, rank, out), 1);
  EXPECT_EQ(res.D, D);
  EXPECT_EQ(rank, static_cast<int>(first) + 2);
  EXPECT_EQ(res.h, ClassNumber(D));
  EXPECT_EQ(res.A * res.A + D * res.B * res.B, 4 * n_);
  EXPECT_EQ(res.cands.size(), 2u);
  EXPECT_NE(out.find("% Testing if N is a norm in Q(sqrt(-" + std::to_string(D) + "))"),
            std::string::npos)
      << out;
}

TEST_F(NormSearch, ListWithoutNormsEnds) {
  settings.orpaverbose = 0;
  std::vector<int> Ds;
  for (int D : {15, 20, 23, 31, 39, 47, 51, 56})
    if (!IsNormBruteForce(n_.get_si(), D)) Ds.push_back(D);
  ASSERT_FALSE(Ds.empty());
  NormResult res;
  int rank;
  std::string out;
  EXPECT_EQ(Search(Ds, res, rank, out), 0);
  EXPECT_EQ(out, "%!% No next D\n");
  EXPECT_EQ(rank, static_cast<int>(Ds.size()) + 2);
}

TEST(FindNextNormD, ClassNumberEqualToGenusCountMustGiveANorm) {
  SettingsGuard guard;
  FixtureData data;
  settings.orpaverbose = 0;
  // A list that claims one class per genus for D = 23 (h = 3): N passes the genus test but is
  // not a norm, which the search reports as an error.
  mpz_class n = 101;
  for (;; mpz_nextprime(n.get_mpz_t(), n.get_mpz_t()))
    if (JacobiSmall(-23, Nat(n)) == 1 && !IsNormBruteForce(n.get_si(), 23)) break;
  data.WriteList("((23) 23 1\n");
  Zn zn = PrimeContext(n);
  DList dl;
  DListOpen(dl, data.DataFile("orpa.pkg.DfD"), 0);
  NormResult res;
  int rank = 0;
  Residue root = ZnNew(zn);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(FindNextNormD(res, rank, root, dl, zn, Nat(n)), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "%!% Error: h=g, but N is not a norm\n");
}

}  // namespace
}  // namespace orpa::test
