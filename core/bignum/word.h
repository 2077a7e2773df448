// core/bignum/word.h — machine-word number theory.
#pragma once

#include <cstdint>

namespace orpa {

// a^e mod m for e >= 0 and 0 <= a < m (products in signed 32-bit arithmetic: m <= 46341).
int WordPowMod(int a, int e, int m);
// The distinct prime factors of a: a <= 3 gives {a}; otherwise each of 2, 3, 5, 7, 11 that
// divides a, then the remaining cofactor when it is > 1. list must hold 6 entries.
void SmallPrimeFactors(int a, int* list, int& count);
// The least g in 2..99 with g^((p-1)/q) != 1 mod p for every q of list: stores g, returns 1;
// stores 100 and returns 0 when there is none.
int PrimitiveRoot(int& g, int p, const int* list, int count);

// a*b mod m and a^e mod m on 64-bit words (128-bit intermediates).
uint64_t WordMulMod64(uint64_t a, uint64_t b, uint64_t m);
uint64_t WordPowMod64(uint64_t a, uint64_t e, uint64_t m);
// Deterministic primality for every n < 2^64: Miller-Rabin to the bases 2, 325, 9375, 28178,
// 450775, 9780504, 1795265022.
bool WordIsPrime(uint64_t n);

}  // namespace orpa
