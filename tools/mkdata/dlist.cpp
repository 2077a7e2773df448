// The discriminant list, ordered by what a discriminant costs the proving phase: the degree
// h/g of the polynomial whose root it needs (the genus field takes a factor g off the class
// number), then D, since the coefficients grow with D.
#include <algorithm>
#include <cstdio>
#include <tuple>

#include "tools/mkdata/forms.h"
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
  for (const auto& [degree, D, h] : keyed) {
    if (list.size() == rules.max_lines) break;
    list.push_back({ListFactors(D), D, h == 1 ? -1 : h});
  }
  return list;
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
