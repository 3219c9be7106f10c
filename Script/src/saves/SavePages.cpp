// The page of ten save slots that the save and load screens show (see
// SavePages.h).
#include "saves/SavePages.h"

#include <cstring>
#include <string>

#include <mmsystem.h>
#include <velmoria/Display.h>
#include <velmoria/Layers.h>
#include <velmoria/Transition.h>

#include "core/GameContext.h"
#include "core/HostState.h"
#include "core/Input.h"
#include "core/LayerRules.h"
#include "core/ModeNumbers.h"
#include "story/Message.h"
#include "scenario/ScenarioContext.h"
#include "saves/SaveGame.h"
#include "core/ScreenObjects.h"
#include "core/Settings.h"
#include "scenario/SoundChannel.h"
#include "core/Text.h"

// Listed in slot order, a staircase of one to four slots per row, so the index here is the slot
// part of SaveSlotNumber. Each rectangle is 148 x 102, the size of kHighlight, which is drawn at
// its top left corner.
const RECT kSaveSlotRects[kSlotsPerPage] = {
    {636, 16, 784, 118},  {480, 126, 628, 228}, {636, 126, 784, 228}, {324, 236, 472, 338},
    {480, 236, 628, 338}, {636, 236, 784, 338}, {168, 346, 316, 448}, {324, 346, 472, 448},
    {480, 346, 628, 448}, {636, 346, 784, 448},
};
// One column of 33-pixel squares spaced 34 apart, in page order. HitIndex results over this table
// are 1-based, so entry 0 is reported as 1 and becomes page 0 again in PagesInput.
const RECT kSavePageRects[kSavePages] = {
    {95, 207, 128, 240}, {95, 241, 128, 274}, {95, 275, 128, 308}, {95, 309, 128, 342},
    {95, 343, 128, 376}, {95, 377, 128, 410}, {95, 411, 128, 444}, {95, 445, 128, 478},
    {95, 479, 128, 512}, {95, 513, 128, 546},
};
// Screen coordinates, not offsets into the dialog. The size, 116 x 38, has to match kYesHover and
// kNoHover, which are copied over these buttons unscaled.
const RECT kSaveYesRect = {275, 304, 391, 342};
const RECT kSaveNoRect = {427, 304, 543, 342};
const RECT kSaveBackRect = {738, 551, 791, 592};

namespace {

// Regions of the sheet (x, y, width, height).
constexpr SheetRect kHighlight = {0, 0, 148, 102};
constexpr SheetRect kDialogBox = {148, 0, 396, 134};
constexpr SheetRect kYesHover = {148, 136, 116, 38};
constexpr SheetRect kNoHover = {264, 136, 116, 38};
constexpr SheetRect kBackHover = {360, 236, 53, 41};
// Drawn over the thumbnails of slots the cursor is not on, so it shares their 120 x 90 size.
constexpr SheetRect kThumbnailCover = {390, 140, 120, 90};
constexpr int kPageButtonSize = 33;
constexpr int kPageButtonStep = 34;
// Both page button rows of the sheet hold button k at x = 34k: page 3 is at x = 102, with y = 212
// when hovered and y = 246 when current.
constexpr int kPageHoveredY = 212;
constexpr int kPageCurrentY = 246;
constexpr int kDialogX = 202, kDialogY = 235;

// Slot labels: label n of the strip at x = 19n, 19 x 92, at (L + 1, T + 5).
constexpr int kLabelWidth = 19, kLabelHeight = 92;
// The thumbnail at (L + 21, T + 6).
constexpr int kThumbnailX = 21, kThumbnailY = 6;

// The caption layer and where it is shown.
constexpr int kCaptionX = 316, kCaptionY = 515, kCaptionWidth = 450, kCaptionHeight = 22;
constexpr uint32_t kCaptionColour = 0xFFFFFF;

// Digit glyphs: digit d at x = 18d, the separators at 180 (date) and 196
// (time).
constexpr int kGlyph = 18;
constexpr int kDateY = 476;
constexpr int kDateSeparator = 180;
constexpr int kTimeSeparator = 196;

// Copies a region of the sheet to the root layer at its own size; x and y are screen coordinates.
void DrawPiece(Layer* sheet, const SheetRect& piece, int x, int y, uint8_t alpha) {
  DrawLayerXYWHAlpha(Host().rootLayer, sheet, x, y, piece.width, piece.height, piece.x, piece.y, piece.width,
                     piece.height, alpha);
}

void DrawGlyph(Layer* digits, int sourceX, int x, uint8_t alpha) {
  DrawLayerXYWHAlpha(Host().rootLayer, digits, x, kDateY, kGlyph, kGlyph, sourceX, 0, kGlyph, kGlyph, alpha);
}

// Only the last decimal digit of the value is drawn, so callers can pass a number divided down
// without masking it: 2024 / 100 = 20 draws a 0.
void DrawDigit(Layer* digits, unsigned value, int x, uint8_t alpha) {
  DrawGlyph(digits, static_cast<int>(value % 10) * kGlyph, x, alpha);
}

// Keeps the leading zero: 7 is drawn as 07. Hundreds and above are dropped.
void DrawTwoDigits(Layer* digits, unsigned value, int x, uint8_t alpha) {
  DrawDigit(digits, value / 10, x, alpha);
  DrawDigit(digits, value, x + kGlyph, alpha);
}

// A directory with a slot's name does not count as a save file.
bool FileExists(const char16_t* path) {
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Returns a layer the caller owns, cleared to 0 so that only the text shows, or null when it
// cannot be created.
Layer* MakeCaptionLayer(const LOGFONTW* font) {
  Layer* caption = CreateFontLayer(0, 0, kCaptionWidth, kCaptionHeight);
  if (caption == nullptr) return nullptr;
  FillRectLayer(caption, nullptr, 0);
  caption->SetPosition(caption, kCaptionX, kCaptionY);
  caption->SetVisible(caption, 1);
  caption->Invoke(caption, u"SetFont", reinterpret_cast<intptr_t>(font), 0);
  return caption;
}

// The scratch copy a loaded file is checked in before the game's block is
// replaced.
SaveBlock ScratchBlock;

}  // namespace

// Both arguments count from 0: page 3, slot 4 is save 34. The number picks the file in
// ReadSavePage and the label in DrawSavePages, so the two agree.
int SaveSlotNumber(int page, int slot) { return page * kSlotsPerPage + slot; }

// The negative height asks GDI for characters 22 pixels high, not a 22-pixel line cell, and
// character set 128 is Shift-JIS. The structure is zeroed first because the remaining fields rely
// on 0 as their default.
void FillCaptionFont(LOGFONTW* font) {
  std::memset(font, 0, sizeof(*font));
  font->lfHeight = -22;
  font->lfWeight = 400;
  font->lfCharSet = 128;
  font->lfOutPrecision = 4;
  wsprintfW(font->lfFaceName, u"%s", u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF");  // ＭＳ ゴシック
}

// The present flags are cleared along with the layers, so a slot whose layers are gone cannot
// still be picked on a screen that accepts only present slots. The cached blocks are left alone.
void DestroySavePageLayers(SavePageLayers* slots) {
  for (int i = 0; i < kSlotsPerPage; ++i) {
    DestroyLayerPointer(&slots->thumbnails[i]);
    DestroyLayerPointer(&slots->captions[i]);
    slots->present[i] = false;
  }
}

// Rebuilds the page from disk; cache must have room for kSlotsPerPage blocks. A slot ends in one
// of three states: no file, with no thumbnail; an unusable file, with a blank thumbnail and
// present false; or a usable save, with thumbnail, caption and block.
void ReadSavePage(int page, SaveBlock* cache, SavePageLayers* slots, const LOGFONTW* captionFont) {
  for (int i = 0; i < kSlotsPerPage; ++i) {
    slots->present[i] = false;
    // The missing-file path below skips ReadSaveFile, so without this the block of the page shown
    // before would stay in the cache.
    std::memset(&cache[i], 0, sizeof(SaveBlock));
    DestroyLayerPointer(&slots->thumbnails[i]);
    DestroyLayerPointer(&slots->captions[i]);

    const std::u16string path = SaveSlotPath(SaveSlotNumber(page, i));
    if (!FileExists(path.c_str())) continue;  // an empty slot: no thumbnail
    // A file that is not a usable save keeps the thumbnail empty: its
    // picture is only decoded once the whole file has been checked.
    slots->thumbnails[i] = CreateSizedLayer(kThumbnailWidth, kThumbnailHeight);
    if (!ReadSaveFile(path.c_str(), &cache[i], slots->thumbnails[i])) continue;
    slots->present[i] = true;
    slots->captions[i] = MakeCaptionLayer(captionFont);
    DrawSaveCaption(slots->captions[i], cache[i]);
  }
}

// Draws one character at a time, as the text mixes one-byte and two-byte characters. The same pen
// goes through the whole loop and gives the position for the next character.
void DrawSaveCaption(Layer* caption, const SaveBlock& block) {
  const char* text = block.messageText;
  const int32_t length = MessageTextLength(text, kCaptionBytes);
  TextPen pen = {0, 0};
  for (int32_t i = 0; i < length;) {
    const int bytes = CharacterBytes(static_cast<uint8_t>(text[i]));
    // Room for a two-byte character and the zero that ends the string.
    char one[3] = {};
    std::memcpy(one, text + i, static_cast<size_t>(bytes));
    DrawTextAt(one, &pen, caption, kCaptionColour, pen.x, pen.y);
    i += bytes;
  }
}

// Fixed columns 18 pixels apart, with a gap of two glyphs between day and hour. The year 2024 is
// drawn as 2024 / 1000 = 2, 20 giving 0, 202 giving 2, and 2024 giving 4.
void DrawSaveDate(Layer* digits, const SaveBlock& block, uint8_t alpha) {
  const unsigned year = block.saveTime[0], month = block.saveTime[1], day = block.saveTime[2];
  const unsigned hour = block.saveTime[3], minute = block.saveTime[4], second = block.saveTime[5];
  // A zero in the thousands place is left blank; the later year digits are drawn even when zero.
  if ((year / 1000) % 10 != 0) DrawDigit(digits, year / 1000, 316, alpha);
  DrawDigit(digits, year / 100, 334, alpha);
  DrawDigit(digits, year / 10, 352, alpha);
  DrawDigit(digits, year, 370, alpha);
  DrawGlyph(digits, kDateSeparator, 388, alpha);
  DrawTwoDigits(digits, month, 406, alpha);
  DrawGlyph(digits, kDateSeparator, 442, alpha);
  DrawTwoDigits(digits, day, 460, alpha);
  DrawTwoDigits(digits, hour, 532, alpha);
  DrawGlyph(digits, kTimeSeparator, 568, alpha);
  DrawTwoDigits(digits, minute, 586, alpha);
  DrawGlyph(digits, kTimeSeparator, 622, alpha);
  DrawTwoDigits(digits, second, 640, alpha);
}

void LoadSavePagesPictures(SavePagesScreen* screen, const char* sheetPicture) {
  screen->sheet = CreatePictureLayer(sheetPicture);
  screen->digits = CreatePictureLayer("system/number01.png");
  screen->slotNumbers = CreatePictureLayer("system/save_no.png");
}

void DestroySavePagesLayers(SavePagesScreen* screen) {
  DestroyLayerPointer(&screen->sheet);
  DestroyLayerPointer(&screen->digits);
  DestroyLayerPointer(&screen->slotNumbers);
  DestroySavePageLayers(&screen->slots);
}

// The array must have exactly three entries, since PickScreenVoice supplies the index. The voice
// plays at the sound effect volume and is stopped in LeaveScreen.
void PlayScreenVoice(const char* const (&voices)[3]) {
  StartSoundChannel(&ScreenVoiceChannel, SoundFolder::Se, voices[PickScreenVoice()], 0, Settings.seVolume);
}

// Hover fields are refreshed on every call, 1-based with 0 for none, then at most one action is
// taken, in the order slot, page, back. The input is cleared on an action so that the same click
// is not taken again by the next step.
PageAction PagesInput(SavePagesScreen* screen, ScreenObject* object) {
  const LatchedInput& in = Latched();
  int slot = HitIndex(kSaveSlotRects, kSlotsPerPage, in.x, in.y);
  // Dropped before slotHover is stored, so an empty slot neither lights up nor opens the dialog on
  // such a screen.
  if (slot != 0 && screen->onlyPresentSlots && !screen->slots.present[slot - 1]) slot = 0;
  screen->slotHover = slot;
  screen->pageHover = HitIndex(kSavePageRects, kSavePages, in.x, in.y);
  screen->backHover = HitIndex(&kSaveBackRect, 1, in.x, in.y);

  if (screen->slotHover != 0 && in.left != 0) {
    ClearInput();
    screen->dialogOpen = true;
    screen->dialogHover = 0;
    // With the glide on, the object goes to kGlideState, where GlideStep carries the cursor to the
    // Yes button.
    if (Settings.cursorGlide != 0) {
      screen->glide = BeginGlide(in.x, in.y, kSaveYesRect, timeGetTime());
      object->state = kGlideState;
    }
    return PageAction::OpenDialog;
  }
  if (screen->pageHover != 0 && in.left != 0) {
    PlayButtonSound("sys_a002");
    ClearInput();
    // The page must be set before the read, and the read finished before the next draw, or the
    // labels would not match the thumbnails.
    screen->page = screen->pageHover - 1;
    ReadSavePage(screen->page, screen->cache, &screen->slots, &screen->captionFont);
    screen->pageHover = 0;
    return PageAction::TurnPage;
  }
  // A right click goes back wherever the cursor is. The start time set here is what
  // FadeOutSaveScreen measures its fade from.
  if ((screen->backHover != 0 && in.left != 0) || in.right != 0) {
    PlayButtonSound("sys_c001");
    ClearInput();
    object->startTime = timeGetTime();
    return PageAction::Back;
  }
  return PageAction::None;
}

// Returns 1 for Yes, 2 for No and 0 for neither, the values DrawSavePages expects in dialogHover,
// so the order of the array matters.
int DialogHover() {
  const LatchedInput& in = Latched();
  const RECT buttons[2] = {kSaveYesRect, kSaveNoRect};
  return HitIndex(buttons, 2, in.x, in.y);
}

// Moves the real mouse cursor and returns true once it has arrived. The clock must be the one
// given to BeginGlide.
bool GlideStep(SavePagesScreen* screen) {
  POINT cursor{};
  const bool arrived = GlidePosition(screen->glide, timeGetTime(), &cursor);
  MoveMouseCursor(cursor.x, cursor.y);
  return arrived;
}

// Draws from back to front: slots, highlight with caption and date, page buttons, dialog, back
// button. It changes nothing in the screen and reads the fade from the base slot's alpha.
void DrawSavePages(const GameContext* game, const SavePagesScreen& screen) {
  if (screen.sheet == nullptr) return;
  Layer* root = Host().rootLayer;
  const uint8_t alpha = static_cast<uint8_t>(game->slotAlpha[kScreenBaseSlot]);
  for (int i = 0; i < kSlotsPerPage; ++i) {
    const RECT& r = kSaveSlotRects[i];
    const int label = SaveSlotNumber(screen.page, i);
    // The strip covers the hundred saves, not just one page: save 34 has its label at x = 34 * 19
    // = 646.
    DrawLayerXYWHAlpha(root, screen.slotNumbers, r.left + 1, r.top + 5, kLabelWidth, kLabelHeight,
                       label * kLabelWidth, 0, kLabelWidth, kLabelHeight, alpha);
    Layer* thumbnail = screen.slots.thumbnails[i];
    if (thumbnail == nullptr) continue;
    DrawLayerXYWHAlpha(root, thumbnail, r.left + kThumbnailX, r.top + kThumbnailY, kThumbnailWidth,
                       kThumbnailHeight, 0, 0, kThumbnailWidth, kThumbnailHeight, alpha);
    if (screen.slotHover != i + 1)
      DrawPiece(screen.sheet, kThumbnailCover, r.left + kThumbnailX, r.top + kThumbnailY, alpha);
  }
  if (screen.slotHover >= 1 && screen.slotHover <= kSlotsPerPage) {
    const int i = screen.slotHover - 1;
    DrawPiece(screen.sheet, kHighlight, kSaveSlotRects[i].left, kSaveSlotRects[i].top, alpha);
    // Only a usable save has a caption, so this test also keeps the date of a zeroed block off the
    // screen.
    if (Layer* caption = screen.slots.captions[i]) {
      DrawLayerXYWHAlpha(root, caption, kCaptionX, kCaptionY, kCaptionWidth, kCaptionHeight, 0, 0, kCaptionWidth,
                         kCaptionHeight, alpha);
      DrawSaveDate(screen.digits, screen.cache[i], alpha);
    }
  }
  if (screen.pageHover >= 1 && screen.pageHover <= kSavePages) {
    const int k = screen.pageHover - 1;
    const SheetRect hovered = {kPageButtonStep * k, kPageHoveredY, kPageButtonSize, kPageButtonSize};
    DrawPiece(screen.sheet, hovered, kSavePageRects[k].left, kSavePageRects[k].top, alpha);
  }
  // Drawn after the hovered button, so the current page keeps its own look under the cursor.
  if (screen.page >= 0 && screen.page < kSavePages) {
    const int k = screen.page;
    const SheetRect current = {kPageButtonStep * k, kPageCurrentY, kPageButtonSize, kPageButtonSize};
    DrawPiece(screen.sheet, current, kSavePageRects[k].left, kSavePageRects[k].top, alpha);
  }
  if (screen.dialogOpen) {
    // At the sheet's own alpha: the dialog stands over the faded screen.
    DrawLayerXYWH(root, screen.sheet, kDialogX, kDialogY, kDialogBox.width, kDialogBox.height, kDialogBox.x,
                  kDialogBox.y, kDialogBox.width, kDialogBox.height);
    if (screen.dialogHover == 1 || screen.dialogHover == 2) {
      const SheetRect& piece = screen.dialogHover == 1 ? kYesHover : kNoHover;
      const RECT& r = screen.dialogHover == 1 ? kSaveYesRect : kSaveNoRect;
      DrawLayerXYWH(root, screen.sheet, r.left, r.top, piece.width, piece.height, piece.x, piece.y, piece.width,
                    piece.height);
    }
  }
  if (screen.backHover != 0) DrawPiece(screen.sheet, kBackHover, kSaveBackRect.left, kSaveBackRect.top, alpha);
}

bool FadeOutSaveScreen(GameContext* game, ScreenObject* object) {
  return FadeOutStep(game, object->startTime, kSaveScreenFadeMs, Settings.shortFades != 0);
}

// ReadSaveFile zeroes its target when it fails, so reading straight into TheSaveBlock would lose
// its contents on a bad file. No thumbnail is passed, which skips the picture decoding.
bool ReadSaveIntoGameBlock(const char16_t* path) {
  if (!ReadSaveFile(path, &ScratchBlock, nullptr)) return false;
  std::memcpy(&TheSaveBlock, &ScratchBlock, sizeof(SaveBlock));
  return true;
}

// A screen opened from the title goes back to it through this fade.
constexpr uint32_t kTitleFadeMs = 1000;

// The voice is stopped on both ways out. A screen opened from a scene needs game->returnMode to
// still hold the mode to go back to.
void LeaveScreen(GameContext* game, bool openedFromScene) {
  StopAndDeleteSoundChannel(&ScreenVoiceChannel);
  if (openedFromScene) {
    game->mode = game->returnMode;
    return;
  }
  // Opened from the title: back to it through a one-second fade.
  SetTransitionType(0);
  BeginTransition(kTitleFadeMs);
  game->mode = kModeTitle;
}
