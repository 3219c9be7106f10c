#pragma once
// The rules every effect kind is built from (see EffectSprites.h): one view
// of a slot's fields with the elapsed time, ramps, centring, frame strips,
// sine and cosine, the balloon stage and the twin pictures. The kinds 0-17
// and 18-35 live in their own files.
//
// Elapsed time e is now - T, unsigned. A ramp q x e / P is worked out in 64
// bits with e held to P, so a kind ends exactly on its full size; a period
// of 0 is taken as 1. Values stored in 16-bit fields are saturated; products
// with a sine or cosine are truncated toward zero and saturated.
#include <cstdint>

struct GameContext;
struct ScenarioContext;
struct Layer;

// The balloon picture and where its two sources lie in the sheet.
inline constexpr int kBalloonWidth = 146;
inline constexpr int kBalloonHeight = 122;
inline constexpr int kBalloonSourceX = 424;
inline constexpr int kBalloonLeftSourceY = 248;   // opens from its bottom-left corner
inline constexpr int kBalloonRightSourceY = 120;  // opens from its bottom-right corner

int16_t EffectSaturate16(int64_t value);
int32_t EffectSaturate32(int64_t value);
// q x trig, truncated toward zero and saturated (NaN gives 0).
int16_t EffectTruncate16(double value);
int32_t EffectTruncate32(double value);
// Sine and cosine of an angle in whole degrees.
double EffectSin(int64_t degrees);
double EffectCos(int64_t degrees);

class EffectSlot {
 public:
  EffectSlot(GameContext* game, ScenarioContext* scenario, int slot, uint32_t now, Layer* root, Layer* sheet);

  // The slot's fields (game context) ...
  int16_t& x;
  int16_t& y;
  int16_t& w;
  int16_t& h;
  int16_t& sx;
  int16_t& sy;
  int16_t& sw;
  int16_t& sh;
  int32_t& alpha;
  const int32_t loop;
  const uint32_t period;  // at least 1
  int32_t& counter;
  // ... and its base point and extra rectangle (scenario context).
  int16_t& bx;
  int16_t& by;
  int16_t& ex;
  int16_t& ey;
  int16_t& ew;
  int16_t& eh;
  const uint32_t now;

  int Phase() const;
  void SetPhase(int phase);
  uint32_t Elapsed() const;
  // e > P.
  bool After() const;
  // T = now.
  void Restart();
  // q x e / P, e held to P.
  int64_t Ramp(int64_t q) const;
  // Drawn size and source rectangle.
  void SetRect(int width, int height, int sourceX, int sourceY, int sourceW, int sourceH);
  // The drawn picture, the extra rectangle, centred on (BX, BY).
  void Centre();
  void CentreExtra();
  // Phase 0's common part: C = 0, T = now, base = position, phase 1.
  void Begin();
  // A frame strip: when e > P, C rises by one, SY = first + C x step, T = now;
  // true then.
  bool StepStrip(int firstRow, int rowStep);
  // The balloon from the sheet at the extra rectangle, alpha 255.
  void DrawBalloon(int sourceY) const;
  // Balloon stage, phase 0's share: the extra rectangle 0 x 0 at the
  // position, base at the balloon's bottom-left corner.
  void BeginBalloon();
  // Balloon stage, phase 1: the balloon opens from its bottom-left (or
  // bottom-right) corner; after P it is whole at the position and true.
  bool OpenBalloon(bool fromRight);
  // Two copies of the sheet picture (sourceX, sourceY, sourceW, sourceH) at
  // (EX, EY) and (EX + gap, EY), each EW x EH, alpha 255.
  void DrawTwins(int sourceX, int sourceY, int sourceW, int sourceH, int gap) const;

 private:
  uint8_t& phase_;
  int32_t& start_;
  Layer* root_;
  Layer* sheet_;
};

// One step of a kind of each half; kinds outside the half do nothing.
void AnimateEffectKindFirst(EffectSlot& slot, int kind);   // 0-17
void AnimateEffectKindSecond(EffectSlot& slot, int kind);  // 18-35
