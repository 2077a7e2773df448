// core/cert/print_certif.h — writing a completed proof (the table of step records) to a
// certificate file.
//
// Formats by name: "c" (complete, one value per line: the checker's input), "maple" (one
// list per certificate ending in a call of CheckCertificate), "lelisp" (the label line only,
// after "; "), "mathematica" (the final small prime's fragment only), "primo" (Primo format
// 4, see primo_output.h), "pari" (a PARI/GP ECPP certificate, see pari_output.h); any other
// name writes the label line only (the command line refuses such names: IsKnownCertFormat).
// Numbers are written in decimal, broken after every 70 digits by a backslash and a newline.
#pragma once

#include <cstdio>
#include <string>

#include "core/bignum/bignat.h"
#include "core/common/settings.h"
#include "core/prove/cert.h"

namespace orpa {

// Digits of a certificate number on one line before the backslash that continues it.
constexpr int kCertLineDigits = 70;

// Writes x in the certificate radix (10), a backslash and a newline after every 70 digits
// when more follow; nothing before the first digit or after the last.
void WriteCertNumber(FILE* out, const BigNat& x);

// Writes one certificate of the records 0 to ncert of tabcert to out in the named format:
// the label line (when label is not empty), then every record. ncert = -1 writes the label
// line only. Lines of the "not implemented" cases go to standard output.
void WriteCertif(FILE* out, const char* format, const char* label, const cert* tabcert, int ncert);

// True when name is one of the formats above.
bool IsKnownCertFormat(const char* name);

// The names of the known formats, separated by ", ", for messages.
std::string KnownCertFormats();

// True when records 0 to ncert are a completed proof: ncert = -1 (a number answered at once),
// or the last record is the final small prime's (D = -1, h = 0, its certificate present).
bool CertIsComplete(const cert* tabcert, int ncert);

// Writes the certificate of records 0 to ncert to co.file, whole or not at all, and, at
// verbosity 0 and above, prints "%T% PrintCertif: <seconds>". The text is made with
// WriteCertif in memory first. co.mode "a" appends it in one write while holding an exclusive
// flock on the file, so that runs appending to one file never mix their certificates; a file
// that does not end with a line end gets one before it. co.mode "w" writes a new file beside
// co.file and renames it over co.file, so that a run killed while writing leaves the old
// certificate whole (a co.file that exists but may not be written is refused; one that is no
// regular file, a device or a pipe, is written in place). Returns 1 when written; 0 when the
// file cannot be opened or made ("%!% Cannot open certificate file ..."), a write fails
// ("%!% Cannot write certificate file ...") or the table is not a completed proof (a line
// says so, nothing is written). The proof itself is not changed.
//
// Format "primo": a certificate is a file of its own. "w" replaces co.file as above; "a"
// creates the first of co.file, co.file.2, co.file.3, ... that does not exist yet (written
// beside it and linked to its name, so it appears whole), and never changes an existing file.
// "% Primo certificate in <file>" names the file (verbosity 0 and above). A number proved
// without steps (ncert = -1) gets a certificate when n gives the number; a proof the format
// cannot express writes no file ("%!% No Primo certificate is written ...").
// Format "pari" writes its files in the same way ("PARI" in place of "Primo" in the lines).
int PrintCertif(const CertOutput& co, const cert* tabcert, int ncert, const BigNat* n = nullptr);

}  // namespace orpa
