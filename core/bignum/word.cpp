#include "core/bignum/word.h"

#include <initializer_list>

namespace orpa {

int WordPowMod(int a, int e, int m) {
  // 64-bit products give the same values as 32-bit ones inside the contract (m <= 46341)
  // and stay defined beyond it.
  long long base = a, result = (e & 1) ? a : 1;
  // Covers e <= 1, where the loop never reduces: m = 1 must give 0.
  result %= m;
  while (e > 1) {
    base = base * base % m;
    e /= 2;
    if (e & 1) result = result * base % m;
  }
  return static_cast<int>(result);
}

void SmallPrimeFactors(int a, int* list, int& count) {
  count = 0;
  if (a <= 3) {
    list[count++] = a;
    return;
  }
  for (int p : {2, 3, 5, 7, 11}) {
    if (a % p != 0) continue;
    list[count++] = p;
    while (a % p == 0) a /= p;
  }
  // The cofactor is stored whole, untested: 26 leaves 13, while 84 leaves 1 and adds nothing.
  if (a > 1) list[count++] = a;
}

int PrimitiveRoot(int& g, int p, const int* list, int count) {
  for (int c = 2; c <= 99; c++) {
    bool ok = true;
    // For p = 7 and list {2, 3}, 2^3 = 1 rejects 2; 3^3 = 6 and 3^2 = 2 accept 3.
    for (int i = 0; i < count && ok; i++) ok = WordPowMod(c, (p - 1) / list[i], p) != 1;
    if (ok) {
      g = c;
      return 1;
    }
  }
  g = 100;
  return 0;
}

uint64_t WordMulMod64(uint64_t a, uint64_t b, uint64_t m) {
  return static_cast<uint64_t>((unsigned __int128)a * b % m);
}

uint64_t WordPowMod64(uint64_t a, uint64_t e, uint64_t m) {
  if (m == 1) return 0;
  uint64_t r = 1;
  a %= m;
  while (e > 0) {
    if (e & 1) r = WordMulMod64(r, a, m);
    a = WordMulMod64(a, a, m);
    e >>= 1;
  }
  return r;
}

bool WordIsPrime(uint64_t n) {
  if (n < 2) return false;
  for (uint64_t p : {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37}) {
    if (n % p == 0) return n == p;
  }
  // No prime up to 37 divides n here, so a composite n is at least 41 * 41.
  if (n < 41 * 41) return true;
  uint64_t q = n - 1;
  int s = 0;
  while ((q & 1) == 0) {
    q >>= 1;
    s++;
  }
  for (uint64_t base : {2ULL, 325ULL, 9375ULL, 28178ULL, 450775ULL, 9780504ULL, 1795265022ULL}) {
    // A base that is a multiple of n says nothing; the remaining bases still decide.
    uint64_t a = base % n;
    if (a == 0) continue;
    uint64_t y = WordPowMod64(a, q, n);
    if (y == 1 || y == n - 1) continue;
    int i = 1;
    // At most s - 1 squarings: a prime n must show n - 1 by then.
    for (; i < s; i++) {
      y = WordMulMod64(y, y, n);
      if (y == n - 1) break;
    }
    if (i == s) return false;
  }
  return true;
}

}  // namespace orpa
