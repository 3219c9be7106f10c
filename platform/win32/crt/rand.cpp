// rand and srand of the Microsoft C runtime (see winport/msvcrt.h).
#include <cstdint>

#include "winport/msvcrt.h"

namespace {
thread_local uint32_t RandState = 1;
}  // namespace

int msvcrt_rand(void) {
  RandState = RandState * 214013u + 2531011u;
  return static_cast<int>((RandState >> 16) & MSVCRT_RAND_MAX);
}

void msvcrt_srand(unsigned int seed) { RandState = seed; }
