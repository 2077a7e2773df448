// Conjugates of the class invariants, checked against hand-verified vectors.
#include "core/classpoly/forms.h"

#include <gtest/gtest.h>

namespace orpa::classpoly {
namespace {

// D stands for the discriminant -D. The class number is compared only for fundamental D, so the 0
// beside the other entries is a filler. For example, 12 fails because -12 = 4 * -3 and -3 is
// already a discriminant, and 99 fails because it contains the square 9.
TEST(Discriminants, FundamentalAndClassNumbers) {
  struct Case {
    long D;
    bool fundamental;
    size_t h;
  };
  const Case cases[] = {{3, true, 1},   {4, true, 1},   {7, true, 1},     {8, true, 1},
                        {12, false, 0}, {15, true, 2},  {16, false, 0},   {20, true, 2},
                        {23, true, 3},  {27, false, 0}, {56, true, 4},    {71, true, 7},
                        {104, true, 6}, {163, true, 1}, {5460, true, 16}, {99, false, 0},
                        {28, false, 0}, {24, true, 2},  {40, true, 2},    {47, true, 5}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsFundamental(c.D), c.fundamental) << c.D;
    if (c.fundamental) {
      EXPECT_EQ(ReducedForms(c.D).size(), c.h) << c.D;
    }
  }
}

// The signed prime discriminants multiply to -D, which settles the sign of the even one: 24 takes
// 8 because -3 * 8 = -24, while 40 takes -8 because 5 * -8 = -40. ListFactors gives the absolute
// values instead, with the even factor moved to the front.
TEST(Discriminants, PrimeDiscriminantsAndListFactors) {
  EXPECT_EQ(PrimeDiscriminants(20), (std::vector<long>{5, -4}));
  EXPECT_EQ(PrimeDiscriminants(24), (std::vector<long>{-3, 8}));
  EXPECT_EQ(PrimeDiscriminants(40), (std::vector<long>{5, -8}));
  EXPECT_EQ(PrimeDiscriminants(5460), (std::vector<long>{-3, 5, -7, 13, -4}));
  EXPECT_EQ(ListFactors(5460), (std::vector<long>{4, 3, 5, 7, 13}));
  EXPECT_EQ(ListFactors(440), (std::vector<long>{8, 5, 11}));
  EXPECT_EQ(ListFactors(1155), (std::vector<long>{3, 5, 7, 11}));
}

TEST(Genera, GeneratorsAndBasis) {
  GenusBasis b = GenusGenerators(5460);
  // Negative prime discriminants are paired to make positive generators: 21 = -3 * -7 and 12 = -3
  // * -4.
  EXPECT_EQ(b.q, (std::vector<long>{5, 13, 21, 12}));
  // Bit i of an index into Q selects q[i], so Q[9] is 5 * 12 = 60. Squares are divided out, as the
  // 1155 case below shows: 21 * 33 = 693 = 9 * 77 is stored as 77.
  EXPECT_EQ(std::vector<long>(b.Q.begin(), b.Q.begin() + 10),
            (std::vector<long>{1, 5, 13, 65, 21, 105, 273, 1365, 12, 60}));
  EXPECT_EQ(GenusGenerators(440).q, (std::vector<long>{5, 8}));
  EXPECT_EQ(GenusGenerators(1155).Q, (std::vector<long>{1, 5, 21, 105, 33, 165, 77, 385}));
}

TEST(Genera, EveryGenusHoldsTheSameNumberOfForms) {
  // The forms [5, +-4, 6] of D = 104 and [3, 0, 10] of D = 120 have a first coefficient
  // that shares a factor with D, which a naive character evaluation gets wrong.
  for (long D : {104L, 120L, 420L, 5460L, 1155L, 9240L}) {
    GenusBasis b = GenusGenerators(D);
    std::vector<Form> forms = ReducedForms(D);
    std::vector<size_t> count(b.Q.size(), 0);
    for (const Form& f : forms) ++count[GenusIndex(f, D, b)];
    // D = 104 has 6 forms in 2 genera, so 3 in each; D = 5460 has 16 forms in 16 genera, so one in
    // each.
    for (size_t n : count) EXPECT_EQ(n, forms.size() / b.Q.size()) << D;
    // This relies on ReducedForms putting the principal form first; its genus must have index 0,
    // matching Q[0] = 1.
    EXPECT_EQ(GenusIndex(forms[0], D, b), 0) << D;
  }
}

TEST(Invariants, ChoiceByClassOfD) {
  // In these vectors a multiple of 3 gets code 10 even when 8 divides it, as with 24 and 120. The
  // class number matters too: 7 and 23 are both 7 mod 8, but 7 has class number one and gets code
  // 0.
  const long cases[][2] = {{7, 0},   {23, 2},  {31, 2},  {11, 0}, {35, 1},  {59, 1},
                           {15, 10}, {24, 10}, {87, 10}, {68, 5}, {20, 4},  {116, 4},
                           {40, 3},  {56, 3},  {104, 3}, {88, 3}, {120, 10}};
  for (const auto& c : cases)
    EXPECT_EQ(ChooseInvariant(c[0], ReducedForms(c[0]).size()), c[1]) << c[0];
}

TEST(Invariants, WeberConjugatesMatchVectors) {
  struct Case {
    long D;
    int code;
    Form f;
    WeberMonomial m;
  };
  // Forms that differ only in the sign of b have first numbers that add up to 48, as with 23 and
  // 25 for [2, -1, 9] and [2, 1, 9]. The second and last numbers depend only on the code, while
  // the function changes with the form.
  const Case cases[] = {
      {71, 2, {1, 1, 18}, {47, 0, kF2, -1}},   {71, 2, {2, -1, 9}, {23, 0, kF1, -1}},
      {71, 2, {2, 1, 9}, {25, 0, kF1, -1}},    {71, 2, {3, -1, 6}, {3, 0, kF2, -1}},
      {71, 2, {3, 1, 6}, {45, 0, kF2, -1}},    {71, 2, {4, -3, 5}, {33, 0, kF1, -1}},
      {71, 2, {4, 3, 5}, {15, 0, kF1, -1}},    {191, 2, {2, -1, 24}, {26, 0, kF, -1}},
      {191, 2, {2, 1, 24}, {22, 0, kF, -1}},   {191, 2, {6, -5, 9}, {3, 0, kF1, -1}},
      {191, 2, {6, 1, 8}, {2, 0, kF, -1}},     {191, 2, {5, 3, 10}, {33, 0, kF2, -1}},
      {356, 5, {1, 0, 89}, {0, -1, kF, 2}},    {356, 5, {2, 2, 45}, {2, -1, kF2, 2}},
      {356, 5, {3, -2, 30}, {30, -1, kF1, 2}}, {356, 5, {5, 2, 18}, {14, -1, kF1, 2}},
      {356, 5, {6, -2, 15}, {18, -1, kF2, 2}}, {356, 5, {7, 6, 14}, {6, -1, kF1, 2}},
      {116, 4, {2, 2, 15}, {28, 0, kF2, 4}},   {116, 4, {3, -2, 10}, {44, 0, kF1, 4}},
      {116, 4, {5, 2, 6}, {28, 0, kF1, 4}},    {104, 3, {1, 0, 26}, {0, -1, kF1, 2}},
      {104, 3, {2, 0, 13}, {24, -1, kF2, 2}},  {104, 3, {3, -2, 9}, {30, -1, kF, 2}},
      {104, 3, {5, -4, 6}, {44, -1, kF1, 2}},  {104, 3, {5, 4, 6}, {4, -1, kF1, 2}},
      {56, 3, {2, 0, 7}, {0, -1, kF2, 2}},     {56, 3, {3, 2, 5}, {34, -1, kF, 2}},
      {88, 3, {2, 0, 11}, {24, -1, kF2, 2}},   {68, 5, {3, -2, 6}, {30, -1, kF1, 2}}};
  for (const Case& c : cases) {
    WeberMonomial got = ConjugateMonomial(PrincipalMonomial(c.code), c.f, c.D);
    EXPECT_EQ(got, c.m) << "D=" << c.D << " [" << c.f.a << "," << c.f.b << "," << c.f.c
                        << "] got e=" << got.e << " s=" << got.s << " w=" << got.w;
  }
}

TEST(Invariants, Gamma2AndW3Conjugates) {
  // These values agree with b(a - c + a^2 c) mod 3: [2, 1, 3] gives 11 mod 3 = 2. The forms belong
  // to D not divisible by 3, those for W3Shift to D divisible by 3.
  EXPECT_EQ(Gamma2Twist({1, 1, 6}), 1);
  EXPECT_EQ(Gamma2Twist({2, -1, 3}), 1);
  EXPECT_EQ(Gamma2Twist({2, 1, 3}), 2);
  EXPECT_EQ(Gamma2Twist({3, -2, 9}), 0);
  EXPECT_EQ(Gamma2Twist({3, 1, 4}), 2);
  EXPECT_EQ(Gamma2Twist({5, 4, 6}), 2);
  // The shift k solves b + a*k = 0 mod 3: for [5, 4, 5], 4 + 5 * 1 = 9. In [3, 3, 4] a is
  // divisible by 3 and cannot be inverted, and the expected value is -1.
  EXPECT_EQ(W3Shift({1, 1, 4}), 2);
  EXPECT_EQ(W3Shift({2, 1, 2}), 1);
  EXPECT_EQ(W3Shift({3, 3, 4}), -1);
  EXPECT_EQ(W3Shift({4, -3, 6}), 0);
  EXPECT_EQ(W3Shift({5, 4, 5}), 1);
}

}  // namespace
}  // namespace orpa::classpoly
