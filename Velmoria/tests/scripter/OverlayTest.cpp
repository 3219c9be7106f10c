// The debug overlay: the engine information object, the settings exports
// and the panel, drawn into built-in layers and read back pixel by pixel.
// Expected text is drawn independently with GDI+ at the place the panel
// should have it, and compared row by row.
#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>
#include <gdiplus.h>

#include "OverlayReference.h"
#include "Velmoria.h"
#include "layer/LayerRegistry.h"
#include "scripter/OverlayHooks.h"
#include "services/DebugInfoObject.h"

namespace {

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

constexpr int kPanelWidth = 400;
constexpr int kPanelHeight = 200;
// Alpha is 0x80, so text and panel colours stay distinct. Tests that look for text compare against
// what a filled layer reads back (StoredBack), not against this constant.
constexpr uint32_t kBack = 0x80808080u;
using overlaytest::Lines;
using overlaytest::OverlayFont;
using overlaytest::kText;
constexpr const WCHAR* kTestLayer = u"../layermodules/TestLayer";
constexpr const WCHAR* kWideLayer = u"../layermodules/WideLayer";

struct LayerDeleter {
  // unique_ptr skips its deleter when it holds null, so a failed CreateLayer never reaches
  // DestroyLayer.
  void operator()(Layer* layer) const { DestroyLayer(layer); }
};
using OwnedLayer = std::unique_ptr<Layer, LayerDeleter>;

// A built-in layer filled with the overlay's background colour.
OwnedLayer BackgroundLayer(int width = kPanelWidth, int height = kPanelHeight) {
  // EXPECT is used because ASSERT macros return void and cannot stand in a function with a result.
  // On failure the caller gets a null or unfilled layer, which is why SetUp asserts on panel_
  // again.
  OwnedLayer layer(CreateLayer(u"", 0, 0, width, height));
  EXPECT_NE(layer, nullptr);
  if (layer) {
    EXPECT_EQ(FillRectLayer(layer.get(), nullptr, kBack), 1);
  }
  return layer;
}

// GetLineBuffer yields an array of row pointers, and each row is read as 32-bit pixels. Nothing
// checks x and y, so callers must keep them inside the layer. The pointers are fetched anew on
// each call and never kept across a drawing.
uint32_t Pixel(Layer* layer, int x, int y) {
  auto** rows = reinterpret_cast<uint8_t**>(layer->Invoke(layer, u"GetLineBuffer", 0, 0));
  return reinterpret_cast<const uint32_t*>(rows[y])[x];
}

// The lines drawn with GDI+ at (10, y) onto a fresh background layer.
OwnedLayer Reference(const Lines& lines) {
  // The reference has the same size and background as panel_, so text blended over it can be
  // compared pixel for pixel with the panel.
  OwnedLayer layer = BackgroundLayer();
  overlaytest::DrawLines(layer.get(), lines);
  return layer;
}

// Rows [top, bottom) of two panels, compared in full or in columns
// [left, right).
::testing::AssertionResult SameRows(Layer* actual, Layer* expected, int top, int bottom,
                                    int left = 0, int right = kPanelWidth) {
  // Rows are clamped to the panel, so top -5 and bottom 300 compare rows 0 to 199. Columns are not
  // clamped and must lie within both layers. An empty range counts as equal.
  for (int y = std::max(0, top); y < std::min(bottom, kPanelHeight); ++y)
    for (int x = left; x < right; ++x)
      if (Pixel(actual, x, y) != Pixel(expected, x, y))
        return ::testing::AssertionFailure() << "first difference at (" << x << ", " << y << ")";
  return ::testing::AssertionSuccess();
}

// The background as a filled layer holds it.
uint32_t StoredBack() {
  // Reads the colour back from a 1 by 1 layer filled the same way as the panels, so the text
  // search does not depend on how the layer stores kBack.
  OwnedLayer layer = BackgroundLayer(1, 1);
  return Pixel(layer.get(), 0, 0);
}

// Rows of the panel holding any pixel other than the background.
std::vector<bool> TextRows(Layer* panel) {
  // The inner loop ends at the first differing pixel, because rows[y] is also its stop condition.
  const uint32_t back = StoredBack();
  std::vector<bool> rows(kPanelHeight, false);
  for (int y = 0; y < kPanelHeight; ++y)
    for (int x = 0; x < kPanelWidth && !rows[y]; ++x) rows[y] = Pixel(panel, x, y) != back;
  return rows;
}

// The range is half open: (10, 28) looks at rows 10 to 27, one 18-pixel line.
bool AnyText(const std::vector<bool>& rows, int top, int bottom) {
  for (int y = std::max(0, top); y < std::min(bottom, kPanelHeight); ++y)
    if (rows[y]) return true;
  return false;
}

// Builds expected lines with the wide printf rules, where %s takes a UTF-16 string. The returned
// string is a copy, so the local buffer may go; the text has to fit 4096 characters with its
// terminator.
std::u16string Format(const WCHAR* format, ...) {
  WCHAR buffer[4096];
  va_list args;
  va_start(args, format);
  _vsnwprintf(buffer, 4096, format, args);
  va_end(args);
  return buffer;
}

// The overlay settings belong to the process, not to a layer, so they carry over from one test to
// the next. SetUp resets flags, location and colours but not the size; a test that changes the
// size must leave it at 400 by 200.
class Overlay : public ::testing::Test {
 protected:
  void SetUp() override {
    for (unsigned i = 0; i < DebugInfo::kFlagCount; ++i) SetDebugInfoFlag(i, 0);
    SetDebugInfoLocation(0, 0);
    SetDebugInfoColor(kText, kBack);
    panel_ = BackgroundLayer();
    ASSERT_NE(panel_, nullptr);
  }
  // Only turns flags on. The rest are off because SetUp cleared them, so a test that calls this
  // twice gets the union.
  void Flags(std::initializer_list<unsigned> on) {
    for (unsigned i : on) SetDebugInfoFlag(i, 1);
  }
  OwnedLayer panel_;
};

// ---------------------------------------------------------------------------
// Flags and settings

TEST_F(Overlay, FlagsExports) {
  // The steps build on each other: each row lists the state left by all steps so far, not by its
  // own call alone.
  struct Step {
    unsigned index;
    int value;
    int flags[8];  // GetDebugInfoFlag(0..7) after the step
  } steps[] = {
      {0, 1, {1, 0, 0, 0, 0, 0, 0, 0}},
      {7, 1, {1, 0, 0, 0, 0, 0, 0, 0}},   // no flag 7
      {2, 5, {1, 0, 1, 0, 0, 0, 0, 0}},   // stored as 1
      {6, -1, {1, 0, 1, 0, 0, 0, 1, 0}},
      {0, 0, {0, 0, 1, 0, 0, 0, 1, 0}},
      {UINT_MAX, 1, {0, 0, 1, 0, 0, 0, 1, 0}},
      {2, 0, {0, 0, 0, 0, 0, 0, 1, 0}},
  };
  // All eight indices are read after each step, so a write that spills into a neighbouring flag is
  // caught as well. Index 7 has no flag and reads 0.
  for (const Step& s : steps) {
    SetDebugInfoFlag(s.index, s.value);
    for (unsigned i = 0; i < 8; ++i)
      EXPECT_EQ(GetDebugInfoFlag(i), s.flags[i]) << "flag " << i << " after " << s.index << "=" << s.value;
  }
  EXPECT_EQ(GetDebugInfoFlag(UINT_MAX), 0);
}

// A size is taken only when both sides are within 1 to 4096, and a refused pair changes neither
// side: after 320x100, the call with 0x100 still leaves 320x100. The last case leaves 400x200 for
// the tests that follow.
TEST_F(Overlay, SizeRefusesAbsurdValuesAndKeepsThePrevious) {
  struct Case {
    int width, height;
    bool taken;
  } cases[] = {
      {320, 100, true},   {0, 100, false},        {100, 0, false},      {-1, 100, false},
      {100, -200, false}, {4097, 100, false},     {100, 4097, false},   {INT_MAX, INT_MAX, false},
      {INT_MIN, 5, false}, {4096, 4096, true},    {1, 1, true},         {400, 200, true},
  };
  // Expects the starting size, so this holds only if nothing earlier in the process has set
  // another one.
  int width = OverlayWidth(), height = OverlayHeight();
  EXPECT_EQ(width, 400);
  EXPECT_EQ(height, 200);
  for (const Case& c : cases) {
    SetDebugInfoSize(c.width, c.height);
    if (c.taken) {
      width = c.width;
      height = c.height;
    }
    EXPECT_EQ(OverlayWidth(), width) << c.width << "x" << c.height;
    EXPECT_EQ(OverlayHeight(), height) << c.width << "x" << c.height;
  }
}

// ---------------------------------------------------------------------------
// The engine information object

TEST(DebugInfoObject, StartsWithTheMeasuringTextTheFontAndTheFigures) {
  DebugInfo info;
  EXPECT_EQ(std::u16string(info.frameRateText), u"計測中です");
  for (unsigned i = 0; i < DebugInfo::kFlagCount; ++i) EXPECT_EQ(info.flags[i].load(), 0) << i;
  const LOGFONTW expected = OverlayFont();
  // Compares every byte, including the rest of the face name after its terminator. Both structures
  // must therefore be zeroed before they are filled, as OverlayFont does.
  EXPECT_EQ(std::memcmp(&info.overlayFont, &expected, sizeof expected), 0);
  EXPECT_EQ(info.memoryStatus.dwLength, 64u);
  EXPECT_GT(info.memoryStatus.ullTotalPhys, 0u);
  EXPECT_EQ(info.layers.ModuleCount(), 0u);
}

TEST(DebugInfoObject, MemoryFiguresInMegabytesByIndex) {
  DebugInfo info;
  // The indices give the three totals first, then the three available figures, each in the order
  // physical, page file, virtual. Bytes are divided by 2^20 and rounded down: 3 MB plus 5 bytes
  // gives 3, and one byte short of 1 MB gives 0. Indices past 5 give 0.
  info.memoryStatus.ullTotalPhys = 1ull << 30;             // 1024
  info.memoryStatus.ullTotalPageFile = (3ull << 20) + 5;   // 3
  info.memoryStatus.ullTotalVirtual = 1ull << 47;          // 134217728
  info.memoryStatus.ullAvailPhys = (1ull << 20) - 1;       // 0
  info.memoryStatus.ullAvailPageFile = 7ull << 20;         // 7
  info.memoryStatus.ullAvailVirtual = 9ull << 20;          // 9
  const uint64_t expected[] = {1024, 3, 134217728, 0, 7, 9, 0, 0};
  for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(info.GetMemoryMBytes(i), expected[i]) << i;
  EXPECT_EQ(info.GetMemoryMBytes(UINT_MAX), 0u);
  // A refresh zeroes the figures and reads them again.
  ASSERT_TRUE(info.UpdateMemoryStatus());
  EXPECT_EQ(info.memoryStatus.dwLength, 64u);
  MEMORYSTATUSEX now{};
  now.dwLength = sizeof now;
  ASSERT_TRUE(GlobalMemoryStatusEx(&now));
  // Only a total is compared with the second reading, since available memory can change between
  // the two calls.
  EXPECT_EQ(info.GetMemoryMBytes(0), now.ullTotalPhys >> 20);
}

TEST(DebugInfoObject, DrivesAsTheSystemStatesThemFoundInEitherCase) {
  DebugInfo info;
  const DWORD mask = GetLogicalDrives();
  // GetLogicalDrives sets one bit per drive letter, so the number of set bits is the number of
  // records expected.
  ASSERT_EQ(info.drives.size(), size_t(__builtin_popcount(mask)));
  // Indexed by the value GetDriveTypeW returns, 0 to 6. Each label is padded to 12 characters,
  // which keeps the columns after it aligned in the drive lines.
  static const WCHAR* const kLabels[] = {u"Unknown     ", u"NoRootDir   ", u"Removable   ",
                                         u"Fixed       ", u"NetWorkDrive", u"CD-ROM      ",
                                         u"RAMDisk     "};
  struct statvfs vfs;
  // The serial number and the longest name are expected to come from the file system of the
  // current directory, with the serial number cut to 32 bits.
  ASSERT_EQ(statvfs(".", &vfs), 0);
  struct Case {
    WCHAR letter;
    bool found;
  } cases[] = {{u'C', true}, {u'c', true}, {u'D', false}, {u'd', false}, {u'A', false}, {u':', false}};
  for (const Case& c : cases) {
    const DriveRecord* drive = info.FindDrive(c.letter);
    ASSERT_EQ(drive != nullptr, c.found) << char(c.letter);
    if (!drive) continue;
    // The stored root has no backslash, while GetDriveTypeW is asked with one.
    EXPECT_EQ(std::u16string(drive->root), u"C:");
    EXPECT_EQ(std::u16string(drive->typeText), kLabels[GetDriveTypeW(u"C:\\")]);
    EXPECT_EQ(drive->serialNumber, uint32_t(vfs.f_fsid));
    EXPECT_EQ(drive->maxComponentLength, uint32_t(vfs.f_namemax));
    EXPECT_NE(drive->fileSystemName[0], 0);
  }
}

// ---------------------------------------------------------------------------
// The panel

TEST_F(Overlay, NothingWithoutFlagZeroOrALayer) {
  // Every section but the frame rate's neighbour 2 is asked for, yet flag 0 decides alone: the
  // call returns false and leaves the layer untouched. With flag 0 on, a null layer gives false
  // too.
  Flags({1, 3, 4, 5, 6});
  EXPECT_FALSE(DrawDebugInfo(panel_.get()));
  EXPECT_FALSE(AnyText(TextRows(panel_.get()), 0, kPanelHeight));
  SetDebugInfoFlag(0, 1);
  EXPECT_FALSE(DrawDebugInfo(nullptr));
}

TEST_F(Overlay, FlagZeroAloneLeavesThePanelEmptyAndMovesIt) {
  SetDebugInfoLocation(30, 45);
  Flags({0});
  // The result says that the panel is to be shown, not that text was written, so an empty panel
  // still returns true.
  EXPECT_TRUE(DrawDebugInfo(panel_.get()));
  EXPECT_FALSE(AnyText(TextRows(panel_.get()), 0, kPanelHeight));
  EXPECT_EQ(panel_->GetX(panel_.get()), 30);
  EXPECT_EQ(panel_->GetY(panel_.get()), 45);
}

// A layer that gives no device context: no text, but the panel is still
// placed and reported drawn.
LayerInvokeProc BuiltinInvoke = nullptr;
// At namespace scope because Invoke is a plain function pointer and its replacement cannot carry
// state of its own.
int DeleteDcCalls = 0;
// Answers GetDC with no context, counts DeleteDC, and hands everything but GetDC on to the layer's
// own function, so the layer otherwise behaves as usual.
intptr_t InvokeWithoutDc(Layer* layer, const WCHAR* command, intptr_t p1, intptr_t p2) {
  if (std::u16string(command) == u"GetDC") return 0;
  if (std::u16string(command) == u"DeleteDC") ++DeleteDcCalls;
  return BuiltinInvoke(layer, command, p1, p2);
}

TEST_F(Overlay, ALayerWithoutAContextIsStillPlaced) {
  // Saved before the replacement goes in, since InvokeWithoutDc forwards through this pointer.
  BuiltinInvoke = panel_->Invoke;
  panel_->Invoke = &InvokeWithoutDc;
  DeleteDcCalls = 0;
  SetDebugInfoLocation(-20, 300);
  Flags({0, 1, 3, 4, 5, 6});
  EXPECT_TRUE(DrawDebugInfo(panel_.get()));
  // Put back before the pixels are read and the layer is destroyed.
  panel_->Invoke = BuiltinInvoke;
  EXPECT_EQ(DeleteDcCalls, 0) << "no context to give back";
  EXPECT_EQ(panel_->GetX(panel_.get()), -20);
  EXPECT_EQ(panel_->GetY(panel_.get()), 300);
  EXPECT_FALSE(AnyText(TextRows(panel_.get()), 0, kPanelHeight));
}

TEST_F(Overlay, FrameRateLineAtTenThenTheNextSectionAtFortySix) {
  // Lines are 18 pixels apart and a section is followed by one empty line: the frame rate at 10,
  // the empty line at 28, the next heading at 46.
  Flags({0, 1, 5});
  ASSERT_TRUE(DrawDebugInfo(panel_.get()));
  const OwnedLayer expected = Reference({
      {10, u"計測中です"},
      {46, u"Plugin Info"},
      {64, Format(u"Plugin Path     = \"%s\"", GetPluginPath())},
      {82, Format(u"Scripter Module = \"%s\"", GetScripterModule())},
      {100, Format(u"Sound Module    = \"%s\"", GetSoundModule())},
  });
  EXPECT_TRUE(SameRows(panel_.get(), expected.get(), 0, kPanelHeight));
  const auto rows = TextRows(panel_.get());
  EXPECT_TRUE(AnyText(rows, 10, 28));
  EXPECT_FALSE(AnyText(rows, 0, 10));
  EXPECT_FALSE(AnyText(rows, 30, 46)) << "nothing between the frame rate and the next section";
}

TEST_F(Overlay, MemorySectionAtTenWithoutTheFrameRate) {
  Flags({0, 3});
  ASSERT_TRUE(DrawDebugInfo(panel_.get()));
  MEMORYSTATUSEX now{};
  now.dwLength = sizeof now;
  ASSERT_TRUE(GlobalMemoryStatusEx(&now));
  // Every label, compared; the totals do not move while the test runs, so
  // their figures are compared too; the available figures do move: their
  // columns are only checked for text.
  const int32_t figures[] = {int32_t(now.ullTotalPhys >> 20), int32_t(now.ullAvailPhys >> 20),
                             int32_t(now.ullTotalPageFile >> 20), int32_t(now.ullAvailPageFile >> 20),
                             int32_t(now.ullTotalVirtual >> 20), int32_t(now.ullAvailVirtual >> 20)};
  const OwnedLayer expected = Reference({
      {10, u"System Memory"},
      {28, Format(u"  Total Physical Memory     : %6ldMByte", figures[0])},
      {46, Format(u"  Available Physical Memory : %6ldMByte", figures[1])},
      {64, Format(u"  Total Page File           : %6ldMByte", figures[2])},
      {82, Format(u"  Available Total Page File : %6ldMByte", figures[3])},
      {100, Format(u"  Total Virtual Memory      : %6ldMByte", figures[4])},
      {118, Format(u"  Available Virtual Memory  : %6ldMByte", figures[5])},
  });
  // The text before each figure is 30 characters, so the figure field starts at 13 + 30 * 9 = 283.
  // Columns 250 to 289 are left out of both comparisons.
  constexpr int kLabelEnd = 250, kFigureStart = 290;  // 9-pixel characters from x 13
  EXPECT_TRUE(SameRows(panel_.get(), expected.get(), 0, kPanelHeight, 0, kLabelEnd));
  // These are the lines with totals. Only the inner rows are compared, 32 to 43 for the line at
  // 28, to keep clear of the neighbouring lines, whose available figures may have changed.
  for (int top : {28, 64, 100})
    EXPECT_TRUE(SameRows(panel_.get(), expected.get(), top + 4, top + 16, kFigureStart, kPanelWidth))
        << top;
  const auto rows = TextRows(panel_.get());
  for (int top : {46, 82, 118}) EXPECT_TRUE(AnyText(rows, top, top + 18)) << top;
  EXPECT_FALSE(AnyText(rows, 0, 10));
  EXPECT_FALSE(AnyText(rows, 140, kPanelHeight)) << "the section ends after six figures";
}

TEST_F(Overlay, DriveSectionOneLinePerDrive) {
  Flags({0, 4, 5});
  ASSERT_TRUE(DrawDebugInfo(panel_.get()));
  DebugInfo info;  // the same drives, enumerated again
  const DriveRecord* c = info.FindDrive(u'C');
  ASSERT_NE(c, nullptr);
  // The layout assumes that C is the only drive; another one would push the next section down by
  // 18 pixels. The serial number is split into halves, so 0x1234ABCD prints as 1234-ABCD.
  const OwnedLayer expected = Reference({
      {10, u"Strage Drive"},
      {28, Format(u"%s %s Vol: %s Sn: %04X-%04X Max: %d Sys: %s", c->root, c->typeText, c->volumeName,
                  c->serialNumber >> 16, c->serialNumber & 0xFFFF, int(c->maxComponentLength),
                  c->fileSystemName)},
      // one drive line, an empty line, then the next section
      {64, u"Plugin Info"},
  });
  // Stops at row 82, because the lines under the "Plugin Info" heading are not in the reference.
  EXPECT_TRUE(SameRows(panel_.get(), expected.get(), 0, 82));
}

TEST_F(Overlay, LayerSectionOneLinePerModuleAfterTheBuiltInOne) {
  Flags({0, 5, 6});
  LayerRegistry& registry = GetLayerRegistry();
  // The numbering and the counts below hold only if no earlier test has left a plug-in loaded.
  ASSERT_EQ(registry.ModuleCount(), 0u);
  auto layerLine = [](int type, int live, int made, const WCHAR* id) {
    return Format(u"Layer type %2d : cur %3d; total %3d; \"%s\"", type, live, made, id);
  };
  // No plug-in loaded: the built-in line alone, after the module section
  // (which ends 36 pixels below its last line).
  int live = registry.BuiltinLive(), made = registry.BuiltinCreated();
  ASSERT_TRUE(DrawDebugInfo(panel_.get()));
  {
    const OwnedLayer expected = Reference({
        {100, u"Layer Info"},
        {118, layerLine(0, live, made, u"Velmoria.Quellwater.DefaultLayer.1")},
    });
    // The module section has its heading at 10 and its last line at 64, so this section starts at
    // 64 + 36 = 100. The rows above are not in the reference and are skipped.
    EXPECT_TRUE(SameRows(panel_.get(), expected.get(), 100, kPanelHeight));
  }

  // Two plug-ins loaded: numbered 1 and 2 in the order they were loaded,
  // each with its own counts and class identifier.
  OwnedLayer a(CreateLayer(kWideLayer, 0, 0, 4, 4));
  OwnedLayer b(CreateLayer(kTestLayer, 0, 0, 4, 4));
  OwnedLayer b2(CreateLayer(kTestLayer, 0, 0, 4, 4));
  ASSERT_TRUE(a && b && b2);
  // Separates the two counts: TestLayer has made two layers and one is left, so its line must read
  // cur 1, total 2.
  b2.reset();
  ASSERT_EQ(registry.ModuleCount(), 2u);
  // Without the module section the layer section moves up to 10, which leaves room for all three
  // module lines.
  SetDebugInfoFlag(5, 0);
  // A fresh panel, so that text from the first drawing cannot show through. It is a built-in layer
  // itself, so the built-in counts are read again after it is made.
  OwnedLayer panel = BackgroundLayer();
  live = registry.BuiltinLive();
  made = registry.BuiltinCreated();
  ASSERT_TRUE(DrawDebugInfo(panel.get()));
  const OwnedLayer expected = Reference({
      {10, u"Layer Info"},
      {28, layerLine(0, live, made, u"Velmoria.Quellwater.DefaultLayer.1")},
      {46, layerLine(1, 1, 1, u"Dawnlace.Test.WideLayer")},
      {64, layerLine(2, 1, 2, u"Dawnlace.Test.TestLayer")},
  });
  EXPECT_TRUE(SameRows(panel.get(), expected.get(), 0, kPanelHeight));
}

TEST_F(Overlay, TextAndColoursFollowTheSettings) {
  SetDebugInfoColor(0xFFFF0000u, kBack);
  Flags({0, 1});
  ASSERT_TRUE(DrawDebugInfo(panel_.get()));
  bool red = false;
  // Edge pixels of the glyphs may be blended with the background, so one exact match anywhere in
  // the first line is enough.
  for (int y = 10; y < 28 && !red; ++y)
    for (int x = 10; x < kPanelWidth && !red; ++x) red = Pixel(panel_.get(), x, y) == 0xFFFF0000u;
  EXPECT_TRUE(red) << "fully covered text pixels are in the text colour";
}

}  // namespace
