// tests/prove/prove_test_util.h — fixtures of the descent tests: a data directory written by
// the test, numbers of a given shape.
#pragma once

#include <gmpxx.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "core/bignum/bignat.h"
#include "core/common/settings.h"
#include "core/modular/zn.h"
#include "core/modular/zn_prime.h"
#include "core/prove/dlist.h"
#include "tests/bignum/gmp_oracle.h"
#include "tests/support/settings_guard.h"

namespace orpa::test {

// A data directory of its own: Data/ with the shipped prime differences and whatever list or
// parameter file the test writes. Makes itself the data path while it lives.
class FixtureData {
 public:
  FixtureData() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "orpa-prove-XXXXXX").string();
    root_ = mkdtemp(tmpl.data());
    std::filesystem::create_directory(root_ + "/Data");
    std::filesystem::create_symlink(std::string(ORPA_SOURCE_DIR) + "/Data/difnp5e6.data",
                                    root_ + "/Data/difnp5e6.data");
    settings.datapath = root_ + "/";
  }
  ~FixtureData() { std::filesystem::remove_all(root_); }
  FixtureData(const FixtureData&) = delete;
  FixtureData& operator=(const FixtureData&) = delete;

  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(root_ + "/Data/" + name, std::ios::binary) << text;
  }
  void WriteList(const std::string& text) const { Write("orpa.pkg.DfD", text); }
  void WriteParams(const std::string& text) const { Write("factorm.params", text); }
  std::string DataFile(const std::string& name) const { return root_ + "/Data/" + name; }

 private:
  std::string root_;
  SettingsGuard guard_;
};

// The shipped data directory as the data path.
inline void UseShippedData() {
  settings.datapath = std::string(ORPA_SOURCE_DIR) + "/";
}

using test::Mpz;
using test::Nat;

// The context of a probable prime n, set up as the descent has it (after the probable-prime
// test).
inline Zn PrimeContext(const mpz_class& n) {
  Zn zn = ZnCreate(Nat(n));
  EXPECT_EQ(ZnIsProbablePrime(zn), kProbablePrime) << n;
  return zn;
}

// The genus factors of the fundamental discriminant -D as the list writes them: the even prime
// discriminant first (as 4 or 8), then the odd primes in increasing order.
inline std::vector<int> GenusFactors(int D) {
  std::vector<int> odd;
  int m = D;
  while (m % 2 == 0) m /= 2;
  long prod = 1;
  for (int p = 3; p <= m; p += 2)
    if (m % p == 0) {
      odd.push_back(p);
      prod *= p % 4 == 1 ? p : -p;
      m /= p;
    }
  std::vector<int> f;
  if (D % 2 == 0) f.push_back(static_cast<int>(std::labs(-D / prod)));
  f.insert(f.end(), odd.begin(), odd.end());
  return f;
}

// The class number h(-D), counting reduced forms.
inline int ClassNumber(int D) {
  int h = 0;
  for (long a = 1; 3 * a * a <= D; ++a)
    for (long b = -a + 1; b <= a; ++b) {
      long t = b * b + D;
      if (t % (4 * a) != 0) continue;
      long c = t / (4 * a);
      if (c < a || (c == a && b < 0)) continue;
      if (std::gcd(std::gcd(a, std::labs(b)), c) != 1) continue;
      ++h;
    }
  return h;
}

// The list line of D: "((f1 f2 ...) D h".
inline std::string ListLine(int D) {
  std::string s = "((";
  std::vector<int> f = GenusFactors(D);
  for (size_t i = 0; i < f.size(); ++i) s += (i ? " " : "") + std::to_string(f[i]);
  return s + ") " + std::to_string(D) + " " + std::to_string(ClassNumber(D)) + "\n";
}

inline bool IsFundamental(int D) {
  auto squarefree = [](int m) {
    for (int p = 2; p * p <= m; ++p)
      if (m % (p * p) == 0) return false;
    return true;
  };
  if (D % 4 == 3) return squarefree(D);
  if (D % 4 != 0) return false;
  int m = D / 4;
  return (m % 4 == 1 || m % 4 == 2) && squarefree(m);
}

// A discriminant list like the shipped one, on a smaller scale: the classical entry, D = 3 and
// D = 4, then the fundamental D <= maxD with h <= maxh by class number, then D.
inline std::string FixtureList(int maxD, int maxh) {
  std::vector<std::pair<int, int>> hd;
  for (int D = 7; D <= maxD; ++D)
    if (IsFundamental(D) && ClassNumber(D) <= maxh) hd.push_back({ClassNumber(D), D});
  std::sort(hd.begin(), hd.end());
  std::string list = "((0) 0 1\n" + ListLine(3) + ListLine(4);
  for (auto [h, D] : hd) list += ListLine(D);
  return list;
}

// Whether 4n = x^2 + D*y^2 has a solution, by trying every y.
inline bool IsNormBruteForce(long n, int D) {
  for (long y = 0; D * y * y <= 4 * n; ++y) {
    long r = 4 * n - D * y * y;
    long x = static_cast<long>(std::sqrt(static_cast<double>(r)));
    while (x * x > r) --x;
    while ((x + 1) * (x + 1) <= r) ++x;
    if (x * x == r) return true;
  }
  return false;
}

// A prime n = (a^2 + D*b^2)/4 of about `bits` bits, from random a and b of the right parity, so
// that n is a norm for D by construction.
inline mpz_class NormPrime(gmp_randclass& rng, int D, int bits) {
  for (;;) {
    mpz_class b = rng.get_z_bits(bits / 2 - 4) + 1;
    mpz_class a = rng.get_z_bits(bits / 2);
    bool odd = D % 8 == 3;  // then a and b are both odd, else both even
    if (mpz_odd_p(a.get_mpz_t()) != odd) a += 1;
    if (mpz_odd_p(b.get_mpz_t()) != odd) b += 1;
    mpz_class n = (a * a + D * b * b) / 4;
    if (n > D && mpz_probab_prime_p(n.get_mpz_t(), 30)) return n;
  }
}

// The candidate orders of D for the prime n, which must be a norm for D; A and B receive the
// solution found.
inline std::vector<Candidate> NormCandidates(const mpz_class& n, int D, BigInt& A, BigInt& B) {
  Zn zn = PrimeContext(n);
  Residue root = ZnNew(zn);
  std::vector<Candidate> cands;
  if (SolveNorm(A, B, root, D, zn) != 1) {
    ADD_FAILURE() << n << " is no norm for D=" << D;
    return cands;
  }
  CandidateOrders(cands, D, A, B, Nat(n));
  return cands;
}

}  // namespace orpa::test
