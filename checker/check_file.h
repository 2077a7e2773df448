// checker/check_file.h — checking every certificate of a file.
#pragma once

#include <cstdio>
#include <string>

#include "core/bignum/bignat.h"

namespace orpa {

// Reads the certificates of `in` (format "c") one after the other and prints one line per
// record ("%3d: %6d y|n time") and, after each certificate, whether it proves its first
// number prime. A certificate is valid when every record holds, every prime a record relies
// on is proven (by the word test or as the N of the next record), and the chain ends with a
// primitive-root record. A record whose N does not divide the chain value, or a read error
// (end of file inside a record, over-long token, number or list, malformed token), ends the
// check of the file. Returns true when the file held at least one certificate and all of them
// were valid. With threads > 1 the records are checked on that many threads; the lines are
// those of one thread (the times of the record lines, thread CPU time, aside).
bool CheckFile(FILE* in, int threads = 1);

// The verdict line of one certificate of any format: "% Certificate of <N> is valid" when
// reason is empty, else "%!% Certificate of <N> is NOT valid: <reason>". first is the number
// the certificate is about (null when none was read: "?").
void PrintCertificateVerdict(const BigNat* first, const std::string& reason);

}  // namespace orpa
