// tests/bignum/gmp_oracle.h — GMP as the reference for the arithmetic tests.
#pragma once

#include <gmpxx.h>

#include <cstdio>
#include <string>

#include "core/bignum/bignat.h"

namespace orpa::test {

// Random numbers from a fixed seed, so every run sees the same operands.
class Rng {
 public:
  explicit Rng(unsigned long seed) {
    gmp_randinit_default(state_);
    gmp_randseed_ui(state_, seed);
  }
  ~Rng() { gmp_randclear(state_); }
  Rng(const Rng&) = delete;
  Rng& operator=(const Rng&) = delete;

  // Uniform below 2^bits.
  mpz_class Bits(unsigned long bits) {
    mpz_class z;
    mpz_urandomb(z.get_mpz_t(), state_, bits);
    return z;
  }
  // Exactly `bits` bits: top bit set, the rest random.
  mpz_class Exact(unsigned long bits) {
    mpz_class z = Bits(bits);
    mpz_setbit(z.get_mpz_t(), bits - 1);
    return z;
  }
  // Uniform below m (m >= 1).
  mpz_class Below(const mpz_class& m) {
    mpz_class z;
    mpz_urandomm(z.get_mpz_t(), state_, m.get_mpz_t());
    return z;
  }
  // Random bits with long runs of ones and zeros: the carry paths that uniform operands miss.
  mpz_class Sparse(unsigned long bits) {
    mpz_class z;
    mpz_rrandomb(z.get_mpz_t(), state_, bits);
    return z;
  }
  unsigned long Word() { return Bits(64).get_ui(); }

 private:
  gmp_randstate_t state_;
};

inline BigNat Nat(const mpz_class& z) {
  return NatFromMpz(z.get_mpz_t());
}
inline mpz_class Mpz(const BigNat& x) {
  mpz_class z;
  NatToMpz(z.get_mpz_t(), x);
  return z;
}

// Everything written to `f` (a tmpfile) so far, from the start.
inline std::string Contents(FILE* f) {
  fflush(f);
  rewind(f);
  std::string s;
  for (int c; (c = getc(f)) != EOF;) s.push_back(static_cast<char>(c));
  return s;
}
// A tmpfile holding `text`, positioned at its start.
inline FILE* FileWith(const std::string& text) {
  FILE* f = tmpfile();
  fputs(text.c_str(), f);
  rewind(f);
  return f;
}

}  // namespace orpa::test
