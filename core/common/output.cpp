/*
 * Sends printed text either straight to its stream or into the capture of the calling thread. The
 * print functions ask Captured, which reads a thread-local pointer that OutputCapture sets and
 * restores, so threads do not affect each other's routing. Replayed pieces pass through OutWrite
 * again and so land in an outer capture if there is one.
 */
#include "core/common/output.h"

#include <cstdarg>

namespace orpa {

namespace {

thread_local CapturedOutput* tl_capture = nullptr;

bool Captured(FILE* stream) {
  return tl_capture && (stream == stdout || stream == stderr);
}

int VPrint(FILE* stream, const char* format, va_list ap) {
  if (!Captured(stream)) return vfprintf(stream, format, ap);
  va_list copy;
  va_copy(copy, ap);
  // Short texts are formatted once on the stack. The first pass reads a copy of ap, so ap is still
  // unused when a longer text needs a second pass.
  char small[512];
  int n = vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return n;
  if (static_cast<size_t>(n) < sizeof small) {
    tl_capture->Append(stream, small, static_cast<size_t>(n));
  } else {
    // One byte more than n for the terminator, which is not appended.
    std::string big(static_cast<size_t>(n) + 1, '\0');
    vsnprintf(big.data(), big.size(), format, ap);
    tl_capture->Append(stream, big.data(), static_cast<size_t>(n));
  }
  return n;
}

}  // namespace

void CapturedOutput::Append(FILE* stream, const char* text, size_t len) {
  if (len == 0) return;
  // A new piece starts only when the stream changes, which keeps the order between stdout and
  // stderr.
  if (pieces.empty() || pieces.back().first != stream) pieces.emplace_back(stream, std::string());
  pieces.back().second.append(text, len);
}

void CapturedOutput::Append(const CapturedOutput& more) {
  for (const auto& p : more.pieces) Append(p.first, p.second.data(), p.second.size());
}

void CapturedOutput::Write() const {
  for (const auto& p : pieces) OutWrite(p.first, p.second.data(), p.second.size());
}

void CapturedOutput::Replay() {
  Write();
  // Under a capture the text has only moved to the outer record, so there is nothing to flush yet.
  if (!tl_capture) {
    fflush(stdout);
    fflush(stderr);
  }
  pieces.clear();
}

OutputCapture::OutputCapture(CapturedOutput& into) : saved_(tl_capture) {
  tl_capture = &into;
}

OutputCapture::~OutputCapture() {
  // Restoring the saved pointer lets captures nest, provided they end in reverse order on the
  // thread that made them.
  tl_capture = saved_;
}

int OutPrintf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = VPrint(stdout, format, ap);
  va_end(ap);
  return n;
}

int OutFprintf(FILE* stream, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = VPrint(stream, format, ap);
  va_end(ap);
  return n;
}

void OutWrite(FILE* stream, const char* text, size_t len) {
  if (Captured(stream))
    tl_capture->Append(stream, text, len);
  else
    fwrite(text, 1, len, stream);
}

void OutFlush(FILE* stream) {
  if (!Captured(stream)) fflush(stream);
}

}  // namespace orpa
