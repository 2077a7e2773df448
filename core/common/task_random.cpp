/*
 * Keeps one 64-bit splitmix64 state per thread, which seeding replaces and each draw advances,
 * without any locking.
 */
#include "core/common/task_random.h"

namespace orpa {

namespace {

thread_local uint64_t state = 0x853c49e6748fea9bULL;

}  // namespace

void SeedTaskRandom(uint64_t seed) {
  state = seed;
}

uint64_t TaskRandom() {
  // splitmix64
  uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

}  // namespace orpa
