// The CG gallery (see CgGallery.h). The seen marks come from the settings
// file, so a mark counts only where the gallery table names a picture: an
// entry at or beyond its category's count, a variant without a name or a
// mark other than 1 and 2 is never shown and never makes a path.
#include "screens/CgGallery.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include <mmsystem.h>
#include <velmoria/Layers.h>
#include <velmoria/Transition.h>

#include "core/GameContext.h"
#include "core/HostState.h"
#include "core/Input.h"
#include "core/LayerRules.h"
#include "core/ModeNumbers.h"
#include "core/ScreenObjects.h"
#include "core/ScreenPattern.h"
#include "core/Settings.h"
#include "saves/SavePages.h"
#include "scenario/SoundChannel.h"
#include "screens/Extras.h"
#include "screens/FrontEnd.h"

namespace {

constexpr uint32_t kTabTransitionMs = 500;
constexpr uint32_t kTitleTransitionMs = 1000;
constexpr uint32_t kPictureTransitionMs = 500;
// Length of the closing fade in CloseView; the picture's appearance is timed by the transition
// above instead.
constexpr uint32_t kViewFadeMs = 500;
// While a picture larger than the frame is shown, the input is cleared this
// often: one wheel notch scrolls a step a frame until the next clear.
constexpr uint32_t kScrollClearMs = 300;
constexpr int kScrollStepX = 12;
constexpr int kScrollStepY = 8;

constexpr char kClickSound[] = "sys_a002";
constexpr char kCancelSound[] = "sys_c001";

// The sheet's pictures.
constexpr int kFrameWidth = 148, kFrameHeight = 102;
constexpr POINT kFilledFrame = {160, 80};
constexpr POINT kEmptyFrame = {314, 80};
constexpr POINT kHighlight = {0, 90};
constexpr int kHighlightWidth = 126, kHighlightHeight = 96;
constexpr int kHighlightX = 18, kHighlightY = 3;
// One position per tab number, at index tab - 1. A tab has a single picture here because the
// current tab is drawn as current and the others only while hovered.
constexpr POINT kTabPictures[3] = {{2, 0}, {60, 22}, {118, 0}};  // hover, current, hover
constexpr int kCategoryHoverY = 190, kCategoryCurrentY = 224, kCategoryHeight = 30;
constexpr int kPageHoverY = 0, kPageCurrentY = 40, kPageSize = 33;
constexpr POINT kBackHover = {0, 44};
constexpr int kBackWidth = 58, kBackHeight = 45;

// Thumbnails: ten of 120 x 90 in two rows of five, each at (21, 6) of its
// entry's frame.
constexpr int kThumbWidth = 120, kThumbHeight = 90;
constexpr int kThumbX = 21, kThumbY = 6;
constexpr int kThumbsPerRow = 5;

const RECT kCategoryRects[kCgCategoryButtons] = {
    {70, 480, 140, 510}, {160, 480, 210, 510}, {240, 480, 290, 510}, {312, 480, 382, 510}, {394, 480, 462, 510},
};
// Left edge of each category's picture on the sheet. The row is chosen when drawing: y 190 for the
// hovered category, y 224 for the current one.
constexpr int32_t kCategorySheetX[kCgCategoryButtons] = {2, 92, 172, 244, 326};

// Indexed by category - 1. The fourth is null because its picture depends on a setting and is
// picked in ShowCgCategory.
const char* const kBasePictures[kCgCategories] = {
    "system/cg_base01.bmp", "system/cg_base02.bmp", "system/cg_base03.bmp", nullptr, "system/cg_base05.bmp",
};
constexpr char kBase4[] = "system/cg_base04-1.bmp";
constexpr char kBase4Variant[] = "system/cg_base04-2.bmp";

std::unique_ptr<CgGallery> Gallery;

// Builds a fresh gallery, or returns null when memory runs out. The braces zero every field not
// set below, so the layers start null and the hovers at 0 (none). Category and page count from 1;
// CategoryIndex and EntryOfPage turn them into indexes.
CgGallery* Make() {
  Gallery.reset(new (std::nothrow) CgGallery{});
  if (!Gallery) return nullptr;
  CgGallery& g = *Gallery;
  g.currentTab = kTabCgGallery;
  g.category = 1;
  g.page = 1;
  g.viewWidth = kCgFrameWidth;
  g.viewHeight = kCgFrameHeight;
  return Gallery.get();
}

void SetRectangles(CgGallery* g) {
  static_assert(kSlotsPerPage == kCgEntriesPerPage, "the gallery's frames sit where the load screen's slots do");
  std::copy(std::begin(kSaveSlotRects), std::end(kSaveSlotRects), g->entryRects);
  std::copy(std::begin(kExtrasTabRects), std::end(kExtrasTabRects), g->tabRects);
  std::copy(std::begin(kCategoryRects), std::end(kCategoryRects), g->categoryRects);
  std::copy(std::begin(kCategorySheetX), std::end(kCategorySheetX), g->categorySheetX);
  g->backRect = kExtrasBackRect;
  // Page buttons are 33 pixels wide at a pitch of 34, leaving a one-pixel gap: button 1 spans x
  // 616 to 649, button 2 x 650 to 683.
  for (int k = 1; k <= kCgPageButtons; ++k) g->pageRects[k - 1] = RECT{582 + 34 * k, 478, 615 + 34 * k, 511};
}

// The category as a table index from 0. The clamp keeps the tables in range whatever the field
// holds: category 1 gives 0, and so does 0.
int CategoryIndex(const CgGallery* g) { return std::clamp<int>(g->category, 1, kCgCategories) - 1; }

// The entry's index in its category for the page's entry i (0-9).
int EntryOfPage(const CgGallery* g, int i) { return (g->page - 1) * kCgEntriesPerPage + i; }

// True when a wait should be cut short: a left click, the control key or the short fades setting.
// With that setting on it holds at each call, so ShowPicture and CloseView skip from their first
// step.
bool SkipInput() {
  const LatchedInput& in = Latched();
  return in.left != 0 || in.control != 0 || Settings.shortFades != 0;
}

// A layer is drawn at its own alpha; clamped, as a value from a ramp.
uint8_t Alpha(int32_t value) { return static_cast<uint8_t>(std::clamp<int32_t>(value, 0, 255)); }

// Loads what the grid needs, then starts the opening. The start time is taken last, so the time
// spent loading is not counted in it.
void Enter(GameContext* game, ScreenObject* object, CgGallery* g) {
  ShowCgCategory(game, g);
  DestroyLayerPointer(&g->sheet);
  g->sheet = CreatePictureLayer(kCgSheetPicture);
  SetRectangles(g);
  object->startTime = timeGetTime();
  object->state = kCgOpening;
}

// One step of the grid: finds what lies under the cursor, then lets at most one control act. The
// hover fields are 1-based with 0 for none, and they outlive this step: NextPicture reads
// entryHover and SwitchTab reads tabHover on later updates.
void GridInput(GameContext* game, ScreenObject* object, CgGallery* g) {
  const LatchedInput& in = Latched();
  g->entryHover = HitIndex(g->entryRects, kCgEntriesPerPage, in.x, in.y);
  g->tabHover = HitIndex(g->tabRects, kExtrasTabCount, in.x, in.y);
  // The gallery's own tab does not count as hovered, so it can be neither lit nor clicked.
  if (g->tabHover == kTabCgGallery) g->tabHover = 0;
  g->categoryHover = HitIndex(g->categoryRects, kCgCategoryButtons, in.x, in.y);
  // Only the buttons of pages the category has are tested; the others never become hovered and so
  // cannot be clicked.
  g->pageHover = HitIndex(g->pageRects, std::min(CgPageCount(CategoryIndex(g)), kCgPageButtons), in.x, in.y);
  g->backHover = PtInRect(&g->backRect, POINT{in.x, in.y}) ? 1 : 0;

  // A left click on a control acts; otherwise (no left click, or one
  // beside every control) the right button leaves.
  const bool left = in.left != 0;
  // An entry with no seen variant does not react to a click; the test falls through to the other
  // controls. Clearing the variant makes NextPicture search from the entry's first one.
  if (left && g->entryHover != 0 && g->entryShown[g->entryHover - 1] != 0) {
    PlayButtonSound(kClickSound);
    ClearInput();
    g->variant = 0;
    object->state = kCgNextPicture;
  } else if (left && g->tabHover != 0) {
    PlayButtonSound(kClickSound);
    ClearInput();
    object->state = kCgSwitchTab;
  } else if (left && g->categoryHover != 0) {
    PlayButtonSound(kClickSound);
    ClearInput();
    // The page goes back to 1 because the new category may have fewer pages. Clicking the current
    // category does the same and reloads its pictures.
    g->category = static_cast<uint8_t>(g->categoryHover);
    g->page = 1;
    ShowCgCategory(game, g);
  } else if (left && g->pageHover != 0) {
    PlayButtonSound(kClickSound);
    ClearInput();
    g->page = static_cast<uint8_t>(g->pageHover);
    // The base picture depends on the category alone, so a page change reloads only the thumbnails
    // and the seen flags.
    ShowCgPage(g);
  } else if (left && g->backHover != 0) {
    PlayButtonSound(kClickSound);
    ClearInput();
    object->startTime = timeGetTime();
    object->state = kCgLeave;
  } else if (in.right != 0) {
    PlayButtonSound(kCancelSound);
    ClearInput();
    object->startTime = timeGetTime();
    object->state = kCgLeave;
  }
}

// Leaves for another tab's mode. GridInput never enters this state with the gallery's own tab, so
// a tab other than the music room means the scene replay. The base slot is kept, while Leave
// releases it.
void SwitchTab(GameContext* game, CgGallery* g) {
  SetTransitionType(0);
  BeginTransition(kTabTransitionMs);
  DestroyLayerPointer(&g->thumbnails);
  game->mode = g->tabHover == kTabMusicRoom ? kModeMusicRoom : kModeSceneReplay;
}

void Leave(GameContext* game) {
  SetTransitionType(0);
  BeginTransition(kTitleTransitionMs);
  ReleaseLayerSlot(game, kScreenBaseSlot);
  game->mode = kModeTitle;
}

// Loads the entry's next seen variant, or fades the last one out.
void NextPicture(ScreenObject* object, CgGallery* g) {
  const int category = CategoryIndex(g);
  const int entry = EntryOfPage(g, g->entryHover - 1);
  // variant holds the first index still to be tried. With variants 0 and 2 seen, the first call
  // shows 0 and stores 1; the next skips 1, shows 2 and stores 3. When nothing seen is left, the
  // view closes.
  int v = std::max<int>(g->variant, 0);
  while (v < kCgVariants && CgSeenMark(category, entry, v) == 0) ++v;
  if (g->entryHover < 1 || g->entryHover > kCgEntriesPerPage || v >= kCgVariants) {
    object->startTime = timeGetTime();
    object->state = kCgCloseView;
    return;
  }
  char path[96];
  // Mark 1 reads the picture from the background folder, mark 2 from the foreground folder. The
  // name cannot be null here, since CgSeenMark gives a mark only for a named variant.
  std::snprintf(path, sizeof path, "%s%s", CgSeenMark(category, entry, v) == 1 ? "bgimage/" : "fgimage/",
                CgPictureName(category, entry, v));
  DestroyLayerPointer(&g->view);
  g->view = CreatePictureLayer(path);
  DestroyLayerPointer(&g->backdrop);
  g->backdrop = CreateSizedLayer(kCgFrameWidth, kCgFrameHeight);
  if (g->backdrop != nullptr) FillRectLayer(g->backdrop, nullptr, 0xFF000000);
  g->viewWidth = LayerWidth(g->view);
  g->viewHeight = LayerHeight(g->view);
  // Width is tested first, so a picture larger than the frame both ways is horizontal.
  // ScrollLimit, Viewing and DrawView all go by this one choice.
  g->scrollDirection = g->viewWidth > kCgFrameWidth    ? kCgHorizontal
                       : g->viewHeight > kCgFrameHeight ? kCgVertical
                                                        : kCgFits;
  g->scrollOffset = 0;
  SetTransitionType(0);
  BeginTransition(kPictureTransitionMs);
  g->variant = static_cast<int8_t>(v + 1);
  object->startTime = timeGetTime();
  object->state = kCgShowPicture;
}

// Waits for the picture's transition to end, then hands over to Viewing. The full alpha is
// restored here because an earlier CloseView has lowered it.
void ShowPicture(ScreenObject* object, CgGallery* g) {
  g->viewAlpha = 255;
  if (SkipInput()) {
    EndTransition();
    // The click that cuts the transition short is used up here; left latched, Viewing would take
    // it as a request for the next picture.
    ClearInput();
  }
  const uint32_t now = timeGetTime();
  // Moves on even if the transition never reports its end. The unsigned difference stays right
  // when timeGetTime wraps to 0.
  const bool overdue = now - object->startTime > kPictureTransitionMs + kTransitionGraceMs;
  if (WaitTransition() != 0 || overdue) {
    g->lastScrollClear = now;
    object->state = kCgViewing;
  }
}

// The farthest the picture scrolls along its one axis.
int32_t ScrollLimit(const CgGallery* g) {
  switch (g->scrollDirection) {
    case kCgHorizontal: return std::max(g->viewWidth - kCgFrameWidth, 0);
    case kCgVertical: return std::max(g->viewHeight - kCgFrameHeight, 0);
    default: return 0;
  }
}

void Viewing(ScreenObject* object, CgGallery* g) {
  if (g->scrollDirection != kCgFits) {
    const uint32_t now = timeGetTime();
    if (now - g->lastScrollClear > kScrollClearMs) {
      ClearInput();
      g->lastScrollClear = now;
    }
    // A picture larger both ways scrolls along its width only, which its
    // draw follows: one offset never serves two axes.
    const int32_t step = g->scrollDirection == kCgHorizontal ? kScrollStepX : kScrollStepY;
    const int32_t wheel = Latched().wheel;
    // Wheel up raises the offset, which shows a part farther right or farther down in the picture.
    if (wheel > 0) g->scrollOffset += step;
    if (wheel < 0) g->scrollOffset -= step;
    g->scrollOffset = std::clamp(g->scrollOffset, 0, ScrollLimit(g));
  }
  const LatchedInput& in = Latched();
  // A left click goes through NextPicture, which shows the next seen variant or closes after the
  // last; the right button closes at once.
  if (in.left != 0) {
    ClearInput();
    object->state = kCgNextPicture;
  } else if (in.right != 0) {
    ClearInput();
    object->startTime = timeGetTime();
    object->state = kCgCloseView;
  }
}

// Fades the picture and its backdrop out together over the grid, which is still drawn beneath: a
// fade value of 100 leaves alpha 155. The layers are freed only at the end because DrawView needs
// them until then. The grid returns on the same category and page.
void CloseView(ScreenObject* object, CgGallery* g) {
  const int faded = FadeValue(timeGetTime(), object->startTime, kViewFadeMs);
  g->viewAlpha = 255 - faded;
  if (faded >= 255 || SkipInput()) {
    ClearInput();
    DestroyLayerPointer(&g->view);
    DestroyLayerPointer(&g->backdrop);
    object->state = kCgGrid;
  }
}

// ---- Drawing ----

void DrawPiece(Layer* root, Layer* sheet, int x, int y, int w, int h, POINT from, uint8_t alpha) {
  DrawLayerXYWHAlpha(root, sheet, x, y, w, h, from.x, from.y, w, h, alpha);
}

void DrawSheetAt(Layer* root, Layer* sheet, const RECT& at, POINT from, uint8_t alpha) {
  DrawPiece(root, sheet, at.left, at.top, at.right - at.left, at.bottom - at.top, from, alpha);
}

// Draws back to front: frames, thumbnails over them, then the highlight and the lit buttons.
// Without the sheet the thumbnails are still drawn, hence the separate null tests.
void DrawGrid(const CgGallery& g, Layer* root, uint8_t alpha) {
  const int category = CategoryIndex(&g);
  if (g.sheet != nullptr) {
    for (int i = 0; i < kCgEntriesPerPage; ++i) {
      const RECT& r = g.entryRects[i];
      // The frame tells whether the entry exists, not whether it has been seen. In a category of
      // 14 entries, page 2 has filled frames for i 0-3 (entries 10-13) and empty ones for the
      // rest.
      const POINT frame = EntryOfPage(&g, i) < CgEntryCount(category) ? kFilledFrame : kEmptyFrame;
      DrawPiece(root, g.sheet, r.left, r.top, kFrameWidth, kFrameHeight, frame, alpha);
    }
  }
  if (g.thumbnails != nullptr) {
    for (int i = 0; i < kCgEntriesPerPage; ++i) {
      if (g.entryShown[i] == 0) continue;
      const RECT& r = g.entryRects[i];
      // The thumbnail sheet is read by column and row: i = 7 is column 2, row 1, so its source
      // starts at (240, 90).
      DrawLayerXYWHAlpha(root, g.thumbnails, r.left + kThumbX, r.top + kThumbY, kThumbWidth, kThumbHeight,
                         (i % kThumbsPerRow) * kThumbWidth, (i / kThumbsPerRow) * kThumbHeight, kThumbWidth,
                         kThumbHeight, alpha);
    }
  }
  if (g.sheet == nullptr) return;
  if (g.entryHover >= 1 && g.entryHover <= kCgEntriesPerPage && g.entryShown[g.entryHover - 1] != 0) {
    const RECT& r = g.entryRects[g.entryHover - 1];
    DrawPiece(root, g.sheet, r.left + kHighlightX, r.top + kHighlightY, kHighlightWidth, kHighlightHeight,
              kHighlight, alpha);
  }
  if (g.tabHover >= 1 && g.tabHover <= kExtrasTabCount && g.tabHover != g.currentTab)
    DrawSheetAt(root, g.sheet, g.tabRects[g.tabHover - 1], kTabPictures[g.tabHover - 1], alpha);
  if (g.currentTab >= 1 && g.currentTab <= kExtrasTabCount)
    DrawSheetAt(root, g.sheet, g.tabRects[g.currentTab - 1], kTabPictures[g.currentTab - 1], alpha);
  const auto drawCategory = [&](int c, int sheetY) {
    const RECT& r = g.categoryRects[c - 1];
    DrawPiece(root, g.sheet, r.left, r.top, r.right - r.left, kCategoryHeight, POINT{g.categorySheetX[c - 1], sheetY},
              alpha);
  };
  if (g.categoryHover >= 1 && g.categoryHover <= kCgCategoryButtons && g.categoryHover != g.category)
    drawCategory(g.categoryHover, kCategoryHoverY);
  // Uses the clamped index, so some category is always marked as current.
  drawCategory(category + 1, kCategoryCurrentY);
  // Button k's picture lies on the sheet 424 pixels left of its place on screen: button 1 is at x
  // 192 there and x 616 here.
  const auto drawPage = [&](int k, int sheetY) {
    DrawPiece(root, g.sheet, g.pageRects[k - 1].left, g.pageRects[k - 1].top, kPageSize, kPageSize,
              POINT{158 + 34 * k, sheetY}, alpha);
  };
  if (g.pageHover >= 1 && g.pageHover <= kCgPageButtons && g.pageHover != g.page) drawPage(g.pageHover, kPageHoverY);
  if (g.page >= 1 && g.page <= kCgPageButtons) drawPage(g.page, kPageCurrentY);
  if (g.backHover != 0) DrawPiece(root, g.sheet, g.backRect.left, g.backRect.top, kBackWidth, kBackHeight, kBackHover,
                                  alpha);
}

// The picture shown full size. One that fits is centred over the black
// backdrop; one larger than the frame shows the frame's worth from the
// scroll offset along its axis, never more of it than the picture holds,
// its other side centred over the backdrop when shorter than the frame.
void DrawView(const CgGallery& g, Layer* root) {
  const uint8_t alpha = Alpha(g.viewAlpha);
  const int width = g.viewWidth, height = g.viewHeight;
  const int shownW = std::min(width, kCgFrameWidth), shownH = std::min(height, kCgFrameHeight);
  const int offset = std::clamp(g.scrollOffset, 0, ScrollLimit(&g));
  const int sx = g.scrollDirection == kCgHorizontal ? offset : 0;
  const int sy = g.scrollDirection == kCgVertical ? offset : 0;
  // An oversized picture that covers the whole frame needs no backdrop.
  if ((shownW < kCgFrameWidth || shownH < kCgFrameHeight || g.scrollDirection == kCgFits) && g.backdrop != nullptr)
    DrawLayerXYWHAlpha(root, g.backdrop, 0, 0, kCgFrameWidth, kCgFrameHeight, 0, 0, kCgFrameWidth, kCgFrameHeight,
                       alpha);
  if (shownW <= 0 || shownH <= 0) return;
  // The centring term is 0 along a side that fills the frame; a picture 200 pixels narrower than
  // the frame starts at x 100.
  DrawLayerXYWHAlpha(root, g.view, (kCgFrameWidth - shownW) / 2, (kCgFrameHeight - shownH) / 2, shownW, shownH, sx, sy,
                     shownW, shownH, alpha);
}

}  // namespace

CgGallery* CurrentCgGallery() { return Gallery.get(); }

uint8_t CgSeenMark(int category, int entry, int variant) {
  // The name is looked up before the mark is read, so no mark is read for a variant the table does
  // not name.
  if (CgPictureName(category, entry, variant) == nullptr) return 0;
  const uint8_t mark = Settings.cgUnlocked[category][entry][variant];
  return mark == 1 || mark == 2 ? mark : 0;
}

void ShowCgCategory(GameContext* game, CgGallery* g) {
  const int category = CategoryIndex(g);
  const char* base = kBasePictures[category];
  if (base == nullptr) base = Settings.extraVariant != 0 ? kBase4Variant : kBase4;
  LoadPictureIntoSlot(game, kScreenBaseSlot, base);
  // DrawCgGallery also takes the grid's alpha from this slot, so this makes the whole grid opaque
  // and not just the base picture.
  game->slotAlpha[kScreenBaseSlot] = 255;
  ShowCgPage(g);
}

// Loads the page's thumbnails and works out which entries may be opened. Category and page both go
// into the file name counted from 1.
void ShowCgPage(CgGallery* g) {
  const int category = CategoryIndex(g);
  char path[40];
  std::snprintf(path, sizeof path, kCgThumbnailFormat, category + 1, g->page);
  DestroyLayerPointer(&g->thumbnails);
  g->thumbnails = CreatePictureLayer(path);
  for (int i = 0; i < kCgEntriesPerPage; ++i) {
    g->entryShown[i] = 0;
    for (int v = 0; v < kCgVariants; ++v) {
      g->variantSeen[i][v] = CgSeenMark(category, EntryOfPage(g, i), v) != 0 ? 1 : 0;
      // One seen variant is enough to show the entry. If only the second has been seen, the entry
      // opens and NextPicture skips straight to it.
      g->entryShown[i] |= g->variantSeen[i][v];
    }
  }
}

// Starts over at category 1, page 1. If the allocation fails, UpdateCgGallery tries again on its
// next call.
void CreateCgGallery() { Make(); }

// Runs one state per call; a state set by a handler takes effect on the next call. Entering is the
// exception: it runs the first opening step at once.
void UpdateCgGallery(GameContext* game, ScreenObject* object) {
  CgGallery* g = Gallery ? Gallery.get() : Make();
  if (g == nullptr) return;
  switch (object->state) {
    case kCgEnter:
      Enter(game, object, g);
      UpdateExtrasOpening(game, object);
      break;
    case kCgOpening: UpdateExtrasOpening(game, object); break;
    case kCgGrid: GridInput(game, object, g); break;
    case kCgSwitchTab: SwitchTab(game, g); break;
    case kCgLeave: Leave(game); break;
    case kCgNextPicture: NextPicture(object, g); break;
    case kCgShowPicture: ShowPicture(object, g); break;
    case kCgViewing: Viewing(object, g); break;
    case kCgCloseView: CloseView(object, g); break;
    default: break;
  }
}

void DrawCgGallery(GameContext* game, ScreenObject* object) {
  if (!Gallery) return;
  const CgGallery& g = *Gallery;
  Layer* root = Host().rootLayer;
  DrawGrid(g, root, Alpha(game->slotAlpha[kScreenBaseSlot]));
  // Relies on the order of the states: the picture states must be numbered from kCgNextPicture up,
  // the grid's below it. Between two variants the old picture stays on screen until NextPicture
  // replaces it.
  if (object->state >= kCgNextPicture && g.view != nullptr) DrawView(g, root);
}

// The layers are freed before the object that holds their pointers. The base slot is not touched
// here.
void DestroyCgGallery() {
  if (!Gallery) return;
  DestroyLayerPointer(&Gallery->sheet);
  DestroyLayerPointer(&Gallery->thumbnails);
  DestroyLayerPointer(&Gallery->view);
  DestroyLayerPointer(&Gallery->backdrop);
  Gallery.reset();
}
