#pragma once
// Engine exports are plain C functions with default visibility; everything
// else in the engine library stays hidden.
#include <windows.h>

#if defined(VELMORIA_BUILD)
#define VELMORIA_API extern "C" __attribute__((visibility("default")))
#else
#define VELMORIA_API extern "C"
#endif

// Exports of the modules the engine loads (script, sound, layer plug-ins).
#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))
