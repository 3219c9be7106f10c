// The eye-catches that announce a new day (mode 22) and a new time of day
// (mode 23), with their commands (see Interludes.h). Both fade in a screen
// picture, unroll a line and drop a strip under it; the day then holds its
// date, the time shows its dots one by one; both hold and fade out. The
// scene compositor draws them from ScenarioContext::eyeCatch and the four
// eyeCatchLayers: the screen picture, the line-and-strip sheet, the sheet of
// labels (and dots) and, for the day, the sheet of day cells.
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

constexpr int64_t kScreenFadeMs = 500;
constexpr int64_t kLineMs = 300;
constexpr int64_t kStripMs = 600;
constexpr int64_t kFadeOutMs = 1000;
constexpr uint64_t kDayHoldMs = 2000;
constexpr uint64_t kTimeHoldMs = 1000;
constexpr uint64_t kDotStepMs = 400;
constexpr int32_t kLineWidth = 526;
constexpr int32_t kStripDrop = 8;
constexpr uint8_t kLastDotsFrame = 5;

enum Sheet { kScreen = 0, kLine = 1, kParts = 2, kCells = 3 };

void Load(ScenarioContext* s, int sheet, const char* path) {
  DestroyLayerSlot(s->eyeCatchLayers[sheet]);
  s->eyeCatchLayers[sheet] = CreatePictureLayer(path);
}

void NextStep(ScenarioContext* s) {
  s->stepStartTime = timeGetTime();
  ++s->transitionStep;
}

// Steps 0 and 2-4, shared by both: the values zeroed, the screen faded in,
// the line unrolled and the strip dropped. False for any other step.
bool StepOpening(ScenarioContext* s) {
  EyeCatchState& e = s->eyeCatch;
  const uint64_t elapsed = InterludeElapsed(s);
  switch (s->transitionStep) {
    case 0:
      e.screenAlpha = e.lineAlpha = e.lineWidth = e.stripAlpha = e.stripDrop = 0;
      e.dotsFrame = 0;
      s->transitionStep = 1;
      return true;
    case 2: {
      const int64_t alpha = InterludeRamp(elapsed, 255, kScreenFadeMs);
      if (alpha >= 255 || InterludeEndingInput(s)) {
        ClearInput();
        e.screenAlpha = 255;
        NextStep(s);
        return true;
      }
      e.screenAlpha = int32_t(alpha);
      return true;
    }
    case 3: {
      e.lineAlpha = 255;
      const int64_t width = InterludeRamp(elapsed, kLineWidth, kLineMs);
      if (width >= kLineWidth || InterludeEndingInput(s)) {
        ClearInput();
        e.lineWidth = kLineWidth;
        NextStep(s);
        return true;
      }
      e.lineWidth = int32_t(width);
      return true;
    }
    case 4: {
      // The input that ends the strip is left for the steps after it.
      const int64_t alpha = InterludeRamp(elapsed, 255, kStripMs);
      if (alpha >= 255 || InterludeEndingInput(s)) {
        e.stripAlpha = 255;
        e.stripDrop = kStripDrop;
        NextStep(s);
        return true;
      }
      e.stripAlpha = int32_t(alpha);
      e.stripDrop = int32_t(InterludeRamp(elapsed, kStripDrop, kStripMs));
      return true;
    }
    default:
      return false;
  }
}

// A hold of `ms`, ended early by an ending input.
void StepHold(ScenarioContext* s, uint64_t ms) {
  if (InterludeElapsed(s) >= ms || InterludeEndingInput(s)) {
    ClearInput();
    NextStep(s);
  }
}

// The fade out over 1000 ms; at its end every alpha is 0 and the flag cleared.
void StepFadeOut(ScenarioContext* s, uint8_t& visible) {
  EyeCatchState& e = s->eyeCatch;
  const int64_t faded = InterludeRamp(InterludeElapsed(s), 255, kFadeOutMs);
  if (faded >= 255 || InterludeEndingInput(s)) {
    ClearInput();
    e.screenAlpha = e.lineAlpha = e.stripAlpha = 0;
    visible = 0;
    NextStep(s);
    return;
  }
  e.screenAlpha = e.lineAlpha = e.stripAlpha = int32_t(255 - faded);
}

void Finish(GameContext* game, ScenarioContext* s) {
  for (Layer*& layer : s->eyeCatchLayers) DestroyLayerSlot(layer);
  s->transitionStep = 0;
  game->mode = kModeScenario;
}

}  // namespace

// ---- Commands ----

void OpEyeCatchDay(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
                   uint32_t) {
  scenario->eyeCatch.dayPicture = command.a;
  scenario->eyeCatch.dayCell = command.b;
  scenario->eyeCatch.dayLabel = uint8_t(command.d1);
  scenario->transitionStep = 0;
  AdvanceScenario(scenario, next);
  game->mode = kModeEyeCatchDay;
}

void OpEyeCatchTime(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
                    uint32_t) {
  scenario->eyeCatch.timeLabel1 = command.a;
  scenario->eyeCatch.timeLabel2 = command.b;
  scenario->transitionStep = 0;
  AdvanceScenario(scenario, next);
  game->mode = kModeEyeCatchTime;
}

// ---- Mode steps ----

void UpdateEyeCatchDay(GameContext* game, ScenarioContext* s) {
  if (StepOpening(s)) return;
  switch (s->transitionStep) {
    case 1: {
      char cells[32];
      std::snprintf(cells, sizeof cells, "system/eye_%02d.png", s->eyeCatch.dayPicture);
      Load(s, kScreen, "system/eye_day.bmp");
      Load(s, kLine, "system/eye_line.png");
      Load(s, kParts, "system/eye_day_p.png");
      Load(s, kCells, cells);
      s->eyeCatch.dayVisible = 1;
      NextStep(s);
      return;
    }
    case 5:
      StepHold(s, kDayHoldMs);
      return;
    case 6:
      StepFadeOut(s, s->eyeCatch.dayVisible);
      return;
    default:
      Finish(game, s);
      return;
  }
}

void UpdateEyeCatchTime(GameContext* game, ScenarioContext* s) {
  if (StepOpening(s)) return;
  EyeCatchState& e = s->eyeCatch;
  switch (s->transitionStep) {
    case 1:
      Load(s, kScreen, "system/eye_time.bmp");
      Load(s, kLine, "system/eye_line.png");
      Load(s, kParts, "system/eye_time_p.png");
      e.timeVisible = 1;
      NextStep(s);
      return;
    case 5:
      // A dot every 400 ms (every frame while an ending input holds); the
      // last frame stays up for one whole step before the hold.
      if (InterludeElapsed(s) >= kDotStepMs || InterludeEndingInput(s)) {
        if (e.dotsFrame >= kLastDotsFrame) {
          e.dotsFrame = kLastDotsFrame;
          NextStep(s);
        } else {
          ++e.dotsFrame;
          s->stepStartTime = timeGetTime();
        }
      }
      return;
    case 6:
      StepHold(s, kTimeHoldMs);
      return;
    case 7:
      StepFadeOut(s, e.timeVisible);
      return;
    default:
      Finish(game, s);
      return;
  }
}
