// checker/check_primo.h — checking certificates in Primo format 4.
//
// Every test of a certificate proves its N prime provided its R is prime; R becomes the N of
// the next test, and the R of the last test must pass the small-prime test. Each test checks
// every condition of the format's verifier description, in exact integer arithmetic with
// non-negative remainders, and a few that make it hold for every prime factor of a composite
// N: gcd(V_(S/2), N) = 1 in the N+1 test, and in the elliptic tests gcd(L, N) = 1, a curve
// discriminant prime to N and scalar multiplications whose zero tests hold modulo every prime
// factor (EcGuarded). Before its multiplications an elliptic test also asks N to pass the
// strong test to base 2, so that a composite N costs one modular power. A failed condition
// prints one "%!%" line and the test returns false.
#pragma once

#include <cstdio>

#include "core/bignum/bignat.h"

namespace orpa {

// Whether the file looks like a Primo certificate (its first byte opens a section line, with
// or without a byte-order mark). The byte read is put back.
bool IsPrimoFile(FILE* in);

// Checks the Primo certificates of `in` (a new one starts at each "[PRIMO - Primality
// Certificate]" line): one line per test ("%3d: %6s y|n time", the kinds EC-J, EC-AB, N-1,
// N+1 and small for the final test) and the verdict line of each certificate. With threads > 1
// the tests are checked on that many threads, each for the N the tests before it leave when
// they hold; the lines are those of one thread (times aside). Returns true
// when the file held at least one certificate and all of them were valid.
bool CheckPrimoFile(FILE* in, int threads = 1);

// The tests; R receives the next number (0 when the values do not determine it).
bool PrimoNMinus1Test(const BigInt& N, const BigInt& S, const BigInt& B, BigInt& R);
bool PrimoNPlus1Test(const BigInt& N, const BigInt& S, const BigInt& Q, BigInt& R);
// A and B of the curve: given for the A,B form (then checked by PrimoCurveBounds), or made
// from J by PrimoCurveOfJ.
bool PrimoEcTest(const BigInt& N, const BigInt& S, const BigInt& W, const BigInt& A,
                 const BigInt& B, const BigInt& T, BigInt& R);
// The J form's conditions on J (|J| <= N div 2, J not 0 or 1728) and its curve
// A = 3J(1728 - J) mod N, B = 2J(1728 - J)^2 mod N.
bool PrimoCurveOfJ(const BigInt& N, const BigInt& J, BigInt& A, BigInt& B);
// The A,B form's condition |A|, |B| <= N div 2.
bool PrimoCurveBounds(const BigInt& N, const BigInt& A, const BigInt& B);
// The final test: 0 < N < 2^64 and N prime.
bool PrimoSmallPrimeTest(const BigInt& N);

}  // namespace orpa
