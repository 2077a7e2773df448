// core/factorlist/factor_list.h — lists of factors found with their exponents and what is known
// of them. Depends on the integers only, so that every module that records factors can use it.
#pragma once

#include <memory>

#include "core/bignum/bignat.h"

namespace orpa {

// What is known of a factor; the codes 2 to 5 are the verdicts of the probable-prime test.
enum FactorStatus {
  kFactorPrime = 1,  // "[P]": a prime of the table, or a cofactor below the next one squared
  kFactorProbablePrime = 2,  // "[p]"
  kFactorComposite = 3,      // "[C]"
  kFactorUndecided = 4,      // "[?]": not tested
  kFactorSquare = 5,         // "[s]"
};

// One node: the factor (its digit count is f.len()), its exponent and status. A node owns the
// rest of the list; destroying the head releases every node.
struct Factor {
  BigNat f;
  int e = 0;
  int status = 0;
  std::unique_ptr<Factor> next;

  Factor() = default;
  Factor(const Factor&) = delete;
  Factor& operator=(const Factor&) = delete;
  ~Factor();  // iterative, so that long lists do not recurse
};

using FactorList = std::unique_ptr<Factor>;

// Prepends a node holding a copy of the k digits at p; returns the previous head.
Factor* PushFactor(FactorList& head, const Digit* p, int k, int e, int status);
Factor* PushFactor(FactorList& head, const BigNat& f, int e, int status);
// Appends a node at the end (the head is set when the list is empty).
void AppendFactor(FactorList& head, const Digit* p, int k, int e, int status);
void AppendFactor(FactorList& head, const BigNat& f, int e, int status);
// Releases the list.
void FreeFactors(FactorList& head);

// The label of a status ("[P]", ...), or "" outside 1..5.
const char* FactorStatusLabel(int status);

// The product of f^e over the list.
BigNat FactorProduct(const Factor* first);

}  // namespace orpa
