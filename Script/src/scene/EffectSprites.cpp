// The effect-sprite commands, the common rules of the kinds and the step
// that picks a slot's kind (see EffectSprites.h and EffectSpritesRules.h).
#include "scene/EffectSprites.h"

#include <cmath>
#include <cstring>

#include <windows.h>

#include <velmoria/Layers.h>

#include "scene/EffectSpritesRules.h"
#include "core/GameContext.h"
#include "core/HostState.h"
#include "scenario/Scenario.h"
#include "scenario/ScenarioContext.h"

namespace {

// The effect code counts angles in whole degrees, and this factor turns them into the radians that
// std::sin and std::cos take.
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
constexpr int kLastKind = 35;

// Rows of ScenarioContext::effectState.
enum StateRow { kBaseX, kBaseY, kExtraX, kExtraY, kExtraW, kExtraH };
// Rows of GameContext::effectWork.
enum WorkRow { kWidth, kHeight, kSourceX, kSourceY, kSourceW, kSourceH };

// The slot number comes straight from the command and indexes the arrays of both contexts, so the
// two commands and the step test it before they touch a field.
bool ValidSlot(int slot) { return slot >= 0 && slot < kEffectSlotCount; }

}  // namespace

// ---- Common rules ----

int16_t EffectSaturate16(int64_t value) {
  // The comparison is made in 64 bits, before narrowing, so a sum that leaves the 16-bit range
  // stops at its edge instead of wrapping: 40000 gives 32767 and -40000 gives -32768.
  return static_cast<int16_t>(value > INT16_MAX ? INT16_MAX : value < INT16_MIN ? INT16_MIN : value);
}
int32_t EffectSaturate32(int64_t value) {
  return static_cast<int32_t>(value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : value);
}
int16_t EffectTruncate16(double value) {
  // Only NaN differs from itself. It would pass both range tests below and reach the cast, whose
  // result is undefined for it.
  if (!(value == value)) return 0;
  if (value >= INT16_MAX) return INT16_MAX;
  if (value <= INT16_MIN) return INT16_MIN;
  // The cast is defined here because the value lies strictly inside the range. Truncation goes
  // toward zero on both sides: 29.9 gives 29 and -29.9 gives -29.
  return static_cast<int16_t>(std::trunc(value));
}
int32_t EffectTruncate32(double value) {
  if (!(value == value)) return 0;
  if (value >= INT32_MAX) return INT32_MAX;
  if (value <= INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(std::trunc(value));
}
// The remainder keeps the sign of the angle, which the periodic sine allows: -450 becomes -90. At
// 180 the result is a tiny fraction rather than an exact 0, and the truncating helpers turn its
// products into 0.
double EffectSin(int64_t degrees) { return std::sin(static_cast<double>(degrees % 360) * kRadiansPerDegree); }
double EffectCos(int64_t degrees) { return std::cos(static_cast<double>(degrees % 360) * kRadiansPerDegree); }

// Binds references to one slot's elements in both contexts, so each write through the view changes
// the stored state at once. The slot must be valid before this runs, and the view must not outlive
// the contexts. Loop, period and now are copies, fixed for the step.
EffectSlot::EffectSlot(GameContext* game, ScenarioContext* scenario, int slot, uint32_t now, Layer* root,
                       Layer* sheet)
    : x(game->effectX[slot]),
      y(game->effectY[slot]),
      w(game->effectWork[kWidth][slot]),
      h(game->effectWork[kHeight][slot]),
      sx(game->effectWork[kSourceX][slot]),
      sy(game->effectWork[kSourceY][slot]),
      sw(game->effectWork[kSourceW][slot]),
      sh(game->effectWork[kSourceH][slot]),
      alpha(game->effectParam2[slot]),
      loop(game->effectParam1[slot]),
      period(game->effectParam3[slot] == 0 ? 1u : static_cast<uint32_t>(game->effectParam3[slot])),
      counter(game->effectRunA[slot]),
      bx(scenario->effectState[kBaseX][slot]),
      by(scenario->effectState[kBaseY][slot]),
      ex(scenario->effectState[kExtraX][slot]),
      ey(scenario->effectState[kExtraY][slot]),
      ew(scenario->effectState[kExtraW][slot]),
      eh(scenario->effectState[kExtraH][slot]),
      now(now),
      phase_(game->effectRun[slot]),
      start_(game->effectRunB[slot]),
      root_(root),
      sheet_(sheet) {}

int EffectSlot::Phase() const { return static_cast<int8_t>(phase_); }
void EffectSlot::SetPhase(int phase) { phase_ = static_cast<uint8_t>(phase); }
// Unsigned subtraction stays right when the millisecond clock wraps: a start of 0xFFFFFFF0 and a
// now of 0x10 give 32.
uint32_t EffectSlot::Elapsed() const { return now - static_cast<uint32_t>(start_); }
// At exactly e = P the ramps are already full but this is still false, so a phase that waits for
// it shows its final size before it ends.
bool EffectSlot::After() const { return Elapsed() > period; }
void EffectSlot::Restart() { start_ = static_cast<int32_t>(now); }

// Works on the magnitude and puts the sign back afterwards, so both directions round toward zero
// alike. With P = 1000 and e = 500, q = 48 gives 24 and q = -48 gives -24. The period is at least
// 1, so the division is defined.
int64_t EffectSlot::Ramp(int64_t q) const {
  const uint32_t e = Elapsed();
  const uint64_t part = e < period ? e : period;
  const uint64_t size = q < 0 ? uint64_t(0) - uint64_t(q) : uint64_t(q);
  const int64_t moved = static_cast<int64_t>(size * part / period);
  return q < 0 ? -moved : moved;
}

void EffectSlot::SetRect(int width, int height, int sourceX, int sourceY, int sourceW, int sourceH) {
  w = EffectSaturate16(width), h = EffectSaturate16(height);
  sx = EffectSaturate16(sourceX), sy = EffectSaturate16(sourceY);
  sw = EffectSaturate16(sourceW), sh = EffectSaturate16(sourceH);
}

void EffectSlot::Centre() {
  // Half the size is taken in whole pixels: base 100 and width 31 give x = 85. Callers set w and h
  // first, as the position follows from them.
  x = EffectSaturate16(int64_t(bx) - w / 2);
  y = EffectSaturate16(int64_t(by) - h / 2);
}
void EffectSlot::CentreExtra() {
  ex = EffectSaturate16(int64_t(bx) - ew / 2);
  ey = EffectSaturate16(int64_t(by) - eh / 2);
}

// The base keeps the starting position, and later steps work out x and y from it and the elapsed
// time, so rounding never adds up from step to step.
void EffectSlot::Begin() {
  counter = 0;
  Restart();
  bx = x, by = y;
  SetPhase(1);
}

// Moves one row at most, however late the step comes, because T becomes now and not T + P. With
// first row 0 and step 111, the rows start at 111 and then 222. The caller does the wrap or stop,
// by looking at the counter after true.
bool EffectSlot::StepStrip(int firstRow, int rowStep) {
  if (!After()) return false;
  counter = EffectSaturate32(int64_t(counter) + 1);
  sy = EffectSaturate16(int64_t(firstRow) + int64_t(counter) * rowStep);
  Restart();
  return true;
}

void EffectSlot::DrawBalloon(int sourceY) const {
  // Uses the extra rectangle as the previous step left it, since the balloon kinds draw before
  // they update their phase.
  DrawLayerXYWHAlpha(root_, sheet_, ex, ey, ew, eh, kBalloonSourceX, sourceY, kBalloonWidth, kBalloonHeight,
                     255);
}

void EffectSlot::BeginBalloon() {
  ex = x, ey = y, ew = eh = 0;
  counter = 0, alpha = 0;
  Restart();
  // The base becomes the bottom-left corner, which OpenBalloon holds still: y = 100 gives by =
  // 222. The slot's x and y stay the top-left corner of the whole balloon.
  bx = x, by = EffectSaturate16(int64_t(y) + kBalloonHeight);
  SetPhase(1);
}

// Halfway through P the balloon measures 73 x 61 with its bottom edge on by. Opening from the
// right, ex is bx + 73, so the right edge stays at bx + 146 while the left one moves out.
bool EffectSlot::OpenBalloon(bool fromRight) {
  if (After()) {
    ex = x, ey = y, ew = kBalloonWidth, eh = kBalloonHeight;
    return true;
  }
  ew = EffectSaturate16(Ramp(kBalloonWidth));
  eh = EffectSaturate16(Ramp(kBalloonHeight));
  ey = EffectSaturate16(int64_t(by) - eh);
  ex = fromRight ? EffectSaturate16(int64_t(bx) - ew + kBalloonWidth) : bx;
  return false;
}

void EffectSlot::DrawTwins(int sourceX, int sourceY, int sourceW, int sourceH, int gap) const {
  DrawLayerXYWHAlpha(root_, sheet_, ex, ey, ew, eh, sourceX, sourceY, sourceW, sourceH, 255);
  // The gap runs from left edge to left edge and does not shrink with the pictures.
  DrawLayerXYWHAlpha(root_, sheet_, ex + gap, ey, ew, eh, sourceX, sourceY, sourceW, sourceH, 255);
}

// ---- Commands ----

void OpSetEffect(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, uint32_t next, uint32_t) {
  const int slot = c.a;
  if (ValidSlot(slot)) {
    game->effectKind[slot] = c.b;
    // Each half is read as a signed 16-bit number: D1 = 0x0064FFF6 gives x = -10 and y = 100.
    game->effectX[slot] = static_cast<int16_t>(static_cast<uint32_t>(c.d1) & 0xFFFFu);
    game->effectY[slot] = static_cast<int16_t>(static_cast<uint32_t>(c.d1) >> 16);
    game->effectParam1[slot] = c.d2;
    game->effectParam2[slot] = c.d3;
    game->effectParam3[slot] = c.d4;
    // Phase 0 makes the next step set the kind up afresh, even when the slot was still running
    // another effect.
    game->effectRun[slot] = 0;
    game->effectRunA[slot] = 0;
    game->effectActive[slot] = 1;
    // Balloon and twin kinds draw the extra rectangle before their phase 0 sets it, so a rectangle
    // left by an earlier effect would show for one frame. The base rows need no reset because
    // phase 0 writes them.
    for (int row : {kExtraX, kExtraY, kExtraW, kExtraH}) scenario->effectState[row][slot] = 0;
  }
  // Runs for an ignored slot too, otherwise the scenario would not move on past the command.
  ContinueScenario(game, scenario, next);
}

void OpClearEffect(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, uint32_t next,
                   uint32_t) {
  const int slot = c.a;
  if (ValidSlot(slot)) {
    game->effectKind[slot] = 0;
    game->effectX[slot] = game->effectY[slot] = 0;
    for (auto& row : game->effectWork) row[slot] = 0;
    game->effectActive[slot] = 0;
    game->effectParam1[slot] = game->effectParam2[slot] = game->effectParam3[slot] = 0;
    game->effectRun[slot] = 0;
    game->effectRunA[slot] = 0;
  }
  ContinueScenario(game, scenario, next);
}

// ---- The step ----

void AnimateEffectSprite(GameContext* game, ScenarioContext* scenario, int slot) {
  if (!ValidSlot(slot) || scenario->effectSheetLayer == nullptr) return;
  const int kind = game->effectKind[slot];
  if (kind > kLastKind) return;
  // The clock is read once, so all ramps and tests of this step agree on the same moment.
  EffectSlot s(game, scenario, slot, timeGetTime(), Host().rootLayer, scenario->effectSheetLayer);
  if (kind < 18) AnimateEffectKindFirst(s, kind);
  else AnimateEffectKindSecond(s, kind);
}
