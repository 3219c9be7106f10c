#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <new>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>
#include <gdiplus.h>

#include <velmoria/Layers.h>

#include <testsupport/GdiplusEnvironment.h>
#include <testsupport/Layers.h>

#include "MemoryHandle.h"
#include "builtin/DefaultLayer.h"

namespace {

using testsupport::LayerPtr;
LayerPtr Make(int w, int h, int x = 0, int y = 0) { return LayerPtr(CreateDefaultLayer(x, y, w, h)); }

uint32_t* Row(Layer* l, int y) { return testsupport::LayerRow(l, y); }

// A built-in layer that records the commands and draws it receives and may
// answer "FillRect" and "SetImage" itself, like a plug-in's layer.
struct RecordingLayer {
  DefaultLayerRecord record;
  std::vector<std::u16string> commands;
  std::vector<std::vector<int>> draws;
  intptr_t fillAnswer = 0;
  intptr_t setImageAnswer = 0;
  LayerInvokeProc builtinInvoke = nullptr;
  LayerSetSizeProc builtinSetSize = nullptr;
  // A slot that throws, as a plug-in's layer out of memory may: a command
  // name, "Draw" or "SetSize". `thrown` counts the throws.
  std::u16string throwIn;
  int thrown = 0;
  void ThrowIf(const std::u16string& slot) {
    if (slot != throwIn) return;
    ++thrown;
    throw std::bad_alloc();
  }

  static RecordingLayer* Of(Layer* l) { return reinterpret_cast<RecordingLayer*>(l); }
  Layer* layer() { return &record.layer; }

  RecordingLayer(int w, int h) {
    InitDefaultTemplate(layer());
    builtinInvoke = record.layer.Invoke;
    builtinSetSize = record.layer.SetSize;
    record.layer.SetSize(layer(), w, h);
    record.layer.SetSize = [](Layer* l, int w, int h) {
      Of(l)->ThrowIf(u"SetSize");
      Of(l)->builtinSetSize(l, w, h);
    };
    record.layer.Invoke = [](Layer* l, const WCHAR* c, intptr_t p1, intptr_t p2) -> intptr_t {
      RecordingLayer* r = Of(l);
      r->commands.emplace_back(c);
      r->ThrowIf(c);
      if (r->commands.back() == u"FillRect") return r->fillAnswer;
      if (r->commands.back() == u"SetImage") return r->setImageAnswer;
      return r->builtinInvoke(l, c, p1, p2);
    };
    record.layer.Draw = [](Layer* l, Layer* d, int dx, int dy, int dw, int dh, int sx, int sy,
                           int sw, int sh) {
      Of(l)->ThrowIf(u"Draw");
      Of(l)->draws.push_back({dx, dy, dw, dh, sx, sy, sw, sh});
      return 1;
    };
  }
  ~RecordingLayer() { record.layer.Release(layer()); }
};

TEST(DrawExports, RectanglesOfEachMember) {
  RecordingLayer src(30, 20);
  LayerPtr dst = Make(8, 8);
  src.layer()->SetPosition(src.layer(), 3, 4);
  DrawLayer(dst.get(), src.layer());
  DrawLayerXY(dst.get(), src.layer(), -5, 6);
  DrawLayerXYWH(dst.get(), src.layer(), 1, 2, 3, 4, 5, 6, 7, 8);
  ASSERT_EQ(src.draws.size(), 3u);
  EXPECT_EQ(src.draws[0], (std::vector<int>{3, 4, 30, 20, 0, 0, 30, 20}));
  EXPECT_EQ(src.draws[1], (std::vector<int>{-5, 6, 30, 20, 0, 0, 30, 20}));
  EXPECT_EQ(src.draws[2], (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  // The alpha variants leave their alpha on the source.
  DrawLayerAlpha(dst.get(), src.layer(), 128);
  EXPECT_EQ(src.layer()->GetAlpha(src.layer()), 128);
  DrawLayerXYAlpha(dst.get(), src.layer(), 0, 0, 7);
  EXPECT_EQ(src.layer()->GetAlpha(src.layer()), 7);
  DrawLayerXYWHAlpha(dst.get(), src.layer(), 0, 0, 1, 1, 0, 0, 1, 1, 9);
  EXPECT_EQ(src.layer()->GetAlpha(src.layer()), 9);
  EXPECT_EQ(src.draws.size(), 6u);
  // An invisible source is not drawn (nor its alpha changed); null layers do nothing.
  src.layer()->SetVisible(src.layer(), 0);
  DrawLayer(dst.get(), src.layer());
  DrawLayerAlpha(dst.get(), src.layer(), 1);
  DrawLayerXYWH(dst.get(), src.layer(), 0, 0, 1, 1, 0, 0, 1, 1);
  EXPECT_EQ(src.draws.size(), 6u);
  EXPECT_EQ(src.layer()->GetAlpha(src.layer()), 9);
  src.layer()->SetVisible(src.layer(), 1);
  DrawLayer(nullptr, src.layer());
  DrawLayer(dst.get(), nullptr);
  EXPECT_EQ(src.draws.size(), 6u);
}

TEST(DrawExports, DrawOfBuiltInLayersGoesThroughTheirDrawSlot) {
  LayerPtr src = Make(2, 2, 1, 1), dst = Make(4, 4);
  for (int y = 0; y < 2; ++y) Row(src.get(), y)[0] = Row(src.get(), y)[1] = 0xFF336699;
  DrawLayer(dst.get(), src.get());
  EXPECT_EQ(Row(dst.get(), 1)[1], 0xFF336699u);
  EXPECT_EQ(Row(dst.get(), 2)[2], 0xFF336699u);
  EXPECT_EQ(Row(dst.get(), 0)[0], 0u);
  EXPECT_EQ(Row(dst.get(), 3)[3], 0u);
}

TEST(FillRectLayerExport, LayerAnswerOrGdiplusFill) {
  RecordingLayer texture(4, 4);
  texture.fillAnswer = 1;
  RECT r{0, 0, 2, 2};
  EXPECT_EQ(FillRectLayer(texture.layer(), &r, 0xFF0000FF), 1);
  EXPECT_EQ(texture.commands, (std::vector<std::u16string>{u"FillRect"}));  // no GetDC: no GDI+
  EXPECT_EQ(Row(texture.layer(), 0)[0], 0u);

  LayerPtr builtin = Make(4, 3);
  EXPECT_EQ(FillRectLayer(builtin.get(), nullptr, 0x80808080), 1);  // a GDI+ fill that worked
  EXPECT_EQ(Row(builtin.get(), 2)[3], 0x80404040u);  // premultiplied
  EXPECT_EQ(FillRectLayer(builtin.get(), &r, 0xFF112233), 1);
  EXPECT_EQ(Row(builtin.get(), 1)[1], 0xFF112233u);
  EXPECT_EQ(Row(builtin.get(), 2)[2], 0x80404040u);
  LayerPtr empty = Make(0, 0);
  EXPECT_EQ(FillRectLayer(empty.get(), nullptr, 0xFFFFFFFF), 0);
  EXPECT_EQ(FillRectLayer(nullptr, nullptr, 0xFFFFFFFF), 0);
}

TEST(LoadImageLayerExport, MoviesOnlyAskTheLayer) {
  RecordingLayer layer(1, 1);
  EXPECT_EQ(LoadImageLayer(layer.layer(), u"movie/op.mpg"), 0);
  EXPECT_EQ(layer.commands, (std::vector<std::u16string>{u"SetImage"}));
  layer.setImageAnswer = 1;
  EXPECT_EQ(LoadImageLayer(layer.layer(), u"movie/op.AVI"), 1);
  EXPECT_EQ(LoadImageLayer(layer.layer(), u"bg/a.PNG"), 1);  // the layer loaded it itself
  layer.setImageAnswer = 0;
  layer.commands.clear();
  EXPECT_EQ(LoadImageLayer(layer.layer(), u"text.txt"), 0);
  EXPECT_EQ(layer.commands, (std::vector<std::u16string>{u"SetImage"}));
  EXPECT_EQ(LoadImageLayer(nullptr, u"a.png"), 0);
  EXPECT_EQ(LoadImageLayer(layer.layer(), nullptr), 0);
}

// A 120 × 90 layer whose pixel (x, y) is 0xAA000000 | y << 8 | x.
LayerPtr PatternLayer() {
  LayerPtr l = Make(120, 90);
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 120; ++x) Row(l.get(), y)[x] = 0xAA000000u | uint32_t(y) << 8 | uint32_t(x);
  return l;
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

TEST(SaveImageLayerToStreamExport, BmpBytesOf120x90) {
  LayerPtr l = PatternLayer();
  MemoryHandle out;
  ASSERT_EQ(SaveImageLayerToStream(l.get(), &out), 1);
  const std::vector<uint8_t>& b = out.bytes;
  ASSERT_EQ(b.size(), 43254u);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(U32(b, 2), 43254u);   // file size
  EXPECT_EQ(U32(b, 6), 0u);       // reserved
  EXPECT_EQ(U32(b, 10), 54u);     // pixel offset
  EXPECT_EQ(U32(b, 14), 40u);     // header size
  EXPECT_EQ(U32(b, 18), 120u);    // width
  EXPECT_EQ(U32(b, 22), 90u);     // height, positive: bottom-up
  EXPECT_EQ(b[26] | b[27] << 8, 1);   // planes
  EXPECT_EQ(b[28] | b[29] << 8, 32);  // bits per pixel
  for (size_t at = 30; at < 54; at += 4) EXPECT_EQ(U32(b, at), 0u) << at;
  // The first stored row is the layer's bottom row, pixels as stored.
  EXPECT_EQ(U32(b, 54), 0xAA000000u | 89u << 8);
  EXPECT_EQ(U32(b, 54 + 119 * 4), 0xAA000000u | 89u << 8 | 119u);
  EXPECT_EQ(U32(b, 43254 - 4), 0xAA000000u | 119u);  // last: top row, last pixel
}

TEST(SaveImageLayerToStreamExport, RefusalsAndShortWrites) {
  LayerPtr l = PatternLayer();
  MemoryHandle out;
  out.writeLimit = 1000;  // the medium fills up
  EXPECT_EQ(SaveImageLayerToStream(l.get(), &out), 0);
  EXPECT_EQ(SaveImageLayerToStream(nullptr, &out), 0);
  EXPECT_EQ(SaveImageLayerToStream(l.get(), nullptr), 0);
  // A size whose bytes do not fit the 32-bit file-size field.
  RecordingLayer huge(1, 1);
  huge.record.layer.head.width = 40000;
  huge.record.layer.head.height = 40000;
  MemoryHandle out2;
  EXPECT_EQ(SaveImageLayerToStream(huge.layer(), &out2), 0);
  EXPECT_TRUE(out2.bytes.empty());
  // A layer without pixels: a meaningful header and zero pixels.
  LayerPtr empty = Make(3, 0);
  MemoryHandle out3;
  EXPECT_EQ(SaveImageLayerToStream(empty.get(), &out3), 1);
  EXPECT_EQ(out3.bytes.size(), 54u);
}

TEST(LoadImageLayerFromStreamExport, RoundTripOfABmpFollowedByASaveBlock) {
  LayerPtr saved = PatternLayer();
  MemoryHandle file;
  ASSERT_EQ(SaveImageLayerToStream(saved.get(), &file), 1);
  for (int i = 0; i < 512; ++i) file.bytes.push_back(uint8_t(i * 7));  // the save block
  // The load screens read the first six bytes, then hand the stream over;
  // GetSize of a game-folder file puts the position back at 0.
  file.position = 6;
  LayerPtr loaded = Make(1, 1);
  ASSERT_EQ(LoadImageLayerFromStream(loaded.get(), &file), 1);
  ASSERT_EQ(loaded->GetWidth(loaded.get()), 120);
  ASSERT_EQ(loaded->GetHeight(loaded.get()), 90);
  for (int y = 0; y < 90; y += 11)
    for (int x = 0; x < 120; x += 7)
      EXPECT_EQ(Row(loaded.get(), y)[x], 0xFF000000u | uint32_t(y) << 8 | uint32_t(x)) << x << "," << y;
}

TEST(LoadImageLayerFromStreamExport, FailuresLeaveTheLayerAsItWas) {
  LayerPtr l = Make(5, 4);
  Row(l.get(), 3)[4] = 0x12345678;
  // A memory stream keeps its position: from byte 6 the header is gone.
  LayerPtr saved = PatternLayer();
  MemoryHandle file;
  SaveImageLayerToStream(saved.get(), &file);
  file.rewindOnGetSize = false;
  file.position = 6;
  EXPECT_EQ(LoadImageLayerFromStream(l.get(), &file), 0);
  // Fewer bytes than reported: only those are decoded (the pixels are cut short).
  MemoryHandle shortFile;
  shortFile.bytes.assign(file.bytes.begin(), file.bytes.begin() + 20000);
  shortFile.reportedSize = int64_t(file.bytes.size());
  EXPECT_EQ(LoadImageLayerFromStream(l.get(), &shortFile), 0);
  MemoryHandle nothing;
  EXPECT_EQ(LoadImageLayerFromStream(l.get(), &nothing), 0);
  EXPECT_EQ(l->GetWidth(l.get()), 5);
  EXPECT_EQ(l->GetHeight(l.get()), 4);
  EXPECT_EQ(Row(l.get(), 3)[4], 0x12345678u);
  EXPECT_EQ(LoadImageLayerFromStream(nullptr, &nothing), 0);
  EXPECT_EQ(LoadImageLayerFromStream(l.get(), nullptr), 0);
}

// A 3 × 2 RGBA PNG; both rows are (0x102030, alpha 0), (0xFF0000, alpha 128),
// (0x112233, alpha 255).
const uint8_t kAlphaPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x9D, 0x74, 0x66,
    0x1A, 0x00, 0x00, 0x00, 0x18, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0x63, 0x10, 0x50, 0x30, 0x60,
    0xF8, 0xCF, 0xC0, 0xD0, 0x20, 0xA8, 0x64, 0xFC, 0x9F, 0x01, 0x99, 0x03, 0x00, 0x4B, 0x9C, 0x06,
    0x89, 0x25, 0x7A, 0x7F, 0x32, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

TEST(LoadImageLayerFromStreamExport, ReportedSizeBeyondTheBytesStillDecodesWhatWasRead) {
  MemoryHandle png;
  png.bytes.assign(std::begin(kAlphaPng), std::end(kAlphaPng));
  png.reportedSize = int64_t(png.bytes.size()) * 3;
  LayerPtr l = Make(1, 1);
  ASSERT_EQ(LoadImageLayerFromStream(l.get(), &png), 1);
  EXPECT_EQ(l->GetWidth(l.get()), 3);
  EXPECT_EQ(l->GetHeight(l.get()), 2);
  // Drawn over the fresh (zero) layer: premultiplied source-over.
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(Row(l.get(), y)[0], 0u);
    EXPECT_EQ(Row(l.get(), y)[1], 0x80800000u);
    EXPECT_EQ(Row(l.get(), y)[2], 0xFF112233u);
  }
}

// A 4 × 3 RGB PNG, whole and with right checksums, whose compressed rows
// are damaged (a block of a kind that does not exist): it is refused only
// when its rows are decoded.
std::vector<uint8_t> PngWithDamagedRows() {
  auto crc = [](const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
      c ^= p[i];
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
  };
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  auto chunk = [&](const char* type, std::vector<uint8_t> data) {
    const uint32_t n = uint32_t(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(uint8_t(n >> shift));
    data.insert(data.begin(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    const uint32_t c = crc(data.data(), data.size());
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(uint8_t(c >> shift));
  };
  chunk("IHDR", {0, 0, 0, 4, 0, 0, 0, 3, 8, 2, 0, 0, 0});
  chunk("IDAT", {0x78, 0x01, 0x07, 0x00, 0x00, 0x00});
  chunk("IEND", {});
  return png;
}

// Loading into a built-in layer that already has the picture's size: only
// the new picture shows, whether it covers every pixel, lets the cleared
// layer show through, or fails in its rows.
TEST(LoadImageLayerFromStreamExport, ASameSizeLayerShowsNothingOfItsOldPixels) {
  constexpr uint32_t kOld = 0x12345678;
  // Built-in layers of the engine's own making, as the game has them.
  struct Destroy {
    void operator()(Layer* l) const { DestroyLayer(l); }
  };
  using EngineLayer = std::unique_ptr<Layer, Destroy>;
  auto Make = [](int w, int h) {
    EngineLayer l(CreateLayer(u"", 0, 0, w, h));
    EXPECT_NE(l, nullptr);
    EXPECT_TRUE(IsDefaultLayer(l.get()));
    return l;
  };
  auto fill = [](Layer* l, int w, int h) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) Row(l, y)[x] = kOld;
  };
  // Opaque: every pixel is the picture's.
  LayerPtr saved = PatternLayer();
  MemoryHandle bmp;
  ASSERT_EQ(SaveImageLayerToStream(saved.get(), &bmp), 1);
  EngineLayer l = Make(120, 90);
  fill(l.get(), 120, 90);
  ASSERT_EQ(LoadImageLayerFromStream(l.get(), &bmp), 1);
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 120; ++x)
      ASSERT_EQ(Row(l.get(), y)[x], 0xFF000000u | uint32_t(y) << 8 | uint32_t(x)) << x << "," << y;
  // With alpha: drawn over a cleared layer.
  MemoryHandle png;
  png.bytes.assign(std::begin(kAlphaPng), std::end(kAlphaPng));
  l = Make(3, 2);
  fill(l.get(), 3, 2);
  ASSERT_EQ(LoadImageLayerFromStream(l.get(), &png), 1);
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(Row(l.get(), y)[0], 0u);
    EXPECT_EQ(Row(l.get(), y)[1], 0x80800000u);
    EXPECT_EQ(Row(l.get(), y)[2], 0xFF112233u);
  }
  // Rows that fail to decode: a failure, and the old pixels are gone.
  MemoryHandle damaged;
  damaged.bytes = PngWithDamagedRows();
  l = Make(4, 3);
  fill(l.get(), 4, 3);
  EXPECT_EQ(LoadImageLayerFromStream(l.get(), &damaged), 0);
  EXPECT_EQ(l->GetWidth(l.get()), 4);
  EXPECT_EQ(l->GetHeight(l.get()), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_NE(Row(l.get(), y)[x], kOld) << x << "," << y;
}

// A stream whose Read or Write throws, as a plug-in's stream out of memory may.
struct ThrowingHandle : MemoryHandle {
  ThrowingHandle() {
    Read = [](StreamHandle*, void*, uint32_t) -> uint32_t { throw std::bad_alloc(); };
    Write = [](StreamHandle*, const void*, uint32_t) -> uint32_t { throw std::bad_alloc(); };
  }
};

// Whatever a layer's or a stream's slot throws, each export returns its
// failure value: no exception leaves the engine.
TEST(ExportGuards, AThrowingSlotGivesTheFailureValue) {
  LayerPtr saved = PatternLayer();
  MemoryHandle image;
  ASSERT_EQ(SaveImageLayerToStream(saved.get(), &image), 1);
  LayerPtr target = Make(4, 4);
  ThrowingHandle throwingStream;
  throwingStream.bytes = image.bytes;

  struct Case {
    const char* what;
    std::u16string slot;  // of the recording layer; empty: the stream throws
    std::function<int(RecordingLayer&)> call;
  };
  const RECT r{0, 0, 2, 2};
  const std::vector<Case> cases = {
      {"DrawLayer", u"Draw", [&](RecordingLayer& l) { DrawLayer(target.get(), l.layer()); return 0; }},
      {"DrawLayerAlpha", u"Draw",
       [&](RecordingLayer& l) { DrawLayerAlpha(target.get(), l.layer(), 9); return 0; }},
      {"DrawLayerXY", u"Draw",
       [&](RecordingLayer& l) { DrawLayerXY(target.get(), l.layer(), 1, 1); return 0; }},
      {"DrawLayerXYAlpha", u"Draw",
       [&](RecordingLayer& l) { DrawLayerXYAlpha(target.get(), l.layer(), 1, 1, 9); return 0; }},
      {"DrawLayerXYWH", u"Draw",
       [&](RecordingLayer& l) { DrawLayerXYWH(target.get(), l.layer(), 0, 0, 1, 1, 0, 0, 1, 1); return 0; }},
      {"DrawLayerXYWHAlpha", u"Draw",
       [&](RecordingLayer& l) {
         DrawLayerXYWHAlpha(target.get(), l.layer(), 0, 0, 1, 1, 0, 0, 1, 1, 9);
         return 0;
       }},
      {"FillRectLayer asking the layer", u"FillRect",
       [&](RecordingLayer& l) { return FillRectLayer(l.layer(), &r, 0xFF000000); }},
      {"FillRectLayer on its device context", u"GetDC",
       [&](RecordingLayer& l) { return FillRectLayer(l.layer(), &r, 0xFF000000); }},
      {"LoadImageLayer", u"SetImage",
       [&](RecordingLayer& l) { return LoadImageLayer(l.layer(), u"bg/a.png"); }},
      {"LoadImageLayerFromStream resizing", u"SetSize",
       [&](RecordingLayer& l) { image.position = 0; return LoadImageLayerFromStream(l.layer(), &image); }},
      {"LoadImageLayerFromStream drawing", u"GetDC",
       [&](RecordingLayer& l) { image.position = 0; return LoadImageLayerFromStream(l.layer(), &image); }},
      {"LoadImageLayerFromStream reading", u"",
       [&](RecordingLayer& l) { return LoadImageLayerFromStream(l.layer(), &throwingStream); }},
      {"SaveImageLayerToStream locking", u"Lock",
       [&](RecordingLayer& l) { MemoryHandle out; return SaveImageLayerToStream(l.layer(), &out); }},
      {"SaveImageLayerToStream writing", u"",
       [&](RecordingLayer& l) { return SaveImageLayerToStream(l.layer(), &throwingStream); }},
  };
  for (const Case& c : cases) {
    RecordingLayer layer(4, 4);
    layer.throwIn = c.slot;
    int result = -1;
    EXPECT_NO_THROW(result = c.call(layer)) << c.what;
    EXPECT_EQ(result, 0) << c.what;
    if (!c.slot.empty()) {
      EXPECT_EQ(layer.thrown, 1) << c.what << ": the slot was not reached";
    }
    // Whatever was taken is given back: the layer's device context is free again.
    layer.throwIn.clear();
    EXPECT_EQ(FillRectLayer(layer.layer(), &r, 0xFF010203), 1) << c.what;
  }
}

// The BMP writer reads no more than the layer's real pixels, whatever size
// the layer reports: the rest of the image is zero.
TEST(SaveImageLayerToStreamExport, CopyIsBoundedByTheRealRows) {
  // A built-in layer of 4 × 3 pixels whose head claims 6 × 5.
  LayerPtr l = Make(4, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) Row(l.get(), y)[x] = 0xAA000000u | uint32_t(y) << 8 | uint32_t(x);
  l->head.width = 6;
  l->head.height = 5;
  MemoryHandle out;
  ASSERT_EQ(SaveImageLayerToStream(l.get(), &out), 1);
  ASSERT_EQ(out.bytes.size(), 54u + 6 * 5 * 4);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      const uint32_t want = (y < 3 && x < 4) ? 0xAA000000u | uint32_t(y) << 8 | uint32_t(x) : 0u;
      EXPECT_EQ(U32(out.bytes, 54 + (size_t(4 - y) * 6 + x) * 4), want) << x << "," << y;
    }
}

// A locked layer (as a texture layer is) whose rows are 4 pixels apart
// while it claims a width of 6: each row is read up to its pitch only.
struct NarrowLockedLayer {
  Layer layer{};
  uint32_t pixels[3 * 4 + 2];  // three rows of 4, then bytes that belong to nobody
  uint8_t* rows[3];
  static NarrowLockedLayer* Of(Layer* l) { return reinterpret_cast<NarrowLockedLayer*>(l); }

  NarrowLockedLayer() {
    layerhead::InstallAccessors(&layer);
    layerhead::Initialize(&layer);
    layer.head.width = 6;
    layer.head.height = 3;
    for (int i = 0; i < 14; ++i) pixels[i] = i < 12 ? 0xFF000000u | uint32_t(i) : 0xDEADBEEFu;
    for (int y = 0; y < 3; ++y) rows[y] = reinterpret_cast<uint8_t*>(&pixels[y * 4]);
    layer.Invoke = [](Layer* l, const WCHAR* c, intptr_t p1, intptr_t) -> intptr_t {
      if (IsLayerCommand(c, u"Lock")) {
        if (p1) *reinterpret_cast<int*>(p1) = 16;
        return reinterpret_cast<intptr_t>(Of(l)->pixels);
      }
      if (IsLayerCommand(c, u"GetLineBuffer")) return reinterpret_cast<intptr_t>(Of(l)->rows);
      if (IsLayerCommand(c, u"Unlock")) return 1;
      return 0;
    };
  }
};
static_assert(offsetof(NarrowLockedLayer, layer) == 0);

TEST(SaveImageLayerToStreamExport, CopyIsBoundedByTheReportedPitch) {
  NarrowLockedLayer l;
  MemoryHandle out;
  ASSERT_EQ(SaveImageLayerToStream(&l.layer, &out), 1);
  ASSERT_EQ(out.bytes.size(), 54u + 6 * 3 * 4);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) {
      const uint32_t want = x < 4 ? 0xFF000000u | uint32_t(y * 4 + x) : 0u;
      EXPECT_EQ(U32(out.bytes, 54 + (size_t(2 - y) * 6 + x) * 4), want) << x << "," << y;
    }
}

}  // namespace
