// prover/option_word.h — naming the argument word of an option that getopt refused, for
// the messages of both programs (orpacheck's main compiles it too).
#pragma once

namespace orpa {

// The argument word that held the option getopt just refused (unknown letter or missing
// argument); optind_before is optind as it was before that getopt call.
const char* RefusedOptionWord(int argc, char** argv, int optind_before);

}  // namespace orpa
