#pragma once
// What the save screen (mode 9) and the load screen (mode 10) share: ten
// pages of ten slots, each page read into a page cache of ten save blocks
// with a thumbnail and a caption per slot, the hit rectangles, the sheet's
// pictures, the slot labels, the saved date in digit glyphs and the draw.
#include <cstdint>

#include <windows.h>

#include <velmoria/Layer.h>

#include "saves/SaveBlock.h"
#include "core/ScreenPattern.h"

struct GameContext;
struct ScenarioContext;
struct ScreenObject;

constexpr int kSlotsPerPage = 10;
constexpr int kSavePages = 10;
constexpr int kCaptionBytes = 40;  // the caption: the first 40 bytes of the saved message
constexpr uint32_t kSaveScreenFadeMs = 1000;

// The screens' states (ScreenObject::state).
constexpr uint8_t kOpenState = 0;
constexpr uint8_t kFadeInState = 1;
constexpr uint8_t kInputState = 2;
constexpr uint8_t kFadeOutState = 3;
constexpr uint8_t kLeaveState = 4;
constexpr uint8_t kResumeState = 10;  // loaders: the fade or transition before the game resumes
constexpr uint8_t kGlideState = 20;

// Frame rectangles of the ten slots, the ten page buttons, the dialog's Yes
// and No buttons and the back button.
extern const RECT kSaveSlotRects[kSlotsPerPage];
extern const RECT kSavePageRects[kSavePages];
extern const RECT kSaveYesRect;
extern const RECT kSaveNoRect;
extern const RECT kSaveBackRect;

// The number of the file of slot 0-9 on page 0-9: page x 10 + slot (00-99).
int SaveSlotNumber(int page, int slot);

// One page as the screen shows it. A slot whose file exists has a
// thumbnail layer (empty when the file is not a usable save); a usable save
// is present and has a caption layer and its block in the page cache.
struct SavePageLayers {
  Layer* thumbnails[kSlotsPerPage];
  Layer* captions[kSlotsPerPage];
  bool present[kSlotsPerPage];
};

// The caption font: 22 pixels, normal weight, the Japanese character set and
// gothic face.
void FillCaptionFont(LOGFONTW* font);

// Reads the ten files of `page` into the page cache and the slots' layers
// (the old ones destroyed first, every block zeroed).
void ReadSavePage(int page, SaveBlock* cache, SavePageLayers* slots, const LOGFONTW* captionFont);
// Destroys every thumbnail and caption layer of the page.
void DestroySavePageLayers(SavePageLayers* slots);

// The first 40 bytes of the block's message into the caption layer, one
// Shift-JIS character a draw, the pen continuing from draw to draw. A
// two-byte character is never split: a lead byte whose trail byte would be
// the 41st byte, or is missing, ends the caption, as the first zero does.
void DrawSaveCaption(Layer* caption, const SaveBlock& block);
// The block's saveTime in 18 x 18 digit glyphs of `digits` at y 476.
void DrawSaveDate(Layer* digits, const SaveBlock& block, uint8_t alpha);

// The fields both screens keep while they are open.
struct SavePagesScreen {
  int page;         // 0-9, the page shown
  int slotHover;    // 1-10 or 0
  int pageHover;    // 1-10 or 0
  int backHover;    // 0 or 1
  int dialogHover;  // 1 Yes, 2 No, 0
  bool dialogOpen;
  bool onlyPresentSlots;  // the load screen: only a readable save can be hovered
  CursorGlide glide;
  LOGFONTW captionFont;
  Layer* sheet;
  Layer* digits;
  Layer* slotNumbers;
  SavePageLayers slots;
  SaveBlock* cache;  // the screen's page cache, ten blocks
};

// The sheet, digits and slot labels loaded from their pictures.
void LoadSavePagesPictures(SavePagesScreen* screen, const char* sheetPicture);
void DestroySavePagesLayers(SavePagesScreen* screen);

// What one input frame with the dialog closed asked for.
enum class PageAction { None, OpenDialog, TurnPage, Back };
// The hit tests of the dialog-closed input and the first of the actions a
// latched click asks for (a slot opens the dialog, a page button turns the
// page, the back button or the right button leaves). The input is cleared
// for the action; opening the dialog (and its glide) and turning the page
// are done here, with their sounds.
PageAction PagesInput(SavePagesScreen* screen, ScreenObject* object);
// The dialog's hover; 1 or 2 for Yes or No under the latched cursor.
int DialogHover();
// One glide frame (state 20): the cursor moved; true when it has arrived.
bool GlideStep(SavePagesScreen* screen);

// Both screens' draw after the layer slots, at slot 10's alpha.
void DrawSavePages(const GameContext* game, const SavePagesScreen& screen);

// The fade-out the save and the load screens share: 1000 ms, ended early by
// a skip input or short fades; true when it ended.
bool FadeOutSaveScreen(GameContext* game, ScreenObject* object);

// One of a screen's three voices on the screen-voice channel.
void PlayScreenVoice(const char* const (&voices)[3]);

// A loader's read: the file read and checked whole into a scratch block,
// which only then replaces the game's save block. False for a file that is
// not a usable save: the game's save block is untouched.
bool ReadSaveIntoGameBlock(const char16_t* path);

// The screens' teardown when their mode is left: every layer they made
// destroyed; the load screen also releases slot 10 (the save screen leaves
// its base there at alpha 0 for the next screen to replace).
void DestroySaveScreen();
void DestroyLoadScreen();

// The two screens as the mode table runs them: one update and one draw
// (after the layer slots) a frame.
void UpdateSaveScreen(GameContext* game, ScreenObject* screen);
void UpdateLoadScreen(GameContext* game, ScreenObject* screen);
void DrawSaveScreen(GameContext* game, ScreenObject* screen);
void DrawLoadScreen(GameContext* game, ScreenObject* screen);

// Leave: the screen-voice channel stopped and deleted, then back to
// `returnMode` for screens opened from a scene, else to the title through a
// one-second fade (transition type 0).
void LeaveScreen(GameContext* game, bool openedFromScene);
