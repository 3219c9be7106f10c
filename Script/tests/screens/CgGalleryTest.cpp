// The CG gallery on the recording fake engine and the virtual clock: its
// frames and thumbnails by category and page, the entries it shows from the
// seen marks (and the marks it refuses from a damaged settings file), the
// variants shown in order with their folder, pictures that fit or scroll,
// its buttons, tabs and way back, and the gallery table against the sample
// game's recipe for its thumbnails.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FakeEngine.h"
#include "core/ScreenPattern.h"
#include "fixtures/ModuleTest.h"
#include "saves/SavePages.h"
#include "scene/CgTable.h"
#include "screens/CgGallery.h"
#include "screens/Extras.h"
#include "velmoria/Transition.h"

namespace {

using List = std::vector<std::string>;

constexpr POINT kNowhere = {300, 300};
constexpr POINT kTabMusic = {470, 580}, kTabGallery = {550, 580}, kTabReplay = {630, 580};
constexpr POINT kBack = {760, 570};
POINT Entry(int i) {  // 1-10
  const RECT& r = kSaveSlotRects[i - 1];
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}
POINT CategoryButton(int c) {
  const int centres[] = {105, 185, 265, 347, 428};
  return POINT{centres[c - 1], 495};
}
POINT PageButton(int k) { return POINT{598 + 34 * k, 494}; }

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// One recorded DrawLayerXYWHAlpha: destination rectangle, source rectangle
// and alpha.
struct Draw {
  int dx, dy, dw, dh, sx, sy, sw, sh, alpha;
};
std::vector<Draw> DrawsOf(const Layer* layer) {
  std::vector<Draw> out;
  for (const std::string& call : fakeengine::CallsWith("DrawLayerXYWHAlpha root " + fakeengine::NameOf(layer) + " ")) {
    Draw d{};
    const std::string rest = call.substr(call.find(fakeengine::NameOf(layer) + " ") + fakeengine::NameOf(layer).size());
    if (std::sscanf(rest.c_str(), "%d %d %d %d %d %d %d %d %d", &d.dx, &d.dy, &d.dw, &d.dh, &d.sx, &d.sy, &d.sw, &d.sh,
                    &d.alpha) == 9)
      out.push_back(d);
  }
  return out;
}

class CgGalleryTest : public scenetest::ModuleTest {
 protected:
  void PutAssets() override {
    for (const char16_t* base : {u"system/cg_base01.bmp", u"system/cg_base02.bmp", u"system/cg_base03.bmp",
                                 u"system/cg_base04-1.bmp", u"system/cg_base04-2.bmp", u"system/cg_base05.bmp"})
      fakeengine::PutPicture(base, 800, 600);
    fakeengine::PutPicture(u"system/view_cg_p.png", 480, 256);
    for (int c = 1; c <= 5; ++c) {
      for (int p = 1; p <= 5; ++p) {
        char name[40];
        std::snprintf(name, sizeof name, "system/cg_%02d_%02d.png", c, p);
        fakeengine::PutPicture(U16(name), 600, 180);
      }
    }
    fakeengine::PutPicture(u"bgimage/ev01a.png", 800, 600);
    fakeengine::PutPicture(u"fgimage/ev01a.png", 640, 480);
    fakeengine::PutPicture(u"bgimage/ev01b.png", 800, 600);
    fakeengine::PutPicture(u"bgimage/ev02a.png", 1600, 1200);
    fakeengine::PutPicture(u"fgimage/ch03a.png", 260, 520);
    for (const char16_t* sound : {u"se/sys_a002.ogg", u"se/sys_c001.ogg"}) fakeengine::PutSound(sound, 200);
  }
  void Configure() override {
    MoveTo(kNowhere);
    Settings.seVolume = 64;
  }

  // Switches to the gallery as the title's extras button does and waits
  // for its input.
  void Open() {
    game->mode = kModeCgGallery;
    ASSERT_TRUE(RunUntil([&] { return State() == kCgGrid; }));
  }
  int State() const {
    const ScreenObject* object = ScreenObjectOf(kScreenCgGallery);
    return object != nullptr ? object->state : -1;
  }
  CgGallery& Gallery() { return *CurrentCgGallery(); }
  void ClickAt(POINT p, int buttons = kButtonLeft) {
    MoveTo(p);
    Frame();
    Click(buttons);
  }
  // Clicks the entry and waits for its picture to be shown.
  void View(int entry) {
    ClickAt(Entry(entry));
    ASSERT_TRUE(RunUntil([&] { return State() == kCgViewing; }));
  }
  static List SoundsStarted() {
    List out;
    for (const std::string& call : fakeengine::CallsWith("CreateSound ")) out.push_back(call.substr(12, call.find(" ->") - 12));
    return out;
  }
  // The pictures loaded under `folder`, in order.
  static List Loaded(const std::string& folder) {
    List out;
    for (const std::string& call : fakeengine::CallsWith("LoadImageLayer ")) {
      std::istringstream words(call);
      std::string command, layer, path;
      words >> command >> layer >> path;
      if (path.rfind(folder, 0) == 0) out.push_back(path);
    }
    return out;
  }
  // The frames drawn from the sheet at the entries' places: 'F' filled,
  // 'E' empty, '-' none, in entry order.
  std::string Frames() {
    std::string out(kCgEntriesPerPage, '-');
    for (const Draw& d : DrawsOf(Gallery().sheet)) {
      for (int i = 0; i < kCgEntriesPerPage; ++i) {
        if (d.dx != kSaveSlotRects[i].left || d.dy != kSaveSlotRects[i].top || d.dw != 148) continue;
        out[i] = d.sx == 160 && d.sy == 80 ? 'F' : d.sx == 314 && d.sy == 80 ? 'E' : '?';
      }
    }
    return out;
  }
  // The entries whose thumbnails are drawn, each with its place in the
  // page's thumbnails, as "entry:x,y".
  List Thumbnails() {
    List out;
    for (const Draw& d : DrawsOf(Gallery().thumbnails)) {
      const int i = HitIndex(kSaveSlotRects, kSlotsPerPage, d.dx - 21, d.dy - 6);
      out.push_back(std::to_string(i) + ":" + std::to_string(d.sx) + "," + std::to_string(d.sy));
      EXPECT_EQ(d.dx, kSaveSlotRects[i - 1].left + 21);
      EXPECT_EQ(d.dw, 120);
      EXPECT_EQ(d.dh, 90);
    }
    return out;
  }
  // One frame drawn afresh.
  void Redraw() {
    fakeengine::ClearCalls();
    Frame();
  }
};

TEST_F(CgGalleryTest, FramesFollowTheCategorysEntryCountAndThumbnailsTheSeenEntries) {
  Settings.cgUnlocked[0][0][1] = 1;  // ev01b only
  Settings.cgUnlocked[0][2][0] = 1;  // ev03a
  Settings.cgUnlocked[1][0][0] = 2;  // ch03a as a sprite
  Open();
  EXPECT_EQ(fakeengine::PictureOf(LayerSlots[kScreenBaseSlot]), u"system/cg_base01.bmp");
  EXPECT_EQ(game->slotAlpha[kScreenBaseSlot], 255);
  EXPECT_EQ(fakeengine::PictureOf(Gallery().sheet), u"system/view_cg_p.png");
  const struct {
    int category, page;  // clicked in this order; 0 keeps it
    const char16_t* base;
    const char16_t* thumbnails;
    std::string frames;
    List shown;
  } cases[] = {
      {0, 0, u"system/cg_base01.bmp", u"system/cg_01_01.png", "FFFFFFFFFF", {"1:0,0", "3:240,0"}},
      {0, 3, u"system/cg_base01.bmp", u"system/cg_01_03.png", "FFFFFFFFEE", {}},
      {2, 0, u"system/cg_base02.bmp", u"system/cg_02_01.png", "FFFFFFFFFF", {"1:0,0"}},
      {0, 3, u"system/cg_base02.bmp", u"system/cg_02_03.png", "FFFFFEEEEE", {}},
      {4, 0, u"system/cg_base04-1.bmp", u"system/cg_04_01.png", "FFFFFFFFFF", {}},
      {5, 0, u"system/cg_base05.bmp", u"system/cg_05_01.png", "FFFFFFFFFF", {}},
      {0, 5, u"system/cg_base05.bmp", u"system/cg_05_05.png", "FFEEEEEEEE", {}},
      // Changing the category always comes back to its first page.
      {1, 0, u"system/cg_base01.bmp", u"system/cg_01_01.png", "FFFFFFFFFF", {"1:0,0", "3:240,0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "category " << c.category << " page " << c.page);
    fakeengine::ClearCalls();
    if (c.category != 0) ClickAt(CategoryButton(c.category));
    if (c.page != 0) ClickAt(PageButton(c.page));
    EXPECT_EQ(SoundsStarted().size(), size_t((c.category != 0) + (c.page != 0)));
    for (const std::string& sound : SoundsStarted()) EXPECT_EQ(sound, "se/sys_a002.ogg");
    EXPECT_EQ(fakeengine::PictureOf(LayerSlots[kScreenBaseSlot]), c.base);
    EXPECT_EQ(game->slotAlpha[kScreenBaseSlot], 255);
    EXPECT_EQ(fakeengine::PictureOf(Gallery().thumbnails), c.thumbnails);
    MoveTo(kNowhere);
    Redraw();
    EXPECT_EQ(Frames(), c.frames);
    EXPECT_EQ(Thumbnails(), c.shown);
  }
}

TEST_F(CgGalleryTest, OnlyTheCategorysPagesReactAndTheSecondEndingChangesTheFourthBase) {
  Settings.extraVariant = 1;
  Open();
  for (int k : {4, 5}) {
    ClickAt(PageButton(k));
    EXPECT_EQ(Gallery().page, 1);
    EXPECT_EQ(Gallery().pageHover, 0);
  }
  ClickAt(CategoryButton(4));
  EXPECT_EQ(fakeengine::PictureOf(LayerSlots[kScreenBaseSlot]), u"system/cg_base04-2.bmp");
  ClickAt(PageButton(4));
  EXPECT_EQ(Gallery().page, 1);
  ClickAt(CategoryButton(5));
  ClickAt(PageButton(4));
  EXPECT_EQ(Gallery().page, 4);
  EXPECT_EQ(fakeengine::PictureOf(Gallery().thumbnails), u"system/cg_05_04.png");
}

// The seen variants one a click, in variant order, each from the folder its
// mark names; the click after the last fades back to the grid. An entry not
// seen does not react.
TEST_F(CgGalleryTest, SeenVariantsShowInOrderFromTheirMarksFolder) {
  const struct {
    uint8_t v0, v1;
    List pictures;
  } cases[] = {
      {1, 1, {"bgimage/ev01a.png", "bgimage/ev01b.png"}},
      {2, 1, {"fgimage/ev01a.png", "bgimage/ev01b.png"}},
      {0, 1, {"bgimage/ev01b.png"}},
      {1, 0, {"bgimage/ev01a.png"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.v0) << " " << int(c.v1));
    Fresh();
    Settings.cgUnlocked[0][0][0] = c.v0;
    Settings.cgUnlocked[0][0][1] = c.v1;
    Open();
    fakeengine::ClearCalls();
    View(1);
    for (size_t i = 1; i < c.pictures.size(); ++i) {
      Click();
      ASSERT_TRUE(RunUntil([&] { return State() == kCgViewing && Gallery().variant == int(c.pictures.size()); }));
    }
    EXPECT_EQ(Loaded("bgimage/"), [&] {
      List bg;
      for (const std::string& p : c.pictures) if (p.rfind("bgimage/", 0) == 0) bg.push_back(p);
      return bg;
    }());
    EXPECT_EQ(Loaded("fgimage/"), [&] {
      List fg;
      for (const std::string& p : c.pictures) if (p.rfind("fgimage/", 0) == 0) fg.push_back(p);
      return fg;
    }());
    EXPECT_EQ(fakeengine::CallsWith("BeginTransition 500").size(), c.pictures.size());
    // The click after the last picture fades it out, back to the grid.
    Click();
    ASSERT_TRUE(RunUntil([&] { return State() == kCgGrid; }));
    EXPECT_EQ(Gallery().view, nullptr);
    EXPECT_EQ(Gallery().backdrop, nullptr);
    EXPECT_EQ(int(game->mode), kModeCgGallery);
  }
  // An entry within the count but not seen, and one beyond it, do nothing.
  Fresh();
  Open();
  ClickAt(Entry(2));
  ClickAt(PageButton(3));
  ClickAt(Entry(10));
  Frame();
  EXPECT_EQ(State(), kCgGrid);
  EXPECT_TRUE(Loaded("bgimage/").empty());
}

// Marks from a damaged settings file: any byte anywhere in the block. Only
// places the table names count, with a mark of 1 or 2; a click on any other
// entry neither loads a picture nor leaves the grid.
TEST_F(CgGalleryTest, HostileMarksNeverShowWhatTheTableDoesNotName) {
  const uint8_t fills[] = {1, 2, 3, 0x80, 0xFF};
  for (uint8_t fill : fills) {
    SCOPED_TRACE(int(fill));
    Fresh();
    std::memset(Settings.cgUnlocked, fill, sizeof Settings.cgUnlocked);
    Open();
    fakeengine::ClearCalls();
    for (int category = 1; category <= 5; ++category) {
      ClickAt(CategoryButton(category));
      for (int page = 1; page <= 5; ++page) {
        ClickAt(PageButton(page));
        for (int entry = 1; entry <= 10; ++entry) {
          const int index = (Gallery().page - 1) * 10 + entry - 1;
          bool any = false;
          for (int v = 0; v < kCgVariants; ++v) any |= CgPictureName(category - 1, index, v) != nullptr;
          const bool shown = any && (fill == 1 || fill == 2);
          EXPECT_EQ(Gallery().entryShown[entry - 1] != 0, shown) << category << " " << index;
          ClickAt(Entry(entry));
          if (!shown) {
            EXPECT_EQ(State(), kCgGrid);
            continue;
          }
          // Every seen variant, then back to the grid.
          ASSERT_TRUE(RunUntil([&] {
            if (State() == kCgViewing) Click();
            return State() == kCgGrid;
          }));
        }
      }
    }
    for (const std::string& path : Loaded("")) {
      if (path.rfind("system/", 0) == 0) continue;
      const std::string name = path.substr(path.find('/') + 1);
      EXPECT_NE(FindCgEntry(name.c_str()), nullptr) << path;
      EXPECT_EQ(path.rfind(fill == 1 ? "bgimage/" : "fgimage/", 0), 0u) << path;
    }
    EXPECT_EQ(Loaded("bgimage/").size() + Loaded("fgimage/").size(), size_t(fill == 1 || fill == 2 ? kCgTableSize : 0));
  }
}

// A picture no larger than the frame is centred over the black backdrop
// and does not scroll; a wider one scrolls sideways by 12, a taller one up
// and down by 8, each to its limit. A picture larger both ways scrolls
// sideways only, and no draw reaches past the picture or the frame.
TEST_F(CgGalleryTest, PicturesFitOrScrollAlongOneAxisInsideThePictureAndTheFrame) {
  const struct {
    int width, height;
    uint8_t direction;
    int firstStep;  // the offset after one frame of a wheel notch
    int limit;
  } cases[] = {
      {800, 600, kCgFits, 0, 0},        {640, 480, kCgFits, 0, 0},          {801, 600, kCgHorizontal, 1, 1},
      {800, 601, kCgVertical, 1, 1},     {1600, 600, kCgHorizontal, 12, 800}, {800, 900, kCgVertical, 8, 300},
      {1200, 900, kCgHorizontal, 12, 400}, {1200, 400, kCgHorizontal, 12, 400}, {500, 1000, kCgVertical, 8, 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    Fresh();
    fakeengine::PutPicture(u"bgimage/ev01a.png", c.width, c.height);
    Settings.cgUnlocked[0][0][0] = 1;
    Open();
    View(1);
    const CgGallery& g = Gallery();
    EXPECT_EQ(g.scrollDirection, c.direction);
    EXPECT_EQ(g.viewWidth, c.width);
    EXPECT_EQ(g.viewHeight, c.height);
    EXPECT_EQ(fakeengine::CallsWith("FillRectLayer " + fakeengine::NameOf(g.backdrop) + " null FF000000").size(), 1u);
    Stored().wheel.store(-120);  // already at the start
    Redraw();
    EXPECT_EQ(g.scrollOffset, 0);
    ClearInput();
    Stored().wheel.store(120);
    Frame();
    EXPECT_EQ(g.scrollOffset, c.firstStep);
    // Held down well past the limit, then back up.
    fakeengine::ClearCalls();
    for (int i = 0; i < 120; ++i) {
      Stored().wheel.store(120);
      Frame();
    }
    EXPECT_EQ(g.scrollOffset, c.limit);
    for (int i = 0; i < 120; ++i) {
      Stored().wheel.store(-120);
      Frame();
    }
    EXPECT_EQ(g.scrollOffset, 0);
    ClearInput();
    const std::vector<Draw> draws = DrawsOf(g.view);
    ASSERT_FALSE(draws.empty());
    for (const Draw& d : draws) {
      EXPECT_EQ(d.dw, d.sw);
      EXPECT_EQ(d.dh, d.sh);
      EXPECT_GE(d.sx, 0);
      EXPECT_GE(d.sy, 0);
      EXPECT_LE(d.sx + d.sw, c.width);
      EXPECT_LE(d.sy + d.sh, c.height);
      EXPECT_GE(d.dx, 0);
      EXPECT_GE(d.dy, 0);
      EXPECT_LE(d.dx + d.dw, 800);
      EXPECT_LE(d.dy + d.dh, 600);
      EXPECT_EQ(d.alpha, 255);
    }
    // What shows at the start: the picture's own size (at most the
    // frame's), centred on the side shorter than the frame; the backdrop
    // under any picture that leaves part of the frame open.
    const int shownW = std::min(c.width, 800), shownH = std::min(c.height, 600);
    const Draw& last = draws.back();
    EXPECT_EQ(last.dx, (800 - shownW) / 2);
    EXPECT_EQ(last.dy, (600 - shownH) / 2);
    EXPECT_EQ(last.dw, shownW);
    EXPECT_EQ(last.dh, shownH);
    const bool open = shownW < 800 || shownH < 600 || c.direction == kCgFits;
    EXPECT_EQ(DrawsOf(g.backdrop).empty(), !open);
  }
}

// While a picture larger than the frame shows, the input is cleared every
// 300 ms: a wheel notch scrolls a step a frame until then.
TEST_F(CgGalleryTest, AWheelNotchScrollsUntilTheNextClear) {
  fakeengine::PutPicture(u"bgimage/ev01a.png", 4000, 600);
  Settings.cgUnlocked[0][0][0] = 1;
  Open();
  View(1);
  const uint32_t cleared = Gallery().lastScrollClear;
  Stored().wheel.store(120);
  ASSERT_TRUE(RunUntil([&] { return Gallery().lastScrollClear != cleared; }));
  const int offset = Gallery().scrollOffset;
  EXPECT_GT(offset, 12 * 20);
  EXPECT_LE(offset, 12 * 31);
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(Gallery().scrollOffset, offset);
}

TEST_F(CgGalleryTest, AMissingPictureShowsAnEmptySquareOverTheBackdrop) {
  Settings.cgUnlocked[0][1][0] = 1;
  fakeengine::RemoveFile(u"bgimage/ev02a.png");
  Open();
  View(2);
  const CgGallery& g = Gallery();
  EXPECT_EQ(g.scrollDirection, kCgFits);
  Redraw();
  const std::vector<Draw> view = DrawsOf(g.view);
  ASSERT_EQ(view.size(), 1u);
  EXPECT_EQ(view[0].dx, 384);
  EXPECT_EQ(view[0].dy, 284);
  EXPECT_EQ(DrawsOf(g.backdrop).size(), 1u);
  EXPECT_TRUE(WinportTestMessageBoxes().empty());
}

// The right button: in the grid back to the title over a 1000 ms
// transition, also when it comes with a left click beside every control; in
// the view it only closes the view. The back button leaves as the right
// button does, with the click sound.
TEST_F(CgGalleryTest, TheRightButtonClosesTheViewOrLeavesForTheTitle) {
  Settings.cgUnlocked[0][0][0] = 1;
  Open();
  View(1);
  fakeengine::ClearCalls();
  Click(kButtonRight);
  EXPECT_EQ(State(), kCgCloseView);
  ASSERT_TRUE(RunUntil([&] { return State() == kCgGrid; }));
  EXPECT_EQ(int(game->mode), kModeCgGallery);
  EXPECT_TRUE(SoundsStarted().empty());
  EXPECT_TRUE(fakeengine::CallsWith("BeginTransition").empty());

  const struct {
    POINT at;
    int button;
    const char* sound;
  } ways[] = {{kNowhere, kButtonRight, "se/sys_c001.ogg"},
              {kNowhere, kButtonLeft | kButtonRight, "se/sys_c001.ogg"},
              {kBack, kButtonLeft, "se/sys_a002.ogg"}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.sound);
    Fresh();
    Open();
    Layer* base = LayerSlots[kScreenBaseSlot];
    fakeengine::ClearCalls();
    ClickAt(way.at, way.button);
    EXPECT_EQ(State(), kCgLeave);
    EXPECT_EQ(SoundsStarted(), List{way.sound});
    ASSERT_TRUE(RunUntil([&] { return game->mode != kModeCgGallery; }));
    EXPECT_EQ(int(game->mode), kModeTitle);
    EXPECT_EQ(fakeengine::CallsWith("SetTransitionType 0").size(), 1u);
    EXPECT_EQ(fakeengine::CallsWith("BeginTransition 1000").size(), 1u);
    EXPECT_TRUE(fakeengine::IsDestroyed(base));
    EXPECT_EQ(LayerSlots[kScreenBaseSlot], nullptr);
  }
}

// The tabs switch to the music room and the scene replay screen over a
// 500 ms transition; the gallery's own tab does nothing. Every layer the
// gallery made is destroyed once, the page thumbnails destroyed before the
// switch among them.
TEST_F(CgGalleryTest, TabsSwitchToTheOtherExtrasScreensAndEachLayerGoesOnce) {
  Open();
  ClickAt(kTabGallery);
  Frame();
  EXPECT_EQ(State(), kCgGrid);
  EXPECT_EQ(Gallery().tabHover, 0);
  const struct {
    POINT tab;
    int mode;
  } cases[] = {{kTabMusic, kModeMusicRoom}, {kTabReplay, kModeSceneReplay}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Fresh();
    Settings.cgUnlocked[0][0][0] = 1;
    Open();
    View(1);
    Click(kButtonRight);
    ASSERT_TRUE(RunUntil([&] { return State() == kCgGrid; }));
    const std::string sheet = fakeengine::NameOf(Gallery().sheet);
    const std::string thumbnails = fakeengine::NameOf(Gallery().thumbnails);
    fakeengine::ClearCalls();
    ClickAt(c.tab);
    EXPECT_EQ(SoundsStarted(), List{"se/sys_a002.ogg"});
    ASSERT_TRUE(RunUntil([&] { return game->mode != kModeCgGallery; }));
    EXPECT_EQ(int(game->mode), c.mode);
    EXPECT_EQ(fakeengine::CallsWith("BeginTransition 500").size(), 1u);
    Frame();
    EXPECT_EQ(CurrentCgGallery(), nullptr);
    EXPECT_EQ(fakeengine::CallsWith("DestroyLayer " + thumbnails).size(), 1u);
    EXPECT_EQ(fakeengine::CallsWith("DestroyLayer " + sheet).size(), 1u);
    EXPECT_EQ(fakeengine::Misuses(), 0);
    // Slot 10 keeps the base for the next screen.
    EXPECT_NE(LayerSlots[kScreenBaseSlot], nullptr);
  }
}

// The three extras screens open on the transition that switched to them.
// With short fades the screen cuts it on its first frame and takes input
// from the next; a transition the engine never reports over keeps the
// screen waiting only until it is overdue, 1000 ms past the longest
// incoming one (1000 ms), with no input at all.
TEST_F(CgGalleryTest, TheExtrasScreensOpeningEndsAtOnceOnShortFadesOrOnceOverdue) {
  const struct {
    const char* name;
    uint8_t mode;
    ScreenKind kind;
  } screens[] = {{"gallery", kModeCgGallery, kScreenCgGallery},
                 {"music room", kModeMusicRoom, kScreenMusicRoom},
                 {"scene replay", kModeSceneReplay, kScreenSceneReplay}};
  for (const auto& screen : screens) {
    for (const bool shortFades : {true, false}) {
      SCOPED_TRACE(std::string(screen.name) + (shortFades ? ", short fades" : ", a transition never reported over"));
      Fresh();
      Settings.shortFades = shortFades ? 1 : 0;
      const auto state = [&] {
        const ScreenObject* object = ScreenObjectOf(screen.kind);
        return object != nullptr ? int(object->state) : -1;
      };
      fakeengine::HoldTransitions(true);
      BeginTransition(1000);  // as the title's extras button
      fakeengine::ClearCalls();
      game->mode = screen.mode;
      Frame();
      const DWORD entered = now;
      if (shortFades) {
        EXPECT_EQ(state(), kExtrasInput) << "input is taken from the second frame";
        EXPECT_EQ(fakeengine::CallsWith("EndTransition").size(), 1u);
        fakeengine::ClearCalls();
        Click(kButtonRight);
        EXPECT_EQ(SoundsStarted(), List{"se/sys_c001.ogg"}) << "the right button went unheard";
        continue;
      }
      ASSERT_TRUE(RunUntil([&] { return state() != kExtrasOpening; }, 400));
      EXPECT_EQ(state(), kExtrasInput);
      EXPECT_GT(now, entered + 2000) << "input was taken before the transition was overdue";
      EXPECT_LE(now, entered + 2000 + 2 * kModuleFrameMs);
      EXPECT_TRUE(fakeengine::CallsWith("EndTransition").empty()) << "nothing cut the transition";
    }
  }
}

// The sample game's recipe draws each entry's thumbnail from the picture
// the table lists first for it, in the folder the table names.
TEST(CgTableTest, TheSampleThumbnailsAreDrawnFromTheTablesPictures) {
  std::ifstream recipe(GALLERY_RECIPE);
  ASSERT_TRUE(recipe) << GALLERY_RECIPE;
  std::stringstream text;
  text << recipe.rdbuf();
  const std::string all = text.str();
  const std::regex line(R"(\ngallery_event\((\d) (\d+) (bgimage|fgimage) ([^ )]+)\))");
  List fromRecipe;
  for (auto it = std::sregex_iterator(all.begin(), all.end(), line); it != std::sregex_iterator(); ++it)
    fromRecipe.push_back((*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str() + " " + (*it)[4].str());
  List fromTable;
  for (int i = 0; i < kCgTableSize; ++i) {
    const CgEntry& e = kCgTable[i];
    if (i > 0 && kCgTable[i - 1].category == e.category && kCgTable[i - 1].entry == e.entry) continue;
    fromTable.push_back(std::to_string(e.category + 1) + " " + std::to_string(e.entry) + " " +
                        (e.folder == CgFolder::Background ? "bgimage" : "fgimage") + " " + e.name);
  }
  EXPECT_EQ(fromRecipe, fromTable);
}

TEST(CgTableTest, NamesOnlyInsideTheCategoriesCounts) {
  const int counts[] = {28, 25, 25, 25, 42};
  const int pages[] = {3, 3, 3, 3, 5};
  for (int c = 0; c < kCgCategories; ++c) {
    EXPECT_EQ(CgEntryCount(c), counts[c]);
    EXPECT_EQ(CgPageCount(c), pages[c]);
  }
  for (int c : {-1, 5, 200}) {
    EXPECT_EQ(CgEntryCount(c), 0);
    EXPECT_EQ(CgPageCount(c), 0);
  }
  EXPECT_STREQ(CgPictureName(0, 0, 0), "ev01a.png");
  EXPECT_STREQ(CgPictureName(0, 0, 1), "ev01b.png");
  EXPECT_STREQ(CgPictureName(1, 0, 0), "ch03a.png");
  const int outside[][3] = {{0, 0, 2}, {0, -1, 0}, {0, 0, -1}, {0, 0, 30}, {-1, 0, 0}, {5, 0, 0}, {0, 28, 0}, {4, 42, 0}};
  for (const auto& o : outside) EXPECT_EQ(CgPictureName(o[0], o[1], o[2]), nullptr) << o[0] << " " << o[1] << " " << o[2];
  for (int i = 0; i < kCgTableSize; ++i) EXPECT_EQ(FindCgEntry(kCgTable[i].name), &kCgTable[i]);
}

// A picture is a gallery picture only by its whole name, ignoring ASCII
// case: a name that is a prefix of a table name, or has one as its prefix,
// marks nothing.
TEST(CgTableTest, OnlyTheWholeNameMarksAPicture) {
  const struct {
    const char* name;
    bool marks;  // marks ev01a.png, category 1 entry 0 variant 0
  } cases[] = {
      {"ev01a.png", true},     {"EV01A.PNG", true}, {"ev01a", false},   {"ev01a.png.bak", false},
      {"ev01a.pn", false},     {"ev01", false},     {"ev01a.png ", false}, {"xev01a.png", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(&Settings.cgUnlocked, 0, sizeof Settings.cgUnlocked);
    EXPECT_EQ(MarkCgSeen(c.name, 2), c.marks);
    EXPECT_EQ(FindCgEntry(c.name) != nullptr, c.marks);
    SettingsBlock none{};
    EXPECT_EQ(std::memcmp(&Settings.cgUnlocked, &none.cgUnlocked, sizeof none.cgUnlocked) != 0, c.marks);
    EXPECT_EQ(Settings.cgUnlocked[0][0][0], c.marks ? 2 : 0);
  }
  std::memset(&Settings.cgUnlocked, 0, sizeof Settings.cgUnlocked);
}

}  // namespace
