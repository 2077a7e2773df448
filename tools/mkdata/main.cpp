// mkdata [--check] DATA_DIR: regenerates the data directory DATA_DIR (normally
// Data/) byte for byte and checks it; with --check it only checks what is there.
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

int PrintReport(const CheckReport& r) {
  for (size_t i = 0; i < r.failures.size() && i < 50; ++i)
    fprintf(stderr, "mkdata: FAIL %s\n", r.failures[i].c_str());
  for (const auto& [code, n] : r.per_code) {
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

int Usage(const char* argv0) {
  fprintf(stderr, "usage: %s [--check] DATA_DIR\n", argv0);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  namespace mk = orpa::mkdata;
  bool check_only = false;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "--check"))
      check_only = true;
    else if (argv[i][0] == '-' || !dir.empty())
      return Usage(argv[0]);
    else
      dir = argv[i];
  }
  if (dir.empty()) return Usage(argv[0]);
  const mk::ListRules rules;
  auto start = std::chrono::steady_clock::now();
  if (!check_only) {
    if (!mk::WritePrimeDiffs(dir + "/difnp5e6.data", 5000000)) return 1;
    std::vector<mk::ListEntry> list = mk::BuildDiscriminantList(rules);
    if (!mk::WriteDiscriminantList(dir + "/orpa.pkg.DfD", list)) return 1;
    if (!mk::WriteFactorParams(dir + "/factorm.params")) return 1;
    printf(
        "mkdata: wrote the prime differences, %zu list lines and the factoring bounds "
        "(%.1f s)\n",
        list.size(), Seconds(start));
  }
  auto check_start = std::chrono::steady_clock::now();
  std::vector<mk::ListEntry> list;
  std::string error;
  CheckReport report;
  if (mk::ReadDiscriminantList(dir + "/orpa.pkg.DfD", list, error))
    mk::CheckDiscriminantList(list, rules, report);
  else
    report.failures.push_back(error);
  int status = PrintReport(report);
  printf("mkdata: check took %.1f s\n", Seconds(check_start));
  return status;
}
