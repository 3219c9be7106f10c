// Sprite motion, background pan, quake and colour flash.
//
// Every ramp is worked out in 64 bits with the elapsed time held to the
// duration, and every value is saturated before it is stored in a 16-bit
// field; a duration or period of 0 ends its motion, pan, flash half or quake
// pass at once. Slots outside 0-9 are ignored.
#include "scene/SceneMotion.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include <windows.h>

#include <velmoria/Layers.h>

#include "core/GameContext.h"
#include "core/Input.h"
#include "core/LayerRules.h"
#include "core/ModeNumbers.h"
#include "scenario/Scenario.h"
#include "scenario/ScenarioContext.h"
#include "core/Settings.h"

namespace {

constexpr int kFlashWidth = 800;
constexpr int kFlashHeight = 600;
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

uint32_t Now() { return timeGetTime(); }

int16_t Low(int32_t dword) { return static_cast<int16_t>(static_cast<uint32_t>(dword) & 0xFFFFu); }
int16_t High(int32_t dword) { return static_cast<int16_t>(static_cast<uint32_t>(dword) >> 16); }

int16_t Saturate16(int64_t value) {
  if (value > INT16_MAX) return INT16_MAX;
  if (value < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(value);
}
int32_t Saturate32(int64_t value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}
// A value truncated toward zero and held to 16 bits (NaN gives 0).
int16_t Truncate16(double value) {
  if (!(value == value)) return 0;
  if (value >= INT16_MAX) return INT16_MAX;
  if (value <= INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(std::trunc(value));
}

bool ValidSlot(int slot) { return slot >= 0 && slot < kSpriteCount; }

double SinDegrees(int64_t degrees) { return std::sin(static_cast<double>(degrees % 360) * kRadiansPerDegree); }
double CosDegrees(int64_t degrees) { return std::cos(static_cast<double>(degrees % 360) * kRadiansPerDegree); }

// Control held, the short-fades setting, or skipping: effects end at once.
bool HurryRequested(const ScenarioContext* scenario) {
  return Latched().control != 0 || Settings.shortFades != 0 || IsSkipActive(scenario);
}

// `size` x percent / 100, truncated toward zero, saturated to 16 bits.
int16_t Percent(int size, int16_t percent) { return Saturate16(static_cast<int64_t>(size) * percent / 100); }

// The ease factor of a kind at an angle in degrees. Kind 0 rises as
// log10(1 + 9 sin): past 180 degrees the sine is negative and the factor is
// 0 there. A kind that is not an ease gives 0 (the start values).
double EaseFactor(uint8_t kind, int64_t degrees) {
  switch (kind) {
    case 0: {
      const double s = SinDegrees(degrees);
      return s > 0.0 ? std::log10(1.0 + 9.0 * s) : 0.0;
    }
    case 1: return SinDegrees(degrees);
    case 2: return CosDegrees(degrees);
    default: return 0.0;
  }
}

int16_t Ease(int16_t start, int16_t target, double t) {
  return Truncate16(static_cast<double>(start) + static_cast<double>(int32_t(target) - int32_t(start)) * t);
}

// start + (target - start) x part / whole, the part held to the whole, whole > 0.
int64_t Ramp(int64_t start, int64_t target, uint64_t part, uint64_t whole) {
  if (part > whole) part = whole;
  const int64_t difference = target - start;
  const uint64_t size = difference < 0 ? uint64_t(0) - uint64_t(difference) : uint64_t(difference);
  const int64_t moved = static_cast<int64_t>(size * part / whole);
  return difference < 0 ? start - moved : start + moved;
}

// The sprite placed at its motion's target; a target alpha of 0 removes it.
void PlaceAtTarget(GameContext* game, ScenarioContext* scenario, int slot) {
  SpriteMotionState& m = scenario->spriteMotion;
  game->spriteDstX[slot] = int32_t(m.targetX[slot]) - m.anchor[slot];
  game->spriteDstY[slot] = m.targetY[slot];
  game->spriteDstW[slot] = m.targetW[slot];
  game->spriteDstH[slot] = m.targetH[slot];
  game->spriteSrcX[slot] = 0;
  game->spriteSrcY[slot] = 0;
  game->spriteSrcW[slot] = m.targetW[slot];
  game->spriteSrcH[slot] = m.targetH[slot];
  if (m.targetAlpha[slot] == 0) {
    std::memset(game->spriteNames[slot], 0, sizeof game->spriteNames[slot]);
    DestroyLayerPointer(&scenario->spriteLayers[slot]);
  }
}

void StepMotion(GameContext* game, ScenarioContext* scenario, int slot, uint32_t now) {
  SpriteMotionState& m = scenario->spriteMotion;
  const uint32_t elapsed = now - m.startTime[slot];
  const uint32_t duration = m.duration[slot];
  m.elapsed[slot] = elapsed;
  // A duration of 0 is over at once: the values are those of its end.
  const uint64_t part = duration == 0 ? 1 : (elapsed < duration ? elapsed : duration);
  const uint64_t whole = duration == 0 ? 1 : duration;

  const int64_t degrees = static_cast<int64_t>(part) * m.sweep[slot] / static_cast<int64_t>(whole);
  const double t = EaseFactor(m.easeKind[slot], degrees);
  m.currentX[slot] = Saturate16(int64_t(Ease(m.startX[slot], m.targetX[slot], t)) - m.anchor[slot]);
  m.currentY[slot] = Ease(m.startY[slot], m.targetY[slot], t);
  m.currentW[slot] = Ease(m.startW[slot], m.targetW[slot], t);
  m.currentH[slot] = Ease(m.startH[slot], m.targetH[slot], t);
  m.currentAlpha[slot] = Saturate32(Ramp(m.startAlpha[slot], m.targetAlpha[slot], part, whole));

  const bool passOver = duration == 0 || elapsed >= duration;
  if (!passOver && !HurryRequested(scenario)) return;
  ClearInput();
  if (m.loop[slot] != 0) {
    m.startTime[slot] = now;
    return;
  }
  if (m.repeatCount[slot] > INT16_MIN) --m.repeatCount[slot];
  if (m.repeatCount[slot] >= 0) {
    m.startTime[slot] = now;
    return;
  }
  m.running[slot] = 0;
  PlaceAtTarget(game, scenario, slot);
}

}  // namespace

// ---- Handlers ----

// 110: the start of slot B's motion, sizes in percent of the sprite's layer.
void OpSetSpriteMotion(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, uint32_t next,
                       uint32_t) {
  const int slot = c.b;
  if (ValidSlot(slot)) {
    SpriteMotionState& m = scenario->spriteMotion;
    const int width = LayerWidth(scenario->spriteLayers[slot]);
    const int height = LayerHeight(scenario->spriteLayers[slot]);
    m.startX[slot] = Low(c.d1);
    m.startY[slot] = High(c.d1);
    m.startW[slot] = Percent(width, Low(c.d2));
    m.startH[slot] = Percent(height, High(c.d2));
    m.startAlpha[slot] = Low(c.d3);
    m.loop[slot] = High(c.d3);
    m.repeatCount[slot] = Low(c.d4);
    m.sweep[slot] = High(c.d4);
    game->spriteSrcW[slot] = width;
    game->spriteSrcH[slot] = height;
    m.anchor[slot] = Saturate16(int64_t(width / 2));
    m.set[slot] = 1;
  }
  ContinueScenario(game, scenario, next);
}

// 111: the target of slot A's motion and its ease.
void OpSetSpriteMotion2(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, uint32_t next,
                        uint32_t) {
  const int slot = c.a;
  if (ValidSlot(slot)) {
    SpriteMotionState& m = scenario->spriteMotion;
    const int width = LayerWidth(scenario->spriteLayers[slot]);
    const int height = LayerHeight(scenario->spriteLayers[slot]);
    m.easeKind[slot] = c.b;
    m.targetX[slot] = Low(c.d1);
    m.targetY[slot] = High(c.d1);
    m.targetW[slot] = Percent(width, Low(c.d2));
    m.targetH[slot] = Percent(height, High(c.d2));
    m.targetAlpha[slot] = c.d3;
    m.duration[slot] = static_cast<uint32_t>(c.d4);
  }
  ContinueScenario(game, scenario, next);
}

// 112: every prepared motion runs from now, its sprite shown.
void OpStartSpriteMotion(GameContext* game, ScenarioContext* scenario, const ScenarioCommand&, uint32_t next,
                         uint32_t) {
  SpriteMotionState& m = scenario->spriteMotion;
  const uint32_t now = Now();
  for (int slot = 0; slot < kSpriteCount; ++slot) {
    if (m.set[slot] == 0) continue;
    m.running[slot] = 1;
    if (Layer* layer = scenario->spriteLayers[slot]) layer->SetVisible(layer, 1);
    m.startTime[slot] = now;
  }
  ContinueScenario(game, scenario, next);
}

// 113: every running motion ends at its target.
void OpFinishSpriteMotion(GameContext* game, ScenarioContext* scenario, const ScenarioCommand&, uint32_t next,
                          uint32_t) {
  for (int slot = 0; slot < kSpriteCount; ++slot) FinishSpriteMotion(game, scenario, slot);
  ContinueScenario(game, scenario, next);
}

// 126 (28 bytes): the pan from (D2 low, D2 high) to (D4 low, D4 high) over D6 ms.
void OpBackgroundPan(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, uint32_t next,
                     uint32_t offset) {
  // The interpreter has checked the whole 28-byte fixed part; D5 and D6 lie
  // past the command record.
  int32_t d6 = 0;
  std::memcpy(&d6, scenario->scriptBase + offset + 24, sizeof d6);
  const int32_t points[4] = {c.d1, c.d2, c.d3, c.d4};
  for (int i = 0; i < 4; ++i) {
    scenario->panPoints[2 * i] = Low(points[i]);
    scenario->panPoints[2 * i + 1] = High(points[i]);
  }
  scenario->panKind = c.b;
  scenario->panParam = d6;
  game->panDuration = d6;
  game->panAlpha = 0;
  scenario->waitStep = 0;
  AdvanceScenario(scenario, next);
  game->mode = kModeBackgroundPan;
}

// 80: a quake of kind A, repeating when B is not 0, D1 low pixels, D2 ms a period.
void OpQuake(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, uint32_t next, uint32_t) {
  scenario->quakeKind = c.a;
  scenario->quakeRepeat = c.b;
  scenario->quakeAmplitude = Low(c.d1);
  scenario->quakePeriod = static_cast<uint32_t>(c.d2);
  scenario->quakeStartTime = Now();
  scenario->quakeOn = 1;
  scenario->quakeAxis = 0;
  ContinueScenario(game, scenario, next);
}

// 81: the quake stops.
void OpQuakeOff(GameContext* game, ScenarioContext* scenario, const ScenarioCommand&, uint32_t next, uint32_t) {
  scenario->quakeOn = 0;
  scenario->quakeKind = 0;
  ContinueScenario(game, scenario, next);
}

// 128: B flashes of colour A, each half D1 ms.
void OpColorFlash(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, uint32_t next, uint32_t) {
  scenario->flashColor = c.a;
  scenario->waitTime = c.b;
  scenario->transitionTime = c.d1;
  scenario->transitionStep = 0;
  AdvanceScenario(scenario, next);
  game->mode = kModeColorFlash;
}

namespace {

// The flash colours by index; another index leaves the layer unfilled.
constexpr uint32_t kFlashColors[] = {0xFFFFFFFFu, 0xFFFF0000u, 0xFF0000FFu, 0xFF00FF00u};

// The part of a flash half or pan that has passed, 0-255; a duration of 0
// or less is over at once.
int64_t PassedOf255(uint32_t elapsed, int32_t duration) {
  if (duration <= 0) return 256;
  return static_cast<int64_t>(uint64_t(elapsed) * 255u / uint32_t(duration));
}

}  // namespace

void UpdateSpriteMotion(GameContext* game, ScenarioContext* scenario) {
  const uint32_t now = Now();
  for (int slot = 0; slot < kSpriteCount; ++slot)
    if (scenario->spriteMotion.running[slot] != 0) StepMotion(game, scenario, slot, now);
}

void FinishSpriteMotion(GameContext* game, ScenarioContext* scenario, int slot) {
  if (!ValidSlot(slot)) return;
  SpriteMotionState& m = scenario->spriteMotion;
  if (m.running[slot] == 0) return;
  m.set[slot] = m.running[slot] = 0;
  m.repeatCount[slot] = m.sweep[slot] = m.loop[slot] = 0;
  m.currentAlpha[slot] = m.targetAlpha[slot];
  PlaceAtTarget(game, scenario, slot);
}

void ClearSpriteMotion(ScenarioContext* scenario, int slot) {
  if (!ValidSlot(slot)) return;
  SpriteMotionState& m = scenario->spriteMotion;
  m.set[slot] = m.running[slot] = 0;
  m.loop[slot] = m.repeatCount[slot] = m.sweep[slot] = m.anchor[slot] = 0;
  m.startX[slot] = m.startY[slot] = m.startW[slot] = m.startH[slot] = m.startAlpha[slot] = 0;
  m.easeKind[slot] = 0;
  m.targetX[slot] = m.targetY[slot] = m.targetW[slot] = m.targetH[slot] = 0;
  m.targetAlpha[slot] = 0;
  m.duration[slot] = m.startTime[slot] = m.elapsed[slot] = 0;
  m.currentX[slot] = m.currentY[slot] = m.currentW[slot] = m.currentH[slot] = 0;
  m.currentAlpha[slot] = 0;
}

int GetQuakeOffset(ScenarioContext* scenario) {
  const uint32_t now = Now();
  const uint32_t elapsed = now - scenario->quakeStartTime;
  const uint32_t period = scenario->quakePeriod;
  const int16_t amplitude = scenario->quakeAmplitude;
  if (scenario->quakeKind == 6 || scenario->quakeKind == 7) {
    // The swing swells and falls back over the first period, then keeps the
    // amplitude; the oscillator turns 4 degrees a call.
    int16_t envelope = amplitude;
    if (elapsed < period) envelope = Truncate16(SinDegrees(uint64_t(elapsed) * 180u / period) * amplitude);
    const int32_t axis = scenario->quakeAxis % 360;
    scenario->quakeAxis = (axis < 0 ? axis + 360 : axis) + 4;
    if (scenario->quakeAxis >= 360) scenario->quakeAxis -= 360;
    return Truncate16(SinDegrees(scenario->quakeAxis) * envelope);
  }
  // A period of 0 is over at once.
  uint64_t phase = period == 0 ? 360 : uint64_t(elapsed) * 360u / period;
  if (phase >= 360) {
    if (scenario->quakeRepeat == 0) {
      scenario->quakeOn = 0;
      return 0;
    }
    scenario->quakeStartTime = now;
    phase = 0;
  }
  return Truncate16(SinDegrees(int64_t(phase)) * amplitude);
}

void UpdateBackgroundPan(GameContext* game, ScenarioContext* scenario) {
  switch (scenario->waitStep) {
    case 0:
      if (Layer* layer = scenario->panLayer) layer->SetVisible(layer, 1);
      scenario->stepStartTime = Now();
      scenario->panLayerVisible = 1;
      scenario->windowVisible = 0;
      scenario->timePanelVisible = 0;
      scenario->waitStep = 1;
      return;
    case 1: {
      const uint32_t elapsed = Now() - scenario->stepStartTime;
      const int32_t duration = game->panDuration;
      const int16_t* p = scenario->panPoints;
      const int64_t alpha = PassedOf255(elapsed, duration);
      if (alpha > 255 || HurryRequested(scenario)) {
        ClearInput();
        game->panSrcX = p[6];
        game->panSrcY = p[7];
        game->panAlpha = 255;
        scenario->waitStep = 2;
        return;
      }
      const uint32_t whole = static_cast<uint32_t>(duration);
      game->panSrcX = Saturate16(Ramp(p[2], p[6], elapsed, whole));
      game->panSrcY = Saturate16(Ramp(p[3], p[7], elapsed, whole));
      game->panAlpha = static_cast<int32_t>(alpha);
      return;
    }
    default:
      game->mode = kModeScenario;
      return;
  }
}

void UpdateColorFlash(GameContext* game, ScenarioContext* scenario) {
  const uint32_t now = Now();
  const bool hurry = HurryRequested(scenario) || Latched().wheel < 0;
  switch (scenario->transitionStep) {
    case 0: {
      DestroyLayerPointer(&scenario->flashLayer);
      scenario->flashLayer = CreateSizedLayer(kFlashWidth, kFlashHeight);
      if (scenario->flashLayer != nullptr && scenario->flashColor < sizeof kFlashColors / sizeof kFlashColors[0]) {
        const RECT whole = {0, 0, kFlashWidth, kFlashHeight};
        FillRectLayer(scenario->flashLayer, &whole, kFlashColors[scenario->flashColor]);
      }
      scenario->stepStartTime = now;
      scenario->flashVisible = 1;
      scenario->transitionStep = 1;
      [[fallthrough]];
    }
    case 1: {
      const int64_t alpha = PassedOf255(now - scenario->stepStartTime, scenario->transitionTime);
      if (alpha >= 255 || hurry) {
        scenario->flashAlpha = 255;
        scenario->stepStartTime = now;
        scenario->transitionStep = 2;
        return;
      }
      scenario->flashAlpha = static_cast<int32_t>(alpha);
      return;
    }
    case 2: {
      const int64_t alpha = 255 - PassedOf255(now - scenario->stepStartTime, scenario->transitionTime);
      if (alpha <= 0 || hurry) {
        scenario->flashAlpha = 0;
        scenario->stepStartTime = now;
        if (scenario->waitTime > INT32_MIN) --scenario->waitTime;
        scenario->transitionStep = scenario->waitTime <= 0 ? 3 : 1;
        return;
      }
      scenario->flashAlpha = static_cast<int32_t>(alpha);
      return;
    }
    default:
      scenario->transitionStep = 0;
      DestroyLayerPointer(&scenario->flashLayer);
      scenario->flashVisible = 0;
      game->mode = kModeScenario;
      return;
  }
}
