// Overlay settings (plain values any thread may set; they take effect at the
// next frame) and the overlay panel.
#include <atomic>

#include "scripter/OverlayHooks.h"
#include "services/DebugInfoObject.h"
#include "services/Globals.h"
#include "velmoria/DebugInfo.h"

namespace {

std::atomic<int> OverlayX{0};
std::atomic<int> OverlayY{0};
std::atomic<int> OverlayWidthValue{400};
std::atomic<int> OverlayHeightValue{200};
std::atomic<uint32_t> OverlayTextColor{0xFEFFFFFFu};
std::atomic<uint32_t> OverlayBackColorValue{0x80808080u};

}  // namespace

int OverlayWidth() { return OverlayWidthValue.load(std::memory_order_relaxed); }
int OverlayHeight() { return OverlayHeightValue.load(std::memory_order_relaxed); }
uint32_t OverlayBackColor() { return OverlayBackColorValue.load(std::memory_order_relaxed); }

// The panel's text is not drawn yet: the overlay layer is never laid over the
// frame.
bool DrawDebugInfo(Layer* overlay) {
  (void)overlay;
  return false;
}

VELMORIA_API int GetDebugInfoFlag(unsigned index) {
  if (index >= DebugInfo::kFlagCount) return 0;
  return TheDebugInfo.flags[index].load(std::memory_order_relaxed) ? 1 : 0;
}

VELMORIA_API void SetDebugInfoFlag(unsigned index, int value) {
  if (index >= DebugInfo::kFlagCount) return;
  TheDebugInfo.flags[index].store(value != 0 ? 1 : 0, std::memory_order_relaxed);
}

VELMORIA_API void SetDebugInfoLocation(int x, int y) {
  OverlayX.store(x, std::memory_order_relaxed);
  OverlayY.store(y, std::memory_order_relaxed);
}

VELMORIA_API void SetDebugInfoSize(int width, int height) {
  OverlayWidthValue.store(width, std::memory_order_relaxed);
  OverlayHeightValue.store(height, std::memory_order_relaxed);
}

VELMORIA_API void SetDebugInfoColor(uint32_t textColor, uint32_t backColor) {
  OverlayTextColor.store(textColor, std::memory_order_relaxed);
  OverlayBackColorValue.store(backColor, std::memory_order_relaxed);
}
