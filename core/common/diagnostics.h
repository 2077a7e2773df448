// core/common/diagnostics.h — conditions that end the program, raised inside the library and
// acted on by the front ends.
//
// The library never ends the process itself: Fatal throws FatalError, and prime-order mode
// throws StopProgram once it has printed its result. Only the main functions of the programs
// catch them (ReportFatal, StopProgram::status) and end the process with the status given.
#pragma once

#include <cstdio>
#include <exception>
#include <string>

namespace orpa {

// A fatal condition: the message (already formatted) belongs on `stream`, after everything
// printed on standard output so far, and the program ends with `status`.
struct FatalError : std::exception {
  int status = 1;
  FILE* stream = stderr;
  std::string message;

  FatalError(int s, FILE* f, std::string m) : status(s), stream(f), message(std::move(m)) {}
  const char* what() const noexcept override { return message.c_str(); }
};

// The normal end of a run that stops early (prime-order mode after its only step): the lines
// are printed, the program ends with `status`.
struct StopProgram {
  int status = 0;
};

// The exit status of an internal error: a condition that the library's own contracts exclude
// (an exponent with a zero top digit, a residue or modulus outside its context's contract, a
// search that cannot fail for a prime N, a failed ORPA_ASSERT). No other end of either
// program gives it: 0 and 1 are the normal and the "could not be done" statuses.
constexpr int kInternalErrorStatus = 70;

// Throws FatalError(status, stream, the printf-style message).
[[noreturn]] void Fatal(int status, FILE* stream, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// For a front end that caught e: flushes standard output, prints the message on its stream
// and returns the status to exit with.
int ReportFatal(const FatalError& e);

}  // namespace orpa
