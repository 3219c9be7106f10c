// Effect kinds 0-17: frame strips, grow and shrink, balloons with a symbol
// that grows in, drifting, popping and dropping marks, and twin pulses.
#include "scene/EffectSpritesRules.h"

#include <cmath>

namespace {

// ---- Frame strips 0, 1, 9, 10 ----

struct Strip {
  int width, height, sourceX, rowStep;
  bool keepsLastRow;  // 9, 10: back to C = 0 on row 2, so the loop shows rows 1, 2
};
constexpr Strip kStrips[] = {
    {80, 59, 0, 59, false}, {82, 59, 700, 59, false}, {84, 78, 584, 78, true}, {84, 78, 808, 78, true}};

// Shows three rows, one per period. Without a loop it rests on row 2 in phase 2, where the step
// changes nothing more.
void FrameStrip(EffectSlot& s, const Strip& strip) {
  if (s.Phase() == 0) {
    s.SetRect(strip.width, strip.height, strip.sourceX, 0, strip.width, strip.height);
    s.Begin();
    return;
  }
  if (s.Phase() != 1) return;
  if (strip.keepsLastRow) {
    if (!s.StepStrip(0, strip.rowStep) || s.counter < 2) return;
    // Only the counter goes back, and sy stays on row 2. The next period then counts to 1, so with
    // a row step of 78 the values of sy run 0, 78, 156, 78, 156.
    if (s.loop != 0) s.counter = 0;
    else s.SetPhase(2);
    return;
  }
  if (!s.After()) return;
  // In a loop row 2 keeps its full period before the counter returns to 0: sy runs 0, 59, 118, 0
  // for a row step of 59.
  s.counter = s.counter >= 2 && s.loop != 0 ? 0 : s.counter + 1;
  s.sy = EffectSaturate16(int64_t(s.counter) * strip.rowStep);
  s.Restart();
  if (s.loop == 0 && s.counter >= 2) s.SetPhase(2);
}

// ---- Kind 2: grow and shrink ----

void GrowShrink(EffectSlot& s) {
  switch (s.Phase()) {
    case 0:
      s.SetRect(30, 52, 91, 42, 30, 52);
      s.alpha = 0;
      s.Begin();
      return;
    case 1:
      // Size, position and alpha come from the same elapsed time. Halfway the mark is 15 x 26 with
      // alpha 127, and centring again keeps its middle on the base.
      s.w = EffectSaturate16(s.Ramp(30)), s.h = EffectSaturate16(s.Ramp(52));
      s.Centre();
      s.alpha = EffectSaturate32(s.Ramp(255));
      // Ramp(255) reaches 255 only when e reaches P, so this alpha test also marks the end of the
      // growth at full size.
      if (s.alpha >= 255) s.alpha = 255, s.Restart(), s.SetPhase(2);
      return;
    case 2:
      s.w = EffectSaturate16(30 - s.Ramp(30)), s.h = EffectSaturate16(52 - s.Ramp(52));
      s.Centre();
      s.alpha = EffectSaturate32(255 - s.Ramp(255));
      // The loop value is not read here: after one growth and one shrink the mark stays at alpha 0
      // in phase 3.
      if (s.alpha <= 0) s.alpha = 0, s.Restart(), s.SetPhase(3);
      return;
    default:
      return;
  }
}

// ---- Balloons 3-8: the balloon opens, then the symbol grows in ----

struct Balloon {
  bool fromRight;
  int symbolX, symbolY, symbolW, symbolH;
  // Offset from the balloon's top-left corner to the symbol's anchor. For kind 3 the anchor (82,
  // 97) is the middle of the symbol's bottom edge.
  int anchorX, anchorY;
  bool upwards;  // grows up from the anchor, else centred on it
};
constexpr Balloon kBalloons[] = {
    {false, 135, 203, 26, 76, 82, 97, true}, {true, 135, 203, 26, 76, 68, 97, true},
    {false, 174, 0, 62, 64, 80, 62, false},  {true, 174, 140, 62, 64, 66, 62, false},
    {false, 320, 0, 58, 72, 80, 59, false},  {true, 320, 178, 58, 72, 66, 59, false}};

void BalloonSymbol(EffectSlot& s, const Balloon& b) {
  // Drawn in every phase, also in the idle one, because the scene draw's own picture of the slot
  // is the symbol and not the balloon.
  s.DrawBalloon(b.fromRight ? kBalloonRightSourceY : kBalloonLeftSourceY);
  switch (s.Phase()) {
    case 0:
      s.SetRect(0, 0, b.symbolX, b.symbolY, b.symbolW, b.symbolH);
      s.BeginBalloon();
      return;
    case 1:
      if (!s.OpenBalloon(b.fromRight)) return;
      // The base changes its role here, from the balloon's corner to the symbol's anchor. This has
      // to wait until the balloon is open, and to come before phase 2 starts to overwrite x and y.
      s.bx = EffectSaturate16(int64_t(s.x) + b.anchorX);
      s.by = EffectSaturate16(int64_t(s.y) + b.anchorY);
      s.Restart();
      s.SetPhase(2);
      return;
    case 2:
      s.w = EffectSaturate16(s.Ramp(b.symbolW)), s.h = EffectSaturate16(s.Ramp(b.symbolH));
      if (b.upwards) {
        // Keeps the bottom edge on the anchor while the height grows. At full size kind 3 has x =
        // bx - 13 and y = by - 76.
        s.x = EffectSaturate16(int64_t(s.bx) - s.w / 2);
        s.y = EffectSaturate16(int64_t(s.by) - s.h);
      } else {
        s.Centre();
      }
      s.alpha = EffectSaturate32(s.Ramp(255));
      if (s.alpha >= 255) s.alpha = 255, s.Restart(), s.SetPhase(3);
      return;
    default:
      return;
  }
}

// ---- Drift 11, 12 ----

void Drift(EffectSlot& s, int sourceX, int direction) {
  if (s.Phase() == 0) {
    s.SetRect(66, 54, sourceX, 442, 66, 54);
    s.alpha = 0;
    s.Begin();
    return;
  }
  if (s.Phase() != 1) return;
  // Halfway the mark is 24 to the side and 12 down; the angle is then 90, so alpha peaks at 255.
  // It fades to 0 by the end of the path.
  s.x = EffectSaturate16(int64_t(s.bx) + direction * s.Ramp(48));
  s.y = EffectSaturate16(int64_t(s.by) + s.Ramp(24));
  s.counter = EffectSaturate32(s.Ramp(180));
  s.alpha = EffectTruncate32(255 * EffectSin(s.counter));
  if (s.After()) s.alpha = 0, s.SetPhase(2);
}

// ---- Pop 13, 14 ----

void Pop(EffectSlot& s, int sourceX, int sourceY) {
  if (s.Phase() == 0) {
    s.SetRect(0, 0, sourceX, sourceY, 42, 48);
    s.alpha = 255;
    s.Begin();
    return;
  }
  if (s.Phase() != 1) return;
  if (s.loop != 0) {
    // In a loop the size follows half a sine wave: 0, then 42 x 48 halfway, then 0 again, so the
    // restart shows no jump. Without a loop the ramp below ends at full size and stays there.
    s.counter = EffectSaturate32(s.Ramp(180));
    s.w = EffectTruncate16(42 * EffectSin(s.counter));
    s.h = EffectTruncate16(48 * EffectSin(s.counter));
  } else {
    s.w = EffectSaturate16(s.Ramp(42)), s.h = EffectSaturate16(s.Ramp(48));
  }
  s.Centre();
  if (!s.After()) return;
  if (s.loop != 0) s.counter = 0, s.Restart();
  else s.SetPhase(2);
}

// ---- Drop 15 ----

void Drop(EffectSlot& s) {
  if (s.Phase() == 0) {
    s.SetRect(18, 32, 334, 278, 18, 32);
    s.alpha = 0;
    s.Begin();
    return;
  }
  if (s.Phase() != 1) return;
  s.counter = EffectSaturate32(s.Ramp(90));
  // The quarter wave makes the fall slow down toward its end. Halfway the angle is 45: from by =
  // 100, y is 116.97, truncated to 116, and alpha is 180.
  s.y = EffectTruncate16(s.by + 24 * EffectSin(s.counter));
  s.alpha = EffectTruncate32(255 * EffectSin(s.counter));
  if (s.After()) s.alpha = 255, s.SetPhase(2);
}

// ---- Twin pulses 16, 17 ----

void TwinPulse(EffectSlot& s, int kind) {
  // The gap equals the full width of 58, so the two pictures touch when fully grown. While they
  // are smaller, each one keeps its own centre.
  s.DrawTwins(428, 0, 58, 44, 58);
  switch (s.Phase()) {
    case 0:
      s.ex = s.x, s.ey = s.y, s.ew = s.eh = 0;
      // The slot's own picture is left empty, as the pair is drawn from the extra rectangle alone.
      s.SetRect(0, 0, 0, 0, 0, 0);
      s.alpha = 0;
      s.Begin();
      return;
    case 1:
      s.ew = EffectSaturate16(s.Ramp(58)), s.eh = EffectSaturate16(s.Ramp(44));
      s.CentreExtra();
      if (!s.After()) return;
      s.Restart();
      // Without a loop the pair rests at full size in phase 3 and is still drawn by the call at
      // the top.
      s.SetPhase(s.loop != 0 ? 2 : 3);
      return;
    case 2:
      if (kind == 16) {
        s.counter = EffectSaturate32(s.Ramp(180));
        // The width runs 58, 29, 58 as the angle goes 0, 90, 180, so a pulse joins both the growth
        // before it and the next pulse without a jump.
        s.ew = EffectTruncate16(std::abs(29 * EffectCos(s.counter)) + 29);
        s.eh = EffectTruncate16(std::abs(22 * EffectCos(s.counter)) + 22);
        s.CentreExtra();
        if (s.counter > 179) s.Restart();
      } else {
        s.counter = EffectSaturate32(s.Ramp(90));
        // Kind 17 only shrinks, from 58 to 29 over a quarter turn, and springs back to 58 after
        // the restart.
        s.ew = EffectTruncate16(29 * EffectCos(s.counter) + 29);
        s.eh = EffectTruncate16(22 * EffectCos(s.counter) + 22);
        s.CentreExtra();
        if (s.counter > 89) s.Restart();
      }
      return;
    default:
      return;
  }
}

}  // namespace

void AnimateEffectKindFirst(EffectSlot& s, int kind) {
  switch (kind) {
    case 0: FrameStrip(s, kStrips[0]); break;
    case 1: FrameStrip(s, kStrips[1]); break;
    case 9: FrameStrip(s, kStrips[2]); break;
    case 10: FrameStrip(s, kStrips[3]); break;
    case 2: GrowShrink(s); break;
    // Kinds 3-8 map to entries 0-5, so the order of kBalloons must follow the kind numbers.
    case 3: case 4: case 5: case 6: case 7: case 8: BalloonSymbol(s, kBalloons[kind - 3]); break;
    // The last argument is the sideways direction: kind 11 drifts right and kind 12 left.
    case 11: Drift(s, 772, 1); break;
    case 12: Drift(s, 580, -1); break;
    case 13: Pop(s, 515, 464); break;
    case 14: Pop(s, 390, 398); break;
    case 15: Drop(s); break;
    case 16: case 17: TwinPulse(s, kind); break;
    default: break;
  }
}
