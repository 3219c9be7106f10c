// Effect kinds 18-35: unroll, frame strips, floating and swaying marks,
// blinks, pops, a twin pulse and balloons whose symbol is a frame strip.
#include "scene/EffectSpritesRules.h"

#include <cmath>

namespace {

// ---- Kind 18: unroll ----

void Unroll(EffectSlot& s) {
  if (s.Phase() == 0) {
    // The drawn height starts at 0 while the source is already the whole 102 rows, so the picture
    // is stretched open downward from a fixed top edge: 51 high halfway through P.
    s.SetRect(58, 0, 362, 246, 58, 102);
    s.alpha = 255;
    s.Begin();
    return;
  }
  if (s.Phase() != 1) return;
  s.h = EffectSaturate16(s.Ramp(102));
  if (s.After()) s.SetPhase(2);
}

// ---- Frame strips 19, 30: with L != 0 back to row 0 when C reaches 2 ----

struct Strip {
  int width, height, sourceX, firstRow, rowStep;
  bool opaque;  // A = 255, else the command's
};
constexpr Strip kStrip19 = {54, 106, 254, 0, 111, true};
constexpr Strip kStrip30 = {216, 136, 0, 510, 136, false};

// The strip stops or wraps when the counter reaches 2. Kind 30 without a loop goes through sy =
// 510, 646, 782 and rests on the last.
void FrameStrip(EffectSlot& s, const Strip& strip) {
  if (s.Phase() == 0) {
    s.SetRect(strip.width, strip.height, strip.sourceX, strip.firstRow, strip.width, strip.height);
    if (strip.opaque) s.alpha = 255;
    s.Begin();
    return;
  }
  if (s.Phase() != 1 || !s.StepStrip(strip.firstRow, strip.rowStep) || s.counter < 2) return;
  if (s.loop != 0) {
    s.counter = 0;
    // Row 2 was set by StepStrip a moment ago and is replaced before this step ends, so a loop
    // shows rows 0 and 1 only. The counter and sy must go back together, or the next row would not
    // follow the one shown.
    s.sy = EffectSaturate16(strip.firstRow);
  } else {
    s.SetPhase(2);
  }
}

// ---- Float 20-23 and sway 24, 25: a pass from the origin kept in EW, EH ----

void BeginFromOrigin(EffectSlot& s, int width, int height, int sourceX, int sourceY, int sourceW, int sourceH) {
  s.SetRect(width, height, sourceX, sourceY, sourceW, sourceH);
  s.alpha = 0;
  s.Begin();
  // These kinds draw no extra rectangle, so its size fields are free to hold the origin for
  // EndPass.
  s.ew = s.x, s.eh = s.y;
}

// After P: another pass from the origin with L != 0, else idle.
void EndPass(EffectSlot& s) {
  if (!s.After()) return;
  if (s.loop != 0) {
    s.Restart();
    // The mark still stands at the end of its path until the next step works out x and y from the
    // base, and alpha 0 covers that jump back.
    s.counter = 0, s.alpha = 0;
    s.bx = s.ew, s.by = s.eh;
  } else {
    s.SetPhase(2);
  }
}

struct Float {
  // A selector and not a length: 0 picks 40 x 42, and 1 picks 66 x 64.
  int size;  // 40 x 42 or 66 x 64
  int sourceX, sourceY;
};
constexpr Float kFloats[] = {{0, 340, 602}, {0, 340, 646}, {1, 340, 532}, {1, 274, 532}};

void FloatMark(EffectSlot& s, int kind) {
  const Float& f = kFloats[kind - 20];
  const int width = f.size == 0 ? 40 : 66, height = f.size == 0 ? 42 : 64;
  if (s.Phase() == 0) {
    BeginFromOrigin(s, width, height, f.sourceX, f.sourceY, width, height);
    return;
  }
  if (s.Phase() != 1) return;
  // One pass runs the angle from 0 to 360, and the movements below use whole-degree fractions of
  // it.
  const int64_t c = s.counter = EffectSaturate32(s.Ramp(360));
  const int64_t bx = s.bx, by = s.by;
  // Each sine product is truncated by itself, then added to the origin.
  switch (kind) {
    case 20:
      // At c = 180 the angles are 45 and 60, so the mark is 21 to the right and 25 up. The height
      // peaks at 30 when c is 270 and sinks back a little by the end, where c / 3 is 120.
      s.x = EffectSaturate16(bx + EffectTruncate32(30 * EffectSin(c / 4)));
      s.y = EffectSaturate16(by - EffectTruncate32(30 * EffectSin(c / 3)));
      break;
    case 21:
      s.x = EffectSaturate16(bx - EffectTruncate32(30 * EffectSin(c / 4)));
      s.y = EffectSaturate16(by - EffectTruncate32(30 * EffectSin(c / 3)));
      break;
    case 22:
      // One full swing of 8 to each side rides on a steady drift that reaches 36 at the end. At c
      // = 90 the offset is 8 + 9 = 17.
      s.x = EffectSaturate16(bx + EffectTruncate32(8 * EffectSin(c)) + c / 10);
      s.y = EffectSaturate16(by - EffectTruncate32(30 * EffectSin(c / 4)));
      break;
    // Kind 23, the mirror image of 22 from side to side.
    default:
      s.x = EffectSaturate16(bx + EffectTruncate32(8 * EffectSin(c)) - c / 10);
      s.y = EffectSaturate16(by - EffectTruncate32(30 * EffectSin(c / 4)));
      break;
  }
  // Half the angle makes alpha rise to 255 in mid-pass and return to 0 at the end, where a looping
  // mark jumps back to its origin.
  s.alpha = EffectTruncate32(255 * EffectSin(c / 2));
  EndPass(s);
}

void Sway(EffectSlot& s, int kind) {
  if (s.Phase() == 0) {
    // The drawn height of 36 is larger than the source height of 32, so the picture is stretched
    // slightly.
    BeginFromOrigin(s, 16, 36, 394, kind == 24 ? 12 : 130, 16, 32);
    return;
  }
  if (s.Phase() != 1) return;
  const int64_t c = s.counter = EffectSaturate32(s.Ramp(180));
  // Half the angle ends at 90, so the mark is farthest out, 16 aside and 8 up, just when alpha has
  // fallen back to 0. At c = 90 it is 11 aside and 5 up at full alpha.
  const int64_t side = EffectTruncate32(16 * EffectSin(c / 2));
  s.x = EffectSaturate16(kind == 24 ? int64_t(s.bx) + side : int64_t(s.bx) - side);
  s.y = EffectSaturate16(int64_t(s.by) - EffectTruncate32(8 * EffectSin(c / 2)));
  s.alpha = EffectTruncate32(255 * EffectSin(c));
  EndPass(s);
}

// ---- Blink 26, 27: off, on, off, on, off, then on ----

void Blink(EffectSlot& s, int sourceY) {
  if (s.Phase() == 0) {
    BeginFromOrigin(s, 26, 46, 92, sourceY, 26, 46);
    return;
  }
  if (s.Phase() != 1 || !s.After()) return;
  s.counter = EffectSaturate32(int64_t(s.counter) + 1);
  // Odd counts are on and even ones off. The fifth change is odd, so the mark ends visible; the
  // loop value is not read.
  s.alpha = (s.counter & 1) != 0 ? 255 : 0;
  s.Restart();
  if (s.counter >= 5) s.SetPhase(2);
}

// ---- Pop 28, 29 ----

void Pop(EffectSlot& s, int kind) {
  if (s.Phase() == 0) {
    s.SetRect(36, 46, 88, 44, 36, 46);
    s.alpha = 0;
    s.Begin();
    return;
  }
  if (s.Phase() != 1) return;
  // Kind 28 without a loop stops at 90 degrees, full size and opaque. The other cases go on to 180
  // and shrink back to nothing, with the full 36 x 46 halfway.
  const int64_t c = s.counter = EffectSaturate32(s.Ramp(kind == 28 && s.loop == 0 ? 90 : 180));
  s.w = EffectTruncate16(36 * EffectSin(c));
  s.h = EffectTruncate16(46 * EffectSin(c));
  // Must follow the new size, otherwise the mark would grow from its corner and not from its
  // middle.
  s.Centre();
  s.alpha = EffectTruncate32(255 * EffectSin(c));
  if (!s.After()) return;
  if (s.loop != 0) {
    s.Restart();
    s.counter = 0, s.alpha = 0;
  } else {
    if (kind == 29) s.alpha = 0;
    s.SetPhase(2);
  }
}

// ---- Twin pulse 33 ----

void TwinPulse(EffectSlot& s) {
  // Pictures 38 wide with their left edges 46 apart leave a space of 8 between them at full size.
  s.DrawTwins(20, 390, 38, 38, 46);
  switch (s.Phase()) {
    case 0:
      s.ex = s.x, s.ey = s.y, s.ew = s.eh = 0;
      s.SetRect(0, 0, 0, 0, 0, 0);
      s.alpha = 0;
      s.Begin();
      return;
    case 1:
      s.ew = s.eh = EffectSaturate16(s.Ramp(38));
      s.CentreExtra();
      if (!s.After()) return;
      s.Restart();
      s.SetPhase(s.loop != 0 ? 2 : 3);
      return;
    case 2:
      s.counter = EffectSaturate32(s.Ramp(180));
      // The size runs 38, 0, 38 within one period, so the pair closes completely at 90 degrees and
      // opens again. It starts and ends at the size phase 1 leaves, and the restart shows no jump.
      s.ew = s.eh = EffectTruncate16(std::abs(38 * EffectCos(s.counter)));
      s.CentreExtra();
      if (s.counter > 179) s.Restart();
      return;
    default:
      return;
  }
}

// ---- Balloons 31, 32, 34, 35: the balloon opens, then the symbol's rows step ----

struct Balloon {
  bool fromRight;
  int symbolW, symbolH, symbolX, firstRow, rowStep;
  // From the balloon's top-left corner to the symbol's top-left corner.
  int offsetX, offsetY;
  int rows;  // rows of the loop: 2 (31, 32) or 3 (34, 35)
};
constexpr Balloon kBalloons[] = {{false, 74, 82, 8, 190, 83, 50, 12, 2},
                                 {true, 74, 82, 540, 610, 82, 26, 14, 2},
                                 {false, 78, 64, 172, 291, 64, 48, 28, 3},
                                 {true, 78, 64, 172, 291, 64, 36, 26, 3}};

void BalloonStrip(EffectSlot& s, const Balloon& b) {
  s.DrawBalloon(b.fromRight ? kBalloonRightSourceY : kBalloonLeftSourceY);
  switch (s.Phase()) {
    case 0:
      // The symbol has its full size from the start, but BeginBalloon sets alpha to 0, which hides
      // it until the balloon is open.
      s.SetRect(b.symbolW, b.symbolH, b.symbolX, b.firstRow, b.symbolW, b.symbolH);
      s.BeginBalloon();
      return;
    case 1:
      if (!s.OpenBalloon(b.fromRight)) return;
      // The slot moves from the balloon's corner to the symbol's place. OpenBalloon needs the old
      // position up to its last call, and the extra rectangle keeps the balloon where it is
      // afterwards.
      s.x = EffectSaturate16(int64_t(s.x) + b.offsetX);
      s.y = EffectSaturate16(int64_t(s.y) + b.offsetY);
      s.alpha = 255;
      s.Restart();
      s.SetPhase(2);
      return;
    case 2:
      // The row that brings the counter to the limit is replaced within this step. In a loop kind
      // 31 shows sy = 190 and 273, and kind 34 shows 291, 355 and 419.
      if (!s.StepStrip(b.firstRow, b.rowStep) || s.counter < b.rows) return;
      if (b.rows == 3) s.alpha = 255;
      if (s.loop != 0) {
        s.counter = 0;
        s.sy = EffectSaturate16(b.firstRow);
      } else {
        // The counter is 3 here and sy lies one row past the strip's third, so it goes back to
        // that one: 291 + 2 x 64 = 419. With two rows the counter stops at 2, and sy is already on
        // the third row.
        if (b.rows == 3) s.sy = EffectSaturate16(b.firstRow + 2 * b.rowStep);
        s.SetPhase(3);
      }
      return;
    default:
      return;
  }
}

}  // namespace

// The kinds are listed by the function that runs them, not by number. Each balloon entry is picked
// by hand because kind 33 lies between them.
void AnimateEffectKindSecond(EffectSlot& s, int kind) {
  switch (kind) {
    case 18: Unroll(s); break;
    case 19: FrameStrip(s, kStrip19); break;
    case 30: FrameStrip(s, kStrip30); break;
    case 20: case 21: case 22: case 23: FloatMark(s, kind); break;
    case 24: case 25: Sway(s, kind); break;
    case 26: Blink(s, 300); break;
    case 27: Blink(s, 254); break;
    case 28: case 29: Pop(s, kind); break;
    case 33: TwinPulse(s); break;
    case 31: BalloonStrip(s, kBalloons[0]); break;
    case 32: BalloonStrip(s, kBalloons[1]); break;
    case 34: BalloonStrip(s, kBalloons[2]); break;
    case 35: BalloonStrip(s, kBalloons[3]); break;
    default: break;
  }
}
