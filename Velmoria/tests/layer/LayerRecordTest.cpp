// The layer record's shared pieces: head accessors, command comparison and
// the extension block of extending plug-ins.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <velmoria/Layer.h>
#include <velmoria/LayerExtension.h>

namespace {

// Exercises the parts of a layer record that work without loading a plug-in: head accessors,
// command comparison and the extension offset. The fixture installs the accessor slots before it
// initializes the head, and its destructor frees the name that SetName allocates. Accessors take
// the layer as an explicit argument, so one record's slots can be called for another layer or for
// null. Each test builds its own records and shares no state.
struct HeadOnlyLayer {
  Layer layer{};
  HeadOnlyLayer() {
    layerhead::InstallAccessors(&layer);
    layerhead::Initialize(&layer);
  }
  ~HeadOnlyLayer() { layerhead::FreeName(&layer); }
};

TEST(LayerHead, StartsVisibleOpaqueAlphaBlendedWithOneReference) {
  HeadOnlyLayer record;
  Layer* layer = &record.layer;
  EXPECT_EQ(layer->head.refCount, 1);
  EXPECT_EQ(layer->GetVisible(layer), 1);
  EXPECT_EQ(layer->GetAlpha(layer), 255);
  EXPECT_EQ(layer->GetBlendMode(layer), BlendAlpha);
  EXPECT_EQ(layer->GetName(layer), nullptr);
  EXPECT_EQ(layer->GetMaskLayer(layer), nullptr);
  EXPECT_EQ(layer->Reserved5, nullptr);
  EXPECT_EQ(layer->Reserved6, nullptr);
  EXPECT_EQ(layer->Reserved0(), 0);
}

TEST(LayerHead, AccessorsReadWhatTheSettersWrote) {
  HeadOnlyLayer record;
  HeadOnlyLayer mask;
  Layer* layer = &record.layer;
  layer->SetPosition(layer, -5, 7);
  layer->SetSize(layer, 640, 480);
  layer->SetVisible(layer, 0);
  layer->SetAlpha(layer, 17);
  layer->SetBlendMode(layer, BlendMasked);
  // The getter must return this same address: the head refers to the mask and does not copy it.
  layer->SetMaskLayer(layer, &mask.layer);
  EXPECT_EQ(layer->GetX(layer), -5);
  EXPECT_EQ(layer->GetY(layer), 7);
  EXPECT_EQ(layer->GetWidth(layer), 640);
  EXPECT_EQ(layer->GetHeight(layer), 480);
  EXPECT_EQ(layer->GetVisible(layer), 0);
  EXPECT_EQ(layer->GetAlpha(layer), 17);
  EXPECT_EQ(layer->GetBlendMode(layer), BlendMasked);
  EXPECT_EQ(layer->GetMaskLayer(layer), &mask.layer);
}

TEST(LayerHead, NullLayerGivesZeroAndChangesNothing) {
  HeadOnlyLayer record;
  Layer* layer = &record.layer;
  EXPECT_EQ(layer->GetAlpha(nullptr), 0);
  EXPECT_EQ(layer->GetVisible(nullptr), 0);
  EXPECT_EQ(layer->GetWidth(nullptr), 0);
  EXPECT_EQ(layer->GetName(nullptr), nullptr);
  EXPECT_EQ(layer->GetMaskLayer(nullptr), nullptr);
  layer->SetName(nullptr, u"x");
  layer->SetPosition(nullptr, 1, 2);
  layer->SetAlpha(nullptr, 3);
  // The argument decides which record is changed, not the record whose slot was called, so x stays
  // 0 rather than 1 and alpha stays 255 rather than 3.
  EXPECT_EQ(layer->GetX(layer), 0);
  EXPECT_EQ(layer->GetAlpha(layer), 255);
}

TEST(LayerHead, SetNameKeepsAtMost259CharactersAndReplacesTheOldName) {
  HeadOnlyLayer record;
  Layer* layer = &record.layer;
  const std::u16string longName(300, u'n');
  layer->SetName(layer, longName.c_str());
  ASSERT_NE(layer->GetName(layer), nullptr);
  EXPECT_EQ(std::u16string(layer->GetName(layer)), longName.substr(0, 259));

  // The second name replaces the first; the first buffer is freed (the
  // sanitizer build reports a leak otherwise).
  layer->SetName(layer, u"second");
  EXPECT_EQ(std::u16string(layer->GetName(layer)), u"second");
  layer->SetName(layer, nullptr);
  EXPECT_EQ(layer->GetName(layer), nullptr);
}

TEST(LayerCommand, ComparesExactlyWithCaseAndWholeLength) {
  struct Case {
    const char16_t* command;
    const char16_t* name;
    bool equal;
  };
  // "Reset2" and "Rese" cover a prefix match in both directions. Two empty strings are equal, but
  // null on either side gives false.
  const Case cases[] = {
      {u"Reset", u"Reset", true},     {u"reset", u"Reset", false}, {u"Reset2", u"Reset", false},
      {u"Rese", u"Reset", false},     {u"", u"", true},            {nullptr, u"Reset", false},
      {u"Reset", nullptr, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsLayerCommand(c.command, c.name), c.equal)
        << (c.command ? std::string(c.command, c.command + std::char_traits<char16_t>::length(c.command)) : "null");
  }
  // Only the first 260 characters count.
  const std::u16string a = std::u16string(260, u'a') + u"x";
  const std::u16string b = std::u16string(260, u'a') + u"y";
  // The strings first differ at index 260, just past the compared range, so they count as the same
  // command.
  EXPECT_TRUE(IsLayerCommand(a.c_str(), b.c_str()));
}

TEST(LayerExtension, OffsetIsTheRecordSizeRoundedToAlignment) {
  // A size already on the boundary gets no padding. 241 goes up to 256; rounding to 8 would give
  // 248, so the alignment is wider than that.
  EXPECT_EQ(ExtendedLayerOffset(sizeof(Layer)), sizeof(Layer));
  EXPECT_EQ(ExtendedLayerOffset(241), 256u);
  EXPECT_EQ(ExtendedLayerOffset(256), 256u);
}

}  // namespace
