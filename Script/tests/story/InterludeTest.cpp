// The interludes and waits on the recording fake engine and the virtual
// clock: scenarios assembled in the test run through the module's whole
// frame (draw, then the mode's update) at set times, with each step's end,
// the values the compositor draws from and its draw calls checked; hostile
// commands and values end cleanly or draw nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>
#include <winport/test_core.h>

#include "FakeEngine.h"
#include "core/GameContext.h"
#include "host/Host.h"
#include "core/Input.h"
#include "fixtures/ModuleTest.h"
#include "scenario/Scenario.h"
#include "scenario/ScenarioContext.h"
#include "fixtures/ScenarioScript.h"
#include "core/ScreenObjects.h"
#include "core/Settings.h"
#include "scenario/SoundChannel.h"

namespace {

constexpr DWORD kStart = scenetest::ModuleTest::kModuleStart;
constexpr int kFrameMs = scenetest::ModuleTest::kModuleFrameMs;
constexpr int kMarkVariable = 7;  // set to 1 by the command after the interlude

using Script = scenetest::ScenarioScript;

// Opcode 40: sound effect `name` on channel `channel`, looping when loop is 1.
Script& PlaySe(Script& s, int channel, const std::string& name, int loop = 0) {
  return s.Op(40, channel, loop, {int32_t(uint32_t(name.size()) << 24)}, name);
}

class InterludeTest : public scenetest::ModuleTest {
 protected:
  void PutAssets() override {
    fakeengine::PutPicture(u"system/click_wait.png", 105, 35);
    fakeengine::PutPicture(u"system/tel_base.png", 259, 494);
    fakeengine::PutPicture(u"system/Tel_Parts.png", 38, 28);
    for (const char16_t* mail : {u"system/mail000.png", u"system/mail001.png", u"system/mail002.png"})
      fakeengine::PutPicture(mail, 229, 253);
    fakeengine::PutPicture(u"system/message000.png", 523, 114);
    fakeengine::PutPicture(u"system/message_obi.png", 800, 168);
    fakeengine::PutPicture(u"system/eye_day.bmp", 800, 600);
    fakeengine::PutPicture(u"system/eye_time.bmp", 800, 600);
    fakeengine::PutPicture(u"system/eye_line.png", 526, 254);
    fakeengine::PutPicture(u"system/eye_day_p.png", 62, 82);
    fakeengine::PutPicture(u"system/eye_01.png", 430, 1104);
    fakeengine::PutPicture(u"system/eye_time_p.png", 284, 296);
    fakeengine::PutSound(u"se/se01.ogg", 1000);
  }
  // The commands, then variable 7 set to 1 and the end command.
  void Load(Script script) { LoadScript(script.Op(4, kMarkVariable, 0, {1}).Op(1), u"interlude.s"); }
  // Loads the commands and runs frames until `mode` has made its first
  // step; gives that frame's time.
  DWORD Enter(Script script, uint8_t mode) {
    Load(std::move(script));
    EXPECT_TRUE(RunUntil([&] { return game->mode == mode; }));
    Frame();
    return now;
  }
  // Frames every 10 ms until the game is back in the scenario; the time of
  // that frame, or 0 when it never came back.
  DWORD RunToScenario(int frames = 3000) {
    return RunUntil([&] { return game->mode == kModeScenario; }, frames) ? now : 0;
  }
  // A press as the engine reports it, stored before the frame at `ms`; the
  // release comes after it.
  void ClickAt(DWORD ms, int buttons = kButtonLeft) {
    Stored().buttons.store(buttons);
    FrameAt(ms);
    Stored().buttons.store(0);
  }
  bool Continued() const { return game->variables[kMarkVariable] == 1; }
  // The draws of `layer` recorded since the last ClearCalls, without the
  // destination ("DrawLayerXYWHAlpha L4 139 311 ...").
  std::vector<std::string> DrawsOf(const Layer* layer) const {
    const std::string name = " " + fakeengine::NameOf(layer) + " ";
    std::vector<std::string> out;
    for (const std::string& call : fakeengine::CallsWith(" root" + name)) {
      if (call.rfind("Draw", 0) != 0) continue;
      out.push_back(call.substr(0, call.find(' ')) + name + call.substr(call.find(name) + name.size()));
    }
    return out;
  }
  std::vector<std::string> DrawsOf(const std::u16string& picture) const {
    return DrawsOf(fakeengine::LayerWithPicture(picture));
  }
};

// ---- Timed wait (opcode 14) ----

TEST_F(InterludeTest, TimedWaitEndsAtItsTimeOnClickOrWheelTowardsThePlayer) {
  struct Case {
    const char* name;
    int32_t ms;
    int buttons, wheel;  // stored before the frame at `inputAt`
    uint8_t skip;
    DWORD inputAt;
    DWORD endsAt;  // after the step's start
  };
  const Case cases[] = {
      {"1000 ms", 1000, 0, 0, 0, 0, 1000},
      {"a left click", 1000, kButtonLeft, 0, 0, 300, 300},
      {"Control", 1000, kButtonControl, 0, 0, 300, 300},
      {"the wheel towards the player", 1000, 0, -120, 0, 300, 300},
      {"the wheel away from the player", 1000, 0, 120, 0, 300, 1000},
      {"a right click", 1000, kButtonRight, 0, 0, 300, 1000},
      {"skip on", 1000, 0, 0, 1, 0, 10},
      {"0 ms ends at its first step", 0, 0, 0, 0, 0, 10},
      {"negative ends at its first step", -5, 0, 0, 0, 0, 10},
      {"the lowest value", INT32_MIN, 0, 0, 0, 0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Settings.skipUnread = 1;
    scenario->skipMode = c.skip;
    const DWORD start = Enter(Script().Op(14, 0, 0, {c.ms}), kModeTimedWait);
    EXPECT_EQ(scenario->waitTime, c.ms);
    DWORD ended = 0;
    for (DWORD t = start + kFrameMs; t <= start + 2000 && ended == 0; t += kFrameMs) {
      if (c.inputAt != 0 && t == start + c.inputAt) {
        Stored().buttons.store(c.buttons);
        Stored().wheel.store(c.wheel);
      }
      FrameAt(t);
      if (scenario->waitStep == 2) ended = t - start;
    }
    EXPECT_EQ(ended, c.endsAt);
    Stored().buttons.store(0);
    Stored().wheel.store(0);
    Frame();
    EXPECT_EQ(game->mode, kModeScenario);
    EXPECT_EQ(scenario->waitStep, 0);
    RunToScenario();
    Frame();
    EXPECT_TRUE(Continued());
    EXPECT_TRUE(WinportTestMessageBoxes().empty());
  }
}

// Elapsed times are unsigned differences, multiplied in 64 bits: a step met
// again after a long pause (or across the clock's wrap) is over, never back
// near its start.
TEST_F(InterludeTest, NoRampWrapsAfterALongPause) {
  struct Case {
    const char* name;
    DWORD clockAtEntry;  // the virtual clock when the scenario starts
    Script script;
    uint8_t mode;
    std::function<bool(const ScenarioContext*)> reached;  // the ramp's step runs
    DWORD pause;  // the step's elapsed time: x its scale wraps 32 bits to a small value
    std::function<bool(const ScenarioContext*)> over;
  };
  const Case cases[] = {
      {"timed wait, x 255", kStart, Script().Op(14, 0, 0, {1000}), kModeTimedWait,
       [](const ScenarioContext* s) { return s->waitStep == 1; }, 16843010u,
       [](const ScenarioContext* s) { return s->waitStep == 2; }},
      {"mail mark, x 180", kStart, Script().Op(167), kModeMailIn,
       [](const ScenarioContext* s) { return s->interludeStep == 1; }, 23860930u,
       [](const ScenarioContext* s) { return s->interludeStep == 2; }},
      {"eye-catch screen, x 255", kStart, Script().Op(54, 1, 2), kModeEyeCatchTime,
       [](const ScenarioContext* s) { return s->transitionStep == 2; }, 16843010u,
       [](const ScenarioContext* s) { return s->eyeCatch.screenAlpha == 255; }},
      {"eye-catch line, x 526", kStart, Script().Op(54, 1, 2), kModeEyeCatchTime,
       [](const ScenarioContext* s) { return s->transitionStep == 3; }, 8165338u,
       [](const ScenarioContext* s) { return s->eyeCatch.lineWidth == 526; }},
      {"timed wait across the clock's wrap", 0xFFFFFF00u, Script().Op(14, 0, 0, {1000}), kModeTimedWait,
       [](const ScenarioContext* s) { return s->waitStep == 1; }, 1000u,
       [](const ScenarioContext* s) { return s->waitStep == 2; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    now = c.clockAtEntry - kStart;  // frames from the case's clock on (wrapping)
    Load(c.script);
    ASSERT_TRUE(RunUntil([&] { return game->mode == c.mode && c.reached(scenario); }));
    const DWORD stepStart = scenario->stepStartTime - kStart;
    // A frame early in the step leaves it running ...
    FrameAt(stepStart + kFrameMs);
    EXPECT_FALSE(c.over(scenario));
    // ... and one after the long pause ends it.
    FrameAt(stepStart + c.pause);
    EXPECT_TRUE(c.over(scenario));
  }
}

// ---- Click wait (opcode 84) ----

TEST_F(InterludeTest, ClickWaitEndsOnClickUnderSkipAndAfterTheAutoDelay) {
  struct Case {
    const char* name;
    uint8_t skip, autoMode;
    int32_t autoSpeed;
    int buttons, wheel;  // at 500 ms
    DWORD stillAt;       // the wait still runs at this time (0: not checked)
    DWORD endsAt;        // ended by this time; 0: still running at 5000 ms
  };
  const Case cases[] = {
      {"a left click", 0, 0, 50, kButtonLeft, 0, 490, 500},
      {"Control", 0, 0, 50, kButtonControl, 0, 490, 500},
      {"the wheel towards the player", 0, 0, 50, 0, -120, 490, 500},
      {"skip on unread text", 1, 0, 50, 0, 0, 0, 10},
      {"auto 90: 300 ms", 0, 1, 90, 0, 0, 300, 301},
      {"auto 100: at once", 0, 1, 100, 0, 0, 0, 10},
      {"auto speed out of range held to 100", 0, 1, 400, 0, 0, 0, 10},
      {"nothing: waits", 0, 0, 50, 0, 0, 4990, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    scenario->messageNumber = 3;  // unread
    Settings.autoSpeed = c.autoSpeed;
    scenario->skipMode = c.skip;
    scenario->autoMode = c.autoMode;
    const DWORD start = Enter(Script().Op(84), kModeClickWait);
    if (c.buttons != 0 || c.wheel != 0) {
      FrameAt(start + 490);
      EXPECT_EQ(scenario->waitStep, 1);
      Stored().buttons.store(c.buttons);
      Stored().wheel.store(c.wheel);
      FrameAt(start + 500);
      Stored().buttons.store(0);
      Stored().wheel.store(0);
    } else if (c.stillAt != 0) {
      FrameAt(start + c.stillAt);
      EXPECT_EQ(scenario->waitStep, 1);
    }
    if (c.endsAt == 0) {
      FrameAt(start + 5000);
      EXPECT_EQ(game->mode, kModeClickWait);
      continue;
    }
    if (now < start + c.endsAt) FrameAt(start + c.endsAt);
    EXPECT_EQ(scenario->waitStep, 2);
    Frame();
    EXPECT_EQ(game->mode, kModeScenario);
    Frame();
    EXPECT_TRUE(Continued());
  }
}

TEST_F(InterludeTest, ClickWaitDrawsTheIconStepping) {
  const DWORD start = Enter(Script().Op(84), kModeClickWait);
  const std::string icon = "DrawLayerXYWH root " + fakeengine::NameOf(scenario->clickWaitLayer) + " 741 547 35 35 ";
  fakeengine::ClearCalls();
  FrameAt(start + 200);  // frame 0: no piece yet
  EXPECT_TRUE(fakeengine::CallsWith(icon).empty());
  FrameAt(start + 210);  // more than 200 ms: frame 1 from the next frame
  FrameAt(start + 220);
  EXPECT_EQ(fakeengine::CallsWith(icon), std::vector<std::string>{icon + "0 0 35 35"});
  FrameAt(start + 420);  // frame 2 from the next frame
  fakeengine::ClearCalls();
  FrameAt(start + 430);  // the second piece, then the first over it
  EXPECT_EQ(fakeengine::CallsWith(icon), (std::vector<std::string>{icon + "35 0 35 35", icon + "0 0 35 35"}));
}

// ---- Sound-effect wait (opcode 129) ----

TEST_F(InterludeTest, SoundWaitEndsWithItsSoundAndFreesTheChannel) {
  struct Case {
    const char* name;
    std::function<void(Script&)> before;  // commands before opcode 129
    std::function<void()> setUp;          // channels made by hand
    int watched;
    DWORD endsAt;  // after the wait's first step
  };
  // The sound of the first case began two frames before the wait's first
  // step (opcode 40, then 129, then the step).
  constexpr DWORD kPlaysOn = 1000 - 2 * kFrameMs;
  const Case cases[] = {
      {"a sound that plays 1000 ms", [](Script& s) { PlaySe(s, 0, "se01"); }, nullptr, 0, kPlaysOn},
      {"a sound already finished", [](Script& s) { PlaySe(s, 1, "se01").Op(14, 0, 0, {1500}); }, nullptr, 1, 10},
      {"no channel", nullptr, nullptr, 0, 10},
      {"a missing file (no sound)", [](Script& s) { PlaySe(s, 0, "nothing"); }, nullptr, 0, 10},
      {"a looping sound", [](Script& s) { PlaySe(s, 0, "se01", 1); }, nullptr, 0, 10},
      {"a sound never started (no device)", nullptr,
       [] {
         ScenarioSeChannels[1] = new SoundChannel{};
         PlaySoundEffect("se01", ScenarioSeChannels[1]);
       },
       1, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    if (c.setUp) c.setUp();
    Script s;
    if (c.before) c.before(s);
    s.Op(129, c.watched);
    const DWORD start = Enter(s, kModeSoundWait);
    EXPECT_EQ(scenario->waitSeChannel, c.watched + 1);
    SoundChannel* channel = ScenarioSeChannels[c.watched];
    SoundInstance* sound = channel != nullptr ? channel->instance : nullptr;
    ASSERT_TRUE(RunUntil([&] { return scenario->waitStep == 2; }, 400));
    EXPECT_EQ(now - start, c.endsAt);
    Frame();
    EXPECT_EQ(game->mode, kModeScenario);
    EXPECT_EQ(ScenarioSeChannels[c.watched], nullptr);
    if (sound != nullptr) {
      EXPECT_TRUE(fakeengine::IsDestroyed(sound));
    }
    Frame();
    EXPECT_TRUE(Continued());
    EXPECT_TRUE(WinportTestMessageBoxes().empty());
  }
}

TEST_F(InterludeTest, SoundWaitEndsOnClickAndWatchesOnlyItsChannel) {
  Script s;
  PlaySe(s, 0, "se01");
  PlaySe(s, 1, "se01");
  s.Op(129, 1);
  const DWORD start = Enter(s, kModeSoundWait);
  SoundChannel* other = ScenarioSeChannels[0];
  SoundInstance* watched = ScenarioSeChannels[1]->instance;
  FrameAt(start + 500);
  EXPECT_EQ(scenario->waitStep, 1);
  ClickAt(start + 510);
  EXPECT_EQ(scenario->waitStep, 2);
  Frame();
  EXPECT_EQ(game->mode, kModeScenario);
  EXPECT_EQ(ScenarioSeChannels[1], nullptr);
  EXPECT_TRUE(fakeengine::IsDestroyed(watched));
  EXPECT_EQ(ScenarioSeChannels[0], other);
  EXPECT_FALSE(fakeengine::IsDestroyed(other->instance));
}

// ---- Mail (opcodes 167-169) ----

TEST_F(InterludeTest, MailInTakesOneAndAHalfSecondsAndAClickCutsEachStep) {
  struct Case {
    const char* name;
    DWORD clickAt;      // after the first step; 0: none
    DWORD slideFrom;    // the phone starts to slide
    DWORD restsAt;      // the phone rests (mailState 2)
  };
  const Case cases[] = {
      {"no click", 0, 1000, 1500},
      {"a click in the mark's pulse", 300, 300, 800},
      {"a click in the slide", 1200, 1000, 1200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    const DWORD start = Enter(Script().Op(167), kModeMailIn);
    EXPECT_EQ(scenario->mailIconVisible, 1);
    DWORD slide = 0, rests = 0;
    for (DWORD t = start + kFrameMs; t <= start + 3000 && rests == 0; t += kFrameMs) {
      if (t == start + c.clickAt) {
        ClickAt(t);
      } else {
        FrameAt(t);
      }
      if (t == start + 500 && c.clickAt == 0) {
        EXPECT_EQ(scenario->mailIconAlpha, 255);  // the pulse's top
      }
      if (slide == 0 && scenario->interludeStep >= 2) slide = t - start;
      if (scenario->mailState == 2) rests = t - start;
    }
    EXPECT_EQ(slide, c.slideFrom);
    EXPECT_EQ(rests, c.restsAt);
    EXPECT_EQ(scenario->mailIconVisible, 0);
    EXPECT_EQ(scenario->mailAlpha, 255);
    EXPECT_EQ(scenario->mailSlide, 305);
    EXPECT_EQ(game->mode, kModeScenario);
    // Resting: the phone at (495, 52), the mail at (511, 155).
    fakeengine::ClearCalls();
    Frame();
    EXPECT_EQ(DrawsOf(scenario->telBaseLayer),
              std::vector<std::string>{"DrawLayerXYWHAlpha " + fakeengine::NameOf(scenario->telBaseLayer) +
                                       " 495 52 259 494 0 0 259 494 255"});
    EXPECT_EQ(DrawsOf(scenario->mailLayer),
              std::vector<std::string>{"DrawLayerXYWHAlpha " + fakeengine::NameOf(scenario->mailLayer) +
                                       " 511 155 229 253 0 0 229 253 255"});
    RunToScenario();
    Frame();
    EXPECT_TRUE(Continued());
  }
}

TEST_F(InterludeTest, MailPictureShowsAtOnceAndMailOutSlidesAwayInHalfASecond) {
  Load(Script().Op(168, 2).Op(4, 8, 0, {1}).Op(169));
  ASSERT_TRUE(RunUntil([&] { return game->variables[8] == 1; }));
  EXPECT_EQ(scenario->mailImage, 2);
  EXPECT_EQ(scenario->mailState, 2);
  EXPECT_EQ(fakeengine::PictureOf(scenario->mailLayer), u"system/mail002.png");
  fakeengine::ClearCalls();
  Frame();
  EXPECT_EQ(DrawsOf(scenario->mailLayer),
            std::vector<std::string>{"DrawLayerXYWHAlpha " + fakeengine::NameOf(scenario->mailLayer) +
                                     " 511 155 229 253 0 0 229 253 255"});
  ASSERT_TRUE(RunUntil([&] { return game->mode == kModeMailOut && scenario->mailState == 3; }));
  const DWORD start = now;
  FrameAt(start + 250);  // sin 45: half-way in alpha and travel terms of the sine
  EXPECT_EQ(scenario->mailAlpha, 180);
  EXPECT_EQ(scenario->mailSlide, 215);
  FrameAt(start + 490);
  EXPECT_EQ(scenario->mailState, 3);
  FrameAt(start + 500);  // the compositor ends the slide, the mode hands back
  EXPECT_EQ(scenario->mailState, 0);
  EXPECT_EQ(game->mode, kModeScenario);
  EXPECT_EQ(fakeengine::PictureOf(scenario->mailLayer), u"system/mail000.png");
  Frame();
  EXPECT_TRUE(Continued());
}

// The compositor steps a sliding phone in any mode (a loaded game may bring
// one back mid-slide): it finishes the slide but leaves the message running.
TEST_F(InterludeTest, PhoneSlideStepsInTheCompositorLeaveOtherModesAlone) {
  struct Case {
    const char* name;
    uint8_t mailState;
    int8_t step;
    uint8_t restsIn;  // mailState afterwards
  };
  const Case cases[] = {
      {"sliding in, last step", 1, 3, 2},
      {"sliding out, last step", 3, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Load(Script().Op(0, 0, 4, {}, "abcd"));
    ASSERT_TRUE(RunUntil([&] { return game->mode == 3 && scenario->messagePhase == 3; }));
    scenario->mailState = c.mailState;
    scenario->interludeStep = c.step;
    Frame();
    EXPECT_EQ(scenario->mailState, c.restsIn);
    EXPECT_EQ(game->mode, 3);
    EXPECT_EQ(scenario->messagePhase, 3);
    EXPECT_FALSE(Continued());
  }
}

// ---- Message image (opcodes 46, 47) ----

TEST_F(InterludeTest, MessageImageComesInAndLeavesInSixHundredMilliseconds) {
  Load(Script().Op(46, 0, 0).Op(4, 8, 0, {1}).Op(47));
  ASSERT_TRUE(RunUntil([&] { return game->mode == kModeMessageImageIn; }));
  EXPECT_EQ(fakeengine::PictureOf(scenario->messageImageLayer), u"system/message000.png");
  EXPECT_EQ(fakeengine::PictureOf(scenario->messageImageBaseLayer), u"system/message_obi.png");
  Frame();
  DWORD start = now;
  FrameAt(start + 300);  // b = 45 degrees
  EXPECT_EQ(scenario->messageImagePhase, 1);
  EXPECT_EQ(scenario->messageImageAlpha, 180);
  EXPECT_EQ(scenario->messageImageSlide, 282);
  FrameAt(start + 590);
  EXPECT_EQ(scenario->interludeStep, 1);
  FrameAt(start + 600);
  EXPECT_EQ(scenario->messageImageSlide, 400);
  Frame();
  EXPECT_EQ(scenario->messageImagePhase, 2);
  EXPECT_EQ(game->mode, kModeScenario);
  fakeengine::ClearCalls();
  Frame();  // shown: the image at rest, without alpha
  EXPECT_EQ(DrawsOf(scenario->messageImageLayer),
            std::vector<std::string>{"DrawLayerXYWH " + fakeengine::NameOf(scenario->messageImageLayer) +
                                     " 152 159 523 114 0 0 523 114"});
  Layer* image = scenario->messageImageLayer;
  Layer* band = scenario->messageImageBaseLayer;
  ASSERT_TRUE(RunUntil([&] { return game->mode == kModeMessageImageOut; }));
  Frame();
  start = now;
  ClickAt(start + 100);  // a click ends the slide out
  EXPECT_EQ(scenario->messageImagePhase, 0);
  EXPECT_EQ(scenario->messageImageAlpha, 0);
  Frame();
  EXPECT_EQ(game->mode, kModeScenario);
  EXPECT_TRUE(fakeengine::IsDestroyed(image));
  EXPECT_TRUE(fakeengine::IsDestroyed(band));
  EXPECT_EQ(scenario->messageImageLayer, nullptr);
  Frame();
  EXPECT_TRUE(Continued());
}

// ---- Eye-catches (opcodes 53, 54) ----

TEST_F(InterludeTest, TimeEyeCatchShowsItsDotsFourHundredMillisecondsApart) {
  const DWORD start = Enter(Script().Op(54, 2, 4), kModeEyeCatchTime);
  std::vector<DWORD> stepAt;
  std::vector<DWORD> dotAt;
  int step = scenario->transitionStep;
  int dots = 0;
  for (DWORD t = start + kFrameMs; t <= start + 10000 && game->mode == kModeEyeCatchTime; t += kFrameMs) {
    FrameAt(t);
    if (scenario->transitionStep != step) {
      step = scenario->transitionStep;
      stepAt.push_back(t - start);
    }
    if (scenario->eyeCatch.dotsFrame != dots) {
      dots = scenario->eyeCatch.dotsFrame;
      dotAt.push_back(t - start);
    }
  }
  EXPECT_EQ(game->mode, kModeScenario);
  // The pictures (step 2), the screen (500 ms), the line (300 ms), the
  // strip (600 ms), the dots, the hold (1000 ms), the fade (1000 ms), the
  // layers dropped (step 0).
  EXPECT_EQ(stepAt, (std::vector<DWORD>{10, 510, 810, 1410, 3810, 4810, 5810, 5820}));
  // A dot every 400 ms; frame 5 stays up 400 ms before the hold.
  EXPECT_EQ(dotAt, (std::vector<DWORD>{1810, 2210, 2610, 3010, 3410}));
  EXPECT_EQ(scenario->eyeCatch.timeVisible, 0);
  for (Layer* layer : scenario->eyeCatchLayers) EXPECT_EQ(layer, nullptr);
  Frame();
  EXPECT_TRUE(Continued());
}

TEST_F(InterludeTest, TimeEyeCatchDrawsItsMarkAndSecondLabelFromFrameFive) {
  Enter(Script().Op(54, 2, 4), kModeEyeCatchTime);
  ASSERT_TRUE(RunUntil([&] { return scenario->eyeCatch.dotsFrame == 3; }));
  const std::u16string parts = u"system/eye_time_p.png";
  const std::string p = "DrawLayerXYWHAlpha " + fakeengine::NameOf(fakeengine::LayerWithPicture(parts));
  fakeengine::ClearCalls();
  Frame();
  EXPECT_EQ(DrawsOf(parts), (std::vector<std::string>{
                                p + " 139 250 216 74 0 74 216 74 255", p + " 294 270 18 40 216 0 18 40 255",
                                p + " 314 270 18 40 216 0 18 40 255", p + " 334 270 18 40 216 0 18 40 255"}));
  ASSERT_TRUE(RunUntil([&] { return scenario->eyeCatch.dotsFrame == 5; }));
  fakeengine::ClearCalls();
  Frame();
  const std::vector<std::string> draws = DrawsOf(parts);
  ASSERT_EQ(draws.size(), 6u);
  EXPECT_EQ(draws[4], p + " 354 264 50 52 234 0 50 52 255");
  EXPECT_EQ(draws[5], p + " 414 250 216 74 0 222 216 74 255");
}

TEST_F(InterludeTest, DayEyeCatchHoldsTwoSecondsAndAClickCutsEachStep) {
  struct Case {
    const char* name;
    bool click;  // a click at every step's second frame
    DWORD endsBy;
  };
  const Case cases[] = {
      {"on time: 500 + 300 + 600 + 2000 + 1000", false, 4420},
      {"clicked through", true, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    const DWORD start = Enter(Script().Op(53, 1, 5, {2}), kModeEyeCatchDay);
    Frame();
    EXPECT_EQ(fakeengine::PictureOf(scenario->eyeCatchLayers[3]), u"system/eye_01.png");
    EXPECT_EQ(scenario->eyeCatch.dayVisible, 1);
    Layer* screen = scenario->eyeCatchLayers[0];
    int step = scenario->transitionStep;
    bool clicked = false;
    for (DWORD t = now + kFrameMs; t <= start + 6000 && game->mode == kModeEyeCatchDay; t += kFrameMs) {
      if (c.click && !clicked) {
        ClickAt(t);
        clicked = true;
      } else {
        FrameAt(t);
        clicked = false;
      }
      if (scenario->transitionStep != step) {
        step = scenario->transitionStep;
        clicked = false;
      }
    }
    EXPECT_EQ(game->mode, kModeScenario);
    if (c.click) {
      EXPECT_LE(now - start, c.endsBy);
    } else {
      EXPECT_EQ(now - start, c.endsBy);
    }
    EXPECT_EQ(scenario->eyeCatch.dayVisible, 0);
    EXPECT_TRUE(fakeengine::IsDestroyed(screen));
    Frame();
    EXPECT_TRUE(Continued());
  }
}

// Cells, day labels and time labels that name no piece of their sheets
// draw nothing; the others draw their piece.
TEST_F(InterludeTest, EyeCatchPiecesOutsideTheirSheetsDrawNothing) {
  struct Case {
    const char* name;
    int opcode, a, b, d1;
    const char16_t* sheet;
    std::vector<std::string> pieces;  // "x y w h sx sy sw sh" of the sheet's draws
  };
  const Case cases[] = {
      {"cell 1, label 1", 53, 1, 1, 1, nullptr, {}},
      {"cell 17: second column", 53, 1, 17, 0, u"system/eye_01.png", {"307 252 215 69 215 0 215 69"}},
      {"cell 32: last", 53, 1, 32, 0, u"system/eye_01.png", {"307 252 215 69 215 1035 215 69"}},
      {"cell 33: past the sheet", 53, 1, 33, 0, u"system/eye_01.png", {}},
      {"cell 255", 53, 1, 255, 0, u"system/eye_01.png", {}},
      {"label 3: last", 53, 1, 0, 3, u"system/eye_day_p.png", {"371 222 62 22 0 60 62 22"}},
      {"label 4: past the sheet", 53, 1, 0, 4, u"system/eye_day_p.png", {}},
      {"label 255", 53, 1, 0, 255, u"system/eye_day_p.png", {}},
      {"time label 0", 54, 0, 0, 0, u"system/eye_time_p.png", {}},
      {"time label 4: last", 54, 4, 0, 0, u"system/eye_time_p.png", {"139 250 216 74 0 222 216 74"}},
      {"time label 5: past the sheet", 54, 5, 0, 0, u"system/eye_time_p.png", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    const uint8_t mode = c.opcode == 53 ? kModeEyeCatchDay : kModeEyeCatchTime;
    Enter(Script().Op(c.opcode, c.a, c.b, c.opcode == 53 ? std::vector<int32_t>{c.d1} : std::vector<int32_t>{}),
          mode);
    // The strip dropped: its alpha 255, its drop 8.
    ASSERT_TRUE(RunUntil([&] { return scenario->transitionStep == 5; }));
    fakeengine::ClearCalls();
    Frame();
    if (c.sheet == nullptr) {
      // Both pieces of a day with cell 1 and label 1.
      EXPECT_EQ(DrawsOf(u"system/eye_01.png").size(), 1u);
      EXPECT_EQ(DrawsOf(u"system/eye_day_p.png").size(), 1u);
      EXPECT_NE(DrawsOf(u"system/eye_01.png")[0].find(" 307 252 215 69 0 0 "), std::string::npos);
      EXPECT_NE(DrawsOf(u"system/eye_day_p.png")[0].find(" 371 222 62 22 0 16 "), std::string::npos);
      continue;
    }
    const std::string name = fakeengine::NameOf(fakeengine::LayerWithPicture(c.sheet));
    std::vector<std::string> expected;
    for (const std::string& piece : c.pieces) expected.push_back("DrawLayerXYWHAlpha " + name + " " + piece + " 255");
    EXPECT_EQ(DrawsOf(c.sheet), expected);
  }
}

// The screen picture and the line and strip of the sheet, at their places.
TEST_F(InterludeTest, EyeCatchDrawsTheScreenLineAndStrip) {
  Enter(Script().Op(53, 1, 0, {0}), kModeEyeCatchDay);
  ASSERT_TRUE(RunUntil([&] { return scenario->transitionStep == 3; }));
  const DWORD lineStart = now;
  FrameAt(lineStart + 150);  // half the line: 263 of 526, from the right half of the sheet
  const std::string line = fakeengine::NameOf(scenario->eyeCatchLayers[1]);
  const std::string screen = fakeengine::NameOf(scenario->eyeCatchLayers[0]);
  fakeengine::ClearCalls();
  FrameAt(lineStart + 160);
  EXPECT_EQ(DrawsOf(scenario->eyeCatchLayers[0]),
            std::vector<std::string>{"DrawLayerXYWHAlpha " + screen + " 0 0 800 600 0 0 800 600 255"});
  EXPECT_EQ(DrawsOf(scenario->eyeCatchLayers[1]),
            (std::vector<std::string>{"DrawLayerXYWHAlpha " + line + " 139 311 263 16 263 2 263 16 255",
                                      "DrawLayerXYWHAlpha " + line + " 139 323 526 16 0 238 526 16 0"}));
}

// The short-fades setting is an ending input: every sliding or fading step
// ends at its first frame.
TEST_F(InterludeTest, ShortFadesEndEveryInterludeStepAtOnce) {
  struct Case {
    const char* name;
    Script script;
    uint8_t mode;
    int frames;  // the mode's steps, one a frame (the phone's run twice a frame)
  };
  const Case cases[] = {
      {"mail in", Script().Op(167), kModeMailIn, 2},
      {"mail out", Script().Op(168, 1).Op(169), kModeMailOut, 2},
      {"message image in", Script().Op(46, 0, 0), kModeMessageImageIn, 3},
      {"message image out", Script().Op(46, 0, 0).Op(47), kModeMessageImageOut, 3},
      {"day eye-catch", Script().Op(53, 1, 1, {1}), kModeEyeCatchDay, 8},
      {"time eye-catch", Script().Op(54, 1, 2), kModeEyeCatchTime, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Settings.shortFades = 1;
    Load(c.script);
    ASSERT_TRUE(RunUntil([&] { return game->mode == c.mode; }));
    int frames = 0;
    while (game->mode == c.mode && frames < 100) {
      Frame();
      ++frames;
    }
    EXPECT_EQ(frames, c.frames);
    Frame();
    EXPECT_TRUE(Continued());
  }
}

// ---- Hostile commands ----

TEST_F(InterludeTest, HostileSoundWaitChannelIsOneMessageAndACleanEnd) {
  for (int channel : {2, 3, 128, 255}) {
    SCOPED_TRACE(channel);
    Fresh();
    Load(Script().Op(129, channel));
    ASSERT_TRUE(RunUntil([&] { return game->mode == kModeTitle; }, 20));
    EXPECT_EQ(WinportTestMessageBoxes().size(), 1u);
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(WinportTestMessageBoxes().size(), 1u);
    EXPECT_FALSE(Continued());
  }
}

}  // namespace
