// core/common/task_random.h — pseudo-random numbers owned by the calling thread. A task seeds
// the generator of its thread from what it works on (the number of a step), so that what it
// draws does not depend on which thread runs it or on what ran before.
#pragma once

#include <cstdint>

namespace orpa {

void SeedTaskRandom(uint64_t seed);
// The next 64 pseudo-random bits of the calling thread's generator.
uint64_t TaskRandom();

}  // namespace orpa
