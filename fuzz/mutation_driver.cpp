// A mutation loop over valid certificates for compilers without libFuzzer: each input is a
// built certificate (or several) with one to three token-level changes.
//
//   fuzz_checker [iterations [seconds [seed]]]     defaults: 2000 iterations, 60 s, seed 1
//   fuzz_checker --seeds DIR                        writes the seed certificates into DIR
//                                                   (a corpus for the libFuzzer target)
#include <gmpxx.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/checker_fuzz.h"
#include "tests/checker/cert_builder.h"

namespace orpa::fuzz {
namespace {

using test::Certificate;
using test::Step;

// Holds five generated certificates, one text of two joined certificates and two fixture files.
// Whatever comes back empty is left out, so the list may be shorter than that and a seed's index
// is not tied to its plan.
std::vector<std::string> Seeds() {
  const std::vector<std::vector<Step>> plans = {
      {Step::kCm3, Step::kNm1Large},
      {Step::kNp1Large, Step::kCm4},
      {Step::kNm1Full},
      {Step::kNp1Full},
      {Step::kCm3Whole},
  };
  std::vector<std::string> seeds;
  unsigned long seed = 11;
  for (const auto& plan : plans) {
    Certificate c = test::BuildCertificate(plan, 32, seed++);
    if (!c.records.empty()) seeds.push_back(test::Render(c));
  }
  // Numbers of more than 70 digits take continuation lines; two certificates with labels.
  Certificate big = test::BuildCertificate({Step::kNm1Large}, 75, seed++);
  big.label = "%big";
  if (!big.records.empty()) seeds.push_back(test::Render(big) + seeds[0]);
  // Primo certificates: the format's example (every kind of test but the J form) and one
  // written by PARI/GP (J and A,B forms, "0x" numbers).
  for (const char* name : {"example_10e55_21.out", "pari_nextprime1049.out"}) {
    std::ifstream in(std::string(ORPA_SOURCE_DIR) + "/tests/checker/fixtures/primo/" + name);
    std::stringstream text;
    text << in.rdbuf();
    // A fixture that cannot be opened leaves the text empty and is skipped without a message.
    if (!text.str().empty()) seeds.push_back(text.str());
  }
  return seeds;
}

// Splits at whitespace, so the line structure of the certificate is lost: "a  b\nc" gives a, b and
// c. Mutate writes each token back on a line of its own.
std::vector<std::string> Tokens(const std::string& text) {
  std::vector<std::string> t;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isspace(static_cast<unsigned char>(text[i]))) ++i;
    size_t j = i;
    while (j < text.size() && !isspace(static_cast<unsigned char>(text[j]))) ++j;
    // Whitespace at the end of the text leaves j equal to i. The test keeps an empty token out,
    // since the digit change in Mutate needs a character to overwrite.
    if (j > i) t.push_back(text.substr(i, j - i));
    i = j;
  }
  return t;
}

// Guards the mpz_class constructor in Mutate, which throws on text that is no number. A sign is
// refused too, so "-1" is never stepped up or down.
bool IsNumber(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string Mutate(const std::string& text, std::mt19937_64& rng) {
  std::vector<std::string> t = Tokens(text);
  auto pick = [&](size_t n) { return n == 0 ? 0 : static_cast<size_t>(rng() % n); };
  const char* replacements[] = {"0", "1", "2", "-1", "3", "4", "13", "15", "%x", "\\", "4294967296",
                                "18446744073709551617", "99999999999", "-0",
                                // lines of the Primo format
                                "TestCount=0", "[1]", "[Candidate]", "B=0", "S=$2", "W=-$1", "T=0",
                                "Q=$2", "J=$6C0", "N=$D", "A=-$3", "S=0x0"};
  int ops = 1 + static_cast<int>(rng() % 3);
  for (int k = 0; k < ops && !t.empty(); ++k) {
    size_t i = pick(t.size());
    switch (rng() % 9) {
      case 0:
        t[i][pick(t[i].size())] = static_cast<char>('0' + rng() % 10);
        break;
      case 1:
        if (IsNumber(t[i])) {
          mpz_class v(t[i], 10);
          v += rng() % 2 ? 1 : -1;
          if (v >= 0) t[i] = v.get_str();
        }
        break;
      case 2:
        t[i] = replacements[pick(std::size(replacements))];
        break;
      case 3:
        t.erase(t.begin() + static_cast<long>(i));
        break;
      case 4:
        t.insert(t.begin() + static_cast<long>(i), t[i]);
        break;
      case 5:
        std::swap(t[i], t[pick(t.size())]);
        break;
      case 6:
        t.resize(i);
        break;
      case 7:
        t[i] = t[pick(t.size())];
        break;
      default: {
        std::string noise(1 + pick(8), ' ');
        for (char& c : noise) c = static_cast<char>(rng() % 256);
        t[i].insert(pick(t[i].size() + 1), noise);
      }
    }
  }
  std::string out;
  for (const std::string& s : t) out += s + "\n";
  return out;
}

}  // namespace
}  // namespace orpa::fuzz

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--seeds") {
    const std::vector<std::string> seeds = orpa::fuzz::Seeds();
    for (size_t i = 0; i < seeds.size(); ++i) {
      std::string path = std::string(argv[2]) + "/seed" + std::to_string(i);
      FILE* f = fopen(path.c_str(), "w");
      if (f == nullptr) return 1;
      fwrite(seeds[i].data(), 1, seeds[i].size(), f);
      fclose(f);
    }
    return seeds.empty() ? 1 : 0;
  }
  const long iterations = argc > 1 ? atol(argv[1]) : 2000;
  const double seconds = argc > 2 ? atof(argv[2]) : 60;
  // In one build, the same seed number and seed list give the same sequence of inputs; the time
  // limit can only cut it short.
  std::mt19937_64 rng(argc > 3 ? strtoull(argv[3], nullptr, 10) : 1);
  const std::vector<std::string> seeds = orpa::fuzz::Seeds();
  if (seeds.empty()) {
    fprintf(stderr, "fuzz_checker: no seed certificate could be built\n");
    return 1;
  }
  // Every seed must be valid as built, or the loop would start from nothing.
  for (const std::string& s : seeds) {
    if (orpa::fuzz::CheckBytes(reinterpret_cast<const uint8_t*>(s.data()), s.size()).empty()) {
      fprintf(stderr, "fuzz_checker: a seed certificate is not valid\n%s", s.c_str());
      return 1;
    }
  }
  const auto start = std::chrono::steady_clock::now();
  long n = 0, accepted = 0;
  for (; n < iterations; ++n) {
    // The clock is read between inputs, so a slow check runs to its end even past the limit.
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > seconds)
      break;
    std::string input = orpa::fuzz::Mutate(seeds[rng() % seeds.size()], rng);
    // A false verdict aborts inside CheckBytes, so the loop only counts. An input with several
    // valid certificates adds one.
    if (!orpa::fuzz::CheckBytes(reinterpret_cast<const uint8_t*>(input.data()), input.size())
             .empty())
      ++accepted;
  }
  printf("fuzz_checker: %ld inputs, %ld with a certificate called valid (each of a prime)\n", n,
         accepted);
  return 0;
}
