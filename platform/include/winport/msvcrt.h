#pragma once
// The pseudo-random sequence of the Microsoft C runtime's rand and srand,
// which game data and timings were tuned against. They carry their own names
// so that code calling them never binds glibc's rand, whose sequence differs.
//
// Each thread has its own state, seeded with 1 until it calls
// msvcrt_srand (as the multithreaded runtime does). Every call steps
// state = state * 214013 + 2531011 (modulo 2^32) and returns
// (state >> 16) & 0x7FFF.
#include "winport/export.h"

#define MSVCRT_RAND_MAX 0x7FFF

WINPORT_EXTERN_C WINAPI_EXPORT int msvcrt_rand(void);
WINPORT_EXTERN_C WINAPI_EXPORT void msvcrt_srand(unsigned int seed);
