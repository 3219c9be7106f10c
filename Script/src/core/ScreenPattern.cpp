/*
 * Shared building blocks of the system screens: timed fades, button hit tests, a gliding cursor
 * and the base picture. OpenScreenBase puts the picture into the base slot fully transparent and
 * returns the start time, which the fade steps then take on each frame until they return true.
 * Progress is computed from the clock rather than counted in frames, so a slow frame does not
 * lengthen a fade or glide.
 */
#include "core/ScreenPattern.h"

#include <cmath>

#include <mmsystem.h>
#include <winport/msvcrt.h>

#include "core/GameContext.h"
#include "core/Input.h"
#include "core/LayerRules.h"
#include "core/ModeNumbers.h"

int FadeValue(uint32_t now, uint32_t start, uint32_t durationMs) {
  if (durationMs == 0) return 255;
  // Unsigned 32-bit subtraction stays right when the millisecond clock wraps: start 0xFFFFFF00 and
  // now 0x100 give 512. With a duration of 1024 the value is 512 * 255 / 1024 = 127.
  const uint64_t elapsed = static_cast<uint32_t>(now - start);
  const uint64_t value = elapsed * 255u / durationMs;
  return value >= 255 ? 255 : static_cast<int>(value);
}

int HitIndex(const RECT* rects, int count, int x, int y) {
  const POINT p{x, y};
  for (int i = 0; i < count; ++i) {
    // The result is one-based so that 0 can mean no hit, and the first of overlapping rectangles
    // wins. PtInRect leaves out the right and bottom edges: a rectangle from 10 to 20 is hit at 10
    // to 19.
    if (PtInRect(&rects[i], p)) return i + 1;
  }
  return 0;
}

POINT ButtonCentre(const RECT& r) {
  return POINT{r.left + ((r.right - r.left) >> 1), r.top + ((r.bottom - r.top) >> 1)};
}

CursorGlide BeginGlide(int cursorX, int cursorY, const RECT& button, uint32_t now) {
  return CursorGlide{POINT{cursorX, cursorY}, ButtonCentre(button), now};
}

bool GlidePosition(const CursorGlide& glide, uint32_t now, POINT* cursor) {
  const uint64_t elapsed = static_cast<uint32_t>(now - glide.startTime);
  const uint64_t degrees = elapsed * 90u / kGlideMs;
  if (degrees >= 90) {
    *cursor = glide.target;
    return true;
  }
  // The sine of 90 to 180 degrees falls from 1 to 0, slowly at first, and scales the distance
  // still to go. From 100 to 300 at 45 degrees, f is about 0.707, the offset -141 and the position
  // 159.
  const double f = std::sin((static_cast<double>(degrees) + 90.0) * M_PI / 180.0);
  const auto offset = [f](LONG from, LONG to) {
    return static_cast<LONG>(static_cast<int16_t>(static_cast<int32_t>(f * (from - to))));
  };
  cursor->x = glide.target.x + offset(glide.start.x, glide.target.x);
  cursor->y = glide.target.y + offset(glide.start.y, glide.target.y);
  return false;
}

int PickScreenVoice(uint32_t now, int randomValue) {
  // Unsigned arithmetic lets the product wrap without undefined behaviour, and the result is 0, 1
  // or 2: 1000 * 7 = 7000 gives 1.
  return static_cast<int>((now * static_cast<uint32_t>(randomValue)) % 3u);
}

int PickScreenVoice() {
  const uint32_t now = timeGetTime();
  return PickScreenVoice(now, msvcrt_rand());
}

uint32_t OpenScreenBase(GameContext* game, const char* basePicture) {
  // Released before the new layer is stored, because the release also zeroes the placement written
  // below.
  ReleaseLayerSlot(game, kScreenBaseSlot);
  Layer* base = CreatePictureLayer(basePicture);
  LayerSlots[kScreenBaseSlot] = base;
  const int w = LayerWidth(base), h = LayerHeight(base);
  game->slotDstX[kScreenBaseSlot] = game->slotDstY[kScreenBaseSlot] = 0;
  game->slotSrcX[kScreenBaseSlot] = game->slotSrcY[kScreenBaseSlot] = 0;
  game->slotDstW[kScreenBaseSlot] = game->slotSrcW[kScreenBaseSlot] = w;
  game->slotDstH[kScreenBaseSlot] = game->slotSrcH[kScreenBaseSlot] = h;
  game->slotAlpha[kScreenBaseSlot] = 0;
  if (base != nullptr && base->SetVisible != nullptr) base->SetVisible(base, 1);
  return timeGetTime();
}

namespace {
bool SkipRequested(bool shortFades) {
  return Latched().left != 0 || Latched().control != 0 || shortFades;
}
}  // namespace

bool FadeInStep(GameContext* game, uint32_t start, uint32_t durationMs, bool shortFades) {
  const int value = FadeValue(timeGetTime(), start, durationMs);
  game->slotAlpha[kScreenBaseSlot] = value;
  // A click, Control or short fades end the fade at once, so the final alpha is set explicitly
  // below.
  if (value < 255 && !SkipRequested(shortFades)) return false;
  // Cleared when the fade runs out by itself too, so a click made during it does not also press a
  // button on the screen.
  ClearInput();
  game->slotAlpha[kScreenBaseSlot] = 255;
  return true;
}

bool FadeOutStep(GameContext* game, uint32_t start, uint32_t durationMs, bool shortFades) {
  const int value = FadeValue(timeGetTime(), start, durationMs);
  // Runs from 255 down: a quarter of the way through, the value is 63 and the alpha 192.
  game->slotAlpha[kScreenBaseSlot] = 255 - value;
  if (value < 255 && !SkipRequested(shortFades)) return false;
  ClearInput();
  game->slotAlpha[kScreenBaseSlot] = 0;
  return true;
}
