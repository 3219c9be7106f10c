// Sprite motion, background pan, quake and colour flash on the recording fake
// engine and the virtual clock: commands assembled in the test and run by the
// interpreter, then the per-frame steps at set times, with the state (and the
// engine calls) checked frame by frame; hostile operands end cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>
#include <winport/test_core.h>

#include "FakeEngine.h"
#include "core/GameContext.h"
#include "core/Input.h"
#include "core/LayerRules.h"
#include "scenario/Scenario.h"
#include "host/CommandTable.h"
#include "scenario/ScenarioContext.h"
#include "fixtures/ScenarioScript.h"
#include "scenario/ScenarioTransform.h"
#include "scene/SceneMotion.h"
#include "core/Settings.h"

namespace {

// Times in the tests are offsets from this. A stored start time should read 5000 or more, so a
// field left at 0 cannot pass for one that was set.
constexpr DWORD kStart = 5000;

// Writes commands as the scenario files hold them (before the store transform).
using Script = scenetest::ScenarioScript;
using scenetest::Halves;

// The operands of one sprite motion (110 and 111).
struct Motion {
  int slot = 0;
  int startX = 50, startY = 10, startWidthPercent = 100, startHeightPercent = 100;
  int startAlpha = 0, loop = 0, repeat = 0, sweep = 90;
  int kind = 1;
  int targetX = 250, targetY = 10, targetWidthPercent = 50, targetHeightPercent = 100;
  // The target alpha fills a whole 32-bit operand, while the start alpha shares one with the loop
  // flag and has only 16 bits.
  int32_t targetAlpha = 255;
  int32_t duration = 1000;
};

// Both commands are needed for a full motion: 110 gives the start values, 111 the target, ease
// kind and duration. The slot is the second byte operand of 110 but the first of 111. Neither
// starts the motion; 112 does that. The sprite layer has to exist before these run, because the
// sizes are worked out from it.
void Prepare(Script& s, const Motion& m) {
  s.Op(110, 0, m.slot,
       {Halves(m.startX, m.startY), Halves(m.startWidthPercent, m.startHeightPercent), Halves(m.startAlpha, m.loop),
        Halves(m.repeat, m.sweep)});
  s.Op(111, m.slot, m.kind,
       {Halves(m.targetX, m.targetY), Halves(m.targetWidthPercent, m.targetHeightPercent), m.targetAlpha,
        m.duration});
}

class MotionTest : public testing::Test {
 protected:
  // The engine, settings and input are reset before the contexts are built, so nothing carries
  // over from an earlier case. The picture sizes matter to the expected numbers: ch01a is 301
  // wide, which halves to 150, and ch02a is 240 wide, which halves to 120.
  void SetUp() override {
    fakeengine::Reset(kStart);
    ResetConfig();
    ClearInput();
    game = std::make_unique<GameContext>();
    ConstructGameContext(game.get());
    scenario = CreateScenarioContext();
    ASSERT_NE(scenario, nullptr);
    game->mode = kModeScenario;
    fakeengine::PutPicture(u"fgimage/ch01a.png", 301, 560);
    fakeengine::PutPicture(u"fgimage/ch02a.png", 240, 500);
    fakeengine::PutPicture(u"bgimage/ev02a.png", 1600, 1200);
  }
  void TearDown() override {
    DestroyScenarioContext(scenario);
    ClearInput();
    // Counted after the scenario context is destroyed, so engine misuse during its destruction is
    // caught as well. The next SetUp resets the engine, so the check has to come before it.
    EXPECT_EQ(fakeengine::Misuses(), 0);
  }
  // A new engine, settings block and contexts for the next case of a table.
  void Fresh() {
    // The fixture's own SetUp has already run when a test calls this, so that first set is torn
    // down too, and gtest's final TearDown takes the last one. Layer pointers and context
    // references from the previous case are stale afterwards.
    TearDown();
    SetUp();
  }
  Layer* Sprite(int slot, const char* picture = "fgimage/ch02a.png") {
    // The stored name has no folder: adding 8 skips "fgimage/", which has eight characters. A
    // picture passed here needs a folder prefix of exactly that length.
    std::strcpy(game->spriteNames[slot], picture + 8);
    scenario->spriteLayers[slot] = CreatePictureLayer(picture);
    return scenario->spriteLayers[slot];
  }
  // Runs the commands and an end command; stops when the game leaves the
  // scenario mode (the end gives the title mode).
  void Exec(Script script) {
    script.Op(1);
    script.Put(u"motion.s");
    LoadScenario(game.get(), scenario, "motion.s");
    // An earlier Exec in the same test usually leaves the title mode behind. Without this line the
    // loop below would not take a step.
    game->mode = kModeScenario;
    // The limit of 100 steps keeps a script that never leaves the scenario mode from hanging the
    // test.
    for (int i = 0; i < 100 && game->mode == kModeScenario; ++i) StepScenario(game.get(), scenario);
  }
  int Offset() const { return int(scenario->commandPointer - scenario->scriptBase); }
  // One frame of the scene draw at `ms` after the start.
  void MotionFrame(DWORD ms) {
    WinportTestSetTime(kStart + ms);
    LatchInput();
    UpdateSpriteMotion(game.get(), scenario);
  }
  // Asking for the offset also changes state: it can switch the quake off and it turns the
  // oscillator of kinds 6 and 7. Call it once for each frame meant, as a repeated call gives a
  // different answer.
  int QuakeAt(DWORD ms) {
    WinportTestSetTime(kStart + ms);
    return GetQuakeOffset(scenario);
  }
  // The pan and flash updates are called directly rather than through the game's mode, so a test
  // can also run one after changing the state by hand.
  void ModeFrame(DWORD ms, void (*update)(GameContext*, ScenarioContext*)) {
    WinportTestSetTime(kStart + ms);
    LatchInput();
    update(game.get(), scenario);
  }
  bool Running(int slot) const { return scenario->spriteMotion.running[slot] != 0; }

  std::unique_ptr<GameContext> game;
  ScenarioContext* scenario = nullptr;
};

// ---- Preparing a motion ----

TEST_F(MotionTest, PreparingReadsTheOperandsAndSizesFromTheSpriteLayer) {
  struct Case {
    const char* name;
    const char* picture;  // null: no layer
    int widthPercent, heightPercent;
    // Start sizes are the layer size times the percentage, cut toward zero and held to 16 bits:
    // 301 * 50 / 100 gives 150, and 560 * -1 / 100 gives -5. 301 * 32767 / 100 is about 98628 and
    // so becomes INT16_MAX. The anchor is half the unscaled width, 301 / 2 = 150, whatever the
    // percentage.
    int startW, startH, anchor;
  };
  const Case cases[] = {
      {"odd width", "fgimage/ch01a.png", 50, 200, 150, 1120, 150},
      {"even width", "fgimage/ch02a.png", 100, 100, 240, 500, 120},
      {"negative percent truncates toward zero", "fgimage/ch01a.png", -33, -1, -99, -5, 150},
      {"no layer gives 0", nullptr, 100, 100, 0, 0, 0},
      {"huge percent saturates", "fgimage/ch01a.png", 32767, -32768, INT16_MAX, INT16_MIN, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    if (c.picture != nullptr) Sprite(4, c.picture);
    Script s;
    s.Op(110, 0, 4, {Halves(-20, 40), Halves(c.widthPercent, c.heightPercent), Halves(64, 3), Halves(2, 180)});
    s.Op(111, 4, 2, {Halves(-300, 700), Halves(c.heightPercent, c.widthPercent), -5, 750});
    Exec(s);
    EXPECT_EQ(game->mode, kModeTitle);
    EXPECT_TRUE(WinportTestMessageBoxes().empty());
    const SpriteMotionState& m = scenario->spriteMotion;
    // Prepared but not running: 110 and 111 only fill in the slot, and it waits for a 112.
    EXPECT_EQ(m.set[4], 1);
    EXPECT_EQ(m.running[4], 0);
    EXPECT_EQ(m.startX[4], -20);
    EXPECT_EQ(m.startY[4], 40);
    EXPECT_EQ(m.startW[4], c.startW);
    EXPECT_EQ(m.startH[4], c.startH);
    EXPECT_EQ(m.startAlpha[4], 64);
    EXPECT_EQ(m.loop[4], 3);
    EXPECT_EQ(m.repeatCount[4], 2);
    EXPECT_EQ(m.sweep[4], 180);
    EXPECT_EQ(m.anchor[4], c.anchor);
    EXPECT_EQ(m.easeKind[4], 2);
    EXPECT_EQ(m.targetX[4], -300);
    EXPECT_EQ(m.targetY[4], 700);
    EXPECT_EQ(m.targetAlpha[4], -5);
    EXPECT_EQ(m.duration[4], 750u);
    // The source size is that of the whole layer, without the percentage. With no layer in the
    // slot it is 0.
    const int width = c.picture ? LayerWidth(scenario->spriteLayers[4]) : 0;
    const int height = c.picture ? LayerHeight(scenario->spriteLayers[4]) : 0;
    EXPECT_EQ(game->spriteSrcW[4], width);
    EXPECT_EQ(game->spriteSrcH[4], height);
  }
}

TEST_F(MotionTest, SlotsOutsideTheTenAreIgnoredAndTheScenarioGoesOn) {
  struct Case {
    const char* name;
    int opcode;
    int a, b;
  };
  // 110 carries its slot in operand b and 111 in operand a, so the bad value changes place between
  // rows. Read as signed bytes, 255 is -1 and 128 is -128, so a check against the upper bound
  // alone would let them through.
  const Case cases[] = {
      {"110 slot 10", 110, 0, 10},  {"110 slot 255", 110, 0, 255}, {"111 slot 10", 111, 10, 1},
      {"111 signed -1", 111, 255, 1}, {"111 slot 128", 111, 128, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    for (int slot = 0; slot < kSpriteCount; ++slot) Sprite(slot);
    // A copy taken after the sprites are in place, since the source sizes must keep these exact
    // values.
    const GameContext before = *game;
    Script s;
    s.Op(c.opcode, c.a, c.b, {Halves(1, 2), Halves(50, 50), Halves(9, 9), Halves(9, 9)});
    s.Op(4, 7, 0, {1});  // reached: variable 7 = 1
    Exec(s);
    EXPECT_EQ(game->variables[7], 1);
    EXPECT_TRUE(WinportTestMessageBoxes().empty());
    SpriteMotionState empty;
    // memset clears the padding bytes as well, which the memcmp below also compares; plain member
    // initialisation need not do that.
    std::memset(&empty, 0, sizeof empty);
    EXPECT_EQ(std::memcmp(&scenario->spriteMotion, &empty, sizeof empty), 0);
    EXPECT_EQ(std::memcmp(game->spriteSrcW, before.spriteSrcW, sizeof before.spriteSrcW), 0);
    EXPECT_EQ(std::memcmp(game->spriteSrcH, before.spriteSrcH, sizeof before.spriteSrcH), 0);
  }
  // Finishing or clearing a slot outside the ten touches nothing either.
  FinishSpriteMotion(game.get(), scenario, -1);
  FinishSpriteMotion(game.get(), scenario, 10);
  ClearSpriteMotion(scenario, 10);
  ClearSpriteMotion(scenario, -1);
}

TEST_F(MotionTest, StartShowsEveryPreparedSpriteAndRunsItFromNow) {
  Layer* prepared = Sprite(2);
  Layer* other = Sprite(5);
  prepared->SetVisible(prepared, 0);
  // Slot 5 has a layer but no prepared motion, so 112 must leave it hidden.
  other->SetVisible(other, 0);
  Script s;
  Prepare(s, Motion{.slot = 2});
  // 112 stamps the motion with the current time, so the clock has to move before Exec. The
  // recorded calls are cleared after the two layers are hidden, which leaves only the script's own
  // SetVisible calls to compare.
  WinportTestSetTime(kStart + 300);
  fakeengine::ClearCalls();
  Exec(s.Op(112));
  EXPECT_EQ(fakeengine::CallsWith("SetVisible"), std::vector<std::string>{"SetVisible " + fakeengine::NameOf(prepared) + " 1"});
  EXPECT_TRUE(Running(2));
  EXPECT_FALSE(Running(5));
  EXPECT_EQ(scenario->spriteMotion.startTime[2], kStart + 300);
}

// ---- The ease, frame by frame ----

TEST_F(MotionTest, EaseKindsAndSweepsOnTheClock) {
  // x 50 -> 250, width 240 -> 120 (50 %), y 10 -> 10, alpha 0 -> 255 over
  // 1000 ms; the layer is 240 wide, so the current x is less 120.
  struct Sample {
    DWORD ms;
    int x, width, alpha;
  };
  struct Case {
    const char* name;
    int kind, sweep;
    std::vector<Sample> samples;
  };
  // The angle is sweep * ms / duration in whole degrees. At 250 ms of a 90 sweep it is 22, not
  // 22.5: sin 22 = 0.3746, so x = 50 + 74.9, cut to 124. Kind 2 uses the cosine and so runs from
  // target to start. The kind 0 samples fit log10(1 + 9 * sin(angle)), held at 0 once the sine
  // turns negative: 22 degrees gives 0.64 and x 178.
  const std::vector<Case> cases = {
      {"sine ease-out over 90", 1, 90, {{0, 50, 240, 0}, {250, 124, 195, 63}, {500, 191, 155, 127}, {999, 249, 120, 254}}},
      {"sine over 180 goes out and comes back", 1, 180, {{500, 250, 120, 127}, {750, 191, 155, 191}, {999, 53, 237, 254}}},
      {"cosine over 90 starts at the target", 2, 90, {{0, 250, 120, 0}, {500, 191, 155, 127}, {999, 53, 237, 254}}},
      {"logarithmic over 90", 0, 90, {{250, 178, 163, 63}, {500, 223, 135, 127}, {999, 249, 120, 254}}},
      {"logarithmic past 180 stays at the start", 0, 360, {{510, 50, 240, 130}, {600, 50, 240, 153}}},
      {"no ease kind keeps the start", 7, 90, {{500, 50, 240, 127}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Sprite(0);
    Script s;
    Prepare(s, Motion{.sweep = c.sweep, .kind = c.kind});
    Exec(s.Op(112));
    for (const Sample& sample : c.samples) {
      SCOPED_TRACE(sample.ms);
      MotionFrame(sample.ms);
      const SpriteMotionState& m = scenario->spriteMotion;
      ASSERT_TRUE(Running(0));
      EXPECT_EQ(m.currentX[0], sample.x - 120);
      EXPECT_EQ(m.currentY[0], 10);
      EXPECT_EQ(m.currentW[0], sample.width);
      EXPECT_EQ(m.currentH[0], 500);
      EXPECT_EQ(m.currentAlpha[0], sample.alpha);
      EXPECT_EQ(m.elapsed[0], sample.ms);
    }
    // The pass ends at its duration and the sprite snaps to the target.
    MotionFrame(1000);
    // The final placement ignores the ease. A 180 sweep is back at x 53 by 999 ms, and an unknown
    // kind never left 50, yet both finish at 250.
    EXPECT_FALSE(Running(0));
    // The slot stays prepared after a natural end, so a later 112 runs it again.
    EXPECT_EQ(scenario->spriteMotion.set[0], 1);
    EXPECT_EQ(game->spriteDstX[0], 250 - 120);
    EXPECT_EQ(game->spriteDstY[0], 10);
    EXPECT_EQ(game->spriteDstW[0], 120);
    EXPECT_EQ(game->spriteDstH[0], 500);
    EXPECT_EQ(game->spriteSrcX[0], 0);
    EXPECT_EQ(game->spriteSrcY[0], 0);
    EXPECT_EQ(game->spriteSrcW[0], 120);
    EXPECT_EQ(game->spriteSrcH[0], 500);
    // The sprite keeps its name because the target alpha is 255; a target of 0 would remove it.
    EXPECT_STREQ(game->spriteNames[0], "ch02a.png");
  }
}

TEST_F(MotionTest, AlphaIsLinearInTimeInEitherDirection) {
  struct Case {
    int startAlpha;
    int32_t targetAlpha;
    DWORD ms;
    int32_t alpha;
  };
  // The change is cut to a whole number before it is applied: 255 to 0 at 250 ms takes off 63.75,
  // cut to 63, leaving 192. In the last row 1500 ms is past the 1000 ms duration, and that frame
  // shows the target of 255 rather than a point in the next pass.
  const Case cases[] = {
      {255, 0, 250, 192}, {255, 0, 750, 64}, {100, 200, 500, 150}, {-100, 100, 250, -50}, {0, 255, 1500, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.startAlpha << " -> " << c.targetAlpha << " at " << c.ms);
    Fresh();
    Sprite(0);
    Script s;
    Prepare(s, Motion{.startAlpha = c.startAlpha, .loop = 1, .targetAlpha = c.targetAlpha});
    Exec(s.Op(112));
    MotionFrame(c.ms);
    EXPECT_EQ(scenario->spriteMotion.currentAlpha[0], c.alpha);
  }
}

// ---- Passes and the end of a motion ----

TEST_F(MotionTest, RepeatCountTwoRunsThreePasses) {
  Sprite(0);
  Script s;
  Prepare(s, Motion{.repeat = 2, .duration = 100});
  Exec(s.Op(112));
  struct Frame {
    DWORD ms;
    bool running;
    int repeatCount;
  };
  // The count drops by one at each pass end, and the motion stops when it falls below 0. A repeat
  // of 2 thus gives three passes, ending at 100, 200 and 300 ms with counts 1, 0 and -1.
  const Frame frames[] = {{50, true, 2},  {100, true, 1},  {150, true, 1},  {200, true, 0},
                          {250, true, 0}, {300, false, -1}, {400, false, -1}};
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.ms);
    MotionFrame(f.ms);
    EXPECT_EQ(Running(0), f.running);
    EXPECT_EQ(scenario->spriteMotion.repeatCount[0], f.repeatCount);
  }
  EXPECT_EQ(game->spriteDstX[0], 130);
}

TEST_F(MotionTest, ALoopingMotionRunsUntilFinished) {
  Sprite(0);
  Sprite(1);
  Script s;
  Prepare(s, Motion{.slot = 0, .loop = 1, .targetAlpha = 200, .duration = 100});
  // A loop value of -1 loops just as 1 does.
  Prepare(s, Motion{.slot = 1, .loop = -1, .targetX = 400, .duration = 100});
  Exec(s.Op(112));
  for (DWORD ms = 0; ms <= 5000; ms += 50) MotionFrame(ms);
  EXPECT_TRUE(Running(0));
  EXPECT_TRUE(Running(1));
  // A new pass starts at the time of the frame that ended the old one. With 50 ms frames and 100
  // ms passes, the frame at 5000 is such an end.
  EXPECT_EQ(scenario->spriteMotion.startTime[0], kStart + 5000);
  MotionFrame(5050);
  EXPECT_EQ(scenario->spriteMotion.currentAlpha[0], 100);  // half of a new pass

  // 113 ends looping motions at once and, unlike a natural end, also clears the prepared flag,
  // loop, sweep and repeat count. That is why the 112 further down finds nothing to run.
  Exec(Script().Op(113));
  for (int slot : {0, 1}) {
    SCOPED_TRACE(slot);
    const SpriteMotionState& m = scenario->spriteMotion;
    EXPECT_FALSE(Running(slot));
    EXPECT_EQ(m.set[slot], 0);
    EXPECT_EQ(m.loop[slot], 0);
    EXPECT_EQ(m.sweep[slot], 0);
    EXPECT_EQ(m.repeatCount[slot], 0);
    EXPECT_EQ(game->spriteDstW[slot], 120);
  }
  // Alpha was 100, halfway through a pass, and goes straight to its target. The sprites land on
  // their target x less the anchor: 250 - 120 = 130 and 400 - 120 = 280.
  EXPECT_EQ(scenario->spriteMotion.currentAlpha[0], 200);
  EXPECT_EQ(game->spriteDstX[0], 130);
  EXPECT_EQ(game->spriteDstX[1], 280);
  // A later start runs neither.
  Exec(Script().Op(112));
  EXPECT_FALSE(Running(0));
  EXPECT_FALSE(Running(1));
}

TEST_F(MotionTest, EachHurryEndsOnePassAFrame) {
  struct Case {
    const char* name;
    void (*hurry)(ScenarioContext*);
  };
  const Case cases[] = {
      {"Control held", [](ScenarioContext*) { Stored().buttons = kButtonControl; }},
      {"short fades", [](ScenarioContext*) { Settings.shortFades = 1; }},
      {"skipping", [](ScenarioContext* s) {
         s->skipMode = 1;
         Settings.skipUnread = 1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Sprite(0);
    Script s;
    // A repeat of 5 means six passes of 1000 ms each. Hurried, they take six frames of 16 ms,
    // because one frame ends one pass and not the whole motion.
    Prepare(s, Motion{.repeat = 5});
    Exec(s.Op(112));
    for (int frame = 1; frame <= 6; ++frame) {
      SCOPED_TRACE(frame);
      // Applied again before each frame, since the end of a pass clears the stored buttons and
      // Control would otherwise count only once.
      c.hurry(scenario);
      MotionFrame(DWORD(16 * frame));
      EXPECT_EQ(Running(0), frame < 6);
      EXPECT_EQ(Stored().buttons.load(), 0);  // the pass end cleared the input
    }
    EXPECT_EQ(game->spriteDstX[0], 130);
    Settings.shortFades = 0;
  }
}

// A sprite faded to nothing is taken away: its layer is destroyed, its slot set to null and its
// name emptied. This holds for a motion that runs out and for one cut short by 113 at 500 ms.
TEST_F(MotionTest, ATargetAlphaOfZeroRemovesTheSprite) {
  struct Case {
    const char* name;
    bool finish;  // by 113 rather than by itself
  };
  for (const Case& c : {Case{"at its end", false}, Case{"finished", true}}) {
    SCOPED_TRACE(c.name);
    Fresh();
    Layer* layer = Sprite(3);
    Script s;
    Prepare(s, Motion{.slot = 3, .startAlpha = 255, .targetAlpha = 0});
    Exec(s.Op(112));
    MotionFrame(500);
    // Halfway through the fade the layer must still exist; only the end removes it.
    ASSERT_FALSE(fakeengine::IsDestroyed(layer));
    if (c.finish) {
      Exec(Script().Op(113));
    } else {
      MotionFrame(1000);
    }
    EXPECT_FALSE(Running(3));
    EXPECT_TRUE(fakeengine::IsDestroyed(layer));
    EXPECT_EQ(scenario->spriteLayers[3], nullptr);
    EXPECT_EQ(game->spriteNames[3][0], 0);
    EXPECT_EQ(game->spriteDstX[3], 130);  // the placement is still set
    // Later frames and finishes leave the gone sprite alone.
    MotionFrame(2000);
    FinishSpriteMotion(game.get(), scenario, 3);
  }
}

// The prepared flag outlives a natural end, so a 112 meant for another sprite also restarts this
// one. ClearSpriteMotion drops the flag and prevents that.
TEST_F(MotionTest, AnEndedMotionRunsOnceMoreAtTheNextStartUnlessCleared) {
  struct Case {
    const char* name;
    bool clear;
  };
  for (const Case& c : {Case{"ended by itself", false}, Case{"cleared in between", true}}) {
    SCOPED_TRACE(c.name);
    Fresh();
    Sprite(1);
    Sprite(2);
    Script first;
    Prepare(first, Motion{.slot = 1, .repeat = 1, .duration = 100});
    Exec(first.Op(112));
    // A repeat of 1 gives two passes, so it takes the frames at 100 and 200 to end the motion. The
    // repeat count is then -1.
    MotionFrame(100);
    MotionFrame(200);
    ASSERT_FALSE(Running(1));
    if (c.clear) ClearSpriteMotion(scenario, 1);

    WinportTestSetTime(kStart + 1000);
    Script second;
    Prepare(second, Motion{.slot = 2, .duration = 100});
    Exec(second.Op(112));
    EXPECT_TRUE(Running(2));
    // Slot 1 was not prepared again; it runs only because its old values are still set.
    EXPECT_EQ(Running(1), !c.clear);
    MotionFrame(1000);
    if (!c.clear) {
      EXPECT_EQ(scenario->spriteMotion.currentX[1], 50 - 120);  // from its start values
    }
    // The used-up repeat count is not restored by the restart, so slot 1 ends after a single pass
    // together with slot 2.
    MotionFrame(1100);  // one pass only
    EXPECT_FALSE(Running(1));
    EXPECT_FALSE(Running(2));
  }
}

// ---- Hostile values ----

TEST_F(MotionTest, HostileMotionValuesStayInRange) {
  struct Case {
    const char* name;
    Motion motion;
    DWORD ms;
    bool running;
    int x, width;  // current x (less the anchor of 120), current width
    int32_t alpha;
  };
  // Results that leave 16 bits are held at the limit: -32700 less the anchor of 120 is -32820,
  // which becomes INT16_MIN. Angles may be many turns: a sweep of 32767 at half time is 16383
  // degrees, the same as 183, whose cosine of -0.9986 puts x at -149. The alpha ramps span more
  // than 32 bits can hold. A repeat of -32768 must end the motion, not wrap to 32767 when counted
  // down.
  const Case cases[] = {
      {"a duration of 0 ends at once", Motion{.duration = 0}, 0, false, 250 - 120, 120, 255},
      {"a looping duration of 0 stays at its end", Motion{.loop = 1, .duration = 0}, 0, true, 250 - 120, 120, 255},
      {"alpha ramp in 64 bits", Motion{.startAlpha = -32768, .loop = 1, .targetAlpha = INT32_MAX}, 500, true,
       191 - 120, 155, int32_t(-32768 + (int64_t(INT32_MAX) + 32768) * 500 / 1000)},
      {"alpha ramp down in 64 bits", Motion{.startAlpha = 32767, .loop = 1, .targetAlpha = INT32_MIN}, 250, true,
       124 - 120, 195, int32_t(32767 - (int64_t(32767) - INT32_MIN) * 250 / 1000)},
      {"a wide swing saturates", Motion{.startX = -32768, .loop = 1, .sweep = 270, .targetX = 32767}, 1000 - 1,
       true, INT16_MIN, 359, 254},
      {"the anchor does not wrap", Motion{.startX = -32700, .loop = 1, .targetX = -32700}, 500, true, INT16_MIN,
       155, 127},
      {"a negative sweep", Motion{.loop = 1, .sweep = -32768, .kind = 0}, 500, true, 92 - 120, 214, 127},
      {"a huge sweep", Motion{.loop = 1, .sweep = 32767, .kind = 2}, 500, true, -149 - 120, 359, 127},
      {"a repeat count at its least ends", Motion{.repeat = -32768, .duration = 100}, 100, false, 250 - 120, 120,
       255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Sprite(0);
    Script s;
    Prepare(s, c.motion);
    Exec(s.Op(112));
    MotionFrame(c.ms);
    const SpriteMotionState& m = scenario->spriteMotion;
    EXPECT_EQ(Running(0), c.running);
    // A running motion is judged by its current values, an ended one by the placement it left in
    // the game context.
    if (c.running) {
      EXPECT_EQ(m.currentX[0], c.x);
      EXPECT_EQ(m.currentW[0], c.width);
      EXPECT_EQ(m.currentAlpha[0], c.alpha);
    } else {
      EXPECT_EQ(game->spriteDstX[0], c.x);
      EXPECT_EQ(game->spriteDstW[0], c.width);
    }
    // Further frames stay in range and end nothing they should not.
    for (DWORD ms = c.ms; ms < c.ms + 3000; ms += 37) MotionFrame(ms);
  }
}

// ---- Quake ----

TEST_F(MotionTest, QuakeCommandsSetAndClearTheQuake) {
  WinportTestSetTime(kStart + 70);
  // The amplitude is the first half of the operand; the 99 in the second half must not reach it.
  Exec(Script().Op(80, 6, 1, {Halves(-12, 99), 400}));
  EXPECT_EQ(scenario->quakeOn, 1);
  EXPECT_EQ(scenario->quakeKind, 6);
  EXPECT_EQ(scenario->quakeRepeat, 1);
  EXPECT_EQ(scenario->quakeAmplitude, -12);
  EXPECT_EQ(scenario->quakePeriod, 400u);
  EXPECT_EQ(scenario->quakeStartTime, kStart + 70);
  EXPECT_EQ(scenario->quakeAxis, 0);
  Exec(Script().Op(81));
  EXPECT_EQ(scenario->quakeOn, 0);
  EXPECT_EQ(scenario->quakeKind, 0);
}

TEST_F(MotionTest, QuakeOffsetsOnTheClock) {
  struct Sample {
    DWORD ms;
    int offset;
    bool on;
  };
  struct Case {
    const char* name;
    int kind, repeat, amplitude;
    int32_t period;
    std::vector<Sample> samples;
  };
  // Kinds 1 and 3 follow a sine over the period: at 100 of 400 ms the angle is 90 degrees, giving
  // the full 10. A repeating quake restarts at the frame that passes the period, so a jump to 5100
  // gives 0, not the -10 of 5100 mod 400. For kind 6 the third call is at 12 degrees: 20 * 0.208
  // gives 4. A negated amplitude of -32768 is held at 32767.
  const std::vector<Case> cases = {
      {"kind 1 shakes once",
       1, 0, 10, 400,
       {{0, 0, true}, {100, 10, true}, {200, 0, true}, {300, -10, true}, {399, 0, true}, {400, 0, false}}},
      {"kind 1 repeating",
       1, 1, 10, 400,
       {{100, 10, true}, {300, -10, true}, {400, 0, true}, {500, 10, true}, {5100, 0, true}, {5200, 10, true}}},
      {"kind 3 once with a negative amplitude", 3, 0, -8, 360, {{90, -8, true}, {270, 8, true}, {360, 0, false}}},
      // The oscillator turns 4 degrees a call; the envelope swells over the period.
      {"kind 6", 6, 0, 20, 900, {{0, 0, true}, {450, 2, true}, {900, 4, true}, {5000, 5, true}}},
      {"kind 7", 7, 0, -20, 900, {{450, -1, true}, {2000, -2, true}}},
      {"a period of 0 ends at once", 1, 0, 10, 0, {{0, 0, false}}},
      {"a repeating period of 0 keeps still", 1, 1, 10, 0, {{0, 0, true}, {33, 0, true}}},
      {"amplitude at its least", 1, 1, -32768, 400, {{100, -32768, true}, {300, 32767, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Exec(Script().Op(80, c.kind, c.repeat, {Halves(c.amplitude, 0), c.period}));
    for (const Sample& sample : c.samples) {
      SCOPED_TRACE(sample.ms);
      // The offset is read before the flag, because this call is what switches an ended quake off.
      EXPECT_EQ(QuakeAt(sample.ms), sample.offset);
      EXPECT_EQ(scenario->quakeOn != 0, sample.on);
    }
  }
}

TEST_F(MotionTest, TheOscillatorOfKindsSixAndSevenSwingsAfterTheFirstPeriod) {
  // The repeat operand is 0, yet kinds 6 and 7 go on past their period until 81 stops them.
  Exec(Script().Op(80, 6, 0, {Halves(20, 0), 100}));
  int lowest = 0, highest = 0;
  for (int call = 1; call <= 90; ++call) {  // one full turn, past the period
    // From 100 ms on the envelope is full, so the swing depends only on the number of calls: 4
    // degrees each, 360 after 90 calls. Call 22 gives 20 * sin 88 = 19.99, cut to 19.
    const int d = QuakeAt(DWORD(100 + call));
    lowest = std::min(lowest, d);
    highest = std::max(highest, d);
    if (call == 22) {
      EXPECT_EQ(d, 19);  // 88 degrees
    }
  }
  EXPECT_EQ(scenario->quakeAxis, 0);
  EXPECT_EQ(highest, 19);  // the oscillator's steps pass 90 degrees by
  EXPECT_EQ(lowest, -19);
  EXPECT_EQ(scenario->quakeOn, 1);  // until 81
}

// ---- Background pan ----

TEST_F(MotionTest, PanSlidesAndFadesInOnTheClock) {
  struct Frame {
    DWORD ms;
    int srcX, srcY, alpha, step, mode;
  };
  struct Case {
    const char* name;
    int fromX, fromY, toX, toY;
    int32_t duration;
    std::vector<Frame> frames;
  };
  // The first frame only prepares, so the source position is still 0 even when the pan starts
  // elsewhere. After that, position and alpha are linear: left and up at 250 ms gives 800 - 200 =
  // 600. The frame at exactly 1000 ms shows the end, a later one sets step 2, and the next returns
  // to the scenario. A duration of 0 or less reaches step 2 in the first running frame. The full
  // 16-bit range differs by 65535, which needs a wider type.
  const std::vector<Case> cases = {
      {"right and down",
       0, 0, 800, 600, 1000,
       {{0, 0, 0, 0, 1, 24},
        {0, 0, 0, 0, 1, 24},
        {500, 400, 300, 127, 1, 24},
        {1000, 800, 600, 255, 1, 24},
        {1004, 800, 600, 255, 2, 24},
        {1020, 800, 600, 255, 2, 2}}},
      {"left and up", 800, 600, 0, 0, 1000, {{0, 0, 0, 0, 1, 24}, {250, 600, 450, 63, 1, 24}}},
      {"the whole 16-bit range", -32768, 32767, 32767, -32768, 1000,
       {{0, 0, 0, 0, 1, 24}, {500, -1, 0, 127, 1, 24}}},
      {"a duration of 0 ends at its first running frame", 10, 20, 30, 40, 0,
       {{0, 0, 0, 0, 1, 24}, {0, 30, 40, 255, 2, 24}, {0, 30, 40, 255, 2, 2}}},
      {"a negative duration ends too", 10, 20, 30, 40, -5, {{0, 0, 0, 0, 1, 24}, {1, 30, 40, 255, 2, 24}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    scenario->panLayer = CreatePictureLayer("bgimage/ev02a.png");
    scenario->panLayer->SetVisible(scenario->panLayer, 0);
    scenario->windowVisible = scenario->timePanelVisible = 1;
    Script s;
    // The four pairs fill panPoints in order, so the start lies at indexes 2 and 3 and the end at
    // 6 and 7. The other two pairs get values of their own here, so that a wrong index would show.
    s.Op(126, 0, 3, {Halves(1, 2), Halves(c.fromX, c.fromY), Halves(3, 4), Halves(c.toX, c.toY), 77, c.duration});
    s.Op(4, 9, 0, {1});
    Exec(s);
    // The pan command stopped Exec by changing the mode, so the variable command behind it has not
    // run yet.
    ASSERT_EQ(game->mode, 24);
    EXPECT_EQ(game->panDuration, c.duration);
    EXPECT_EQ(scenario->panPoints[2], c.fromX);
    EXPECT_EQ(scenario->panPoints[7], c.toY);
    fakeengine::ClearCalls();
    for (const Frame& f : c.frames) {
      SCOPED_TRACE(f.ms);
      ModeFrame(f.ms, UpdateBackgroundPan);
      EXPECT_EQ(game->panSrcX, f.srcX);
      EXPECT_EQ(game->panSrcY, f.srcY);
      EXPECT_EQ(game->panAlpha, f.alpha);
      EXPECT_EQ(scenario->waitStep, f.step);
      EXPECT_EQ(game->mode, f.mode);
    }
    // One call over all the frames: the layer is shown in the first and not again after that.
    EXPECT_EQ(fakeengine::CallsWith("SetVisible"),
              std::vector<std::string>{"SetVisible " + fakeengine::NameOf(scenario->panLayer) + " 1"});
    EXPECT_EQ(scenario->panLayerVisible, 1);
    EXPECT_EQ(scenario->windowVisible, 0);
    EXPECT_EQ(scenario->timePanelVisible, 0);
    // Some cases stop while the pan is still running; only those that finished can go on to the
    // next command.
    if (game->mode == kModeScenario) {
      StepScenario(game.get(), scenario);  // the command after the pan
      EXPECT_EQ(game->variables[9], 1);
    }
  }
}

TEST_F(MotionTest, PanEndsAtItsFirstRunningFrameWhenHurried) {
  struct Case {
    const char* name;
    void (*hurry)(ScenarioContext*);
  };
  const Case cases[] = {
      {"short fades", [](ScenarioContext*) { Settings.shortFades = 1; }},
      {"Control", [](ScenarioContext*) { Stored().buttons = kButtonControl; }},
      {"skipping", [](ScenarioContext* s) {
         s->skipMode = 1;
         Settings.skipUnread = 1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Exec(Script().Op(126, 0, 0, {0, Halves(0, 0), 0, Halves(800, 600), 0, 3000}));
    ModeFrame(0, UpdateBackgroundPan);  // no pan layer: the pan runs all the same
    // Applied after the preparing frame, so it is the first running frame that gets cut short: 16
    // ms into a pan of 3000.
    c.hurry(scenario);
    ModeFrame(16, UpdateBackgroundPan);
    EXPECT_EQ(game->panSrcX, 800);
    EXPECT_EQ(game->panSrcY, 600);
    EXPECT_EQ(game->panAlpha, 255);
    EXPECT_EQ(scenario->waitStep, 2);
    EXPECT_EQ(Stored().buttons.load(), 0);
    Settings.shortFades = 0;
  }
}

TEST_F(MotionTest, APanCommandShorterThanItsOperandsIsABadCommand) {
  // The six 32-bit operands alone take 24 bytes, and the duration comes last. Even 27, one byte
  // off a multiple of four, must be refused.
  for (int length : {20, 24, 27}) {
    SCOPED_TRACE(length);
    Fresh();
    Exec(Script().Op(126, 0, 0, {0, Halves(0, 0), 0, Halves(800, 600), 0, 3000}, "", length));
    EXPECT_EQ(game->mode, kModeTitle);
    // The normal end of a script gives the title mode too, so the message box is what shows the
    // command was rejected. The duration of 0 shows that nothing of it was stored.
    EXPECT_EQ(WinportTestMessageBoxes().size(), 1u);
    EXPECT_EQ(game->panDuration, 0);
  }
}

// ---- Colour flash ----

TEST_F(MotionTest, ColorFlashFadesInAndOutItsCount) {
  struct Frame {
    DWORD ms;
    int alpha, step, mode;
    int32_t count;
  };
  // The duration of 200 is for each half, so a flash lasts 400 ms and two of them 800.
  Exec(Script().Op(128, 1, 2, {200}).Op(4, 9, 0, {1}));
  ASSERT_EQ(game->mode, 28);
  EXPECT_EQ(scenario->flashColor, 1);
  // waitTime holds the flashes still to come; it goes down when a fade-out ends, not when the
  // fade-in does.
  EXPECT_EQ(scenario->waitTime, 2);
  EXPECT_EQ(scenario->transitionTime, 200);
  fakeengine::ClearCalls();
  // Step 1 fades in, step 2 fades out, and step 3 is one more frame with the layer still up. The
  // following frame destroys the layer and returns to the scenario. At 300 ms the fade-out has
  // taken 127 off 255, leaving 128.
  const Frame frames[] = {
      {0, 0, 1, 28, 2},    {100, 127, 1, 28, 2}, {200, 255, 2, 28, 2}, {300, 128, 2, 28, 2},
      {400, 0, 1, 28, 1},  {500, 127, 1, 28, 1}, {600, 255, 2, 28, 1}, {700, 128, 2, 28, 1},
      {800, 0, 3, 28, 0},  {816, 0, 0, 2, 0},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.ms);
    ModeFrame(f.ms, UpdateColorFlash);
    EXPECT_EQ(scenario->flashAlpha, f.alpha);
    EXPECT_EQ(scenario->transitionStep, f.step);
    EXPECT_EQ(game->mode, f.mode);
    EXPECT_EQ(scenario->waitTime, f.count);
    if (f.mode == 28) {
      EXPECT_EQ(scenario->flashVisible, 1);
    }
  }
  // Both flashes share one layer. Its name is the last word of the recorded call, which ties the
  // fill and the destroy to the same layer.
  const std::vector<std::string> made = fakeengine::CallsWith("CreateLayer");
  ASSERT_EQ(made.size(), 1u);
  const std::string flash = made[0].substr(made[0].rfind(' ') + 1);
  EXPECT_NE(made[0].find(" 0 0 800 600 -> "), std::string::npos) << made[0];
  EXPECT_EQ(fakeengine::CallsWith("FillRectLayer"),
            std::vector<std::string>{"FillRectLayer " + flash + " 0 0 800 600 FFFF0000"});
  EXPECT_EQ(fakeengine::CallsWith("DestroyLayer"), std::vector<std::string>{"DestroyLayer " + flash});
}

TEST_F(MotionTest, ColorFlashLayerColoursAndItsEnd) {
  struct Case {
    int index;
    const char* fill;  // null: left unfilled
  };
  // The fill colours are fully opaque; the fading is kept apart in flashAlpha. An index above 3
  // leaves the layer unfilled, but the flash still runs through its steps.
  const Case cases[] = {{0, "FFFFFFFF"}, {1, "FFFF0000"}, {2, "FF0000FF"}, {3, "FF00FF00"}, {4, nullptr}, {255, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    Fresh();
    Exec(Script().Op(128, c.index, 1, {0}));
    ModeFrame(0, UpdateColorFlash);
    // Kept because the context's pointer is null by the end; the old one is then used only to ask
    // the fake engine whether the layer was destroyed.
    Layer* flash = scenario->flashLayer;
    ASSERT_NE(flash, nullptr);
    const std::vector<std::string> fills = fakeengine::CallsWith("FillRectLayer " + fakeengine::NameOf(flash));
    if (c.fill == nullptr) {
      EXPECT_TRUE(fills.empty());
    } else {
      EXPECT_EQ(fills, std::vector<std::string>{"FillRectLayer " + fakeengine::NameOf(flash) + " 0 0 800 600 " +
                                                c.fill});
    }
    // Duration 0: each half ends at once, then the flash is gone.
    EXPECT_EQ(scenario->transitionStep, 2);
    ModeFrame(0, UpdateColorFlash);
    EXPECT_EQ(scenario->transitionStep, 3);
    ModeFrame(0, UpdateColorFlash);
    EXPECT_EQ(game->mode, kModeScenario);
    EXPECT_EQ(scenario->flashVisible, 0);
    EXPECT_EQ(scenario->flashLayer, nullptr);
    EXPECT_TRUE(fakeengine::IsDestroyed(flash));
  }
}

TEST_F(MotionTest, ANewFlashReplacesAnOldLayer) {
  Exec(Script().Op(128, 0, 1, {100}));
  ModeFrame(0, UpdateColorFlash);
  Layer* first = scenario->flashLayer;
  const int live = fakeengine::LiveLayerCount();
  // Step 0 is where a flash creates its layer, so this makes the next frame begin one while the
  // old layer is still held.
  scenario->transitionStep = 0;  // a new flash before the old one was done
  ModeFrame(10, UpdateColorFlash);
  EXPECT_TRUE(fakeengine::IsDestroyed(first));
  ASSERT_NE(scenario->flashLayer, nullptr);
  EXPECT_NE(scenario->flashLayer, first);
  // An unchanged count shows that the old layer was given up for the new one and not left behind.
  EXPECT_EQ(fakeengine::LiveLayerCount(), live);
}

TEST_F(MotionTest, WheelDownSkipsHalfAFlashAFrame) {
  // With halves of 100000 ms, the five frames 16 ms apart could not end any of them by time. The
  // wheel is set once, yet each frame here is still hurried. Count 2 makes four halves, and a
  // fifth frame leaves the mode.
  Exec(Script().Op(128, 0, 2, {100000}));
  Stored().wheel = -120;
  struct Frame {
    int alpha, step, mode;
  };
  const Frame frames[] = {{255, 2, 28}, {0, 1, 28}, {255, 2, 28}, {0, 3, 28}, {0, 0, 2}};
  DWORD ms = 0;
  for (const Frame& f : frames) {
    SCOPED_TRACE(ms);
    ModeFrame(ms, UpdateColorFlash);
    ms += 16;
    EXPECT_EQ(scenario->flashAlpha, f.alpha);
    EXPECT_EQ(scenario->transitionStep, f.step);
    EXPECT_EQ(game->mode, f.mode);
  }
}

TEST_F(MotionTest, FlashCountsAndDurationsAtTheirExtremes) {
  struct Case {
    const char* name;
    int count;
    int32_t duration;
    // For count 0 with a duration of 100, the frames at 0, 100, 200 and 300 ms begin the flash,
    // end the fade-in, end the fade-out and leave the mode, which makes 4. A negative duration
    // ends the fade-in in the very first frame, so 3 are enough.
    int frames;  // until the scenario mode
  };
  // A duration of 0 or less ends a half in the frame it begins (the first
  // half begins with the layer); a time-out ends it a frame later.
  const Case cases[] = {
      {"count 0 flashes once", 0, 100, 4},
      {"negative duration ends each half at once", 1, -1, 3},
      {"longest duration", 1, INT32_MAX, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Exec(Script().Op(128, 0, c.count, {c.duration}));
    // A half ends by its time: the clock jumps by a whole duration a frame.
    const DWORD step = c.duration > 0 ? DWORD(c.duration) : 1;
    DWORD ms = 0;
    int frames = 0;
    for (; frames < 10 && game->mode == 28; ++frames) {
      ModeFrame(ms, UpdateColorFlash);
      // For the longest duration the unsigned clock wraps: 5000 + 2 * INT32_MAX comes out as 4998.
      // Unsigned subtraction from the previous time still gives one whole duration, so the half
      // ends as it should.
      ms += step;
      ASSERT_GE(scenario->flashAlpha, 0);
      ASSERT_LE(scenario->flashAlpha, 255);
    }
    EXPECT_EQ(game->mode, kModeScenario);
    EXPECT_EQ(frames, c.frames);
  }
}

}  // namespace
