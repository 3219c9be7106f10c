// GDI+ flat API: graphics, fonts and brushes as handles, and strings drawn
// onto a device context's pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <windows.h>
#include <gdiplus.h>

#include <testsupport/GdiplusEnvironment.h>

#include "Surface.h"

namespace {

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

// Draws strings through the GDI+ flat API onto an in-memory surface and judges the result by
// reading the pixels back. Most tests build a TextScene, fill its surface with a known value,
// draw, and then compare pixels or ask for the box that changed, so the fill has to come before
// the draw. Limits on line height come from GDI's own metrics for the same logical font, which is
// why the scene and the measuring helper share one font description. The later tests turn to
// status codes: refused arguments, deleted handles, a context that is gone, and a library that is
// shut down for a moment.
LOGFONTW GothicFont(LONG height) {
  LOGFONTW lf{};
  // A negative height asks for the em size rather than the cell height, so -18 means an em of 18
  // pixels. The tests' indent of 3 pixels rests on this.
  lf.lfHeight = height;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = SHIFTJIS_CHARSET;
  lf.lfOutPrecision = OUT_TT_PRECIS;
  // The copy adds no terminator. The zero-initialised structure supplies it, since the name is far
  // shorter than the face name array.
  const std::u16string face = u"ＭＳ ゴシック";
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  return lf;
}

// A surface with a graphics object, a font and a brush on it.
struct TextScene {
  // Creation results are checked with EXPECT because gtest's ASSERT macros return from the
  // function and cannot be used in a constructor. A failure is therefore recorded and the test
  // goes on.
  explicit TextScene(int w, int h, ARGB color = 0xFFFFFFFFu, LONG fontHeight = -18)
      : dib(w, h) {
    const LOGFONTW lf = GothicFont(fontHeight);
    EXPECT_EQ(GdipCreateFromHDC(dib.dc, &graphics), Ok);
    EXPECT_EQ(GdipCreateFontFromLogfontW(dib.dc, &lf, &font), Ok);
    EXPECT_EQ(GdipCreateSolidFill(color, &brush), Ok);
  }
  // The handles are released in the body, which runs before the member surface is destroyed, so
  // the graphics object goes while the surface it was made on still exists.
  ~TextScene() {
    GdipDeleteBrush(brush);
    GdipDeleteFont(font);
    GdipDeleteGraphics(graphics);
  }
  // A copy would hold the same three handles and its destructor would delete them a second time.
  TextScene(const TextScene&) = delete;
  TextScene& operator=(const TextScene&) = delete;

  // A length of -1 means up to the terminating zero, which c_str() provides. Other lengths go
  // through unchanged, so tests can pass 0 or an invalid -2 and look at the status that comes
  // back.
  Status Draw(const std::u16string& text, RectF rect, INT length = -1) {
    return GdipDrawString(graphics, text.c_str(), length, font, &rect, nullptr, brush);
  }
  // Stores the raw 32-bit value, alpha included, with no blending. It treats the rows as one
  // unbroken run of width * height pixels.
  void Fill(uint32_t pixel) { std::fill(dib.bits, dib.bits + dib.width * dib.height, pixel); }
  // Returns a copy in row order, so two scenes of the same size can be compared with a single ==.
  std::vector<uint32_t> Pixels() const {
    return std::vector<uint32_t>(dib.bits, dib.bits + dib.width * dib.height);
  }

  // The smallest box holding every pixel that differs from `background`;
  // empty (right < left) when none does.
  struct Box {
    // The starting values are inside out, so the first differing pixel replaces all four through
    // min and max. One changed pixel at (3, 5) gives left = right = 3 and top = bottom = 5.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
    bool Empty() const { return right < left; }
  };
  // The comparison is exact over all 32 bits, so `background` must be the value last passed to
  // Fill. A drawn pixel that ends up equal to it does not count.
  Box Changed(uint32_t background) const {
    Box box;
    for (int y = 0; y < dib.height; ++y)
      for (int x = 0; x < dib.width; ++x)
        if (dib.At(x, y) != background) {
          box.left = std::min(box.left, x);
          box.top = std::min(box.top, y);
          box.right = std::max(box.right, x);
          box.bottom = std::max(box.bottom, y);
        }
    return box;
  }

  // Declared ahead of the handles, so it is built before them and destroyed after them; the
  // constructor body needs its device context.
  Surface dib;
  GpGraphics* graphics = nullptr;
  GpFont* font = nullptr;
  GpSolidFill* brush = nullptr;
};

// The font's cell height in pixels, as GDI gives it for the same logical font.
int CellHeight(LONG fontHeight) {
  // One pixel is enough, because the context is used for metrics and nothing is drawn.
  Surface dib(1, 1);
  const LOGFONTW lf = GothicFont(fontHeight);
  HFONT font = CreateFontIndirectW(&lf);
  // GetTextMetricsW describes the font currently selected, so the selection has to come first.
  HGDIOBJ old = SelectObject(dib.dc, font);
  TEXTMETRICW tm{};
  EXPECT_TRUE(GetTextMetricsW(dib.dc, &tm));
  // The previous font goes back before the delete, since a GDI object should not be deleted while
  // it is selected into a context.
  SelectObject(dib.dc, old);
  DeleteObject(font);
  return tm.tmHeight;
}

TEST(GdiplusText, TextSitsBelowAndRightOfThePoint) {
  const int cell = CellHeight(-18);
  struct Case {
    const char16_t* text;
    float x, y;
  } cases[] = {{u"FPS= 30/ 30", 10, 10}, {u"計測中です", 10, 10}, {u"System Memory", 0, 46},
               {u"gjpqy", 25, 3}};
  for (const Case& c : cases) {
    // A fresh scene per case keeps earlier text out of the box that is measured.
    TextScene scene(300, 100);
    scene.Fill(0);
    // Zero width and height set no layout limits, so the rectangle acts as a bare point.
    ASSERT_EQ(scene.Draw(c.text, RectF(c.x, c.y, 0, 0)), Ok);
    const auto box = scene.Changed(0);
    ASSERT_FALSE(box.Empty()) << "no text drawn";
    EXPECT_GE(box.top, int(c.y));
    // `bottom` is inclusive, so the last row allowed is y + cell - 1. The "gjpqy" case puts
    // descenders to this test.
    EXPECT_LT(box.bottom, int(c.y) + cell);
    // The first character starts one sixth of the em size (3 pixels) right
    // of the point; glyphs may have a bearing of their own beyond it.
    EXPECT_GE(box.left, int(c.x) + 3);
    // Allows up to four pixels of bearing: for x = 10 the leftmost pixel must lie in columns 13 to
    // 17.
    EXPECT_LE(box.left, int(c.x) + 3 + 4);
  }
}

TEST(GdiplusText, MovingThePointMovesThePixels) {
  TextScene a(200, 60), b(200, 60);
  a.Fill(0);
  b.Fill(0);
  ASSERT_EQ(a.Draw(u"Ag計", RectF(10, 10, 0, 0)), Ok);
  ASSERT_EQ(b.Draw(u"Ag計", RectF(37, 21, 0, 0)), Ok);
  // The offsets are the difference of the two points, 37 - 10 = 27 and 21 - 10 = 11. The furthest
  // pixel read in `b` is (126, 40), inside its 200 × 60 surface.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 100; ++x) ASSERT_EQ(a.dib.At(x, y), b.dib.At(x + 27, y + 11)) << x << "," << y;
}

TEST(GdiplusText, FractionalPointsRoundToTheNearestPixel) {
  // Halves round up: 10.5 becomes 11, so dx is 1, while 9.5 becomes 10, so dy is 0. Rounding
  // halves to even would turn 10.5 into 10 and fail the second case.
  struct Case {
    float x, y;
    int dx, dy;  // from (10, 10)
  } cases[] = {{10.4f, 10.4f, 0, 0}, {10.5f, 9.5f, 1, 0}, {10.6f, 10.7f, 1, 1}, {9.4f, 10.2f, -1, 0}};
  // The reference keeps its initial offset mode while the scenes below change theirs, so matching
  // pixels cover both the rounding and the mode.
  TextScene reference(120, 50);
  reference.Fill(0);
  ASSERT_EQ(reference.Draw(u"Hi", RectF(10, 10, 0, 0)), Ok);
  for (const Case& c : cases) {
    TextScene scene(120, 50);
    scene.Fill(0);
    // The offset mode does not move text.
    ASSERT_EQ(GdipSetPixelOffsetMode(scene.graphics, PixelOffsetModeHalf), Ok);
    ASSERT_EQ(scene.Draw(u"Hi", RectF(c.x, c.y, 0, 0)), Ok);
    // The margin of two pixels keeps the shifted reads in bounds: with dx from -1 to 1, x + dx
    // stays within 1 to 118 on a surface 120 wide.
    for (int y = 2; y < 48; ++y)
      for (int x = 2; x < 118; ++x)
        ASSERT_EQ(reference.dib.At(x, y), scene.dib.At(x + c.dx, y + c.dy)) << c.x << "," << c.y;
  }
}

TEST(GdiplusText, ColourIsTheBrushBlendedOverTheBackground) {
  struct Case {
    // The brush is a plain ARGB colour, while the surface holds premultiplied pixels. For
    // 0x80FF0000 over opaque blue, red becomes 0x80, blue keeps 255 - 128 = 127 = 0x7F, and alpha
    // is 128 + 127 = 255. In the last row the background is weighted by 1/255: its colour 0x40
    // adds about 0.25 and rounds to nothing, while its alpha 0x80 adds about 0.502 and rounds to
    // 1, giving 0xFF.
    uint32_t background, brush, full;  // full: a pixel fully inside the glyph
  } cases[] = {
      {0x00000000u, 0xFF00FF00u, 0xFF00FF00u},
      {0x00000000u, 0x80FF0000u, 0x80800000u},  // premultiplied
      {0xFF0000FFu, 0x80FF0000u, 0xFF80007Fu},
      {0x80404040u, 0xFEFFFFFFu, 0xFFFEFEFEu},  // the overlay's colours
  };
  for (const Case& c : cases) {
    TextScene scene(60, 40, c.brush);
    scene.Fill(c.background);
    // A black square: its middle is fully covered.
    ASSERT_EQ(scene.Draw(u"■", RectF(5, 5, 0, 0)), Ok);
    const auto box = scene.Changed(c.background);
    ASSERT_FALSE(box.Empty());
    // The centre of the box avoids the edges of the square, where partial coverage would give a
    // mixed colour.
    const int mx = (box.left + box.right) / 2, my = (box.top + box.bottom) / 2;
    EXPECT_EQ(scene.dib.At(mx, my), c.full) << std::hex << c.brush << " over " << c.background;
    // The corner lies above and left of the drawing point, so it must still hold the background.
    EXPECT_EQ(scene.dib.At(0, 0), c.background);
  }
}

TEST(GdiplusText, NewLinesStartOneLineSpacingLower) {
  const int cell = CellHeight(-18);
  TextScene one(200, 100), two(200, 100);
  one.Fill(0);
  two.Fill(0);
  ASSERT_EQ(one.Draw(u"B", RectF(10, 10, 0, 0)), Ok);
  // The three texts cover LF, CR LF and a lone CR. CR LF has to count as one break: two breaks
  // would put the "B" a further line down, outside the offsets searched below.
  for (const char16_t* text : {u"A\nB", u"A\r\nB", u"A\rB"}) {
    two.Fill(0);
    ASSERT_EQ(two.Draw(text, RectF(10, 10, 0, 0)), Ok);
    const auto b = one.Changed(0);
    // The second line's "B" is the first line's, moved down by a line
    // spacing (at least the cell height) and back to the left edge.
    bool found = false;
    // The exact line spacing is not looked up. Five offsets are tried, from the cell height to
    // four pixels more, and one full match is enough.
    for (int dy = cell; dy <= cell + 4 && !found; ++dy) {
      bool same = true;
      // Blank pixels inside the box are compared too, so a stray mark beside the "B" also counts
      // as a mismatch.
      for (int y = b.top; y <= b.bottom && same; ++y)
        for (int x = b.left; x <= b.right && same; ++x)
          same = one.dib.At(x, y) == two.dib.At(x, y + dy);
      found = same;
    }
    EXPECT_TRUE(found) << "second line of a two-line text";
  }
}

TEST(GdiplusText, ClippedToTheBitmapAndToALayoutRectangle) {
  const std::u16string longText(200, u'W');
  {
    // From a point: only the bitmap's edge stops the text; nothing wraps.
    TextScene scene(100, 60);
    scene.Fill(0);
    // This draw starts beyond the left and top edges, and the next one near the right and bottom
    // corner. Together they must reach all four edges of the bitmap.
    ASSERT_EQ(scene.Draw(longText, RectF(-50, -8, 0, 0)), Ok);
    ASSERT_EQ(scene.Draw(longText, RectF(90, 50, 0, 0)), Ok);
    const auto box = scene.Changed(0);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.right, 99);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.bottom, 59);
  }
  {
    TextScene scene(100, 60);
    scene.Fill(0);
    // The rectangle starts at (20, 10) and is 40 × 12, so the inclusive limits are columns 20 to
    // 59 and rows 10 to 21.
    ASSERT_EQ(scene.Draw(longText + u"\n" + longText, RectF(20, 10, 40, 12)), Ok);
    const auto box = scene.Changed(0);
    ASSERT_FALSE(box.Empty());
    EXPECT_GE(box.left, 20);
    EXPECT_LE(box.right, 59);
    EXPECT_GE(box.top, 10);
    EXPECT_LE(box.bottom, 21);
  }
}

// A line far wider than the bitmap (here above it, out of sight) does not
// hold up or shift the line after it.
TEST(GdiplusText, ALineCutAtTheEdgeKeepsTheNextLine) {
  TextScene wide(100, 60), plain(100, 60);
  wide.Fill(0);
  plain.Fill(0);
  const std::u16string row(100000, u'W');
  // Both texts have three lines, so the "B" must land in the same place whether the middle line
  // holds 100000 characters or none.
  ASSERT_EQ(wide.Draw(u"\n" + row + u"\nB", RectF(0, -40, 0, 0)), Ok);
  ASSERT_EQ(plain.Draw(u"\n\nB", RectF(0, -40, 0, 0)), Ok);
  // Without this check, two blank surfaces would compare equal and the test would prove nothing.
  ASSERT_FALSE(plain.Changed(0).Empty()) << "the third line shows";
  EXPECT_EQ(wide.Pixels(), plain.Pixels());
}

TEST(GdiplusText, LengthCountsCharactersAndSurrogatesStayWhole) {
  TextScene a(200, 40), b(200, 40);
  a.Fill(0);
  b.Fill(0);
  ASSERT_EQ(a.Draw(u"AB", RectF(0, 0, 0, 0), 1), Ok);
  ASSERT_EQ(b.Draw(u"A", RectF(0, 0, 0, 0)), Ok);
  EXPECT_EQ(a.Pixels(), b.Pixels());
  a.Fill(0);
  // Length 0 differs from -1: it draws nothing and still succeeds.
  ASSERT_EQ(a.Draw(u"A", RectF(0, 0, 0, 0), 0), Ok);
  EXPECT_TRUE(a.Changed(0).Empty());
  // A character outside the basic plane, and a lone surrogate: drawn or
  // skipped, never read past the text.
  const char16_t odd[] = {u'x', 0xD83D, 0xDE00, u'y', 0xDC00, u'z', 0};
  EXPECT_EQ(a.Draw(odd, RectF(0, 0, 0, 0)), Ok);
  // This text ends on a high surrogate with no partner. The array has no terminator, hence the
  // explicit count of 2.
  const char16_t cut[] = {u'x', 0xD83D};
  EXPECT_EQ(a.Draw(std::u16string(cut, 2), RectF(0, 0, 0, 0), 2), Ok);
}

// Every refusal has its status, no call touches the thread's error code,
// and the handles a refused call was given stay usable.
TEST(GdiplusText, StatusTable) {
  TextScene scene(50, 30);
  Surface other(8, 8);
  const LOGFONTW lf = GothicFont(-18);
  GpGraphics* g = nullptr;
  GpFont* f = nullptr;
  // Left unset here; the "get offset mode" row fills it before it is read after the loop.
  PixelOffsetMode mode;
  const RectF at(0, 0, 0, 0);
  const RectF nan(0, 0, 0, std::numeric_limits<float>::quiet_NaN());
  const RectF negative(0, 0, -1, 5);
  // Three kinds of wrong pointer: a live handle of another type, the address of an object GDI+ did
  // not create, and a non-null string format, which is expected to be refused as not implemented.
  auto* wrongKind = reinterpret_cast<GpGraphics*>(scene.font);
  auto* stranger = reinterpret_cast<GpGraphics*>(&other);
  auto* format = reinterpret_cast<const GpStringFormat*>(&other);
  // Creating and deleting a context gives a handle value that was once valid and no longer is.
  HDC deadDc = CreateCompatibleDC(nullptr);
  DeleteDC(deadDc);
  struct Case {
    const char* what;
    // Calls are wrapped so that they run inside the loop, after the error code is set, and not
    // while the table is being built.
    std::function<Status()> call;
    Status expected;
  } cases[] = {
      {"graphics, no output", [&] { return GdipCreateFromHDC(other.dc, nullptr); }, InvalidParameter},
      {"graphics, null dc", [&] { return GdipCreateFromHDC(nullptr, &g); }, InvalidParameter},
      {"graphics, dead dc", [&] { return GdipCreateFromHDC(deadDc, &g); }, InvalidParameter},
      {"font, no logfont", [&] { return GdipCreateFontFromLogfontW(other.dc, nullptr, &f); },
       InvalidParameter},
      {"font, no output", [&] { return GdipCreateFontFromLogfontW(other.dc, &lf, nullptr); },
       InvalidParameter},
      {"font, dead dc", [&] { return GdipCreateFontFromLogfontW(deadDc, &lf, &f); }, InvalidParameter},
      {"brush, no output", [&] { return GdipCreateSolidFill(0, nullptr); }, InvalidParameter},
      {"origin", [&] { return GdipSetRenderingOrigin(scene.graphics, 3, 4); }, Ok},
      {"origin, not a graphics", [&] { return GdipSetRenderingOrigin(wrongKind, 0, 0); }, InvalidParameter},
      {"offset mode, bad value",
       [&] { return GdipSetPixelOffsetMode(scene.graphics, PixelOffsetMode(9)); }, InvalidParameter},
      {"offset mode, stranger",
       [&] { return GdipSetPixelOffsetMode(stranger, PixelOffsetModeNone); }, InvalidParameter},
      {"get offset mode, no output", [&] { return GdipGetPixelOffsetMode(scene.graphics, nullptr); },
       InvalidParameter},
      {"get offset mode", [&] { return GdipGetPixelOffsetMode(scene.graphics, &mode); }, Ok},
      {"draw", [&] { return scene.Draw(u"x", at); }, Ok},
      {"draw, no text",
       [&] { return GdipDrawString(scene.graphics, nullptr, -1, scene.font, &at, nullptr, scene.brush); },
       InvalidParameter},
      {"draw, length below -1", [&] { return scene.Draw(u"x", at, -2); }, InvalidParameter},
      {"draw, no rectangle",
       [&] { return GdipDrawString(scene.graphics, u"x", -1, scene.font, nullptr, nullptr, scene.brush); },
       InvalidParameter},
      {"draw, NaN rectangle", [&] { return scene.Draw(u"x", nan); }, InvalidParameter},
      {"draw, negative width", [&] { return scene.Draw(u"x", negative); }, InvalidParameter},
      {"draw, string format",
       [&] { return GdipDrawString(scene.graphics, u"x", -1, scene.font, &at, format, scene.brush); },
       NotImplemented},
      {"draw, brush for font",
       [&] {
         return GdipDrawString(scene.graphics, u"x", -1, reinterpret_cast<GpFont*>(scene.brush), &at,
                               nullptr, scene.brush);
       },
       InvalidParameter},
      {"draw, no brush",
       [&] { return GdipDrawString(scene.graphics, u"x", -1, scene.font, &at, nullptr, nullptr); },
       InvalidParameter},
      {"delete graphics, null", [&] { return GdipDeleteGraphics(nullptr); }, InvalidParameter},
      {"delete font, a brush", [&] { return GdipDeleteFont(reinterpret_cast<GpFont*>(scene.brush)); },
       InvalidParameter},
      {"delete brush, a font", [&] { return GdipDeleteBrush(reinterpret_cast<GpBrush*>(scene.font)); },
       InvalidParameter},
  };
  for (const Case& c : cases) {
    // Set again for each row, so a change made by one call cannot be blamed on the next.
    SetLastError(0xdeadbeef);
    EXPECT_EQ(c.call(), c.expected) << c.what;
    EXPECT_EQ(GetLastError(), 0xdeadbeefu) << c.what;
  }
  // Refused outputs are cleared, and the scene's objects still draw.
  EXPECT_EQ(g, nullptr);
  // Both outputs start as null and are passed only to calls that must be refused, so a non-null
  // value would mean a refused call handed out an object.
  EXPECT_EQ(f, nullptr);
  // The row with the bad mode 9 runs before the row that reads the mode, so this also shows that a
  // refused value is not stored.
  EXPECT_EQ(mode, PixelOffsetModeDefault);
  scene.Fill(0);
  // The font and brush were passed to the wrong delete functions above and must have survived.
  EXPECT_EQ(scene.Draw(u"x", at), Ok);
  EXPECT_FALSE(scene.Changed(0).Empty());
}

TEST(GdiplusText, DeletedObjectsAndAVanishedContextAreRefused) {
  Surface dib(40, 30);
  const LOGFONTW lf = GothicFont(-12);
  GpGraphics* g = nullptr;
  GpFont* f = nullptr;
  GpSolidFill* b = nullptr;
  ASSERT_EQ(GdipCreateFromHDC(dib.dc, &g), Ok);
  ASSERT_EQ(GdipCreateFontFromLogfontW(dib.dc, &lf, &f), Ok);
  ASSERT_EQ(GdipCreateSolidFill(0xFFFFFFFFu, &b), Ok);
  const RectF at(0, 0, 0, 0);
  EXPECT_EQ(GdipDeleteBrush(b), Ok);
  // `b` still holds the old pointer after the delete; drawing with it must be refused with a
  // status.
  EXPECT_EQ(GdipDrawString(g, u"x", -1, f, &at, nullptr, b), InvalidParameter);
  EXPECT_EQ(GdipDeleteBrush(b), InvalidParameter);
  // The draws below need a live brush, or InvalidParameter would hide the status they are meant to
  // show.
  ASSERT_EQ(GdipCreateSolidFill(0xFFFFFFFFu, &b), Ok);
  // The graphics outlives its context: drawing reports the Win32 failure.
  HDC dc = CreateCompatibleDC(nullptr);
  GpGraphics* orphan = nullptr;
  ASSERT_EQ(GdipCreateFromHDC(dc, &orphan), Ok);
  DeleteDC(dc);
  EXPECT_EQ(GdipDrawString(orphan, u"x", -1, f, &at, nullptr, b), Win32Error);
  EXPECT_EQ(GdipDeleteGraphics(orphan), Ok);
  // A context with no bitmap of its own draws nothing and succeeds.
  HDC plain = CreateCompatibleDC(nullptr);
  GpGraphics* onPlain = nullptr;
  ASSERT_EQ(GdipCreateFromHDC(plain, &onPlain), Ok);
  EXPECT_EQ(GdipDrawString(onPlain, u"x", -1, f, &at, nullptr, b), Ok);
  // The graphics object is deleted while its context still exists, unlike the orphan above.
  EXPECT_EQ(GdipDeleteGraphics(onPlain), Ok);
  DeleteDC(plain);
  EXPECT_EQ(GdipDeleteGraphics(g), Ok);
  EXPECT_EQ(GdipDeleteFont(f), Ok);
  EXPECT_EQ(GdipDeleteFont(f), InvalidParameter);
  EXPECT_EQ(GdipDeleteGraphics(g), InvalidParameter);
  EXPECT_EQ(GdipDeleteBrush(b), Ok);
}

TEST(GdiplusText, NotStartedIsRefused) {
  // The environment's start-up is undone for the length of this test.
  Surface dib(10, 10);
  GpGraphics* g = nullptr;
  GpSolidFill* b = nullptr;
  const LOGFONTW lf = GothicFont(-12);
  GpFont* f = nullptr;
  ULONG_PTR token = 1;
  Gdiplus::GdiplusShutdown(token);
  // The statuses are kept in locals and checked after the restart, so just these three calls run
  // while the library is down.
  const Status graphics = GdipCreateFromHDC(dib.dc, &g);
  const Status brush = GdipCreateSolidFill(0, &b);
  const Status font = GdipCreateFontFromLogfontW(dib.dc, &lf, &f);
  GdiplusStartupInput input;
  // Later tests depend on the library running, so it is started again before the results are
  // examined.
  ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Ok);
  EXPECT_EQ(graphics, GdiplusNotInitialized);
  EXPECT_EQ(brush, GdiplusNotInitialized);
  EXPECT_EQ(font, GdiplusNotInitialized);
}

}  // namespace
