// The backlog screen (see BacklogScreen.h). The backlog's count and its
// entries may come from a save file: the count is brought into 0-250 before
// any use, a text is read by Shift-JIS character up to its terminator or
// its field's end, and a voice name is opened only inside "voice/".
#include "screens/BacklogScreen.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include <mmsystem.h>
#include <velmoria/Layers.h>

#include "core/GameContext.h"
#include "core/HostState.h"
#include "core/Input.h"
#include "core/LayerRules.h"
#include "story/Message.h"
#include "screens/ScreenModes.h"
#include "scenario/ScenarioContext.h"
#include "core/ScreenObjects.h"
#include "core/ScreenPattern.h"
#include "core/Settings.h"
#include "scenario/SoundChannel.h"
#include "core/Text.h"

namespace {

constexpr char kBasePicture[] = "system/backlog_base.png";
constexpr char kSheetPicture[] = "system/backlog_p.png";
constexpr uint32_t kFadeMs = 1000;

enum : uint8_t { kOpen, kFadeIn, kInput, kFadeOut, kLeave };
enum : int32_t { kNoButton, kBackFour, kBackOne, kForwardOne, kForwardFour, kClose };

constexpr uint32_t kTextColour = 0xFFFFFF;
constexpr uint32_t kChoiceColour = 0xFF00F0;
constexpr uint16_t kChoiceMark = 0x81A6;  // "※": the choices' and topics' lines
constexpr int kSpeakerX = 16, kSpeakerY = 8;
constexpr int kTextX = 56, kTextY = 42;
constexpr int kChoiceY = 64;
constexpr int kHalfWidth = 12;  // pen step of a byte of a character below the layer

constexpr int kIconWidth = 28, kIconHeight = 24;
constexpr POINT kIconSheetPos = {112, 0};
constexpr POINT kLitIconSheetPos = {112, 24};

const RECT kButtonRects[kBacklogButtons] = {
    {749, 341, 775, 381}, {749, 398, 775, 427}, {749, 441, 775, 470}, {749, 489, 775, 529}, {738, 551, 791, 592},
};
const POINT kButtonSheetPos[kBacklogButtons] = {{0, 0}, {0, 40}, {26, 40}, {26, 0}, {52, 0}};

std::unique_ptr<BacklogScreen> Screen;

BacklogScreen* Make() {
  Screen.reset(new (std::nothrow) BacklogScreen{});
  if (!Screen) return nullptr;
  for (int r = 0; r < kBacklogRows; ++r) {
    const int top = 6 + kBacklogRowHeight * r;
    Screen->iconRects[r] = RECT{128, top, 128 + kIconWidth, top + kIconHeight};
  }
  std::copy(std::begin(kButtonRects), std::end(kButtonRects), Screen->buttonRects);
  std::copy(std::begin(kButtonSheetPos), std::end(kButtonSheetPos), Screen->buttonSheetPos);
  return Screen.get();
}

int32_t CountOf(const GameContext* game) { return std::clamp<int32_t>(game->backlogCount, 0, kBacklogLimit); }
// The first row's entry when the page is at its newest: the entry on screen
// when the backlog was opened from a message is left out.
int32_t LastTop(const GameContext* game) { return std::max<int32_t>(CountOf(game) - 5, 0); }

bool Empty(const char (&field)[kTextField]) { return field[0] == '\0'; }

// ---- Page layout ----

// One row's text layer and its pen.
struct RowPen {
  Layer* layer;
  TextPen pen;
  uint32_t textColour;
};

// Draws the character of `bytes` bytes at readPos and moves the pen; below
// the layer the pen moves without a draw.
void DrawCharacter(RowPen* row, const char* text, int32_t readPos, int bytes) {
  if (row->pen.y >= kBacklogTextHeight) {
    row->pen.x += kHalfWidth * bytes;
    return;
  }
  char one[3] = {};
  std::memcpy(one, text + readPos, static_cast<size_t>(bytes));
  DrawTextAt(one, &row->pen, row->layer, row->textColour, row->pen.x, row->pen.y);
}

// A text of one line: every character in turn, no line breaks.
void DrawLine(RowPen* row, const char* text, int32_t textLength) {
  for (int32_t readPos = 0; readPos < textLength;) {
    const int bytes = CharacterBytes(static_cast<uint8_t>(text[readPos]));
    DrawCharacter(row, text, readPos, bytes);
    readPos += bytes;
  }
}

// A choice's line, centred on x 350 at 12 pixels a byte.
void DrawChoiceLine(RowPen* row, const char* text, int32_t textLength) {
  row->textColour = kChoiceColour;
  row->pen.x = (textLength % 4 == 0 ? 350 : 338) - 24 * (textLength / 4);
  row->pen.y = kChoiceY;
  DrawLine(row, text, textLength);
}

// A message: 23 characters a line, a line-end character as the 24th kept on
// its line, "＄" breaking the line.
void DrawMessage(RowPen* row, const char* text, int32_t textLength) {
  row->textColour = kTextColour;
  row->pen = TextPen{kTextX, kTextY};
  int32_t lineBytes = 0;
  const auto lineBreak = [&] {
    row->pen.y += kLineHeight;
    row->pen.x = kTextX;
    lineBytes = 0;
  };
  for (int32_t readPos = 0; readPos < textLength;) {
    const int bytes = CharacterBytes(static_cast<uint8_t>(text[readPos]));
    DrawCharacter(row, text, readPos, bytes);
    readPos += bytes;
    lineBytes += bytes;
    const uint16_t next = WideCharacterAt(text, textLength, readPos);
    if (next == kLineBreakMark) {
      readPos += 2;
      lineBreak();
    } else if (lineBytes > kLineBytes) {
      if (IsLineEndCharacter(next)) {
        DrawCharacter(row, text, readPos, 2);
        readPos += 2;
      }
      lineBreak();
    }
  }
}

void RenderRow(BacklogScreen* screen, const GameContext* game, int r, int32_t a) {
  Layer* layer = screen->textLayers[r];
  ClearMessageText(layer);
  screen->rowHasVoice[r] = 0;
  if (a < 0 || a >= CountOf(game)) return;
  screen->rowHasVoice[r] = !Empty(game->backlogVoice[a]) && !Empty(game->backlogSpeaker[a]) ? 1 : 0;
  RowPen row{layer, TextPen{0, 0}, kTextColour};
  const char* text = game->backlogText[a];
  const int32_t textLength = MessageTextLength(text, kTextField);
  if (WideCharacterAt(text, textLength, 0) == kChoiceMark) {
    DrawChoiceLine(&row, text, textLength);
    return;
  }
  const char* speaker = game->backlogSpeaker[a];
  if (!Empty(game->backlogSpeaker[a])) {
    row.pen = TextPen{kSpeakerX, kSpeakerY};
    DrawLine(&row, speaker, MessageTextLength(speaker, kTextField));
  }
  DrawMessage(&row, text, textLength);
}

// ---- States ----

void Open(GameContext* game, ScreenObject* object, BacklogScreen* screen) {
  OpenScreenBase(game, kBasePicture);
  DestroyLayerPointer(&screen->sheetLayer);
  screen->sheetLayer = CreatePictureLayer(kSheetPicture);
  const ScenarioContext* scenario = Host().scenario;
  for (int r = 0; r < kBacklogRows; ++r) {
    DestroyLayerPointer(&screen->textLayers[r]);
    Layer* layer = CreateFontLayer(0, 0, kBacklogTextWidth, kBacklogTextHeight);
    screen->textLayers[r] = layer;
    if (layer == nullptr) continue;
    const RECT whole{0, 0, kBacklogTextWidth, kBacklogTextHeight};
    FillRectLayer(layer, &whole, 0);
    if (layer->SetPosition != nullptr) layer->SetPosition(layer, 2, kBacklogRowHeight * r);
    if (layer->Invoke != nullptr && scenario != nullptr)
      layer->Invoke(layer, u"SetFont", reinterpret_cast<intptr_t>(&scenario->messageFont), 0);
  }
  // The message's voice stops when the backlog opens.
  StopAndDeleteSoundChannel(&VoiceChannel);
  screen->topEntry = LastTop(game);
  RenderBacklogPage(screen, game, screen->topEntry);
  object->startTime = timeGetTime();
  object->state = kFadeIn;
}

void FadeIn(GameContext* game, ScreenObject* object, BacklogScreen* screen) {
  if (FadeInStep(game, object->startTime, kFadeMs, Settings.shortFades != 0)) object->state = kInput;
  screen->fadeValue = game->slotAlpha[kScreenBaseSlot];
}

// Moves the page by `step` entries within its limits and lays it out again.
void Scroll(BacklogScreen* screen, const GameContext* game, int32_t step) {
  PlayButtonSound("click");
  ClearInput();
  screen->topEntry = std::clamp<int32_t>(screen->topEntry + step, 0, LastTop(game));
  RenderBacklogPage(screen, game, screen->topEntry);
}

void Input(GameContext* game, ScreenObject* object, BacklogScreen* screen) {
  const LatchedInput& in = Latched();
  screen->hoveredButton = HitIndex(screen->buttonRects, kBacklogButtons, in.x, in.y);
  screen->hoveredIcon = HitIndex(screen->iconRects, kBacklogRows, in.x, in.y);
  if (CountOf(game) <= 4) {
    if (screen->hoveredButton != kClose) screen->hoveredButton = kNoButton;
  } else {
    // Every step that acts clears the input, so the first that applies is
    // the only one.
    if (screen->hoveredButton == kBackFour && in.left != 0) Scroll(screen, game, -4);
    if (screen->hoveredButton == kForwardFour && in.left != 0) Scroll(screen, game, 4);
    if (in.wheel > 0 || (screen->hoveredButton == kBackOne && in.left != 0)) Scroll(screen, game, -1);
    if (in.wheel < 0 || (screen->hoveredButton == kForwardOne && in.left != 0)) Scroll(screen, game, 1);
  }
  if (screen->hoveredIcon != 0 && in.left != 0) {
    ClearInput();
    const int32_t index = screen->topEntry + screen->hoveredIcon - 1;
    if (index < CountOf(game) && !Empty(game->backlogVoice[index])) ReplayBacklogVoice(game, index);
  }
  if ((screen->hoveredButton == kClose && in.left != 0) || in.right != 0) {
    PlayButtonSound("sys_c001");
    ClearInput();
    StopAndDeleteSoundChannel(&VoiceChannel);
    object->startTime = timeGetTime();
    object->state = kFadeOut;
  }
}

void FadeOut(GameContext* game, ScreenObject* object, BacklogScreen* screen) {
  const bool done = FadeOutStep(game, object->startTime, kFadeMs, Settings.shortFades != 0);
  screen->fadeValue = done ? 0 : 255 - game->slotAlpha[kScreenBaseSlot];
  if (done) object->state = kLeave;
}

void DrawFromSheet(Layer* root, Layer* sheet, const RECT& at, POINT from, uint8_t alpha) {
  const int w = at.right - at.left, h = at.bottom - at.top;
  DrawLayerXYWHAlpha(root, sheet, at.left, at.top, w, h, from.x, from.y, w, h, alpha);
}

}  // namespace

BacklogScreen* CurrentBacklogScreen() { return Screen.get(); }

void RenderBacklogPage(BacklogScreen* screen, const GameContext* game, int top) {
  if (screen == nullptr || game == nullptr) return;
  for (int r = 0; r < kBacklogRows; ++r) RenderRow(screen, game, r, top + r);
}

void ReplayBacklogVoice(const GameContext* game, int index) {
  if (game == nullptr || index < 0 || index >= CountOf(game)) return;
  // A terminated copy: an entry from a save file need not hold a terminator.
  char name[kTextField + 1] = {};
  std::memcpy(name, game->backlogVoice[index], kTextField);
  StopAndDeleteSoundChannel(&VoiceChannel);
  if (Settings.voiceOff == 1) return;
  StartSoundChannel(&VoiceChannel, SoundFolder::Voice, name, 0, Settings.voiceVolume[SpeakerGroupOf(name)]);
}

void UpdateBacklogScreen(GameContext* game, ScreenObject* object) {
  BacklogScreen* screen = Screen ? Screen.get() : Make();
  if (screen == nullptr) return;
  switch (object->state) {
    case kOpen:
      Open(game, object, screen);
      FadeIn(game, object, screen);
      break;
    case kFadeIn: FadeIn(game, object, screen); break;
    case kInput: Input(game, object, screen); break;
    case kFadeOut: FadeOut(game, object, screen); break;
    case kLeave: game->mode = game->returnMode; break;
    default: break;
  }
}

void DrawBacklogScreen(GameContext* game, ScreenObject*) {
  if (!Screen || Screen->sheetLayer == nullptr) return;
  const BacklogScreen& s = *Screen;
  Layer* root = Host().rootLayer;
  const auto alpha = static_cast<uint8_t>(std::clamp<int32_t>(game->slotAlpha[kScreenBaseSlot], 0, 255));
  if (s.hoveredButton >= 1 && s.hoveredButton <= kBacklogButtons)
    DrawFromSheet(root, s.sheetLayer, s.buttonRects[s.hoveredButton - 1], s.buttonSheetPos[s.hoveredButton - 1],
                  alpha);
  for (int r = 0; r < kBacklogRows; ++r) {
    // The layer holds 140 rows; the 10 rows under it in the 150-row band
    // stay clear.
    if (s.textLayers[r] != nullptr)
      DrawLayerXYWHAlpha(root, s.textLayers[r], 2, kBacklogRowHeight * r, kBacklogTextWidth, kBacklogTextHeight, 0,
                         0, kBacklogTextWidth, kBacklogTextHeight, alpha);
    if (s.rowHasVoice[r] != 0) DrawFromSheet(root, s.sheetLayer, s.iconRects[r], kIconSheetPos, alpha);
  }
  if (s.hoveredIcon >= 1 && s.hoveredIcon <= kBacklogRows && s.rowHasVoice[s.hoveredIcon - 1] != 0)
    DrawFromSheet(root, s.sheetLayer, s.iconRects[s.hoveredIcon - 1], kLitIconSheetPos, alpha);
}

void DestroyBacklogScreen() {
  if (!Screen) return;
  DestroyLayerPointer(&Screen->sheetLayer);
  for (Layer*& layer : Screen->textLayers) DestroyLayerPointer(&layer);
  Screen.reset();
}
