#pragma once
// What the overlay panel should show, drawn independently: its lines written
// with GDI+ at (10, y) in the panel's font and text colour.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>
#include <gdiplus.h>

#include "velmoria/Layer.h"

namespace overlaytest {

inline constexpr uint32_t kText = 0xFEFFFFFFu;

// The panel's font: 18-pixel "ＭＳ ゴシック", Shift-JIS, TrueType.
inline LOGFONTW OverlayFont() {
  LOGFONTW lf{};
  lf.lfHeight = -18;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = SHIFTJIS_CHARSET;
  lf.lfOutPrecision = OUT_TT_PRECIS;
  const std::u16string face = u"ＭＳ ゴシック";
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  return lf;
}

using Lines = std::vector<std::pair<float, std::u16string>>;

// Writes the lines into the layer through its device context.
inline void DrawLines(Layer* layer, const Lines& lines) {
  using namespace Gdiplus;
  using namespace Gdiplus::DllExports;
  auto hdc = reinterpret_cast<HDC>(layer->Invoke(layer, u"GetDC", 0, 0));
  ASSERT_NE(hdc, nullptr);
  const LOGFONTW lf = OverlayFont();
  GpGraphics* graphics = nullptr;
  GpFont* font = nullptr;
  GpSolidFill* brush = nullptr;
  EXPECT_EQ(GdipCreateFromHDC(hdc, &graphics), Ok);
  EXPECT_EQ(GdipCreateFontFromLogfontW(hdc, &lf, &font), Ok);
  EXPECT_EQ(GdipCreateSolidFill(kText, &brush), Ok);
  for (const auto& [y, text] : lines) {
    const RectF at(10.0f, y, 0.0f, 0.0f);
    EXPECT_EQ(GdipDrawString(graphics, text.c_str(), -1, font, &at, nullptr, brush), Ok);
  }
  GdipDeleteBrush(brush);
  GdipDeleteFont(font);
  GdipDeleteGraphics(graphics);
  layer->Invoke(layer, u"DeleteDC", reinterpret_cast<intptr_t>(hdc), 0);
}

}  // namespace overlaytest
