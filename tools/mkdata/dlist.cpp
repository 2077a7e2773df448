// The discriminant list, ordered by what a discriminant costs the proving phase: the degree
// h/g of the polynomial whose root it needs (the genus field takes a factor g off the class
// number), then D, since the coefficients grow with D.
#include <algorithm>
#include <cstdio>
#include <set>
#include <tuple>

#include "core/classpoly/forms.h"
#include "tools/mkdata/mkdata.h"

namespace orpa::mkdata {

std::vector<ListEntry> BuildDiscriminantList(const ListRules& rules) {
  std::vector<ListEntry> list = {{{1}, 0, 1}, {{3}, 3, 1}, {{4}, 4, 1}};
  std::vector<std::tuple<long, long, long>> keyed;  // (h/g, D, h)
  for (long D = 5; D <= rules.max_D; ++D) {
    if (!IsFundamental(D)) continue;
    long h = static_cast<long>(ReducedForms(D).size());
    if (h > rules.max_h) continue;
    long g = 1L << (ListFactors(D).size() - 1);
    keyed.emplace_back(h / g, D, h);
  }
  std::sort(keyed.begin(), keyed.end());
  std::set<long> first;
  for (const auto& [degree, D, h] : keyed) {
    if (list.size() == rules.max_lines) break;
    list.push_back({ListFactors(D), D, h == 1 ? -1 : h});
    first.insert(D);
  }
  for (const auto& [degree, D, h] : ExtensionCandidates(rules, first)) {
    if (list.size() == rules.max_lines + rules.ext_lines) break;
    list.push_back({ListFactors(D), D, h == 1 ? -1 : h});
  }
  return list;
}

std::vector<std::tuple<long, long, long>> ExtensionCandidates(const ListRules& rules,
                                                              const std::set<long>& first) {
  std::vector<std::tuple<long, long, long>> keyed;  // (h/g, D, h)
  if (rules.ext_lines == 0) return keyed;
  const std::vector<uint32_t> h = ClassNumberTable(rules.ext_max_D);
  const std::vector<uint32_t> spf = SmallestPrimeFactors(rules.ext_max_D);
  for (long D = 5; D <= rules.ext_max_D; ++D) {
    if (first.count(D) || !IsFundamental(D)) continue;
    long odd = D;
    while (odd % 2 == 0) odd /= 2;
    long k = D % 2 == 0 ? 1 : 0;
    bool small = true;
    for (long p; odd > 1; odd /= p, ++k)
      if ((p = spf[odd]) > rules.ext_max_prime) small = false;
    if (!small) continue;
    keyed.emplace_back(h[D] / (1L << (k - 1)), D, h[D]);
  }
  std::sort(keyed.begin(), keyed.end());
  return keyed;
}

bool WriteDiscriminantList(const std::string& path, const std::vector<ListEntry>& list) {
  FILE* f = fopen(path.c_str(), "w");
  if (!f) {
    fprintf(stderr, "mkdata: cannot write %s\n", path.c_str());
    return false;
  }
  for (const ListEntry& e : list) fprintf(f, "%s\n", FormatHeader(e).c_str());
  return fclose(f) == 0;
}

}  // namespace orpa::mkdata
