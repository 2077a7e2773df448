#include "core/bignum/natops.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace orpa {

namespace {

// A read-only GMP view of x (no copy).

}  // namespace

void NatGcd(BigNat& g, const BigNat& u, const BigNat& v) {
  mpz_t tu, tv;
  mpz_class r;
  mpz_gcd(r.get_mpz_t(), NatView(tu, u), NatView(tv, v));
  g = NatFromMpz(r.get_mpz_t());
}

bool NatInvert(BigNat& g, BigNat& y, const BigNat& x, const BigNat& m) {
  mpz_t tx, tm;
  mpz_srcptr mx = NatView(tx, x), mm = NatView(tm, m);
  mpz_class gg, s;
  mpz_gcdext(gg.get_mpz_t(), s.get_mpz_t(), nullptr, mx, mm);
  if (mpz_sgn(mm) != 0) mpz_mod(s.get_mpz_t(), s.get_mpz_t(), mm);
  g = NatFromMpz(gg.get_mpz_t());
  y = NatFromMpz(s.get_mpz_t());
  return mpz_cmp_ui(gg.get_mpz_t(), 1) == 0;
}

int NatIsSquare(BigNat& r, const BigNat& n) {
  // Squares are 0, 1, 4 or 9 modulo 16: twelve residues out of sixteen leave at once.
  unsigned low = n.d[0] & 15;
  if (low != 0 && low != 1 && low != 4 && low != 9) return 0;
  mpz_t tn;
  mpz_class s, rem;
  mpz_sqrtrem(s.get_mpz_t(), rem.get_mpz_t(), NatView(tn, n));
  r = NatFromMpz(s.get_mpz_t());
  return sgn(rem) == 0 ? 1 : 0;
}

int PrimeCountEstimate(int x) {
  double lx = std::log(static_cast<double>(x));
  return static_cast<int>((x + x * 1.5 / lx) / lx);
}

PrimeDiffRead ReadPrimeDiffs(std::vector<int>& primes, const std::string& path, int bound) {
  primes.clear();
  FILE* f = fopen(path.c_str(), "r");
  if (f == nullptr) return PrimeDiffRead::kCannotOpen;
  // The whole file at once, then decimal numbers as fscanf("%lld") reads them (blanks, an
  // optional sign, digits): the file has some 350000 of them.
  std::string text;
  char buf[1 << 16];
  for (size_t got; (got = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, got);
  fclose(f);
  const char* s = text.c_str();
  const char* end = s + text.size();
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // At least two characters per number, and no more primes than the bound allows.
  primes.reserve(std::min<size_t>(text.size() / 2, PrimeCountEstimate(bound < 3 ? 3 : bound) + 1));
  long long p = 1;
  for (;;) {
    while (s < end && (*s == ' ' || (*s >= '\t' && *s <= '\r'))) ++s;  // isspace in "C"
    bool negative = false;
    if (s < end && (*s == '+' || *s == '-')) negative = *s++ == '-';
    if (s == end || !digit(*s)) break;
    long long d = 0;
    for (; s < end && digit(*s); ++s)
      if (d < (1LL << 40)) d = 10 * d + (*s - '0');  // anything that large ends the table below
    // A difference that is not positive, or a prime beyond the int range, ends the table:
    // the readers rely on a strictly increasing list of ints.
    if (negative || d <= 0 || p + 2 * d > 2147483647LL) break;
    p += 2 * d;
    primes.push_back(static_cast<int>(p));
    if (p >= bound) return PrimeDiffRead::kReachedBound;
  }
  return PrimeDiffRead::kFileEnded;
}

}  // namespace orpa
