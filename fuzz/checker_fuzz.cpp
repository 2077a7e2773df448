// The fuzz target: any input (format "c" or Primo, told apart as orpacheck does) must end
// normally, and a certificate called valid must be of a prime.
#include "fuzz/checker_fuzz.h"

#include <gmpxx.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "checker/check_file.h"
#include "checker/check_primo.h"

namespace orpa::fuzz {

namespace {

// Standard output goes to an unlinked scratch file while the checker runs.
class CapturedStdout {
 public:
  CapturedStdout() {
    fflush(stdout);
    saved_ = dup(1);
    scratch_ = tmpfile();
    if (saved_ < 0 || scratch_ == nullptr) abort();
    dup2(fileno(scratch_), 1);
  }
  std::string Release() {
    fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
    std::string out;
    rewind(scratch_);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, scratch_)) > 0) out.append(buf, n);
    fclose(scratch_);
    return out;
  }

 private:
  int saved_ = -1;
  FILE* scratch_ = nullptr;
};

}  // namespace

std::vector<std::string> CheckBytes(const uint8_t* data, size_t size) {
  FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (in == nullptr) {
    // fmemopen refuses an empty buffer on some C libraries; an empty file is checked anyway.
    in = tmpfile();
    if (in == nullptr) abort();
  }
  CapturedStdout capture;
  const bool valid = IsPrimoFile(in) ? CheckPrimoFile(in) : CheckFile(in);
  std::string out = capture.Release();
  fclose(in);

  std::vector<std::string> proved;
  const std::string tag = "% Certificate of ", tail = " is valid\n";
  bool refused = out.find(" is NOT valid: ") != std::string::npos ||
                 out.find("%!% No certificate in the file") != std::string::npos;
  for (size_t at = out.find(tag); at != std::string::npos; at = out.find(tag, at + 1)) {
    if (at > 0 && out[at - 1] != '\n') continue;
    size_t end = out.find(tail, at);
    if (end == std::string::npos) continue;
    std::string n = out.substr(at + tag.size(), end - at - tag.size());
    if (n.find("...") == std::string::npos) {
      mpz_class v(n, 10);
      if (mpz_probab_prime_p(v.get_mpz_t(), 40) == 0) {
        fprintf(stderr, "certificate of the composite %s called valid\n", n.c_str());
        abort();
      }
    }
    proved.push_back(n);
  }
  if (valid == refused || (valid && proved.empty())) {
    fprintf(stderr, "exit verdict %d disagrees with the lines printed:\n%s", valid, out.c_str());
    abort();
  }
  return proved;
}

}  // namespace orpa::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orpa::fuzz::CheckBytes(data, size);
  return 0;
}
