// core/classpoly/classpoly.h — class polynomials of the invariants in the genus-field encoding,
// computed in complex ball arithmetic and rounded only where the rounding is certain.
#pragma once

#include <string>
#include <vector>

namespace orpa::classpoly {

// The integers of one class-invariant record. The polynomial has degree m = h / G, where
// G = 2^(k-1) for k prime discriminants (G = 1 when the record is over the rationals); the
// coefficient of X^i of the principal genus factor is (n_0 + sum_s n_s sqrt(Q_s)) / 2^e.
struct ClassRecord {
  long D = 0;
  long h = 0;           // class number as listed (-1 for class number one)
  int code = 0;         // invariant code (without the tower offset)
  std::vector<long> q;  // genus generators q_1, q_2, q_4, ... (empty when G = 1)
  int e = 0;            // the denominator is 2^e
  std::vector<std::vector<std::string>> rows;  // X^(m-1) .. X^0, G decimal integers each
  long prec = 0;                               // working precision that made every rounding certain
};

// Computes the record of the fundamental discriminant -D (D > 4) with the invariant that
// ChooseInvariant gives. The working precision starts from a bound on the coefficients and is
// raised until every rounded value lies in a ball of radius below 2^-20 that holds exactly
// one integer (after the least denominator 2^e, e <= 12) and every imaginary part is a ball
// around zero. Returns false with a message when h_listed is not the class number as the list
// writes it (-1 for class number one) or no precision up to the limit achieves that.
bool ComputeClassRecord(long D, long h_listed, ClassRecord& out, std::string& error);

}  // namespace orpa::classpoly
