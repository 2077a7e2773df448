// mkdata [-j THREADS] [--check] DATA_DIR: regenerates the data directory DATA_DIR (normally
// Data/) byte for byte and checks it; with --check it only checks what is there.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/mkdata/mkdata.h"

namespace {

using orpa::mkdata::CheckReport;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Prints at most 50 failures, to stderr, while the summary line still gives their full number. The
// return value is the exit status of the program: 0 only when there are no failures.
int PrintReport(const CheckReport& r) {
  for (size_t i = 0; i < r.failures.size() && i < 50; ++i)
    fprintf(stderr, "mkdata: FAIL %s\n", r.failures[i].c_str());
  for (const auto& [code, n] : r.per_code) {
    // A code may have records but no twist hints, hence the lookup that falls back to 0.
    auto h = r.hints_per_code.find(code);
    printf("mkdata: code %2d: %4ld records checked, %6ld twist hints right\n", code, n,
           h == r.hints_per_code.end() ? 0L : h->second);
  }
  printf(
      "mkdata: checked %ld list entries, %ld records (%ld roots, %ld twist hints); "
      "failures = %zu\n",
      r.entries, r.records, r.roots, r.hints, r.failures.size());
  return r.Ok() ? 0 : 1;
}

void PrintStats(const orpa::mkdata::WeberStats& s) {
  // The call of at() throws when a code of per_code is absent from bytes_per_code, so both maps
  // must be filled for the same codes.
  for (const auto& [code, n] : s.per_code)
    printf("mkdata: code %2d: %4ld records, %8zu bytes\n", code, n, s.bytes_per_code.at(code));
  printf(
      "mkdata: %ld genus-field encoded, %ld over the rationals; largest D %ld, h %ld, "
      "degree %ld; longest integer %zu characters; precision up to %ld bits\n",
      s.genus_encoded, s.rational, s.max_D, s.max_h, s.max_degree, s.max_digits, s.max_prec);
  for (const auto& [name, bytes] : s.bytes_per_file)
    printf("mkdata: Weber/%s %zu bytes\n", name.c_str(), bytes);
}

int Usage(const char* argv0) {
  fprintf(stderr, "usage: %s [-j THREADS] [--check] DATA_DIR\n", argv0);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  namespace mk = orpa::mkdata;
  int threads = 1;
  bool check_only = false;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    // As the last argument, -j has no value to take and falls through to the test for a leading
    // '-', which prints the usage; a second directory ends there too.
    if (!strcmp(argv[i], "-j") && i + 1 < argc)
      threads = atoi(argv[++i]);
    else if (!strcmp(argv[i], "--check"))
      check_only = true;
    else if (argv[i][0] == '-' || !dir.empty())
      return Usage(argv[0]);
    else
      dir = argv[i];
  }
  if (dir.empty()) return Usage(argv[0]);
  // The same default rules drive both the generation and the check, so a directory written with
  // other limits can fail under --check.
  const mk::ListRules rules;
  auto start = std::chrono::steady_clock::now();
  if (!check_only) {
    // The limit has to stay above the largest sieve bound that WriteFactorParams writes, 4900000.
    if (!mk::WritePrimeDiffs(dir + "/difnp5e6.data", 5000000)) return 1;
    std::vector<mk::ListEntry> list = mk::BuildDiscriminantList(rules);
    if (!mk::WriteDiscriminantList(dir + "/orpa.pkg.DfD", list)) return 1;
    if (!mk::WriteFactorParams(dir + "/factorm.params")) return 1;
    printf(
        "mkdata: wrote the prime differences, %zu list lines and the factoring bounds "
        "(%.1f s)\n",
        list.size(), Seconds(start));
    auto weber_start = std::chrono::steady_clock::now();
    mk::WeberStats stats;
    // Only the first part of the list has shipped records; the prover computes the others.
    const std::vector<mk::ListEntry> first(
        list.begin(), list.begin() + static_cast<long>(std::min(list.size(), rules.max_lines)));
    // Fills stats, which PrintStats and the README need, so both come after it. With the default
    // rules at most 3677 entries of a list of up to 3677 + 146323 = 150000 get here.
    if (!mk::WriteWeberFiles(dir, first, threads, stats)) return 1;
    printf("mkdata: wrote %ld class-invariant records in %zu files (%.1f s on %d threads)\n",
           stats.genus_encoded + stats.rational, stats.bytes_per_file.size(), Seconds(weber_start),
           threads);
    PrintStats(stats);
    if (!mk::WriteDataReadme(dir + "/README.md", list, rules, stats)) return 1;
  }
  auto check_start = std::chrono::steady_clock::now();
  // Runs in both modes and is given only the directory and the rules, not the list built above, so
  // a fresh generation is checked from what is on disk.
  int status = PrintReport(mk::CheckDataDirectory(dir, rules));
  printf("mkdata: check took %.1f s\n", Seconds(check_start));
  return status;
}
