#pragma once
// The pieces the system screens share: fade ramps, hit rectangles, the
// cursor glide to a dialog's default button, the screen-voice pick and the
// way back out of a screen. Each screen gives its own pictures, rectangles
// and timings.
#include <cstdint>

#include <windows.h>

struct GameContext;

// The screen's base picture lives in this layer slot; its alpha is the fade.
constexpr int kScreenBaseSlot = 10;

// How long past its own length a transition may run before a screen stops
// waiting for the engine to report it over.
constexpr uint32_t kTransitionGraceMs = 1000;

// (now - start) * 255 / durationMs, clamped to 0-255. The elapsed time is
// taken unsigned and widened, so a ramp resumed after a long pause (the quit
// overlay stops every update) ends instead of wrapping to a small or
// negative value. A zero duration is already complete.
int FadeValue(uint32_t now, uint32_t start, uint32_t durationMs);

// 1-based index of the first rectangle that holds (x, y), else 0.
int HitIndex(const RECT* rects, int count, int x, int y);

// Centre of a button, as the glide targets it.
POINT ButtonCentre(const RECT& r);

struct CursorGlide {
  POINT start;
  POINT target;
  uint32_t startTime;
};
constexpr uint32_t kGlideMs = 200;
// Starts a glide from the latched cursor to the centre of `button`.
CursorGlide BeginGlide(int cursorX, int cursorY, const RECT& button, uint32_t now);
// Where the cursor goes at `now`; true once the glide is over (the cursor is
// then at the target). Time past the end, however long, ends the glide.
bool GlidePosition(const CursorGlide& glide, uint32_t now, POINT* cursor);

// Which of a screen's three voices plays: (time * random) modulo 3, unsigned.
int PickScreenVoice(uint32_t now, int randomValue);
// The same with the time now and the C runtime's next random number.
int PickScreenVoice();

// Open (state 0) of the common pattern: slot 10 gets the base picture at full
// size, alpha 0, visible. Gives the time the fade starts from.
uint32_t OpenScreenBase(GameContext* game, const char* basePicture);
// One fade-in frame; true when it ended (alpha 255, input cleared). It ends
// early on a latched left button or Control, or when fades are short.
bool FadeInStep(GameContext* game, uint32_t start, uint32_t durationMs, bool shortFades);
// One fade-out frame; true when it ended (alpha 0, input cleared).
bool FadeOutStep(GameContext* game, uint32_t start, uint32_t durationMs, bool shortFades);
