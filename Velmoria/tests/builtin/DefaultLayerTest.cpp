#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include <testsupport/Layers.h>

#include "builtin/DefaultLayer.h"

namespace {

using testsupport::LayerPtr;

LayerPtr Make(int w, int h, int x = 0, int y = 0) { return LayerPtr(CreateDefaultLayer(x, y, w, h)); }

uint32_t* Rows(Layer* l, int y) { return testsupport::LayerRow(l, y); }

void Fill(Layer* l, uint32_t v) {
  for (int y = 0; y < l->GetHeight(l); ++y)
    for (int x = 0; x < l->GetWidth(l); ++x) Rows(l, y)[x] = v;
}

TEST(DefaultLayer, FactoryTemplateAndRows) {
  LayerPtr l = Make(4, 3, 7, 9);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->GetX(l.get()), 7);
  EXPECT_EQ(l->GetY(l.get()), 9);
  EXPECT_EQ(l->GetAlpha(l.get()), 255);
  EXPECT_EQ(l->GetBlendMode(l.get()), BlendAlpha);
  EXPECT_EQ(l->GetVisible(l.get()), 1);
  EXPECT_EQ(std::u16string(l->GetClassId()), u"Velmoria.Quellwater.DefaultLayer.1");
  EXPECT_EQ(l->Reserved5, nullptr);
  auto** rows = reinterpret_cast<uint8_t**>(l->Invoke(l.get(), u"GetLineBuffer", 0, 0));
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows[1] - rows[0], 16);  // 4 pixels of 4 bytes
  EXPECT_EQ(rows[2] - rows[0], 32);
  auto* data = &reinterpret_cast<DefaultLayerRecord*>(l.get())->data;
  EXPECT_EQ(rows[0], data->bits);  // the first row is the top one (top-down DIB)
  EXPECT_EQ(data->pitch, 16);
  EXPECT_EQ(data->bounds.right, 4);
  EXPECT_EQ(l->Invoke(l.get(), u"Lock", 0, 0), 0);
  EXPECT_EQ(l->Invoke(l.get(), u"FillRect", 0, 0), 0);
  EXPECT_EQ(l->Invoke(l.get(), u"getdc", 0, 0), 0);  // case matters
  EXPECT_EQ(l->Invoke(nullptr, u"GetDC", 0, 0), 0);
}

TEST(DefaultLayer, NoPixelsForEmptyOrHugeSizes) {
  for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-3, 4}, {70000, 70000}, {0x7FFFFFFF, 2}}) {
    LayerPtr l = Make(w, h);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->GetWidth(l.get()), w);  // the size stays as given
    EXPECT_EQ(l->Invoke(l.get(), u"GetLineBuffer", 0, 0), 0);
    EXPECT_EQ(l->Invoke(l.get(), u"GetDC", 0, 0), 0);
  }
}

TEST(DefaultLayer, DeviceContextOverThePixels) {
  LayerPtr l = Make(3, 2);
  auto dc = reinterpret_cast<HDC>(l->Invoke(l.get(), u"GetDC", 0, 0));
  ASSERT_NE(dc, nullptr);
  RECT r{1, 1, 2, 2};
  ASSERT_NE(FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), 0);
  EXPECT_EQ(Rows(l.get(), 1)[1], 0x00FFFFFFu);
  // While the first context holds the bitmap, a second is refused.
  EXPECT_EQ(l->Invoke(l.get(), u"GetDC", 0, 0), 0);
  EXPECT_EQ(l->Invoke(l.get(), u"DeleteDC", reinterpret_cast<intptr_t>(dc), 0), 0);
  dc = reinterpret_cast<HDC>(l->Invoke(l.get(), u"GetDC", 0, 0));
  EXPECT_NE(dc, nullptr);
  l->Invoke(l.get(), u"DeleteDC", reinterpret_cast<intptr_t>(dc), 0);
}

TEST(DefaultLayer, ReleaseOfTemplateKeepsTheRecord) {
  alignas(16) unsigned char buffer[sizeof(DefaultLayerRecord)];
  auto* l = reinterpret_cast<Layer*>(buffer);
  InitDefaultTemplate(l);
  EXPECT_EQ(DefaultLayerRecordSize(), sizeof(DefaultLayerRecord));
  l->SetSize(l, 2, 2);
  l->SetName(l, u"template");
  EXPECT_EQ(l->Release(l), 1);  // frees name and pixels, not the record
  EXPECT_EQ(l->head.name, nullptr);
  EXPECT_EQ(reinterpret_cast<DefaultLayerRecord*>(l)->data.bits, nullptr);
  InitDefaultTemplate(nullptr);
  // A factory layer with two references is freed by the second Release.
  Layer* f = CreateDefaultLayer(0, 0, 1, 1);
  f->head.refCount = 2;
  EXPECT_EQ(f->Release(f), 0);
  EXPECT_EQ(f->Release(f), 1);
}

TEST(DefaultLayerDraw, InvisibleOrTransparentSourceDrawsNothing) {
  LayerPtr src = Make(2, 2), dst = Make(2, 2);
  Fill(src.get(), 0xFFFFFFFF);
  src->SetBlendMode(src.get(), BlendCopy);
  src->SetVisible(src.get(), 0);
  EXPECT_EQ(src->Draw(src.get(), dst.get(), 0, 0, 2, 2, 0, 0, 2, 2), 1);
  src->SetVisible(src.get(), 1);
  src->SetAlpha(src.get(), 0);
  EXPECT_EQ(src->Draw(src.get(), dst.get(), 0, 0, 2, 2, 0, 0, 2, 2), 1);
  EXPECT_EQ(Rows(dst.get(), 0)[0], 0u);
  EXPECT_EQ(src->Draw(src.get(), nullptr, 0, 0, 2, 2, 0, 0, 2, 2), 0);
  src->SetAlpha(src.get(), 255);
  src->SetBlendMode(src.get(), 7);
  EXPECT_EQ(src->Draw(src.get(), dst.get(), 0, 0, 2, 2, 0, 0, 2, 2), 0);
  // A destination without pixels fails.
  LayerPtr empty = Make(0, 0);
  src->SetBlendMode(src.get(), BlendCopy);
  EXPECT_EQ(src->Draw(src.get(), empty.get(), 0, 0, 2, 2, 0, 0, 2, 2), 0);
  // Both contexts were given back: the source can be drawn again.
  EXPECT_EQ(src->Draw(src.get(), dst.get(), 0, 0, 2, 2, 0, 0, 2, 2), 1);
  EXPECT_EQ(Rows(dst.get(), 1)[1], 0xFFFFFFFFu);
}

TEST(DefaultLayerDraw, CopyStretchesLikeStretchBlt) {
  LayerPtr src = Make(2, 1), dst = Make(4, 1);
  Rows(src.get(), 0)[0] = 0x11111111;
  Rows(src.get(), 0)[1] = 0x22222222;
  src->SetBlendMode(src.get(), BlendCopy);
  EXPECT_EQ(src->Draw(src.get(), dst.get(), 0, 0, 4, 1, 0, 0, 2, 1), 1);
  const uint32_t expect[4] = {0x11111111, 0x11111111, 0x22222222, 0x22222222};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(Rows(dst.get(), 0)[x], expect[x]);
}

TEST(DefaultLayerDraw, AlphaUsesConstantAndPixelAlpha) {
  LayerPtr src = Make(1, 1), dst = Make(1, 1);
  Rows(src.get(), 0)[0] = 0xFF804020;  // opaque
  Rows(dst.get(), 0)[0] = 0xFF000000;
  src->SetAlpha(src.get(), 51);  // 20 %
  EXPECT_EQ(src->Draw(src.get(), dst.get(), 0, 0, 1, 1, 0, 0, 1, 1), 1);
  // s' = s × 51 / 255 rounded: a 51, r 26, g 13, b 6; d = s' + d × 204 / 255.
  EXPECT_EQ(Rows(dst.get(), 0)[0], 0xFF1A0D06u);
}

// The rule blend's worked cases: alpha, mask value, source, destination, result.
struct MaskedCase {
  uint8_t alpha;
  uint8_t mask;
  uint32_t source, destination, expected;
};

class MaskedBlend : public ::testing::TestWithParam<MaskedCase> {};

TEST_P(MaskedBlend, WorkedCases) {
  const MaskedCase& c = GetParam();
  LayerPtr src = Make(1, 1), mask = Make(1, 1), dst = Make(1, 1);
  Rows(src.get(), 0)[0] = c.source;
  Rows(mask.get(), 0)[0] = 0xFF000000u | (uint32_t(c.mask) << 16) | (uint32_t(c.mask) << 8) | c.mask;
  Rows(dst.get(), 0)[0] = c.destination;
  src->SetMaskLayer(src.get(), mask.get());
  src->SetBlendMode(src.get(), BlendMasked);
  src->SetAlpha(src.get(), c.alpha);
  EXPECT_EQ(src->Draw(src.get(), dst.get(), 0, 0, 1, 1, 0, 0, 1, 1), 1);
  EXPECT_EQ(Rows(dst.get(), 0)[0], c.expected);
}

// a = 255: d = 287, every weight 255: the source everywhere (alpha byte kept).
// a = 128: d = 80; weights 255 up to 48, (80 − m) × 8 from 49 to 79, 0 from 80;
// mask values above 128 are skipped.
INSTANTIATE_TEST_SUITE_P(
    RuleTable, MaskedBlend,
    ::testing::Values(MaskedCase{255, 0, 0xFF102030, 0x40A0B0C0, 0x40102030},
                      MaskedCase{255, 255, 0xFF102030, 0x40A0B0C0, 0x40102030},
                      MaskedCase{128, 40, 0xFF102030, 0x40A0B0C0, 0x40102030},
                      MaskedCase{128, 48, 0xFFFFFFFF, 0x00000000, 0x00FFFFFF},
                      // weight (80 − 64) × 8 = 128: (255 × 128 + 0 × 127) / 255 = 128
                      MaskedCase{128, 64, 0xFFFFFFFF, 0x00000000, 0x00808080},
                      // weight 128 the other way: (0 × 128 + 255 × 127) / 255 = 127
                      MaskedCase{128, 64, 0xFF000000, 0x00FFFFFF, 0x007F7F7F},
                      // weight 8 at mask 79: 255 × 8 / 255 = 8
                      MaskedCase{128, 79, 0xFFFFFFFF, 0x00000000, 0x00080808},
                      MaskedCase{128, 80, 0xFFFFFFFF, 0x12345678, 0x12345678},
                      MaskedCase{128, 128, 0xFFFFFFFF, 0x12345678, 0x12345678},
                      MaskedCase{128, 129, 0xFFFFFFFF, 0x12345678, 0x12345678},
                      // a = 1: d = 33 / 255 = 0: nothing passes, mask 0 and 1 have weight 0
                      MaskedCase{1, 0, 0xFFFFFFFF, 0x12345678, 0x12345678}));

TEST(DefaultLayerDraw, MaskedClipsAtNegativeOffsetAndReadsNoFurtherThanTheSource) {
  LayerPtr src = Make(20, 2), mask = Make(20, 2), dst = Make(30, 4);
  for (int x = 0; x < 20; ++x) {
    Rows(src.get(), 0)[x] = Rows(src.get(), 1)[x] = uint32_t(x);
  }
  Fill(dst.get(), 0xEEEEEEEE);
  src->SetMaskLayer(src.get(), mask.get());  // mask all zero: weight 255
  src->SetBlendMode(src.get(), BlendMasked);
  // dx = −10: the first 10 source columns are skipped.
  EXPECT_EQ(src->Draw(src.get(), dst.get(), -10, 0, 20, 2, 0, 0, 20, 2), 1);
  EXPECT_EQ(Rows(dst.get(), 0)[0] & 0xFFFFFF, 10u);
  EXPECT_EQ(Rows(dst.get(), 1)[9] & 0xFFFFFF, 19u);
  EXPECT_EQ(Rows(dst.get(), 0)[10], 0xEEEEEEEEu);
  // A rectangle far larger than the source: only the source's pixels are read.
  Fill(dst.get(), 0xEEEEEEEE);
  EXPECT_EQ(src->Draw(src.get(), dst.get(), 5, 1, 1000, 1000, 0, 0, 1000, 1000), 1);
  EXPECT_EQ(Rows(dst.get(), 1)[5] & 0xFFFFFF, 0u);
  EXPECT_EQ(Rows(dst.get(), 2)[24] & 0xFFFFFF, 19u);
  EXPECT_EQ(Rows(dst.get(), 2)[25], 0xEEEEEEEEu);
  EXPECT_EQ(Rows(dst.get(), 3)[5], 0xEEEEEEEEu);
  // Entirely outside: nothing drawn, still a success.
  EXPECT_EQ(src->Draw(src.get(), dst.get(), 100, 100, 20, 2, 0, 0, 20, 2), 1);
  EXPECT_EQ(src->Draw(src.get(), dst.get(), -100, 0, 20, 2, 0, 0, 20, 2), 1);
  // A mask of another size draws nothing and fails.
  LayerPtr small = Make(19, 2);
  src->SetMaskLayer(src.get(), small.get());
  Fill(dst.get(), 0xEEEEEEEE);
  EXPECT_EQ(src->Draw(src.get(), dst.get(), 0, 0, 20, 2, 0, 0, 20, 2), 0);
  EXPECT_EQ(Rows(dst.get(), 0)[0], 0xEEEEEEEEu);
  src->SetMaskLayer(src.get(), nullptr);
  EXPECT_EQ(src->Draw(src.get(), dst.get(), 0, 0, 20, 2, 0, 0, 20, 2), 0);
}

// A layer of another module that hands out a device context and a row table
// like the built-in layer does (here: a built-in record under another class).
struct ForeignLayer {
  DefaultLayerRecord record;
  Layer* layer() { return &record.layer; }
  ForeignLayer(int w, int h) {
    InitDefaultTemplate(layer());
    record.layer.SetSize(layer(), w, h);
    record.layer.GetClassId = []() -> const WCHAR* { return u"Velmoria.Test.ForeignLayer.1"; };
  }
  ~ForeignLayer() { record.layer.Release(layer()); }
};

TEST(DefaultLayerDraw, MaskedRefusesADestinationThatIsNotBuiltIn) {
  LayerPtr src = Make(4, 2), mask = Make(4, 2);
  Fill(src.get(), 0xFF102030);
  src->SetMaskLayer(src.get(), mask.get());
  src->SetBlendMode(src.get(), BlendMasked);
  ForeignLayer dst(4, 2);
  ASSERT_FALSE(IsDefaultLayer(dst.layer()));
  Fill(dst.layer(), 0xEEEEEEEE);
  EXPECT_EQ(src->Draw(src.get(), dst.layer(), 0, 0, 4, 2, 0, 0, 4, 2), 0);
  EXPECT_EQ(Rows(dst.layer(), 0)[0], 0xEEEEEEEEu);
  EXPECT_EQ(Rows(dst.layer(), 1)[3], 0xEEEEEEEEu);
  // The other blend modes draw onto it through its device context.
  src->SetBlendMode(src.get(), BlendCopy);
  EXPECT_EQ(src->Draw(src.get(), dst.layer(), 0, 0, 4, 2, 0, 0, 4, 2), 1);
  EXPECT_EQ(Rows(dst.layer(), 1)[3], 0xFF102030u);
  // A built-in destination is drawn onto.
  LayerPtr builtin = Make(4, 2);
  src->SetBlendMode(src.get(), BlendMasked);
  EXPECT_EQ(src->Draw(src.get(), builtin.get(), 0, 0, 4, 2, 0, 0, 4, 2), 1);
  EXPECT_EQ(Rows(builtin.get(), 1)[3] & 0xFFFFFF, 0x102030u);
}

// Every SetSize replaces the pixels: the same size again gives cleared
// pixels just as a new size does.
TEST(DefaultLayer, SetSizeAgainClearsThePixels) {
  LayerPtr l = Make(4, 3);
  for (int w : {4, 4, 2}) {
    Fill(l.get(), 0x12345678);
    l->SetSize(l.get(), w, 3);
    ASSERT_EQ(l->GetWidth(l.get()), w);
    auto** rows = reinterpret_cast<uint8_t**>(l->Invoke(l.get(), u"GetLineBuffer", 0, 0));
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows[1] - rows[0], w * 4);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < w; ++x) EXPECT_EQ(Rows(l.get(), y)[x], 0u) << w << ": " << x << "," << y;
  }
}

}  // namespace
