// core/common/output.h — every line the library prints on standard output or the error
// stream goes through these functions. A task that runs beside others captures its lines
// (OutputCapture) so that the thread that owns the streams prints them later, in the order a
// single thread would have printed them.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace orpa {

// Lines kept for later: pieces of text in the order they were written, each with its stream
// (stdout or stderr).
struct CapturedOutput {
  std::vector<std::pair<FILE*, std::string>> pieces;

  bool empty() const { return pieces.empty(); }
  void Append(FILE* stream, const char* text, size_t len);
  void Append(const CapturedOutput& more);
  // Writes the pieces to their streams (or into the capture of the calling thread, when it
  // has one).
  void Write() const;
  // Write, then flushes the streams (when the calling thread captures nothing) and empties
  // the record.
  void Replay();
  void Clear() { pieces.clear(); }
};

// While it lives, what the calling thread prints on stdout and stderr goes into `into`;
// the thread's previous capture (if any) comes back when it ends.
class OutputCapture {
 public:
  explicit OutputCapture(CapturedOutput& into);
  ~OutputCapture();
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

 private:
  CapturedOutput* saved_;
};

// printf and fprintf for the library: stdout and stderr go to the calling thread's capture
// when it has one; any other stream is written directly.
int OutPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int OutFprintf(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
void OutWrite(FILE* stream, const char* text, size_t len);
// Flushes the stream, unless the calling thread captures it (the owner flushes on replay).
void OutFlush(FILE* stream);

}  // namespace orpa
