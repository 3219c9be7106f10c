// The scene compositor (see SceneDraw.h).
#include "story/SceneDraw.h"

#include <cstdint>
#include <climits>

#include <velmoria/Layers.h>

#include "story/Choice.h"
#include "scene/EffectSprites.h"
#include "core/GameContext.h"
#include "core/HostState.h"
#include "core/LayerRules.h"
#include "scenario/ScenarioContext.h"
#include "scene/SceneMotion.h"
#include "story/Interludes.h"
#include "story/Selection.h"

namespace {

constexpr int kFrameWidth = 800;
constexpr int kFrameHeight = 600;

// Takes 64 bits so that sums and differences arrive unwrapped: 300 becomes 255 and -20 becomes 0,
// where a plain cast would turn 256 into 0.
uint8_t Saturate(int64_t alpha) {
  return static_cast<uint8_t>(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha);
}

// A position from a sum of stored values (placements come from save files,
// slides from animations), held inside the int range.
int Position(int64_t value) {
  return static_cast<int>(value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : value);
}

// Whether (sx, sy, sw, sh) lies inside the layer's picture.
bool Inside(Layer* layer, int64_t sx, int64_t sy, int64_t sw, int64_t sh) {
  // Reads the layer's size, so callers test for null first. The sums are 64-bit and cannot wrap
  // for int-sized values; a piece that ends exactly at the picture's edge still counts as inside.
  return sx >= 0 && sy >= 0 && sw >= 0 && sh >= 0 && sx + sw <= LayerWidth(layer) &&
         sy + sh <= LayerHeight(layer);
}

// Draws onto one root layer, which it does not own. Every method skips a null source layer, so the
// scene code passes its layers without testing them. Piece, PieceAlpha and StretchedPiece also
// check the source rectangle against the picture; the other methods hand it on unchecked and suit
// fixed coordinates.
class Canvas {
 public:
  explicit Canvas(Layer* root) : root_(root) {}

  void At(Layer* layer, int x, int y) const {
    if (layer != nullptr) DrawLayerXY(root_, layer, x, y);
  }
  void Whole(Layer* layer) const {
    if (layer != nullptr) DrawLayer(root_, layer);
  }
  // w x h from (sx, sy), the source the same size.
  void Rect(Layer* layer, int x, int y, int w, int h, int sx, int sy) const {
    if (layer != nullptr) DrawLayerXYWH(root_, layer, x, y, w, h, sx, sy, w, h);
  }
  // w x h from the (sx, sy, sw, sh) piece, when it lies inside the picture.
  void StretchedPiece(Layer* layer, int x, int y, int w, int h, int sx, int sy, int sw, int sh) const {
    if (layer != nullptr && Inside(layer, sx, sy, sw, sh)) DrawLayerXYWH(root_, layer, x, y, w, h, sx, sy, sw, sh);
  }
  void RectAlpha(Layer* layer, int x, int y, int w, int h, int sx, int sy, int64_t alpha) const {
    Scaled(layer, x, y, w, h, sx, sy, w, h, alpha);
  }
  void Scaled(Layer* layer, int x, int y, int w, int h, int sx, int sy, int sw, int sh, int64_t alpha) const {
    // All alpha drawing ends here, so callers may pass values outside 0-255.
    if (layer != nullptr) DrawLayerXYWHAlpha(root_, layer, x, y, w, h, sx, sy, sw, sh, Saturate(alpha));
  }
  // A piece of a picture sheet picked by a value of the scene: nothing when
  // the piece is not inside the picture.
  void Piece(Layer* layer, int x, int y, int w, int h, int64_t sx, int64_t sy) const {
    // The narrowing to int comes after Inside has bounded sx and sy by the picture. A one-based
    // value of 0 gives a negative offset, such as 0 - 1 rows, and so draws nothing.
    if (layer != nullptr && Inside(layer, sx, sy, w, h)) Rect(layer, x, y, w, h, int(sx), int(sy));
  }
  void PieceAlpha(Layer* layer, int x, int y, int w, int h, int64_t sx, int64_t sy, int64_t alpha) const {
    if (layer != nullptr && Inside(layer, sx, sy, w, h)) RectAlpha(layer, x, y, w, h, int(sx), int(sy), alpha);
  }

 private:
  Layer* root_;
};

// ---- Waiting dots ----

struct Dot {
  int x;
  int alpha;
};
constexpr int kDotY = 524;
constexpr int kDotWidth = 17;
constexpr int kDotHeight = 22;
// By dotsFrame 1-5: up to three dots; alpha 0 ends the list.
constexpr Dot kDots[5][3] = {
    {{190, 48}, {0, 0}, {0, 0}},
    {{190, 160}, {213, 48}, {0, 0}},
    {{190, 255}, {213, 160}, {236, 48}},
    {{213, 255}, {236, 160}, {0, 0}},
    {{236, 255}, {0, 0}, {0, 0}},
};

// (sx, sy) is the dot's place in the given sheet, which lets topics and map share the table. Frame
// 3 draws dots at x 190, 213 and 236 with alpha 255, 160 and 48; frames 4 and 5 drop the left
// ones, so the row seems to run to the right.
void DrawDots(const Canvas& canvas, const ScenarioContext* s, Layer* sheet, int sx, int sy) {
  if (s->dotsFrame < 1 || s->dotsFrame > 5) return;
  for (const Dot& dot : kDots[s->dotsFrame - 1]) {
    if (dot.alpha == 0) break;
    canvas.PieceAlpha(sheet, dot.x, kDotY, kDotWidth, kDotHeight, sx, sy, dot.alpha);
  }
}

// ---- Scene elements, in drawing order ----

void DrawChatScreen(const Canvas& canvas, const ScenarioContext* s) {
  // Chat mode uses the sprite slots for its own pictures: slots 1-4 are fixed parts of the screen
  // and slot 0 is the icon sheet. DrawScene therefore calls either this or DrawSprites, not both.
  canvas.At(s->spriteLayers[1], 602, 434);
  canvas.At(s->spriteLayers[2], 602, 293);
  canvas.At(s->spriteLayers[3], 602, 82);
  canvas.At(s->spriteLayers[4], 191, 80);
  for (int i = 0; i < 4; ++i) {
    canvas.At(s->chatPostLayers[i], 276, 203 + 86 * i);
    // Icons are numbered from 1 in cells 59 wide, so icon 3 starts at sheet x 118. 0 means no
    // icon.
    if (s->chatIcons[i] != 0) canvas.Piece(s->spriteLayers[0], 200, 202 + 86 * i, 59, 72, 59 * (s->chatIcons[i] - 1), 0);
  }
}

void DrawSprites(const Canvas& canvas, const GameContext* g, const ScenarioContext* s, int q) {
  const SpriteMotionState& m = s->spriteMotion;
  // Slots are drawn in rising order, so a higher slot covers a lower one.
  for (int i = 0; i < kSpriteCount; ++i) {
    Layer* layer = s->spriteLayers[i];
    if (layer == nullptr) continue;
    // A sprite in motion takes its place, size and alpha from the motion state and is not shifted
    // by the quake.
    if (m.running[i] != 0) {
      canvas.Scaled(layer, m.currentX[i], m.currentY[i], m.currentW[i], m.currentH[i], 0, 0, g->spriteSrcW[i],
                    g->spriteSrcH[i], m.currentAlpha[i]);
    } else {
      // A resting sprite is opaque and follows the quake: with q = 5, a place of (100, 50) becomes
      // (95, 55). The sum is made in 64 bits and then clamped, as the stored place can be near the
      // int limits.
      canvas.Scaled(layer, Position(int64_t(g->spriteDstX[i]) - q), Position(int64_t(g->spriteDstY[i]) + q),
                    g->spriteDstW[i], g->spriteDstH[i],
                    g->spriteSrcX[i], g->spriteSrcY[i], g->spriteSrcW[i], g->spriteSrcH[i], 255);
    }
  }
}

// Each active effect slot: its kind's animation step, then the slot from
// its fields.
void DrawEffects(const Canvas& canvas, GameContext* g, ScenarioContext* s, int q) {
  // Without the sheet the animation steps below are skipped as well, not just the drawing.
  if (s->effectSheetLayer == nullptr) return;
  for (int i = 0; i < kEffectSlotCount; ++i) {
    if (g->effectActive[i] == 0) continue;
    // Runs before the slot's fields are read, so the draw shows the state this step leaves behind.
    AnimateEffectSprite(g, s, i);
    // effectWork rows 0-1 are the size on screen and rows 2-5 the source rectangle; effectParam2
    // serves as the alpha.
    canvas.Scaled(s->effectSheetLayer, g->effectX[i] - q, g->effectY[i] + q, g->effectWork[0][i], g->effectWork[1][i],
                  g->effectWork[2][i], g->effectWork[3][i], g->effectWork[4][i], g->effectWork[5][i],
                  g->effectParam2[i]);
  }
}

constexpr int kTopicIcon = 105;

void DrawTopics(const Canvas& canvas, const ScenarioContext* s) {
  if (s->topicsVisible == 0) return;
  Layer* icons = s->topicIconsLayer;
  canvas.RectAlpha(s->topicBaseLayer, 0, 0, kFrameWidth, kFrameHeight, 0, 0, s->topicAlpha);
  const int h = s->hoverIndex;
  // Guards each use of h - 1 as an index below. hoverIndex is also read by DrawChoices, so its
  // value need not belong to the topics.
  const bool hovered = h >= 1 && h <= 10;
  if (hovered) {
    const RECT& r = s->topicRects[h - 1];
    canvas.PieceAlpha(icons, r.left, r.top, kTopicIcon, kTopicIcon, kTopicIcon * (h - 1), 0, s->topicAlpha);
  }
  // topicRound picks the row of marks; from 3 on, no marks are drawn.
  if (s->topicRound < 3) {
    for (int i = 0; i < 10; ++i) {
      if (s->topicMarks[s->topicRound][i] == 0) continue;
      const RECT& r = s->topicRects[i];
      // The mark's cell follows the ten topic icons in the sheet: 10 x 105 = 1050.
      canvas.PieceAlpha(icons, r.left, r.top, kTopicIcon, kTopicIcon, 1050, 0, s->topicAlpha);
    }
  }
  if (s->selectPhase == 2) DrawDots(canvas, s, icons, 1060, 120);
  // On odd counts the icon from the sheet's second row covers the highlight and on even counts the
  // highlight shows, which makes the blink. This picture is drawn opaque, without topicAlpha.
  if (s->topicsVisible == 2 && (s->blinkCounter & 1) != 0 && hovered) {
    const RECT& r = s->topicRects[h - 1];
    canvas.Piece(icons, r.left, r.top, kTopicIcon, kTopicIcon, kTopicIcon * (h - 1), kTopicIcon);
  }
}

constexpr int kMapIcon = 82;

// Destination i of the map (mapNumber 1 or 2), its column picked from the
// first column of the state (plain, hovered, blinking) by the character's level.
void DrawMapIcon(const Canvas& canvas, const GameContext* g, const ScenarioContext* s, int i, int firstColumn) {
  const int c = s->mapCharacters[i];
  const RECT& r = s->mapIconRects[s->mapNumber - 1][i];
  // The states start at 0, 328 and 656, which is 4 x 82 apart, so levels 0-3 stay within their
  // state. A hovered icon at level 2 comes from column 328 + 164 = 492.
  const int column = firstColumn + CharacterLevel(g, c) * kMapIcon;
  canvas.PieceAlpha(s->mapIconsLayer, r.left, r.top, kMapIcon, kMapIcon, column, int64_t(kMapIcon) * (c - 1),
                    s->mapAlpha);
}

void DrawMap(const Canvas& canvas, const GameContext* g, const ScenarioContext* s) {
  if (s->mapVisible == 0 || s->mapIconsLayer == nullptr) return;
  if (s->mapNumber < 1 || s->mapNumber > 2) return;
  // All six plain icons come first; the hovered and blinking versions are then drawn over the one
  // they replace.
  for (int i = 0; i < 6; ++i) DrawMapIcon(canvas, g, s, i, 0);
  const int h = s->mapHover;
  const bool hovered = h >= 1 && h <= 6;
  if (hovered) DrawMapIcon(canvas, g, s, h - 1, 328);
  if (s->mapPhase == 2) DrawDots(canvas, s, s->mapIconsLayer, 1000, 66);
  if (s->mapVisible == 2 && (s->blinkCounter & 1) != 0 && hovered) DrawMapIcon(canvas, g, s, h - 1, 656);
}

void DrawPhone(const Canvas& canvas, const ScenarioContext* s) {
  if (s->mailState == 1 || s->mailState == 2) {
    // Base and mail move together, always 16 apart. A slide of 305 puts them at 495 and 511, the
    // places from which state 3 starts.
    canvas.RectAlpha(s->telBaseLayer, Position(800 - int64_t(s->mailSlide)), 52, 259, 494, 0, 0, s->mailAlpha);
    canvas.RectAlpha(s->mailLayer, Position(816 - int64_t(s->mailSlide)), 155, 229, 253, 0, 0, s->mailAlpha);
  } else if (s->mailState == 3) {
    // In state 3 the slide moves the phone back to the right and the alpha is inverted: a
    // mailAlpha of 100 draws with 155, so a rising value fades the phone out.
    canvas.RectAlpha(s->telBaseLayer, Position(495 + int64_t(s->mailSlide)), 52, 259, 494, 0, 0,
                     255 - int64_t(s->mailAlpha));
    canvas.RectAlpha(s->mailLayer, Position(511 + int64_t(s->mailSlide)), 155, 229, 253, 0, 0,
                     255 - int64_t(s->mailAlpha));
  }
}

void DrawMessageImage(const Canvas& canvas, const ScenarioContext* s) {
  const int phase = s->messageImagePhase;
  if (phase == 0) return;
  // The base is drawn for every phase but 0, and with messageImageAlpha even in phase 2, where the
  // image itself is opaque.
  canvas.RectAlpha(s->messageImageBaseLayer, 0, 132, 800, 168, 0, 0, s->messageImageAlpha);
  if (phase == 1) {
    // Comes in from the right: a slide of 400 reaches x 152, the fixed place of phase 2. Phase 3
    // leaves from there to the left.
    canvas.RectAlpha(s->messageImageLayer, Position(552 - int64_t(s->messageImageSlide)), 159, 523, 114, 0, 0,
                     s->messageImageAlpha);
  } else if (phase == 2) {
    canvas.Rect(s->messageImageLayer, 152, 159, 523, 114, 0, 0);
  } else if (phase == 3) {
    canvas.RectAlpha(s->messageImageLayer, Position(152 - int64_t(s->messageImageSlide)), 159, 523, 114, 0, 0,
                     s->messageImageAlpha);
  }
}

void DrawTimePanel(const Canvas& canvas, const ScenarioContext* s) {
  if (s->timePanelVisible == 0) return;
  canvas.Piece(s->timeBaseLayer, 0, 0, 152, 157, 0, 0);
  canvas.Piece(s->timeBaseLayer, 20, 107, 140, 23, 0, 158);
  // The values pick sheet rows counted from 1, with 0 for "not shown": timeOfDay 2 takes the row
  // at y 58.
  if (s->timeOfDay != 0) canvas.Piece(s->timeZoneLayer, 21, 12, 168, 58, 0, 58 * (s->timeOfDay - 1));
  // Columns count from 6, so dayColumn 6 is sheet x 0. A smaller column, or dayRow 0, gives a
  // negative offset and Piece draws nothing.
  if (s->dayColumn != 0)
    canvas.Piece(s->dayLayer, 34, 108, 112, 19, 112 * (s->dayColumn - 6), 19 * (s->dayRow - 1));
  if (s->place != 0) canvas.Piece(s->placeLayer, 21, 75, 159, 23, 0, 23 * (s->place - 1));
}

// A picture of a window-menu button (entry 0 skip, 1 auto ...) at the
// button's top-left corner, from the sheet row at `row`: y 0 the highlight,
// y 23 the lit mark.
constexpr int kMenuHighlightRow = 0;
constexpr int kMenuLitRow = 23;
// `entry` counts from 0 and is not checked here. The source x comes from the button's place on
// screen, so a button at x 24 takes its picture from sheet x 0; moving a hit rectangle sideways
// also changes which part of the sheet is shown.
void DrawMenuMark(const Canvas& canvas, const ScenarioContext* s, int entry, int row = kMenuLitRow) {
  const RECT& hit = s->menuHitRects[entry];
  const SheetRect& source = s->menuSourceRects[entry];
  canvas.Piece(s->windowMenuLayer, hit.left, hit.top, source.width, source.height, int64_t(hit.left) - 24,
               int64_t(source.y) + row);
}

// The order matters: the text layer has to follow the window picture, which would otherwise cover
// it.
void DrawMessageWindow(const Canvas& canvas, const ScenarioContext* s) {
  if (s->windowVisible == 0) return;
  canvas.At(s->nameWindowLayer, 0, 390);
  // Plates are 30 high but their rows are 32 apart: plate 3 starts at y 64. The number is the one
  // SpeakerPlateOf gives, with 0 for no plate.
  if (s->speakerPlate != 0) canvas.Piece(s->namePlateLayer, 21, 396, 159, 30, 0, 32 * (s->speakerPlate - 1));
  canvas.At(s->windowLayer, 0, 436);
  canvas.Whole(s->textLayer);
  if (s->mailIconVisible != 0) canvas.RectAlpha(s->telPartsLayer, 740, 446, 38, 28, 0, 0, s->mailIconAlpha);
  if (s->skipMode == 1) DrawMenuMark(canvas, s, 0);
  if (s->autoMode == 1) DrawMenuMark(canvas, s, 1);
}

void DrawChoices(const Canvas& canvas, const ScenarioContext* s) {
  if (s->choiceVisible == 0) return;
  // At most three choices are drawn, whatever choiceCount says; the hover test uses the same count
  // and so cannot index a choice that is not shown.
  const int count = s->choiceCount <= 3 ? s->choiceCount : 3;
  for (int i = 0; i < count; ++i)
    canvas.Piece(s->choicePanelLayer, s->choiceRects[i].left, s->choiceRects[i].top, 242, 164, 0, 0);
  const int h = s->hoverIndex;
  const bool hovered = h >= 1 && h <= count;
  if (hovered) {
    const RECT& r = s->choiceRects[h - 1];
    // The panel sheet holds three states one below the other: plain at y 0, hovered at 164 and
    // blinking at 328.
    canvas.Piece(s->choicePanelLayer, r.left, r.top, 242, 164, 0, 164);
    for (const Sparkle& sparkle : ChoiceSparkles.sparkles)
      canvas.StretchedPiece(s->choicePanelLayer, SparkleX(sparkle, r.left), SparkleY(sparkle, r.top), sparkle.size,
                            sparkle.size, kSparkleSourceX, kSparkleSourceY, kSparkleSourceSize, kSparkleSourceSize);
  }
  if (s->choiceVisible == 2 && (s->blinkCounter & 1) != 0 && hovered) {
    const RECT& r = s->choiceRects[h - 1];
    canvas.Piece(s->choicePanelLayer, r.left, r.top, 242, 164, 0, 328);
  }
  // The texts come last, since each state of the panel would cover them.
  for (int i = 0; i < count; ++i) canvas.Whole(s->choiceTextLayers[i]);
}

void DrawOverlays(const Canvas& canvas, GameContext* g, ScenarioContext* s) {
  // Hiding the overlays also holds back the two mail updates below, so this function does not move
  // the phone on while the window is hidden.
  if (s->overlaysVisible == 0) return;
  DrawPhone(canvas, s);
  DrawMessageImage(canvas, s);
  DrawTimePanel(canvas, s);
  DrawMessageWindow(canvas, s);
  // Runs after DrawPhone, so a change made by the update is first seen in the next frame.
  if (s->mailState == 1) UpdateMailIn(g, s);
  else if (s->mailState == 3) UpdateMailOut(g, s);
  DrawChoices(canvas, s);
}

// ---- Eye-catches ----

constexpr int kEyeLineX = 139;
constexpr int kEyeLineWidth = 526;

// The screen picture, the line unrolling from the left and the strip under
// it, from the first two sheets.
void DrawEyeCatchBase(const Canvas& canvas, const ScenarioContext* s) {
  const EyeCatchState& e = s->eyeCatch;
  Layer* const* sheets = s->eyeCatchLayers;
  canvas.RectAlpha(sheets[0], 0, 0, kFrameWidth, kFrameHeight, 0, 0, e.screenAlpha);
  // Also keeps the source offset kEyeLineWidth - w within 0-526.
  const int w = e.lineWidth < 0 ? 0 : e.lineWidth > kEyeLineWidth ? kEyeLineWidth : e.lineWidth;
  // The left end stays at x 139 while the source slides: a width of 100 shows sheet columns
  // 426-525, so the right end of the line picture is its moving tip.
  if (w > 0) canvas.PieceAlpha(sheets[1], kEyeLineX, 311, w, 16, kEyeLineWidth - w, 2, e.lineAlpha);
  canvas.PieceAlpha(sheets[1], kEyeLineX, Position(323 + int64_t(e.stripDrop)), kEyeLineWidth, 16, 0, 238,
                    e.stripAlpha);
}

// The day: its cell of the day sheet (16 rows a column) and its label.
void DrawEyeCatchDay(const Canvas& canvas, const ScenarioContext* s) {
  const EyeCatchState& e = s->eyeCatch;
  if (e.dayVisible == 0) return;
  DrawEyeCatchBase(canvas, s);
  // The day and its label move against the strip: a stripDrop of 10 puts the strip at y 333, the
  // day at 250 and the label at 220.
  const int y = Position(-int64_t(e.stripDrop));
  if (e.dayCell != 0) {
    // dayCell 18 is cell 17, which is column 1, row 1: sheet position (215, 69).
    const int cell = e.dayCell - 1;
    canvas.PieceAlpha(s->eyeCatchLayers[3], 307, Position(260 + int64_t(y)), 215, 69, 215 * (cell / 16),
                      69 * (cell % 16), e.stripAlpha);
  }
  // Labels count from 1 and sit 6 above a multiple of 22: label 1 starts at sheet y 16.
  if (e.dayLabel != 0)
    canvas.PieceAlpha(s->eyeCatchLayers[2], 371, Position(230 + int64_t(y)), 62, 22, 0,
                      22 * int64_t(e.dayLabel) - 6, e.stripAlpha);
}

// The time: its first label, the dots and the mark as the frame rises, then
// the second label.
void DrawEyeCatchTime(const Canvas& canvas, const ScenarioContext* s) {
  const EyeCatchState& e = s->eyeCatch;
  if (e.timeVisible == 0) return;
  DrawEyeCatchBase(canvas, s);
  Layer* parts = s->eyeCatchLayers[2];
  const int64_t a = e.stripAlpha;
  canvas.PieceAlpha(parts, 139, 250, 216, 74, 0, 74 * (int64_t(e.timeLabel1) - 1), a);
  // Each frame keeps what the earlier ones showed: frame 2 has the dots at 294 and 314, frame 4
  // all three and the mark, and from 5 on the second label joins them.
  for (int dot = 0; dot < 3; ++dot)
    if (e.dotsFrame > dot) canvas.PieceAlpha(parts, 294 + 20 * dot, 270, 18, 40, 216, 0, a);
  if (e.dotsFrame >= 4) canvas.PieceAlpha(parts, 354, 264, 50, 52, 234, 0, a);
  if (e.dotsFrame >= 5) canvas.PieceAlpha(parts, 414, 250, 216, 74, 0, 74 * (int64_t(e.timeLabel2) - 1), a);
}

void DrawFlash(const Canvas& canvas, const ScenarioContext* s) {
  if (s->flashVisible == 0) return;
  canvas.RectAlpha(s->flashLayer, 0, 0, kFrameWidth, kFrameHeight, 0, 0, s->flashAlpha);
}

}  // namespace

// Draws back to front, so the order of the calls decides what covers what: stage, topics, map,
// overlays, eye-catches, and the flash over all of them. Drawing also moves some state on, as the
// sprite motions, effect slots and mail slide are stepped from here; a second call in one frame
// would step them twice.
void DrawScene(GameContext* game, ScenarioContext* scenario) {
  const Canvas canvas(Host().rootLayer);
  // Comes before the sprites are drawn, so that they show this frame's motion. It runs in chat
  // mode too.
  UpdateSpriteMotion(game, scenario);
  // The cast reads the low 16 bits as a signed number: 0xFFFB would become -5.
  const int q = scenario->quakeOn != 0 ? static_cast<int16_t>(GetQuakeOffset(scenario)) : 0;
  // A positive q shifts the picture left and down. Resting sprites and effects get the same shift,
  // while the pan layer, topics, map and overlays stay still.
  canvas.At(scenario->backgroundLayer, -q, q);
  if (scenario->panLayer != nullptr && scenario->panLayerVisible != 0)
    canvas.RectAlpha(scenario->panLayer, 0, 0, kFrameWidth, kFrameHeight, game->panSrcX, game->panSrcY,
                     game->panAlpha);
  if (game->chatMode == 1) {
    DrawChatScreen(canvas, scenario);
  } else {
    DrawSprites(canvas, game, scenario, q);
    DrawEffects(canvas, game, scenario, q);
  }
  DrawTopics(canvas, scenario);
  DrawMap(canvas, game, scenario);
  DrawOverlays(canvas, game, scenario);
  DrawEyeCatchDay(canvas, scenario);
  DrawEyeCatchTime(canvas, scenario);
  DrawFlash(canvas, scenario);
}

void DrawWindowMenuHighlight(ScenarioContext* scenario, int button) {
  // Buttons count from 1 and menu entries from 0; this test keeps the unchecked index in
  // DrawMenuMark within 0-10.
  if (button < 1 || button > 11) return;
  DrawMenuMark(Canvas(Host().rootLayer), scenario, button - 1, kMenuHighlightRow);
}

// Draws straight onto the root layer, outside DrawScene, which can paint over it when it runs
// afterwards. Wait in Message.cpp steps clickWaitFrame through 0-3; at 0 the icon is absent.
void DrawClickWaitIcon(ScenarioContext* scenario) {
  const Canvas canvas(Host().rootLayer);
  const int frame = scenario->clickWaitFrame;
  if (frame < 1 || frame > 3) return;
  // The pieces are laid over each other at one place with piece 0 on top: frame 3 draws the cells
  // at sheet x 70, 35 and 0 in that order.
  for (int piece = frame - 1; piece >= 0; --piece)
    canvas.Piece(scenario->clickWaitLayer, 741, 547, 35, 35, 35 * piece, 0);
}
