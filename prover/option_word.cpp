#include "prover/option_word.h"

#include <unistd.h>

namespace orpa {

namespace {

bool IsOptionWord(const char* w) {
  return w[0] == '-' && w[1] != '\0';
}

}  // namespace

const char* RefusedOptionWord(int argc, char** argv, int optind_before) {
  // getopt moves optind past a word once it has taken the word's last letter; a refusal in
  // the middle of a clustered word ("-xq") leaves optind on that word. When getopt skipped
  // non-option words first, the word before optind is one of those, not an option word.
  if (optind < argc && (optind == optind_before || !IsOptionWord(argv[optind - 1]))) {
    return argv[optind];
  }
  return argv[optind - 1];
}

}  // namespace orpa
