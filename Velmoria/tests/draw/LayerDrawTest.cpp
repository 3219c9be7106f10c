#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>
#include <gdiplus.h>

#include <velmoria/Layers.h>

#include "MemoryHandle.h"
#include "builtin/DefaultLayer.h"

namespace {

class GdiplusEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input, nullptr), Gdiplus::Ok);
  }
  void TearDown() override { Gdiplus::GdiplusShutdown(token_); }

 private:
  ULONG_PTR token_ = 0;
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new GdiplusEnvironment);

struct LayerDeleter {
  void operator()(Layer* l) const {
    if (l) l->Release(l);
  }
};
using LayerPtr = std::unique_ptr<Layer, LayerDeleter>;
LayerPtr Make(int w, int h, int x = 0, int y = 0) { return LayerPtr(CreateDefaultLayer(x, y, w, h)); }

uint32_t* Row(Layer* l, int y) {
  return reinterpret_cast<uint32_t*>(
      reinterpret_cast<uint8_t**>(l->Invoke(l, u"GetLineBuffer", 0, 0))[y]);
}

// A built-in layer that records the commands and draws it receives and may
// answer "FillRect" and "SetImage" itself, like a plug-in's layer.
struct RecordingLayer {
  DefaultLayerRecord record;
  std::vector<std::u16string> commands;
  std::vector<std::vector<int>> draws;
  intptr_t fillAnswer = 0;
  intptr_t setImageAnswer = 0;
  LayerInvokeProc builtinInvoke = nullptr;

  static RecordingLayer* Of(Layer* l) { return reinterpret_cast<RecordingLayer*>(l); }
  Layer* layer() { return &record.layer; }

  RecordingLayer(int w, int h) {
    InitDefaultTemplate(layer());
    builtinInvoke = record.layer.Invoke;
    record.layer.SetSize(layer(), w, h);
    record.layer.Invoke = [](Layer* l, const WCHAR* c, intptr_t p1, intptr_t p2) -> intptr_t {
      RecordingLayer* r = Of(l);
      r->commands.emplace_back(c);
      if (r->commands.back() == u"FillRect") return r->fillAnswer;
      if (r->commands.back() == u"SetImage") return r->setImageAnswer;
      return r->builtinInvoke(l, c, p1, p2);
    };
    record.layer.Draw = [](Layer* l, Layer* d, int dx, int dy, int dw, int dh, int sx, int sy,
                           int sw, int sh) {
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

TEST(LoadImageLayerFromStreamExport, ReportedSizeBeyondTheBytesStillDecodesWhatWasRead) {
  std::ifstream f(std::string(GDI_TEST_IMAGES) + "/alpha.png", std::ios::binary);
  MemoryHandle png;
  png.bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  png.reportedSize = int64_t(png.bytes.size()) * 3;
  LayerPtr l = Make(1, 1);
  ASSERT_EQ(LoadImageLayerFromStream(l.get(), &png), 1);
  EXPECT_EQ(l->GetWidth(l.get()), 70);
  EXPECT_EQ(l->GetHeight(l.get()), 46);
  // Column 0 of the picture is fully transparent; the last one nearly opaque.
  EXPECT_EQ(Row(l.get(), 10)[0] >> 24, 0u);
  EXPECT_GE(Row(l.get(), 10)[69] >> 24, 250u);
}

}  // namespace
