#pragma once
// The engine information object, class DebugInfo (one process-wide
// instance, TheDebugInfo, built at library load): the overlay flags, the
// frame pacer of the scripter thread and the registry of layer modules and
// live layers.
#include <atomic>
#include <cstdint>

#include "layer/LayerRegistry.h"
#include "scripter/FramePacer.h"

class DebugInfo {
 public:
  static constexpr unsigned kFlagCount = 7;

  DebugInfo() = default;

  // Flags 0 to 6 of SetDebugInfoFlag: 0 the whole panel, 1 frame rate,
  // 2 (kept, unused), 3 memory, 4 drives, 5 modules, 6 layers.
  std::atomic<uint8_t> flags[kFlagCount] = {};

  FramePacer pacer;
  // Constructed after the pacer; its destruction terminates and unloads
  // the layer plug-ins.
  LayerRegistry layers;
};
