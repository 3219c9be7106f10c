// The scene compositor on the recording fake engine: the draw list of a
// full scene in its order, the chat screen, the quake, hidden overlays, the
// click-wait icon, the waiting dots, and values that name no piece of their
// picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include "story/Choice.h"
#include "FakeEngine.h"
#include "core/GameContext.h"
#include "host/Host.h"
#include "core/LayerRules.h"
#include "scenario/ScenarioContext.h"
#include "story/SceneDraw.h"
#include "core/Settings.h"

namespace {

using List = std::vector<std::string>;

// The sizes decide how many pieces a sheet holds: time_zone.png, 232 high, has four rows of 58,
// and place.png, 736 high, has 32 rows of 23.
struct Picture {
  const char16_t* path;
  int width, height;
};
// The window parts as the sample game draws them.
constexpr Picture kSystemPictures[] = {
    {u"system/window.png", 800, 164},    {u"system/name_win.png", 200, 46}, {u"system/name.png", 159, 256},
    {u"system/win_menu.png", 660, 46},   {u"system/time_base.png", 152, 181},
    {u"system/time_zone.png", 168, 232}, {u"system/day.png", 784, 76},     {u"system/place.png", 159, 736},
    {u"system/tel_base.png", 259, 494},  {u"system/Tel_Parts.png", 38, 28}, {u"system/mail000.png", 229, 253},
    {u"system/click_wait.png", 105, 35}, {u"system/select_p.png", 242, 511},
    {u"system/t_icon_cg.png", 1024, 640},
};

// The name a layer has in the call log. The helpers below build the text of an expected call,
// which has to match the recorded one word for word and in the same argument order.
std::string N(const Layer* layer) { return fakeengine::NameOf(layer); }
std::string Num(long v) { return std::to_string(v); }
std::string XY(const Layer* l, int x, int y) { return "DrawLayerXY root " + N(l) + " " + Num(x) + " " + Num(y); }
std::string Whole(const Layer* l) { return "DrawLayer root " + N(l); }
// An unscaled piece: width and height are written twice, as the target size and as the source
// size.
std::string XYWH(const Layer* l, int x, int y, int w, int h, int sx, int sy) {
  return "DrawLayerXYWH root " + N(l) + " " + Num(x) + " " + Num(y) + " " + Num(w) + " " + Num(h) + " " +
         Num(sx) + " " + Num(sy) + " " + Num(w) + " " + Num(h);
}
// The target rectangle comes first, then the source rectangle, then the alpha. The two sizes may
// differ, as for the effect sprite, 62 by 58 drawn as 40 by 40.
std::string Scaled(const Layer* l, int x, int y, int w, int h, int sx, int sy, int sw, int sh, int alpha) {
  return "DrawLayerXYWHAlpha root " + N(l) + " " + Num(x) + " " + Num(y) + " " + Num(w) + " " + Num(h) + " " +
         Num(sx) + " " + Num(sy) + " " + Num(sw) + " " + Num(sh) + " " + Num(alpha);
}
std::string Alpha(const Layer* l, int x, int y, int w, int h, int sx, int sy, int alpha) {
  return Scaled(l, x, y, w, h, sx, sy, w, h, alpha);
}
// Keeps the order of the parts, since the comparisons check the order of the draws too.
List Join(std::initializer_list<List> parts) {
  List out;
  for (const List& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Works on contexts filled by hand, with no script and no frame loop. A test sets fields through s
// and compares the recorded draw calls, in order, with texts made by the helpers above.
class SceneDrawTest : public testing::Test {
 protected:
  void SetUp() override {
    fakeengine::Reset();
    // The pictures have to be there before CreateScenarioContext, which makes the window, phone
    // and panel layers that the tests use without creating them.
    for (const Picture& p : kSystemPictures) fakeengine::PutPicture(p.path, p.width, p.height);
    ResetConfig();
    game = std::make_unique<GameContext>();
    ConstructGameContext(game.get());
    scenario = CreateScenarioContext();
    ASSERT_NE(scenario, nullptr);
    // The target of DrawScene, and the "root" in the expected calls.
    Host().rootLayer = fakeengine::RootLayer();
    s = scenario;
  }
  void TearDown() override {
    DestroyScenarioContext(scenario);
    Host().rootLayer = nullptr;
    // Checked after the scenario is destroyed, so that a misuse while its layers are released is
    // counted as well.
    EXPECT_EQ(fakeengine::Misuses(), 0) << fakeengine::CallText();
  }
  // The drawing calls of one DrawScene.
  List Draw() {
    // Drops the calls of the set-up, so the list holds one scene.
    fakeengine::ClearCalls();
    DrawScene(game.get(), scenario);
    return Draws();
  }
  // Keeps the calls whose name begins with DrawLayer, which takes in the XY, XYWH and Alpha forms;
  // other engine calls, such as creating a layer, are left out.
  static List Draws() {
    List out;
    for (const std::string& call : fakeengine::Calls())
      if (call.rfind("DrawLayer", 0) == 0) out.push_back(call);
    return out;
  }

  // Every element of the scene at once, with the draws each gives.
  struct FullScene {
    // The lists split the scene where the tests cut it. The first places in under are relied on by
    // index: 0 is the background, 1 the pan, 2 the resting sprite, 3 the moving one and 4 the
    // effect, so a new element must not be put between them.
    List under;     // background to the map
    List overlays;  // phone to choices
    List flash;
  };
  FullScene MakeFullScene() {
    FullScene f;
    GameContext* g = game.get();
    const DWORD now = timeGetTime();
    s->overlaysVisible = 1;
    Layer* bg = s->backgroundLayer = CreateSizedLayer(800, 600);
    f.under.push_back(XY(bg, 0, 0));
    Layer* pan = s->panLayer = CreateSizedLayer(1600, 1200);
    s->panLayerVisible = 1;
    // The pan shows an 800 by 600 part of its larger layer: 300 200 is the source corner, while
    // the target stays at 0 0.
    g->panSrcX = 300;
    g->panSrcY = 200;
    g->panAlpha = 128;
    f.under.push_back(Alpha(pan, 0, 0, 800, 600, 300, 200, 128));
    // A resting sprite, a moving one (start and target alike, so every step
    // of the motion gives the same values) and a placement without a layer.
    Layer* rest = s->spriteLayers[0] = CreateSizedLayer(301, 560);
    g->spriteDstX[0] = 10, g->spriteDstY[0] = 20, g->spriteDstW[0] = 301, g->spriteDstH[0] = 560;
    g->spriteSrcW[0] = 301, g->spriteSrcH[0] = 560;
    f.under.push_back(Scaled(rest, 10, 20, 301, 560, 0, 0, 301, 560, 255));
    Layer* moving = s->spriteLayers[2] = CreateSizedLayer(240, 500);
    SpriteMotionState& m = s->spriteMotion;
    // The motion loops, so it does not end while the test runs. Its x is the target 400 less the
    // anchor 120, which gives the 280 of the draw.
    m.set[2] = m.running[2] = 1;
    m.loop[2] = 1;
    m.sweep[2] = 90;
    m.easeKind[2] = 1;
    m.anchor[2] = 120;
    m.startX[2] = m.targetX[2] = 400;
    m.startY[2] = m.targetY[2] = 30;
    m.startW[2] = m.targetW[2] = 240;
    m.startH[2] = m.targetH[2] = 500;
    m.startAlpha[2] = 200;
    m.targetAlpha[2] = 200;
    m.duration[2] = 1000;
    m.startTime[2] = now;
    m.currentX[2] = 280, m.currentY[2] = 30, m.currentW[2] = 240, m.currentH[2] = 500, m.currentAlpha[2] = 200;
    g->spriteSrcW[2] = 240, g->spriteSrcH[2] = 500;
    // A moving sprite is drawn from its motion, not from this placement; if the resting fields
    // were used, x -999 would show in the draw.
    g->spriteDstX[2] = -999;
    f.under.push_back(Scaled(moving, 280, 30, 240, 500, 0, 0, 240, 500, 200));
    g->spriteDstW[5] = 100;  // no layer: nothing drawn
    // An effect sprite from its fields (a kind without an animation step);
    // an inactive one.
    g->effectActive[3] = 1;
    g->effectKind[3] = 200;
    g->effectX[3] = 100, g->effectY[3] = 50;
    // In order: target size 40 40, source corner 62 0, source size 62 58. The first index of
    // effectWork is the value, the second the effect slot.
    const int16_t work[6] = {40, 40, 62, 0, 62, 58};
    for (int k = 0; k < 6; ++k) g->effectWork[k][3] = work[k];
    g->effectParam2[3] = 180;
    g->effectX[4] = 7;
    f.under.push_back(Scaled(s->effectSheetLayer, 100, 50, 40, 40, 62, 0, 62, 58, 180));
    // Topics: hovered 2, topic 1 marked in round 1, dots, blinking.
    Layer* tb = s->topicBaseLayer = CreateSizedLayer(800, 600);
    Layer* ti = s->topicIconsLayer = CreateSizedLayer(1160, 240);
    s->topicsVisible = 2;
    s->topicAlpha = 200;
    // Counted from 1, so 2 means topicRects[1] and the source column 105 * (2 - 1) = 105. The
    // choices below read the same field, which makes panel 2 the hovered one there.
    s->hoverIndex = 2;
    s->topicRects[0] = RECT{100, 100, 205, 205};
    s->topicRects[1] = RECT{300, 120, 405, 225};
    s->topicRound = 1;
    // The round comes first, then the topic from 0. The mark is the piece at x 1050 of the icon
    // sheet, drawn on the rectangle of topic 1.
    s->topicMarks[1][0] = 1;
    s->topicMarks[0][1] = 1;  // another round: not drawn
    s->selectPhase = 2;
    s->dotsFrame = 2;
    // The blinking draws the hovered icon once more, from the row below at source y 105, after the
    // dots.
    s->blinkCounter = 3;
    f.under.insert(f.under.end(), {Alpha(tb, 0, 0, 800, 600, 0, 0, 200), Alpha(ti, 300, 120, 105, 105, 105, 0, 200),
                                   Alpha(ti, 100, 100, 105, 105, 1050, 0, 200),
                                   Alpha(ti, 190, 524, 17, 22, 1060, 120, 160), Alpha(ti, 213, 524, 17, 22, 1060, 120, 48),
                                   XYWH(ti, 300, 120, 105, 105, 105, 105)});
    // The map: six destinations by level band, hovered 3, dots, blinking.
    Layer* mi = s->mapIconsLayer = CreateSizedLayer(1024, 500);
    s->mapVisible = 2;
    s->mapNumber = 2;
    s->mapAlpha = 230;
    const uint8_t characters[6] = {1, 2, 3, 4, 1, 2};
    // The three variables belong to characters 1, 2 and 3 and choose the column: 5 gives 82, 20
    // gives 164 and 60 gives 246. Character 4 has no level set here and uses column 0.
    g->variables[110] = 5;
    g->variables[120] = 20;
    g->variables[130] = 60;
    const int columns[6] = {82, 164, 246, 0, 82, 164};
    for (int i = 0; i < 6; ++i) {
      s->mapCharacters[i] = characters[i];
      // The map number counts from 1 and the rectangles from 0, so map 2 uses mapIconRects[1].
      s->mapIconRects[1][i] = RECT{50 + 100 * i, 400, 132 + 100 * i, 482};
      // The character chooses the row: character 3 gives 82 * (3 - 1) = 164.
      f.under.push_back(Alpha(mi, 50 + 100 * i, 400, 82, 82, columns[i], 82 * (characters[i] - 1), 230));
    }
    // Destination 3 lies at x 250 and shows character 3 from column 246. Its hovered piece is 328
    // further right in the sheet, four columns of 82, and the blinking one 656.
    s->mapHover = 3;
    s->mapPhase = 2;
    f.under.insert(f.under.end(), {Alpha(mi, 250, 400, 82, 82, 328 + 246, 164, 230),
                                   Alpha(mi, 190, 524, 17, 22, 1000, 66, 160), Alpha(mi, 213, 524, 17, 22, 1000, 66, 48),
                                   Alpha(mi, 250, 400, 82, 82, 656 + 246, 164, 230)});
    // Phone, message image, time panel, window, choices.
    s->mailState = 2;
    // A slide equal to the phone's width puts it fully on the screen: 800 - 259 = 541. The mail
    // lies 16 pixels further in, at 557.
    s->mailSlide = 259;
    s->mailAlpha = 255;
    f.overlays.push_back(Alpha(s->telBaseLayer, 541, 52, 259, 494, 0, 0, 255));
    f.overlays.push_back(Alpha(s->mailLayer, 557, 155, 229, 253, 0, 0, 255));
    Layer* mib = s->messageImageBaseLayer = CreateSizedLayer(800, 168);
    Layer* mim = s->messageImageLayer = CreateSizedLayer(523, 114);
    // In phase 2 the image is drawn plain, without an alpha; in phase 1, where the slide moves it,
    // the draw carries one.
    s->messageImagePhase = 2;
    s->messageImageAlpha = 255;
    f.overlays.push_back(Alpha(mib, 0, 132, 800, 168, 0, 0, 255));
    f.overlays.push_back(XYWH(mim, 152, 159, 523, 114, 0, 0));
    s->timePanelVisible = 1;
    // These count from 1, except that the first day column is 6. Time of day 2 gives y 58, day
    // column 7 gives x 112 * (7 - 6) = 112, day row 2 gives y 19 and place 7 gives y 23 * 6 = 138.
    s->timeOfDay = 2;
    s->dayColumn = 7;
    s->dayRow = 2;
    s->place = 7;
    f.overlays.insert(f.overlays.end(),
                      {XYWH(s->timeBaseLayer, 0, 0, 152, 157, 0, 0), XYWH(s->timeBaseLayer, 20, 107, 140, 23, 0, 158),
                       XYWH(s->timeZoneLayer, 21, 12, 168, 58, 0, 58), XYWH(s->dayLayer, 34, 108, 112, 19, 112, 19),
                       XYWH(s->placeLayer, 21, 75, 159, 23, 0, 138)});
    s->windowVisible = 1;
    // Plates lie 32 apart in the sheet and are drawn 30 high, so plate 3 starts at 2 * 32 = 64.
    s->speakerPlate = 3;
    s->mailIconVisible = 1;
    s->mailIconAlpha = 100;
    s->skipMode = 1;
    s->autoMode = 1;
    f.overlays.insert(f.overlays.end(), {XY(s->nameWindowLayer, 0, 390), XYWH(s->namePlateLayer, 21, 396, 159, 30, 0, 64),
                                         XY(s->windowLayer, 0, 436), Whole(s->textLayer),
                                         Alpha(s->telPartsLayer, 740, 446, 38, 28, 0, 0, 100)});
    // The marks for skip and auto come from the lower half of the menu picture, 23 of its 46
    // pixels down. The rectangles are read from the context, so the expected draws follow its menu
    // layout.
    for (int entry = 0; entry < 2; ++entry) {
      const RECT& hit = s->menuHitRects[entry];
      const SheetRect& src = s->menuSourceRects[entry];
      f.overlays.push_back(XYWH(s->windowMenuLayer, hit.left, hit.top, src.width, src.height, hit.left - 24, src.y + 23));
    }
    s->choiceVisible = 2;
    s->choiceCount = 2;
    // Both rectangles are 242 by 164, the size of a panel piece. The sheet has the plain panel at
    // y 0, the hovered one at 164 and the one laid over the sparkles at 328.
    s->choiceRects[0] = RECT{279, 100, 521, 264};
    s->choiceRects[1] = RECT{279, 300, 521, 464};
    Layer* ct0 = s->choiceTextLayers[0] = CreateSizedLayer(200, 30);
    Layer* ct1 = s->choiceTextLayers[1] = CreateSizedLayer(200, 30);
    f.overlays.insert(f.overlays.end(),
                      {XYWH(s->choicePanelLayer, 279, 100, 242, 164, 0, 0), XYWH(s->choicePanelLayer, 279, 300, 242, 164, 0, 0),
                       XYWH(s->choicePanelLayer, 279, 300, 242, 164, 0, 164)});
    // The sparkles over the hovered panel: at a quarter turn each swings by
    // its whole drift.
    for (int k = 0; k < kSparkleCount; ++k) {
      // For k = 3 the x is 279 + 38 + 6 + 4 = 327: the panel's left edge, an inset, the sparkle's
      // own 2 * k and the drift of 4. The different x values make a wrong order visible.
      // ChoiceSparkles belongs to neither context, so it is filled directly and not through s.
      ChoiceSparkles.sparkles[k] = Sparkle{uint16_t(2 * k), 50, 7, 4, 1, 90};
      f.overlays.push_back("DrawLayerXYWH root " + N(s->choicePanelLayer) + " " + Num(279 + 38 + 2 * k + 4) +
                           " 378 7 7 0 500 11 11");
    }
    // The texts come after the last panel piece, which would otherwise cover them.
    f.overlays.insert(f.overlays.end(), {XYWH(s->choicePanelLayer, 279, 300, 242, 164, 0, 328), Whole(ct0), Whole(ct1)});
    Layer* flash = s->flashLayer = CreateSizedLayer(800, 600);
    s->flashVisible = 1;
    s->flashAlpha = 64;
    f.flash.push_back(Alpha(flash, 0, 0, 800, 600, 0, 0, 64));
    return f;
  }

  std::unique_ptr<GameContext> game;
  ScenarioContext* scenario = nullptr;
  // A second, short name for scenario. Code that replaces the context has to set both, or the test
  // and TearDown would work on different ones.
  ScenarioContext* s = nullptr;
};

// Freshly built contexts have their parts switched off, so not even a draw with alpha 0 may come.
TEST_F(SceneDrawTest, AnEmptySceneDrawsNothing) {
  EXPECT_TRUE(Draw().empty()) << fakeengine::CallText();
}

TEST_F(SceneDrawTest, AFullSceneIsDrawnInItsOrder) {
  const FullScene f = MakeFullScene();
  EXPECT_EQ(Draw(), Join({f.under, f.overlays, f.flash}));
}

TEST_F(SceneDrawTest, HiddenOverlaysLeaveTheSceneTheSelectionsAndTheFlash) {
  const FullScene f = MakeFullScene();
  s->overlaysVisible = 0;
  EXPECT_EQ(Draw(), Join({f.under, f.flash}));
}

// The quake moves the background, the resting sprites and the effect
// sprites by (-q, +q); the moving sprite and the pan stay where they are.
TEST_F(SceneDrawTest, TheQuakeShakesTheBackgroundAndRestingSpritesOnly) {
  // The offset follows the place in the period: 100 of 400 ms is a quarter and gives +12, 300 is
  // three quarters and gives -12, and the start gives 0. The last row has the quake off and must
  // not move a thing at the same 100 ms.
  const struct {
    uint8_t on;
    DWORD elapsed;  // of a 400 ms period
    int q;
  } cases[] = {{1, 100, 12}, {1, 300, -12}, {1, 0, 0}, {0, 100, 0}};
  const FullScene f = MakeFullScene();
  s->overlaysVisible = 0;
  // With these off, five draws remain, the ones listed below.
  s->topicsVisible = s->mapVisible = s->flashVisible = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.on) + " " + std::to_string(c.elapsed));
    s->quakeOn = c.on;
    s->quakeKind = 1;
    s->quakeRepeat = 1;
    s->quakeAmplitude = 12;
    s->quakePeriod = 400;
    // Moving the start back chooses the place in the period. DWORD arithmetic wraps, so now minus
    // start is still the elapsed time even where the clock reads less than that.
    s->quakeStartTime = timeGetTime() - c.elapsed;
    const List expected = {
        XY(s->backgroundLayer, -c.q, c.q),
        f.under[1],  // the pan
        Scaled(s->spriteLayers[0], 10 - c.q, 20 + c.q, 301, 560, 0, 0, 301, 560, 255),
        f.under[3],  // the moving sprite
        Scaled(s->effectSheetLayer, 100 - c.q, 50 + c.q, 40, 40, 62, 0, 62, 58, 180),
    };
    EXPECT_EQ(Draw(), expected);
  }
}

// Placements read from a save file and slides of the animations may lie at
// the ends of the int range: moved by the quake or a slide they stay there.
TEST_F(SceneDrawTest, PositionsAtTheEndsOfTheIntRangeAreHeldThere) {
  Layer* sprite = s->spriteLayers[0] = CreateSizedLayer(10, 10);
  // With q = 12 the x would go to INT32_MIN - 12 and the y to INT32_MAX + 12, both outside the int
  // range; the draw has to carry the limits themselves.
  game->spriteDstX[0] = INT32_MIN;
  game->spriteDstY[0] = INT32_MAX;
  game->spriteDstW[0] = game->spriteDstH[0] = game->spriteSrcW[0] = game->spriteSrcH[0] = 10;
  s->quakeOn = 1, s->quakeKind = 1, s->quakeRepeat = 1, s->quakeAmplitude = 12, s->quakePeriod = 400;
  s->quakeStartTime = timeGetTime() - 100;  // q = 12
  s->overlaysVisible = 1;
  s->mailState = 3;
  s->mailSlide = INT32_MAX;
  // Zero here, while phone and mail are expected at 255: in state 3 their alpha does not come from
  // this field.
  s->mailAlpha = 0;
  s->messageImagePhase = 1;
  // The slide is subtracted from the image's x, so the smallest int pushes it past the largest one
  // and it is held at INT32_MAX. The base behind the image does not slide and stays at 0 132.
  s->messageImageSlide = INT32_MIN;
  Layer* mib = s->messageImageBaseLayer = CreateSizedLayer(800, 168);
  Layer* mim = s->messageImageLayer = CreateSizedLayer(523, 114);
  s->messageImageAlpha = 255;
  const List expected = {
      Scaled(sprite, INT32_MIN, INT32_MAX, 10, 10, 0, 0, 10, 10, 255),
      Alpha(s->telBaseLayer, INT32_MAX, 52, 259, 494, 0, 0, 255),
      Alpha(s->mailLayer, INT32_MAX, 155, 229, 253, 0, 0, 255),
      Alpha(mib, 0, 132, 800, 168, 0, 0, 255),
      Alpha(mim, INT32_MAX, 159, 523, 114, 0, 0, 255),
  };
  EXPECT_EQ(Draw(), expected);
}

TEST_F(SceneDrawTest, TheChatScreenReplacesSpritesAndEffects) {
  const FullScene f = MakeFullScene();
  game->chatMode = 1;
  // The selections and the flash would add draws of their own. The effect stays active on purpose
  // and still has to give nothing on the chat screen.
  s->topicsVisible = 0;
  s->mapVisible = 0;
  s->overlaysVisible = 0;
  s->flashVisible = 0;
  // Icon n starts at 59 * (n - 1): icon 5 ends at 236 + 59 = 295, inside the 301, and icon 6 would
  // end at 354.
  Layer* icons = s->spriteLayers[0];  // 301 wide: icons 1-5 fit, 6 does not
  Layer* chat[5] = {};
  // Layer 2 already exists from the full scene and is kept; putting a new layer in its place would
  // lose the context's pointer to it.
  for (int i = 1; i <= 4; ++i) chat[i] = s->spriteLayers[i] = s->spriteLayers[i] ? s->spriteLayers[i] : CreateSizedLayer(180, 140);
  Layer* posts[4];
  for (int i = 0; i < 4; ++i) posts[i] = s->chatPostLayers[i] = CreateSizedLayer(300, 80);
  // 0 stands for no icon, so the second post is drawn alone, as is the fourth with its icon 6.
  const uint8_t chatIcons[4] = {1, 0, 5, 6};
  for (int i = 0; i < 4; ++i) s->chatIcons[i] = chatIcons[i];
  const List expected = {
      f.under[0], f.under[1],  // background and pan
      XY(chat[1], 602, 434), XY(chat[2], 602, 293), XY(chat[3], 602, 82), XY(chat[4], 191, 80),
      XY(posts[0], 276, 203), XYWH(icons, 200, 202, 59, 72, 0, 0),
      XY(posts[1], 276, 289),
      XY(posts[2], 276, 375), XYWH(icons, 200, 374, 59, 72, 236, 0),
      XY(posts[3], 276, 461),  // icon 6 lies outside the picture
  };
  EXPECT_EQ(Draw(), expected);
}

TEST_F(SceneDrawTest, TheClickWaitIconStacksItsPiecesFirstOnTop) {
  // Frames 1 to 3 stack as many pieces of 35 pixels, the highest first, so that the piece at 0
  // ends on top: frame 3 draws 70, 35, 0. Frames 0, 4 and 255 draw nothing.
  const struct {
    int frame;
    std::vector<int> sources;
  } cases[] = {{0, {}}, {1, {0}}, {2, {35, 0}}, {3, {70, 35, 0}}, {4, {}}, {255, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    s->clickWaitFrame = uint8_t(c.frame);
    // DrawClickWaitIcon is called without Draw here, so the log has to be cleared by hand.
    fakeengine::ClearCalls();
    DrawClickWaitIcon(scenario);
    List expected;
    for (int sx : c.sources) expected.push_back(XYWH(s->clickWaitLayer, 741, 547, 35, 35, sx, 0));
    EXPECT_EQ(Draws(), expected);
  }
}

TEST_F(SceneDrawTest, TheWaitingDotsFollowTheirFrame) {
  // No base layer, hover or mark is set, so the dots are the whole scene.
  Layer* icons = s->topicIconsLayer = CreateSizedLayer(1160, 240);
  s->topicsVisible = 1;
  s->selectPhase = 2;
  // A dot goes through alpha 48, 160 and 255 and is then gone. The three start one frame apart and
  // lie 23 pixels from each other, so frame 3 shows them together: 255 at 190, 160 at 213 and 48
  // at 236.
  const struct {
    int frame;
    std::vector<std::pair<int, int>> dots;  // x, alpha
  } cases[] = {
      {0, {}},
      {1, {{190, 48}}},
      {2, {{190, 160}, {213, 48}}},
      {3, {{190, 255}, {213, 160}, {236, 48}}},
      {4, {{213, 255}, {236, 160}}},
      {5, {{236, 255}}},
      {6, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    s->dotsFrame = uint8_t(c.frame);
    List expected;
    for (const auto& [x, alpha] : c.dots) expected.push_back(Alpha(icons, x, 524, 17, 22, 1060, 120, alpha));
    EXPECT_EQ(Draw(), expected);
  }
}

// A value that names no piece of its picture draws nothing of it; its
// neighbours still draw.
TEST_F(SceneDrawTest, ValuesOutsideTheirPictureDrawNothing) {
  // set changes a fresh context. layer is asked afterwards, because several of the set functions
  // create the layer the case is about.
  struct Case {
    const char* name;
    std::function<void(GameContext*, ScenarioContext*)> set;
    std::function<Layer*(ScenarioContext*)> layer;
    int draws;  // draws of that layer
  };
  // Several rows pair the last valid value with the first one past it: time of day 4 and 5, place
  // 32 and 33, speaker 8 and 9. The valid one shows that the draw is there at all, so a 0 means
  // the value was refused.
  const std::vector<Case> cases = {
      {"time of day 4", [](GameContext*, ScenarioContext* c) { c->timeOfDay = 4; }, [](ScenarioContext* c) { return c->timeZoneLayer; }, 1},
      {"time of day 5", [](GameContext*, ScenarioContext* c) { c->timeOfDay = 5; }, [](ScenarioContext* c) { return c->timeZoneLayer; }, 0},
      {"time of day 255", [](GameContext*, ScenarioContext* c) { c->timeOfDay = 255; }, [](ScenarioContext* c) { return c->timeZoneLayer; }, 0},
      {"day 12 row 4", [](GameContext*, ScenarioContext* c) { c->dayColumn = 12, c->dayRow = 4; }, [](ScenarioContext* c) { return c->dayLayer; }, 1},
      {"day 5", [](GameContext*, ScenarioContext* c) { c->dayColumn = 5, c->dayRow = 1; }, [](ScenarioContext* c) { return c->dayLayer; }, 0},
      {"day 13", [](GameContext*, ScenarioContext* c) { c->dayColumn = 13, c->dayRow = 1; }, [](ScenarioContext* c) { return c->dayLayer; }, 0},
      {"day row 0", [](GameContext*, ScenarioContext* c) { c->dayColumn = 6, c->dayRow = 0; }, [](ScenarioContext* c) { return c->dayLayer; }, 0},
      {"day row 5", [](GameContext*, ScenarioContext* c) { c->dayColumn = 6, c->dayRow = 5; }, [](ScenarioContext* c) { return c->dayLayer; }, 0},
      {"place 32", [](GameContext*, ScenarioContext* c) { c->place = 32; }, [](ScenarioContext* c) { return c->placeLayer; }, 1},
      {"place 33", [](GameContext*, ScenarioContext* c) { c->place = 33; }, [](ScenarioContext* c) { return c->placeLayer; }, 0},
      {"speaker 8", [](GameContext*, ScenarioContext* c) { c->speakerPlate = 8; }, [](ScenarioContext* c) { return c->namePlateLayer; }, 1},
      {"speaker 9", [](GameContext*, ScenarioContext* c) { c->speakerPlate = 9; }, [](ScenarioContext* c) { return c->namePlateLayer; }, 0},
      {"topic round 3",
       [](GameContext*, ScenarioContext* c) {
         // The marks are set in the rounds that exist, so a round number merely brought into range
         // would draw some of them.
         c->topicsVisible = 1, c->topicRound = 3;
         c->topicIconsLayer = CreateSizedLayer(1160, 240);
         for (auto& round : c->topicMarks)
           for (uint8_t& mark : round) mark = 1;
       },
       [](ScenarioContext* c) { return c->topicIconsLayer; }, 0},
      {"topic hover 11",
       [](GameContext*, ScenarioContext* c) {
         // Hover 11 would give the column 105 * (11 - 1) = 1050, where the mark's piece lies, not
         // an eleventh topic.
         c->topicsVisible = 2, c->hoverIndex = 11, c->blinkCounter = 1;
         c->topicIconsLayer = CreateSizedLayer(1160, 240);
       },
       [](ScenarioContext* c) { return c->topicIconsLayer; }, 0},
      {"map number 0",
       [](GameContext*, ScenarioContext* c) {
         // The characters are valid, so the map number alone can keep the icons from being drawn.
         // The same holds for map 3 below.
         c->mapVisible = 1, c->mapNumber = 0, c->mapIconsLayer = CreateSizedLayer(1024, 500);
         for (uint8_t& ch : c->mapCharacters) ch = 1;
       },
       [](ScenarioContext* c) { return c->mapIconsLayer; }, 0},
      {"map number 3",
       [](GameContext*, ScenarioContext* c) {
         c->mapVisible = 1, c->mapNumber = 3, c->mapIconsLayer = CreateSizedLayer(1024, 500);
         for (uint8_t& ch : c->mapCharacters) ch = 1;
       },
       [](ScenarioContext* c) { return c->mapIconsLayer; }, 0},
      {"map characters 0 and 200",
       [](GameContext*, ScenarioContext* c) {
         c->mapVisible = 1, c->mapNumber = 1, c->mapIconsLayer = CreateSizedLayer(1024, 500);
         // Just the third destination names a character with a row in the sheet, hence one draw.
         const uint8_t characters[6] = {0, 200, 1, 0, 0, 0};
         for (int i = 0; i < 6; ++i) c->mapCharacters[i] = characters[i];
       },
       [](ScenarioContext* c) { return c->mapIconsLayer; }, 1},
      {"choice count 200",
       [](GameContext*, ScenarioContext* c) { c->choiceVisible = 1, c->choiceCount = 200, c->hoverIndex = 200; },
       [](ScenarioContext* c) { return c->choicePanelLayer; }, 3},
      {"menu marks 1", [](GameContext*, ScenarioContext* c) { c->skipMode = 1, c->autoMode = 1; }, [](ScenarioContext* c) { return c->windowMenuLayer; }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new scenario for each case, so that no field of the case before is left over. Both names
    // have to follow it, and the game context is put back to its start as well.
    DestroyScenarioContext(scenario);
    scenario = s = CreateScenarioContext();
    ConstructGameContext(game.get());
    // Time panel and window are on in each case, so the neighbours of a bad value have something
    // to draw.
    s->overlaysVisible = s->timePanelVisible = s->windowVisible = 1;
    c.set(game.get(), s);
    const List draws = Draw();
    // The spaces keep a name from matching inside a longer one.
    const std::string name = " " + N(c.layer(s)) + " ";
    int count = 0;
    for (const std::string& d : draws) count += d.find(name) != std::string::npos ? 1 : 0;
    EXPECT_EQ(count, c.draws) << fakeengine::CallText();
    // The window comes after the map and the time panel in the order of the scene, so finding it
    // shows that drawing went on behind a bad value there.
    EXPECT_NE(std::find(draws.begin(), draws.end(), XY(s->windowLayer, 0, 436)), draws.end());
  }
}

TEST_F(SceneDrawTest, AlphasOutsideAByteAreSaturated) {
  Layer* pan = s->panLayer = CreateSizedLayer(1600, 1200);
  s->panLayerVisible = 1;
  // Held at the ends, not cut to a byte: 256 would wrap to 0 and -1 to 255, the opposite of what
  // is expected.
  const struct {
    int32_t alpha;
    int drawn;
  } cases[] = {{0, 0}, {255, 255}, {256, 255}, {-1, 0}, {1000, 255}, {INT32_MIN, 0}, {INT32_MAX, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alpha);
    game->panAlpha = c.alpha;
    // An alpha of 0 still gives a draw call, so the list has one entry in each case.
    EXPECT_EQ(Draw(), (List{Alpha(pan, 0, 0, 800, 600, 0, 0, c.drawn)}));
  }
}

}  // namespace
