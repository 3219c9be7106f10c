// The debug overlay's panel: the sections chosen by the flags, written with
// GDI+ text into the overlay layer, one line every 18 pixels.
#include <gdiplus.h>

#include "builtin/DefaultLayer.h"
#include "layer/PluginPath.h"
#include "scripter/OverlayHooks.h"
#include "services/DebugInfoObject.h"
#include "services/Globals.h"
#include "velmoria/Scripter.h"

namespace {

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

constexpr REAL kLeft = 10.0f;
constexpr REAL kLineHeight = 18.0f;
// Enough for the longest line (a drive's names are 1023 characters each);
// a longer one is cut.
constexpr size_t kLineSize = 4096;

// The GDI+ objects every line of one panel is drawn with. A call that fails
// leaves its object null; the lines then draw nothing.
class PanelWriter {
 public:
  explicit PanelWriter(HDC hdc, const LOGFONTW& font, ARGB color) {
    GdipCreateFromHDC(hdc, &graphics_);
    GdipCreateFontFromLogfontW(hdc, &font, &font_);
    GdipCreateSolidFill(color, &brush_);
    GdipSetRenderingOrigin(graphics_, 0, 0);
    GdipSetPixelOffsetMode(graphics_, PixelOffsetModeNone);
  }
  ~PanelWriter() {
    GdipDeleteBrush(brush_);
    GdipDeleteFont(font_);
    GdipDeleteGraphics(graphics_);
  }
  PanelWriter(const PanelWriter&) = delete;
  PanelWriter& operator=(const PanelWriter&) = delete;

  // Draws text at (10, y); nothing wraps, the layer's edge cuts it.
  void Line(const WCHAR* text) {
    // A layout rectangle of zero width and height gives GDI+ only a starting point, and the length
    // -1 makes it read up to the terminator.
    const RectF at(kLeft, y, 0.0f, 0.0f);
    GdipDrawString(graphics_, text, -1, font_, &at, nullptr, brush_);
  }
  // The arguments go through C varargs unchecked, so each must match its format specifier exactly;
  // hence the casts to int and unsigned at the calls.
  template <typename... Args>
  void Format(const WCHAR* format, Args... args) {
    WCHAR line[kLineSize];
    _snwprintf(line, kLineSize, format, args...);
    Line(line);
  }

  // Top of the next line. Line does not move it: each section advances it itself and leaves it
  // where the next section starts.
  REAL y = 10.0f;

 private:
  GpGraphics* graphics_ = nullptr;
  GpFont* font_ = nullptr;
  GpSolidFill* brush_ = nullptr;
};

void DrawFrameRate(PanelWriter& panel, DebugInfo& info) {
  const uint32_t fps = info.pacer.GetMeasuredFps();
  // The pacer gives 0 while it has too few frames, as after a rate change; the earlier text then
  // stays in place.
  if (fps != 0) {
    _snwprintf(info.frameRateText, DebugInfo::kFrameRateTextSize, u"FPS=%3d/%3d : CPU=%3d%%",
               int(fps), info.pacer.MaxFps(), int(info.pacer.GetCpuLoad()));
  }
  panel.Line(info.frameRateText);
  // An absolute position, 10 plus two lines of 18, which leaves one blank line. It holds only
  // while this section is drawn first.
  panel.y = 46.0f;
}

// Totals sit at indexes 0 to 2 and available amounts at 3 to 5; the table interleaves them so each
// pair reads together.
void DrawMemory(PanelWriter& panel, DebugInfo& info) {
  static const struct {
    const WCHAR* format;
    unsigned index;
  } kLines[] = {
      {u"  Total Physical Memory     : %6ldMByte", 0},
      {u"  Available Physical Memory : %6ldMByte", 3},
      {u"  Total Page File           : %6ldMByte", 1},
      {u"  Available Total Page File : %6ldMByte", 4},
      {u"  Total Virtual Memory      : %6ldMByte", 2},
      {u"  Available Virtual Memory  : %6ldMByte", 5},
  };
  info.UpdateMemoryStatus();
  panel.Line(u"System Memory");
  panel.y += kLineHeight;
  for (const auto& line : kLines) {
    // %ld is 32 bits wide: the figure is passed as one.
    panel.Format(line.format, int32_t(info.GetMemoryMBytes(line.index)));
    panel.y += kLineHeight;
  }
  panel.y += kLineHeight;
}

void DrawDrives(PanelWriter& panel, const DebugInfo& info) {
  panel.Line(u"Strage Drive");  // sic: the section's title as it always read
  panel.y += kLineHeight;
  for (int i = 0; i < 32; ++i) {
    const DriveRecord* drive = info.FindDrive(WCHAR(u'A' + i));
    if (drive == nullptr) continue;
    // The serial number is split into two 16-bit halves: 0x1234ABCD prints as 1234-ABCD.
    panel.Format(u"%s %s Vol: %s Sn: %04X-%04X Max: %d Sys: %s", drive->root, drive->typeText,
                 drive->volumeName, unsigned(drive->serialNumber >> 16),
                 unsigned(drive->serialNumber & 0xFFFF), int(drive->maxComponentLength),
                 drive->fileSystemName);
    panel.y += kLineHeight;
  }
  panel.y += kLineHeight;
}

void DrawModules(PanelWriter& panel) {
  panel.Line(u"Plugin Info");
  panel.y += kLineHeight;
  panel.Format(u"Plugin Path     = \"%s\"", GetPluginPathInternal());
  panel.y += kLineHeight;
  panel.Format(u"Scripter Module = \"%s\"", GetScripterModule());
  panel.y += kLineHeight;
  panel.Format(u"Sound Module    = \"%s\"", GetSoundModule());
  panel.y += 2 * kLineHeight;
}

void DrawLayers(PanelWriter& panel, const LayerRegistry& layers) {
  panel.Line(u"Layer Info");
  panel.y += kLineHeight;
  constexpr const WCHAR* kLine = u"Layer type %2d : cur %3d; total %3d; \"%s\"";
  panel.Format(kLine, 0, int(layers.BuiltinLive()), int(layers.BuiltinCreated()),
               kDefaultLayerClassId);
  panel.y += kLineHeight;
  // Type 0 is the built-in row above, so the module at index 0 is listed as type 1.
  for (size_t i = 0; i < layers.ModuleCount(); ++i) {
    const LayerModule* module = layers.ModuleAt(i);
    panel.Format(kLine, int(i + 1), int(module->liveCount), int(module->createdCount),
                 module->classId != nullptr ? module->classId : u"");
    panel.y += kLineHeight;
  }
}

}  // namespace

// Draws the chosen sections top to bottom in a fixed order, sharing one panel whose y runs through
// them. RunFramePass calls it with the root-layer lock held and the overlay already filled, and
// puts the overlay on the root layer only when it returns true.
bool DrawDebugInfo(Layer* overlay) {
  DebugInfo& info = TheDebugInfo;
  // Flag 0 is checked again here because another thread may have cleared it since the pass filled
  // the overlay.
  if (overlay == nullptr || info.flags[0].load(std::memory_order_relaxed) == 0) return false;
  auto shown = [&info](unsigned flag) {
    return info.flags[flag].load(std::memory_order_relaxed) != 0;
  };

  auto hdc = reinterpret_cast<HDC>(overlay->Invoke(overlay, u"GetDC", 0, 0));
  {
    PanelWriter panel(hdc, info.overlayFont, OverlayTextColor());
    HFONT gdiFont = CreateFontIndirectW(&info.overlayFont);
    HGDIOBJ previousFont = SelectObject(hdc, gdiFont);
    SetBkMode(hdc, TRANSPARENT);

    if (shown(1)) DrawFrameRate(panel, info);
    if (shown(3)) DrawMemory(panel, info);
    if (shown(4)) DrawDrives(panel, info);
    if (shown(5)) DrawModules(panel);
    if (shown(6)) DrawLayers(panel, info.layers);

    // The old font goes back first: a GDI font must not be deleted while it is selected into a
    // device context.
    if (previousFont != nullptr) SelectObject(hdc, previousFont);
    if (gdiFont != nullptr) DeleteObject(gdiFont);
    if (hdc != nullptr) overlay->Invoke(overlay, u"DeleteDC", reinterpret_cast<intptr_t>(hdc), 0);
    // Read at each draw, so a new location takes effect with the next panel.
    overlay->SetPosition(overlay, OverlayLeft(), OverlayTop());
  }  // the GDI+ brush, font and graphics go here
  return true;
}
