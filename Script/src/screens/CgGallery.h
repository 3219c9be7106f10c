#pragma once
// The CG gallery (mode 29): the event pictures the player has seen, in five
// categories of up to five pages of ten entries. An entry shows once any of
// its variants was seen in the story; clicking it shows those variants full
// size, one a click, a picture larger than the frame scrolled with the
// wheel. The tabs switch to the music room and the scene replay screen; the
// back button and the right button return to the title.
#include <cstdint>

#include <windows.h>

#include <velmoria/Layer.h>

#include "scene/CgTable.h"

struct GameContext;
struct ScreenObject;

// The gallery's states (ScreenObject::state).
enum CgGalleryState : uint8_t {
  kCgEnter = 0,
  kCgOpening = 1,  // the incoming transition
  kCgGrid = 2,
  kCgSwitchTab = 3,
  kCgLeave = 4,
  kCgNextPicture = 10,
  kCgShowPicture = 11,  // the transition to the picture
  kCgViewing = 12,
  kCgCloseView = 13,  // the picture fades out
};

// How a picture shown full size moves.
enum CgScroll : uint8_t { kCgFits = 0, kCgHorizontal = 1, kCgVertical = 2 };

constexpr int kCgFrameWidth = 800;
constexpr int kCgFrameHeight = 600;
constexpr int kCgCategoryButtons = kCgCategories;
constexpr int kCgPageButtons = kCgMaxPages;

// The gallery's own fields; its state and the start of its current step
// live in the screen object (ScreenObject::state, startTime).
struct CgGallery {
  // What the cursor is over, 1-based, 0 for none.
  int32_t entryHover, tabHover, categoryHover, pageHover, backHover;
  uint8_t currentTab;  // always the gallery's own tab
  uint8_t category;    // 1-5
  uint8_t page;        // 1-based
  int32_t scrollOffset;
  uint8_t scrollDirection;  // CgScroll
  int32_t viewWidth, viewHeight;
  int8_t variant;  // the next variant to look at, 0-30
  int32_t viewAlpha;
  uint8_t entryShown[kCgEntriesPerPage];
  uint8_t variantSeen[kCgEntriesPerPage][kCgVariants];
  uint32_t lastScrollClear;
  RECT entryRects[kCgEntriesPerPage];
  RECT tabRects[3];
  RECT categoryRects[kCgCategoryButtons];
  int32_t categorySheetX[kCgCategoryButtons];
  RECT backRect;
  RECT pageRects[kCgPageButtons];
  Layer* sheet;       // "system/view_cg_p.png"
  Layer* thumbnails;  // the page's thumbnails
  Layer* view;        // the picture shown full size
  Layer* backdrop;    // opaque black under a picture that does not fill the frame
};

constexpr char kCgSheetPicture[] = "system/view_cg_p.png";
constexpr char kCgThumbnailFormat[] = "system/cg_%02d_%02d.png";

// The gallery while mode 29 is current, else null.
CgGallery* CurrentCgGallery();

// Made with the mode-29 screen object: category 1, page 1, nothing hovered,
// no layers, the view 800 x 600.
void CreateCgGallery();
void UpdateCgGallery(GameContext* game, ScreenObject* screen);
void DrawCgGallery(GameContext* game, ScreenObject* screen);
// Frees the sheet, the thumbnails, the view and the backdrop when the mode
// is left; slot 10 keeps the base picture for the next screen to replace.
void DestroyCgGallery();

// The category's base picture in slot 10 at full alpha, then its page.
void ShowCgCategory(GameContext* game, CgGallery* gallery);
// The page's thumbnails, and which entries and variants have been seen.
void ShowCgPage(CgGallery* gallery);

// The seen mark of a gallery picture: 1 seen as a background, 2 as a
// sprite, 0 when not seen or when the place holds no picture (whatever the
// settings block holds there). Category 0-4.
uint8_t CgSeenMark(int category, int entry, int variant);
