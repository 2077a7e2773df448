// The Primo writer on hand-made chains: a step the format expresses, one it cannot (nothing is
// then built), and a number without steps.
#include "core/cert/primo_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/modular/zn.h"

namespace orpa::test {
namespace {

BigNat Dec(const char* text) {
  return NatFromString(text, 10);
}

// A chain N -> R by one N - 1 step, then the final prime 7 (its record holds N only).
std::vector<cert> Nminus1Chain(const char* n, const char* r) {
  std::vector<cert> tab(3);
  tab[0].N = ZnCreate(Dec(n));
  tab[0].D = -1;
  tab[1].N = ZnCreate(Dec(r));
  tab[1].D = -1;
  tab[2].N = ZnCreate(Dec("7"));
  tab[2].D = -1;
  return tab;
}

TEST(PrimoOutput, AnNMinus1StepAboveTwoToThe64) {
  // N = 2R + 1 with R prime, the least such N above 2^64: S = 2, and R < 2^64 ends the chain.
  const std::vector<cert> tab = Nminus1Chain("18446744073709554719", "9223372036854777359");
  std::string text;
  ASSERT_TRUE(BuildPrimoCertificate(text, "%safe", tab.data(), 2, Dec("18446744073709554719")));
  EXPECT_EQ(text,
            "[PRIMO - Primality Certificate]\nFormat=4\nTestCount=1\n\n"
            "[Comments]\nCertified by orpa version 6.4.5a\n%safe\n\n"
            "[Candidate]\nN=$10000000000000C1F\nHexadecimalSize=17\nDecimalSize=20\n"
            "BinarySize=65\n\n[1]\nS=$2\nB=$2\n");
}

TEST(PrimoOutput, AStepTheFormatCannotExpressBuildsNothing) {
  // 2^89 - 1: N - 1 has the largest prime 2931542417, far below S = (N - 1)/2931542417.
  const std::vector<cert> tab = Nminus1Chain("618970019642690137449562111", "2931542417");
  std::string text;
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(BuildPrimoCertificate(text, "", tab.data(), 2, Dec("618970019642690137449562111")));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "%!% Step 0 cannot be written in Primo format: the next number is not odd and larger "
            "than S\n");
}

TEST(PrimoOutput, NumbersBelowTwoToThe64HaveNoTest) {
  std::string text;
  ASSERT_TRUE(BuildPrimoCertificate(text, "", nullptr, -1, Dec("97")));
  EXPECT_EQ(text,
            "[PRIMO - Primality Certificate]\nFormat=4\nTestCount=0\n\n"
            "[Comments]\nCertified by orpa version 6.4.5a\n\n"
            "[Candidate]\nN=$61\nHexadecimalSize=2\nDecimalSize=2\nBinarySize=7\n");
  EXPECT_EQ(PrimoAppendName("p.out", 1), "p.out");
  EXPECT_EQ(PrimoAppendName("p.out", 3), "p.out.3");
}

}  // namespace
}  // namespace orpa::test
