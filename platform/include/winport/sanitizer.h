#pragma once
// WINPORT_ADDRESS_SANITIZER is 1 in a build with the address sanitizer
// (GCC's or clang's), 0 otherwise. Memory the platform keeps for reuse or
// maps itself is handed out through the heap in such a build, so that the
// sanitizer sees every block.
#if defined(__SANITIZE_ADDRESS__)
#define WINPORT_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WINPORT_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef WINPORT_ADDRESS_SANITIZER
#define WINPORT_ADDRESS_SANITIZER 0
#endif
