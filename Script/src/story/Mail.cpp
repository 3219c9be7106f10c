// The two sliding overlays: the mail on the in-game phone (modes 14 and 15,
// also stepped by the scene compositor while the phone slides) and the
// message image across the screen (modes 20 and 21), with their commands
// (see Interludes.h). The compositor draws both from the fields set here.
#include <windows.h>

#include <cstdio>

#include "core/GameContext.h"
#include "core/Input.h"
#include "story/Interludes.h"
#include "core/LayerRules.h"
#include "core/ModeNumbers.h"
#include "scenario/Scenario.h"
#include "scenario/ScenarioContext.h"

namespace {

enum : uint8_t { kMailNone = 0, kMailSlidingIn = 1, kMailShown = 2, kMailSlidingOut = 3 };
enum : uint8_t { kImageNone = 0, kImageIn = 1, kImageShown = 2, kImageOut = 3 };

constexpr int32_t kMailSlide = 305;   // the phone's travel from the right edge
constexpr int32_t kImageSlide = 400;  // the message image's travel
constexpr int64_t kMarkPulseMs = 1000;
constexpr int64_t kPhoneSlideMs = 500;
constexpr int64_t kImageSlideMs = 600;

// The mail picture of that number in a new layer in place of the old one.
void ReplaceMailLayer(ScenarioContext* s, int number) {
  char path[32];
  std::snprintf(path, sizeof path, "system/mail%03d.png", number);
  DestroyLayerSlot(s->mailLayer);
  s->mailLayer = CreatePictureLayer(path);
}

// The phone's slide: alpha and travel by the sine of the quarter turn that
// has passed.
void SlidePhone(ScenarioContext* s, int64_t degrees) {
  const double sine = InterludeSine(degrees);
  s->mailAlpha = int32_t(255 * sine);
  s->mailSlide = int32_t(kMailSlide * sine);
}

// The compositor runs the mail steps too: only the mode itself hands the
// game back to the scenario.
void LeaveMode(GameContext* game, uint8_t mode) {
  if (game->mode == mode) game->mode = kModeScenario;
}

}  // namespace

// ---- Commands ----

void OpMailIn(GameContext* game, ScenarioContext* scenario, const ScenarioCommand&, uint32_t next, uint32_t) {
  scenario->mailImage = 0;
  scenario->mailState = kMailSlidingIn;
  scenario->interludeStep = 0;
  AdvanceScenario(scenario, next);
  game->mode = kModeMailIn;
}

void OpSetMailImage(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
                    uint32_t) {
  scenario->mailImage = command.a;
  ReplaceMailLayer(scenario, command.a);
  scenario->mailAlpha = 255;
  scenario->mailSlide = kMailSlide;
  scenario->mailState = kMailShown;
  ContinueScenario(game, scenario, next);
}

void OpMailOut(GameContext* game, ScenarioContext* scenario, const ScenarioCommand&, uint32_t next, uint32_t) {
  scenario->interludeStep = 0;
  AdvanceScenario(scenario, next);
  game->mode = kModeMailOut;
}

void OpMessageImageIn(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
                      uint32_t) {
  char path[40];
  std::snprintf(path, sizeof path, "system/message%03d.png", command.b);
  DestroyLayerSlot(scenario->messageImageLayer);
  scenario->messageImageLayer = CreatePictureLayer(path);
  DestroyLayerSlot(scenario->messageImageBaseLayer);
  scenario->messageImageBaseLayer = CreatePictureLayer("system/message_obi.png");
  scenario->interludeStep = 0;
  scenario->messageImageAlpha = 0;
  AdvanceScenario(scenario, next);
  game->mode = kModeMessageImageIn;
}

void OpMessageImageOut(GameContext* game, ScenarioContext* scenario, const ScenarioCommand&, uint32_t next,
                       uint32_t) {
  scenario->interludeStep = 0;
  AdvanceScenario(scenario, next);
  game->mode = kModeMessageImageOut;
}

// ---- Mail ----

// The phone mark on the message window pulses once (1000 ms), then the
// phone slides in from the right (500 ms); an ending input cuts each short.
void UpdateMailIn(GameContext* game, ScenarioContext* s) {
  switch (s->interludeStep) {
    case 0:
      s->mailIconVisible = 1;
      s->stepStartTime = timeGetTime();
      s->interludeStep = 1;
      return;
    case 1: {
      const int64_t degrees = InterludeRamp(InterludeElapsed(s), 180, kMarkPulseMs);
      if (degrees >= 180 || InterludeEndingInput(s)) {
        ClearInput();
        s->mailIconAlpha = 0;
        s->mailIconVisible = 0;
        s->mailState = kMailSlidingIn;
        s->stepStartTime = timeGetTime();
        s->interludeStep = 2;
        return;
      }
      s->mailIconAlpha = int32_t(255 * InterludeSine(degrees));
      return;
    }
    case 2: {
      const int64_t degrees = InterludeRamp(InterludeElapsed(s), 90, kPhoneSlideMs);
      if (degrees >= 90 || InterludeEndingInput(s)) {
        s->mailAlpha = 255;
        s->mailSlide = kMailSlide;
        ClearInput();
        s->interludeStep = 3;
        return;
      }
      SlidePhone(s, degrees);
      return;
    }
    default:
      s->mailState = kMailShown;
      LeaveMode(game, kModeMailIn);
      return;
  }
}

// The phone slides out to the right (500 ms), then the mail picture goes
// back to the first one.
void UpdateMailOut(GameContext* game, ScenarioContext* s) {
  switch (s->interludeStep) {
    case 0:
      s->stepStartTime = timeGetTime();
      s->mailAlpha = 0;
      s->mailSlide = 0;
      s->mailState = kMailSlidingOut;
      s->interludeStep = 1;
      return;
    case 1: {
      const int64_t degrees = InterludeRamp(InterludeElapsed(s), 90, kPhoneSlideMs);
      if (degrees >= 90 || InterludeEndingInput(s)) {
        s->mailAlpha = 0;
        s->mailSlide = 0;
        s->mailState = kMailNone;
        ClearInput();
        s->interludeStep = 2;
        return;
      }
      SlidePhone(s, degrees);
      return;
    }
    default:
      ReplaceMailLayer(s, 0);
      s->mailState = kMailNone;
      s->interludeStep = 0;
      LeaveMode(game, kModeMailOut);
      return;
  }
}

// ---- Message image ----

namespace {

// The image's slide: alpha and travel by the sine of the quarter turn.
struct Slide {
  bool done;
  double sine;
};
Slide ImageSlide(const ScenarioContext* s) {
  const int64_t degrees = InterludeRamp(InterludeElapsed(s), 90, kImageSlideMs);
  return {degrees >= 90 || InterludeEndingInput(s), InterludeSine(degrees)};
}

}  // namespace

// The band fades in and the image comes in from the right (600 ms).
void UpdateMessageImageIn(GameContext* game, ScenarioContext* s) {
  switch (s->interludeStep) {
    case 0:
      s->stepStartTime = timeGetTime();
      s->messageImageAlpha = 0;
      s->messageImageSlide = 0;
      s->messageImagePhase = kImageIn;
      s->interludeStep = 1;
      return;
    case 1: {
      const Slide slide = ImageSlide(s);
      if (slide.done) {
        ClearInput();
        s->messageImageAlpha = 255;
        s->messageImageSlide = kImageSlide;
        s->interludeStep = 2;
        return;
      }
      s->messageImageAlpha = int32_t(255 * slide.sine);
      s->messageImageSlide = int32_t(kImageSlide * slide.sine);
      return;
    }
    default:
      s->messageImagePhase = kImageShown;
      game->mode = kModeScenario;
      return;
  }
}

// The band fades out and the image leaves to the left (600 ms); then both
// pictures are dropped.
void UpdateMessageImageOut(GameContext* game, ScenarioContext* s) {
  switch (s->interludeStep) {
    case 0:
      s->stepStartTime = timeGetTime();
      s->messageImageAlpha = 255;
      s->messageImageSlide = 0;
      s->messageImagePhase = kImageOut;
      s->interludeStep = 1;
      return;
    case 1: {
      const Slide slide = ImageSlide(s);
      if (slide.done) {
        ClearInput();
        s->messageImageAlpha = 0;
        s->messageImageSlide = kImageSlide;
        s->messageImagePhase = kImageNone;
        s->interludeStep = 2;
        return;
      }
      s->messageImageAlpha = 255 - int32_t(255 * slide.sine);
      s->messageImageSlide = int32_t(kImageSlide * slide.sine);
      return;
    }
    default:
      DestroyLayerSlot(s->messageImageBaseLayer);
      DestroyLayerSlot(s->messageImageLayer);
      game->mode = kModeScenario;
      return;
  }
}
