// Overlay settings: plain values any thread may set; they take effect at the
// next frame (the size when the scripter thread next makes the overlay
// layer). The panel itself is drawn in OverlayDraw.cpp.
#include <atomic>

#include "scripter/OverlayHooks.h"
#include "services/DebugInfoObject.h"
#include "services/Globals.h"
#include "velmoria/DebugInfo.h"

namespace {

// A pair of 32-bit values in one word, so that a reader never sees the
// first of a new pair with the second of the old one.
constexpr uint64_t Pack(int first, int second) {
  return uint64_t(uint32_t(first)) | (uint64_t(uint32_t(second)) << 32);
}
constexpr int First(uint64_t pair) { return int32_t(uint32_t(pair)); }
constexpr int Second(uint64_t pair) { return int32_t(uint32_t(pair >> 32)); }

std::atomic<uint64_t> OverlayLocation{Pack(0, 0)};
std::atomic<uint64_t> OverlaySize{Pack(400, 200)};
std::atomic<uint32_t> TextColor{0xFEFFFFFFu};
std::atomic<uint32_t> BackColor{0x80808080u};

}  // namespace

int OverlayLeft() { return First(OverlayLocation.load(std::memory_order_relaxed)); }
int OverlayTop() { return Second(OverlayLocation.load(std::memory_order_relaxed)); }
int OverlayWidth() { return First(OverlaySize.load(std::memory_order_relaxed)); }
int OverlayHeight() { return Second(OverlaySize.load(std::memory_order_relaxed)); }
uint32_t OverlayTextColor() { return TextColor.load(std::memory_order_relaxed); }
uint32_t OverlayBackColor() { return BackColor.load(std::memory_order_relaxed); }

VELMORIA_API int GetDebugInfoFlag(unsigned index) {
  if (index >= DebugInfo::kFlagCount) return 0;
  return TheDebugInfo.flags[index].load(std::memory_order_relaxed) ? 1 : 0;
}

VELMORIA_API void SetDebugInfoFlag(unsigned index, int value) {
  if (index >= DebugInfo::kFlagCount) return;
  TheDebugInfo.flags[index].store(value != 0 ? 1 : 0, std::memory_order_relaxed);
}

VELMORIA_API void SetDebugInfoLocation(int x, int y) {
  OverlayLocation.store(Pack(x, y), std::memory_order_relaxed);
}

// A size the overlay layer cannot sensibly have (nothing to show, or a
// texture of gigabytes made at every start of the scripter) is refused and
// the previous size kept.
VELMORIA_API void SetDebugInfoSize(int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxOverlaySide || height > kMaxOverlaySide) return;
  OverlaySize.store(Pack(width, height), std::memory_order_relaxed);
}

VELMORIA_API void SetDebugInfoColor(uint32_t textColor, uint32_t backColor) {
  TextColor.store(textColor, std::memory_order_relaxed);
  BackColor.store(backColor, std::memory_order_relaxed);
}
