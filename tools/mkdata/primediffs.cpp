// The prime-difference file: for the odd primes 3, 5, 7, ... up to the limit, the halved
// gaps starting from the value 1 (so the file begins 1 1 1 2 1 2 1 2 3 ...).
#include <cstdio>
#include <vector>

#include "tools/mkdata/mkdata.h"

namespace orpa::mkdata {

bool WritePrimeDiffs(const std::string& path, int limit) {
  std::vector<bool> composite(limit + 1, false);
  for (long i = 3; i * i <= limit; i += 2)
    if (!composite[i])
      for (long j = i * i; j <= limit; j += 2 * i) composite[j] = true;
  FILE* f = fopen(path.c_str(), "w");
  if (!f) {
    fprintf(stderr, "mkdata: cannot write %s\n", path.c_str());
    return false;
  }
  long prev = 1;
  int col = 0;
  for (long p = 3; p <= limit; p += 2) {
    if (composite[p]) continue;
    fprintf(f, "%ld", (p - prev) / 2);
    prev = p;
    if (++col == 30) {
      fputc('\n', f);
      col = 0;
    } else {
      fputc(' ', f);
    }
  }
  fputc('\n', f);
  return fclose(f) == 0;
}

}  // namespace orpa::mkdata
