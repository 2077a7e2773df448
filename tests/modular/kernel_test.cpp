#include "core/modular/kernel.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/modular/zn_exp.h"
#include "core/modular/zn_ifma.h"
#include "core/modular/zn_kernel.h"
#include "tests/bignum/gmp_oracle.h"

namespace orpa {
namespace {

using test::Nat;
using test::Rng;

// The override sends the contexts made inside it down the portable path, in every thread, and
// only those: a context that made its first product before keeps the vector kernel, and so do
// its copies and the contexts made after the scope.
TEST(KernelOverrideScope, ContextsMadeInsideTakeThePortablePath) {
  if (!IfmaAvailable()) GTEST_SKIP() << "the portable path is the only one on this processor";
  Rng rng(71);
  const int nl = 24;  // past every size where products and powers move to the vector kernel
  auto context = [&] {
    Zn zn = ZnCreate(Nat(rng.Exact(64 * nl) | 1));
    ZnMtyInit(zn, zn.nl);
    return zn;
  };
  Zn before = context();
  ASSERT_NE(VectorModulus(before, true), nullptr);
  EXPECT_STREQ(KernelName(), "avx512-ifma");
  EXPECT_FALSE(ZnExpUsesGmp(0, nl));
  {
    KernelOverrideScope portable;
    EXPECT_EQ(IfmaAvailable(), 0);
    EXPECT_STREQ(KernelName(), "portable");
    int in_thread = -1;
    std::thread([&] { in_thread = IfmaAvailable(); }).join();
    EXPECT_EQ(in_thread, 0);
    Zn inside = context();
    EXPECT_EQ(VectorModulus(inside, true), nullptr);
    EXPECT_EQ(VectorModulus(inside, false), nullptr);
    EXPECT_TRUE(ZnExpUsesGmp(0, nl));
    Digit y[nl], e = 12345;
    EXPECT_EQ(IfmaExpSmallBase(y, 3, &e, 1, inside.n.data(), nl), 0);
    { KernelOverrideScope nested; }
    EXPECT_EQ(IfmaAvailable(), 0);  // the outer scope still lives
    Zn copy = before;
    EXPECT_NE(VectorModulus(before, true), nullptr);
    EXPECT_NE(VectorModulus(copy, true), nullptr);
  }
  EXPECT_EQ(IfmaAvailable(), 1);
  Zn after = context();
  EXPECT_NE(VectorModulus(after, true), nullptr);
}

}  // namespace
}  // namespace orpa
