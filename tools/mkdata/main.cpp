// mkdata DIR: regenerates the data directory DIR (normally Data/) byte for byte.
#include <cstdio>
#include <string>

#include "tools/mkdata/mkdata.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s DATA_DIR\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1];
  if (!mkdata::WritePrimeDiffs(dir + "/difnp5e6.data", 5000000)) return 1;
  printf("mkdata: wrote %s/difnp5e6.data\n", dir.c_str());
  return 0;
}
