// checker/classical_common.h — what the N - 1 and N + 1 records share: the factor list made
// complete by its cofactor, and the pairing of its primes with their witnesses.
#pragma once

#include <cstdint>
#include <vector>

#include "checker/checks.h"

namespace orpa {

// Divides M (N - 1 or N + 1) by every listed prime as often as it divides; when a cofactor
// R > 1 remains it is the first prime of `primes`, followed by the listed ones in file order
// (the writer gives the witness of the next number first). Every prime, R included, must be
// one the record can rely on (RelyOnPrime). cofactor receives R. False after a message.
bool CompleteFactorList(const BigNat& M, const std::vector<ReadFactor>& list,
                        std::vector<BigNat>& primes, BigNat& cofactor, RecordOutcome& out);

// The witnesses as one-digit values, exactly `count` of them; false after a message.
bool WitnessValues(const std::vector<BigNat>& list, size_t count, std::vector<uint64_t>& values);

// 1 when N is odd and at least 3 (the classical records need an odd modulus); else a message.
bool OddModulus(const BigNat& N);

}  // namespace orpa
