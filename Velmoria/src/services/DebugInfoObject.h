#pragma once
// The engine information object, class DebugInfo (one process-wide
// instance, TheDebugInfo, built at library load): the figures the debug
// overlay shows (memory status, logical drives), the overlay's font, flags
// and frame-rate line, the frame pacer of the scripter thread and the
// registry of layer modules and live layers.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <windows.h>

#include "layer/LayerRegistry.h"
#include "scripter/FramePacer.h"

// One logical drive as it was when the library was loaded.
struct DriveRecord {
  WCHAR root[3];              // "C:"
  WCHAR typeText[259];        // label of the drive type, 12 characters
  WCHAR volumeName[1024];
  uint32_t serialNumber;
  uint32_t maxComponentLength;
  uint32_t fileSystemFlags;
  WCHAR fileSystemName[1024];
};

class VELMORIA_TESTABLE DebugInfo {
 public:
  static constexpr unsigned kFlagCount = 7;
  static constexpr size_t kFrameRateTextSize = 256;

  DebugInfo();
  // Frees the drive records, then the layer registry terminates and unloads
  // the layer plug-ins.
  ~DebugInfo();
  DebugInfo(const DebugInfo&) = delete;
  DebugInfo& operator=(const DebugInfo&) = delete;

  // A figure of memoryStatus in megabytes: 0 total physical, 1 total page
  // file, 2 total virtual, 3 available physical, 4 available page file,
  // 5 available virtual; 0 for any other index.
  uint64_t GetMemoryMBytes(unsigned index) const;
  // Refreshes memoryStatus through kernel32's GlobalMemoryStatusEx; false
  // (the figures left at 0) when it cannot be found.
  bool UpdateMemoryStatus();
  // The first drive whose root starts with the letter, in either case.
  const DriveRecord* FindDrive(WCHAR letter) const;
  // Fills `drives` with one record per logical drive, in letter order.
  void EnumerateDrives();

  MEMORYSTATUSEX memoryStatus;
  std::vector<std::unique_ptr<DriveRecord>> drives;
  LOGFONTW overlayFont;
  // Flags 0 to 6 of SetDebugInfoFlag: 0 the whole panel, 1 frame rate,
  // 2 (kept, unused), 3 memory, 4 drives, 5 modules, 6 layers.
  std::atomic<uint8_t> flags[kFlagCount];
  // Written and read by the scripter thread only.
  WCHAR frameRateText[kFrameRateTextSize];

  FramePacer pacer;
  // Constructed after the pacer; its destruction terminates and unloads
  // the layer plug-ins.
  LayerRegistry layers;
};
