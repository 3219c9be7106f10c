// The scenario context on the recording fake engine: what construction makes
// in each buffering mode, what a scene reset clears and keeps, and a
// teardown after any number of resets that frees everything exactly once.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FakeEngine.h"
#include "scenario/ScenarioContext.h"
#include "velmoria/Layers.h"

namespace {

// Takes a scenario context through construction, scene resets and teardown, and compares the
// engine calls and fields with what each step must make, clear or keep. The fake engine names
// layers L1, L2 and so on in the order they are made, so this table's order matters: its fourteen
// pictures become L1 to L14 and the text layer L15. The engine has to be reset and the pictures
// planted before a context is created. Each test ends by destroying its context, and the fixture
// then checks that no layer was misused.
const char16_t* const kWindowParts[] = {
    u"system/window.png",    u"system/name_win.png",  u"system/name.png",
    u"system/win_menu.png",  u"system/time_base.png", u"system/time_zone.png",
    u"system/day.png",       u"system/place.png",     u"system/tel_base.png",
    u"system/Tel_Parts.png", u"system/mail000.png",   u"system/click_wait.png",
    u"system/select_p.png",  u"system/t_icon_cg.png",
};

// Keeps the low byte of each character, which is enough for the plain ASCII picture names in the
// table. The text must not be null and must end in a zero.
std::string Narrow(const char16_t* text) {
  std::string out;
  for (; *text; ++text) out += char(*text);
  return out;
}

class ScenarioContextTest : public testing::Test {
 protected:
  void SetUp() override {
    fakeengine::Reset();
    // Planted at 64 x 32, while the layers are created at 32 x 32, so the size in a CreateLayer
    // line is clearly not taken from the picture.
    for (const char16_t* part : kWindowParts) fakeengine::PutPicture(part, 64, 32);
  }
  // Runs after every test and prints the whole call log on failure, since a misuse counted here
  // may have happened at any point.
  void TearDown() override { EXPECT_EQ(fakeengine::Misuses(), 0) << fakeengine::CallText(); }
};

TEST_F(ScenarioContextTest, ConstructionMakesTheWindowPartsAndATransparentTextLayer) {
  ScenarioContext* context = CreateScenarioContext();
  ASSERT_NE(context, nullptr);

  // Every window part in order, each a 32 x 32 texture layer given its picture.
  std::vector<std::string> expected;
  int n = 0;
  for (const char16_t* part : kWindowParts) {
    // Counted up before use, so the first part is L1. The selection picture, thirteenth in the
    // table, is L13 and the only part hidden at once.
    const std::string layer = "L" + std::to_string(++n);
    expected.push_back("CreateLayer Prismet 0 0 32 32 -> " + layer);
    expected.push_back("LoadImageLayer " + layer + " " + Narrow(part) + " -> 1");
    if (std::u16string(part) == u"system/select_p.png") expected.push_back("SetVisible " + layer + " 0");
  }
  expected.push_back("CreateLayer Glyphon 0 0 600 200 -> L15");
  expected.push_back("FillRectLayer L15 null 00000000");
  expected.push_back("SetPosition L15 42 470");
  expected.push_back("SetVisible L15 1");
  // The log is narrow text, so the font's face name is written as its UTF-8 bytes. The -24 is the
  // height of messageFont, checked again further down.
  expected.push_back("Invoke L15 SetFont -24 128 \"\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF\"");
  // The complete log is compared, so one extra, missing or reordered call fails the test.
  EXPECT_EQ(fakeengine::Calls(), expected);

  // The log shows only that the layers were made. These lines show that the right member holds
  // each one, which a swap of two members would break.
  EXPECT_EQ(fakeengine::LayerWithPicture(u"system/Tel_Parts.png"), context->telPartsLayer);
  EXPECT_EQ(fakeengine::LayerWithPicture(u"system/mail000.png"), context->mailLayer);
  EXPECT_EQ(fakeengine::LayerWithPicture(u"system/t_icon_cg.png"), context->effectSheetLayer);
  EXPECT_EQ(fakeengine::NameOf(context->textLayer), "L15");

  // Skip and auto are the first two window-menu buttons.
  EXPECT_EQ(context->menuHitRects[0].left, 24);
  EXPECT_EQ(context->menuHitRects[1].right, 119);
  EXPECT_EQ(context->menuHitRects[11].bottom, 588);
  EXPECT_EQ(context->menuSourceRects[9].height, 22);
  EXPECT_EQ(context->menuMarkerPositions[7].x, 672);

  // The two fonts differ only in height.
  LOGFONTW name = context->nameFont;
  EXPECT_EQ(name.lfHeight, -18);
  name.lfHeight = -24;
  EXPECT_EQ(std::memcmp(&name, &context->messageFont, sizeof(name)), 0);
  EXPECT_EQ(context->messageFont.lfWeight, 400);
  EXPECT_EQ(context->messageFont.lfOutPrecision, 4);

  // Nothing else of the scene exists yet.
  EXPECT_EQ(context->backgroundLayer, nullptr);
  EXPECT_EQ(context->overlaysVisible, 0);
  EXPECT_EQ(context->scriptBuffer, nullptr);

  DestroyScenarioContext(context);
  EXPECT_EQ(fakeengine::LiveLayerCount(), 0);
}

// Modes 1 to 3 choose the module for picture and text layers. The values on either side, 0 and 4,
// make no layers at all, yet the context itself is still created.
TEST_F(ScenarioContextTest, LayerModulesFollowTheBufferingMode) {
  struct Case {
    int mode;
    const char* pictureModule;  // null: no layer at all
    const char* fontModule;
  };
  // The text "null" is how the log prints a picture layer made without a module name. A nullptr in
  // the table means that no layer is expected.
  const Case cases[] = {
      {1, "null", "Tolva"}, {2, "null", "Tolva"}, {3, "Prismet", "Glyphon"},
      {0, nullptr, nullptr}, {4, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    fakeengine::Reset();
    // Set after the engine's reset and before construction, which picks the modules by it.
    fakeengine::SetBufferingMode(c.mode);
    ScenarioContext* context = CreateScenarioContext();
    ASSERT_NE(context, nullptr);
    const auto made = fakeengine::CallsWith("CreateLayer");
    if (c.pictureModule == nullptr) {
      EXPECT_TRUE(made.empty());
      EXPECT_EQ(context->windowLayer, nullptr);
      EXPECT_EQ(context->textLayer, nullptr);
      // Nothing is sent to layers that do not exist.
      EXPECT_TRUE(fakeengine::Calls().empty()) << fakeengine::CallText();
    } else {
      // Fourteen window parts and the text layer. The first and the last line stand for the two
      // kinds.
      ASSERT_EQ(made.size(), 15u);
      EXPECT_EQ(made[0], std::string("CreateLayer ") + c.pictureModule + " 0 0 32 32 -> L1");
      EXPECT_EQ(made[14], std::string("CreateLayer ") + c.fontModule + " 0 0 600 200 -> L15");
    }
    // Also run for modes 0 and 4, where every layer member is null, so reset and teardown must
    // both cope with a context that has no layers.
    ResetScenarioContext(context);
    DestroyScenarioContext(context);
    EXPECT_EQ(fakeengine::LiveLayerCount(), 0);
    // Checked inside the loop, so a misuse is reported under its own mode and before the next
    // round resets the engine.
    EXPECT_EQ(fakeengine::Misuses(), 0);
  }
}

// The place picture is eighth in the table, hence L8. Its load returns 0, but the layer stays in
// the context, and teardown has to free it like the others.
TEST_F(ScenarioContextTest, AMissingPictureKeepsALayerWithoutOne) {
  fakeengine::RemoveFile(u"system/place.png");
  ScenarioContext* context = CreateScenarioContext();
  ASSERT_NE(context, nullptr);
  ASSERT_NE(context->placeLayer, nullptr);
  EXPECT_EQ(fakeengine::CallsWith("system/place.png"),
            std::vector<std::string>{"LoadImageLayer L8 system/place.png -> 0"});
  EXPECT_NE(context->dayLayer, nullptr);
  DestroyScenarioContext(context);
}

// A scene with something in every group, then reset: the scene is empty, the
// overlays are drawn but window and time panel wait for the next scene, and
// what outlives scenes is untouched.
TEST_F(ScenarioContextTest, ResetEmptiesTheSceneAndKeepsWhatOutlivesIt) {
  ScenarioContext* context = CreateScenarioContext();
  ASSERT_NE(context, nullptr);
  ScenarioContext& c = *context;
  // Makes real layers in the fake engine, so that freeing them shows up in the log and in the
  // count of live layers.
  const auto layer = [] { return CreateLayer(u"Prismet", 0, 0, 32, 32); };

  // Scene state.
  c.replayMode = 1;
  c.scriptBuffer.reset(new char[8]{"\x01\x02\x03"});
  // Both are plain pointers into the buffer that scriptBuffer owns. They stay valid after a reset
  // only because the buffer is kept.
  c.scriptBase = c.scriptBuffer.get();
  c.commandPointer = c.scriptBase + 2;
  std::strcpy(c.messageText, "hello");
  c.messageNumber = 77;
  c.skipMode = c.autoMode = c.openedFromScene = 1;
  c.windowVisible = c.pendingWindowVisible = c.timePanelVisible = c.pendingTimePanelVisible = 1;
  c.place = 3;
  c.pendingDayColumn = 2;
  c.backgroundColor = 0xFF102030;
  c.quakeOn = 1;
  c.quakeAmplitude = 9;
  c.mailState = 2;
  c.mailSlide = 40;
  for (auto& text : c.choiceTexts) text.reset(new char[4]{"abc"});
  c.choiceCount = 3;
  c.choiceTargets[2] = 1234;
  c.mapCharacters[5] = 4;
  c.topicMarks[2][9] = 1;
  std::strcpy(c.bgmName, "bgm01");
  std::strcpy(c.voiceName, "v001");
  std::strcpy(c.seNames[1], "se03");
  c.speakerName.reset(new char[6]{"Mirei"});
  c.spriteMotion.running[9] = 1;
  c.spriteMotion.duration[0] = 500;
  c.effectState[5][9] = -3;
  c.eyeCatch.dayVisible = 1;
  c.chatIcons[3] = 2;
  c.messageImageAlpha = 128;
  c.spriteX[4] = 400;
  c.spriteY[4] = 20;
  c.backgroundLayer = layer();
  for (Layer*& sprite : c.spriteLayers) sprite = layer();
  for (Layer*& post : c.chatPostLayers) post = layer();
  for (Layer*& eye : c.eyeCatchLayers) eye = layer();
  c.spareLayer = layer();
  c.mapIconsLayer = layer();
  c.topicBaseLayer = layer();
  c.topicIconsLayer = layer();
  c.messageImageBaseLayer = layer();
  c.messageImageLayer = layer();
  c.flashLayer = layer();
  c.panLayer = layer();
  // The addresses are noted before the reset so that "kept" can mean the same layer, not a new one
  // in its place.
  Layer* const pan = c.panLayer;
  Layer* const window = c.windowLayer;
  Layer* const effects = c.effectSheetLayer;
  const LOGFONTW font = c.messageFont;
  // Leaves out the calls that built the scene, so the counts below are the reset's own.
  fakeengine::ClearCalls();

  ResetScenarioContext(context);

  // Construction leaves this at 0. The reset does not clear it but switches it on.
  EXPECT_EQ(c.overlaysVisible, 1);
  EXPECT_EQ(c.windowVisible + c.pendingWindowVisible + c.timePanelVisible + c.pendingTimePanelVisible, 0);
  EXPECT_EQ(c.skipMode + c.autoMode + c.openedFromScene, 0);
  EXPECT_EQ(c.place + c.pendingDayColumn + c.quakeOn + c.mailState + c.choiceCount, 0);
  EXPECT_EQ(c.backgroundColor, 0u);
  EXPECT_EQ(c.quakeAmplitude, 0);
  EXPECT_EQ(c.mailSlide, 0);
  EXPECT_EQ(c.choiceTargets[2], 0);
  for (const auto& text : c.choiceTexts) EXPECT_EQ(text, nullptr);
  EXPECT_EQ(c.speakerName, nullptr);
  EXPECT_EQ(c.mapCharacters[5], 0);
  EXPECT_EQ(c.topicMarks[2][9], 0);
  // A zero first character is an empty name. What may remain behind it is not looked at.
  EXPECT_EQ(c.bgmName[0] + c.voiceName[0] + c.seNames[1][0], 0);
  EXPECT_EQ(c.spriteMotion.running[9], 0);
  EXPECT_EQ(c.spriteMotion.duration[0], 0u);
  EXPECT_EQ(c.effectState[5][9], 0);
  EXPECT_EQ(c.eyeCatch.dayVisible, 0);
  EXPECT_EQ(c.chatIcons[3], 0);
  EXPECT_EQ(c.messageImageAlpha, 0);
  EXPECT_EQ(c.backgroundLayer, nullptr);
  for (Layer* sprite : c.spriteLayers) EXPECT_EQ(sprite, nullptr);
  for (Layer* post : c.chatPostLayers) EXPECT_EQ(post, nullptr);
  for (Layer* eye : c.eyeCatchLayers) EXPECT_EQ(eye, nullptr);
  for (Layer* gone : {c.spareLayer, c.mapIconsLayer, c.topicBaseLayer, c.topicIconsLayer,
                      c.messageImageBaseLayer, c.messageImageLayer, c.flashLayer})
    EXPECT_EQ(gone, nullptr);
  // One background, ten sprites, four chat posts, four eye-catch layers and the seven single ones
  // make 26. The pan layer was set as well but is not among them.
  EXPECT_EQ(fakeengine::CallsWith("DestroyLayer").size(), 1u + 10 + 4 + 4 + 7);
  // The text layer is emptied and used again, not destroyed and made anew.
  EXPECT_EQ(fakeengine::CallsWith("TextClear"), std::vector<std::string>{"Invoke L15 TextClear 0 0"});

  // Kept: the replay flag, the loaded scenario, the message, the window
  // parts, the pan layer, the picture sheet, sprite positions and fonts.
  EXPECT_EQ(c.replayMode, 1);
  ASSERT_NE(c.scriptBuffer, nullptr);
  // Still two bytes into the same buffer, so the script's position outlives the reset too.
  EXPECT_EQ(c.commandPointer, c.scriptBuffer.get() + 2);
  EXPECT_STREQ(c.messageText, "hello");
  EXPECT_EQ(c.messageNumber, 77);
  EXPECT_EQ(c.panLayer, pan);
  EXPECT_EQ(c.windowLayer, window);
  EXPECT_EQ(c.effectSheetLayer, effects);
  // An unchanged pointer could still refer to a freed layer, so the engine is asked as well.
  EXPECT_FALSE(fakeengine::IsDestroyed(window));
  EXPECT_EQ(c.spriteX[4], 400);
  EXPECT_EQ(c.spriteY[4], 20);
  EXPECT_EQ(std::memcmp(&c.messageFont, &font, sizeof(font)), 0);
  EXPECT_EQ(c.menuHitRects[0].left, 24);

  // The window parts and the pan layer stay until teardown.
  EXPECT_EQ(fakeengine::LiveLayerCount(), 15 + 1);
  DestroyScenarioContext(context);
}

// Whatever a reset freed is gone from the record: resets and teardown in any
// number free each layer and buffer once.
TEST_F(ScenarioContextTest, TeardownAfterResetsFreesEverythingOnce) {
  ScenarioContext* context = CreateScenarioContext();
  ASSERT_NE(context, nullptr);
  const auto layer = [] { return CreateLayer(u"Prismet", 0, 0, 32, 32); };
  // One layer from each of several groups, some single members and some array elements, because
  // each kind has to be set to null when it is freed.
  context->backgroundLayer = layer();
  context->flashLayer = layer();
  context->spareLayer = layer();
  context->chatPostLayers[0] = layer();
  context->choiceTextLayers[2] = layer();
  context->speakerName.reset(new char[2]{"a"});
  ResetScenarioContext(context);
  // The second reset in a row finds the members already emptied. A pointer left behind by the
  // first would be destroyed twice and counted as a misuse.
  ResetScenarioContext(context);
  // A layer made between resets must be freed by the next one, just like those of the first scene.
  context->spriteLayers[3] = layer();
  ResetScenarioContext(context);
  DestroyScenarioContext(context);
  // No live layers means nothing was left behind, and no misuses means nothing was freed twice.
  // Both are needed for "exactly once".
  EXPECT_EQ(fakeengine::LiveLayerCount(), 0);
  EXPECT_EQ(fakeengine::Misuses(), 0) << fakeengine::CallText();
}

}  // namespace
