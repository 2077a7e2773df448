// Data/README.md, written with the data so that what it states is what the files hold.
#include <algorithm>
#include <cstdio>

#include "core/classpoly/forms.h"
#include "tools/mkdata/mkdata.h"

namespace orpa::mkdata {

namespace {

// A code without a case still gets its row in the table, with "?" as its description, so a code
// added to the encoder needs a case here too.
const char* CodeName(int code) {
  switch (code) {
    case kCodeJ:
      return "j (class number one: the coefficient is j)";
    case kCodeGamma2:
      return "gamma2 (D = 3 mod 8, 3 not dividing D)";
    case kCodeWeberF:
      return "f/sqrt(2) (D = 7 mod 8, 3 not dividing D)";
    case kCodeWeberF1Sq:
      return "f1^2/sqrt(2) (D = 4m, m = 2 mod 4, 3 not dividing m)";
    case kCodeWeberF4:
      return "f^4 (D = 4m, m = 5 mod 8, 3 not dividing m)";
    case kCodeWeberFSq:
      return "f^2/sqrt(2) (D = 4m, m = 1 mod 8, 3 not dividing m)";
    case kCodeW3:
      return "w3 (3 divides D)";
  }
  return "?";
}

}  // namespace

bool WriteDataReadme(const std::string& path, const std::vector<ListEntry>& list,
                     const ListRules& rules, const WeberStats& stats) {
  FILE* f = fopen(path.c_str(), "w");
  if (!f) {
    fprintf(stderr, "mkdata: cannot write %s\n", path.c_str());
    return false;
  }
  const size_t first_end = std::min(list.size(), rules.max_lines);
  struct Part {
    long min_D = 0, max_D = 0, max_h = 0, last_degree = 0, last_D = 0;
  };
  auto describe = [&](size_t from, size_t to) {
    Part p;
    for (size_t i = from; i < to; ++i) {
      const ListEntry& e = list[i];
      if (e.D <= 4) continue;
      if (p.min_D == 0 || e.D < p.min_D) p.min_D = e.D;
      p.max_D = std::max(p.max_D, e.D);
      p.max_h = std::max(p.max_h, e.ClassNumber());
      p.last_degree = e.ClassNumber() / e.Genera();
      p.last_D = e.D;
    }
    return p;
  };
  const Part first = describe(0, first_end), ext = describe(first_end, list.size());
  fprintf(f, "# Data\n\n");
  fprintf(f,
          "The files the prover reads from its data directory (`orpa -l PREFIX` reads\n"
          "`PREFIX` followed by `Data/...`). They are written by `tools/mkdata` (`make data`)\n"
          "and must not be edited by hand: `make data` regenerates them byte for byte and\n"
          "checks every record it writes.\n\n");
  fprintf(f, "## difnp5e6.data\n\nHalved differences of the odd primes up to 5,000,000.\n\n");
  fprintf(f, "## orpa.pkg.DfD: the discriminant list\n\n");
  fprintf(f,
          "%zu lines: D = 0 (the classical N-1 and N+1 tests), D = 3, D = 4, then %zu\n"
          "fundamental discriminants -D in two parts, each ordered by the degree h/g of the\n"
          "polynomial the root finder meets (class number h, g genera), then by D. The search\n"
          "of a step reads the list to its end.\n\n",
          list.size(), list.size() - 3);
  fprintf(f,
          "Lines 1 to %zu, whose class polynomials are shipped:\n\n"
          "- Range: D from %ld to %ld, h from 1 to %ld, h/g from 1 to %ld (taken from the\n"
          "  fundamental D <= %ld with h <= %ld).\n"
          "- Every such D with h/g < %ld is listed; of those with h/g = %ld, every D up to %ld.\n"
          "- Class number one (D = 7, 8, 11, 19, 43, 67, 163) is written with h = -1.\n"
          "- The factors are the prime discriminants of -D: the even one first (4 or 8, its sign\n"
          "  follows from the others), then the odd primes in increasing order.\n\n",
          first_end, first.min_D, first.max_D, first.max_h, first.last_degree, rules.max_D,
          rules.max_h, first.last_degree, first.last_degree, first.last_D);
  if (list.size() > first_end)
    fprintf(f,
            "Lines %zu to %zu, whose class polynomials the prover computes when a step needs\n"
            "them (and keeps for the rest of its run):\n\n"
            "- The fundamental D <= %ld not in the first part whose odd prime factors are all\n"
            "  at most %ld, so that a step needs square roots of a bounded set of characters.\n"
            "- Range: D from %ld to %ld, h up to %ld, h/g up to %ld.\n"
            "- Every such D with h/g < %ld is listed; of those with h/g = %ld, every D up to "
            "%ld.\n\n",
            first_end + 1, list.size(), rules.ext_max_D, rules.ext_max_prime, ext.min_D, ext.max_D,
            ext.max_h, ext.last_degree, ext.last_degree, ext.last_degree, ext.last_D);
  fprintf(f, "## factorm.params\n\n");
  fprintf(f,
          "Factoring bounds per size class (bits): sieve bound, rho iterations, an unused\n"
          "field, P-1 bounds B1 and B2, ECM bounds B1 and B2 and the number of curves.\n\n");
  fprintf(f, "## Weber/h<h>g<g>.wwdx: class-invariant records\n\n");
  fprintf(f,
          "One record for every D of the first part of the list other than 0, 3 and 4 (%ld\n"
          "records), in the\n"
          "Weber encoding; %ld are given over the genus field (degree h/g, with the square\n"
          "roots q_t and a denominator 2^e) and %ld over the rationals (g = 1). Largest D\n"
          "%ld, largest h %ld, largest degree %ld, longest integer %zu characters.\n\n",
          stats.genus_encoded + stats.rational, stats.genus_encoded, stats.rational, stats.max_D,
          stats.max_h, stats.max_degree, stats.max_digits);
  fprintf(f, "| code | invariant | records |\n|---|---|---|\n");
  for (const auto& [code, n] : stats.per_code)
    fprintf(f, "| %d | %s | %ld |\n", code, CodeName(code), n);
  fprintf(f, "\nNo cyclic (.cwdx) or tower records are shipped.\n");
  return fclose(f) == 0;
}

}  // namespace orpa::mkdata
