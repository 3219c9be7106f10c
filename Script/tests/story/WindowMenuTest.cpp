// The message window's button bar on the recording fake engine: each
// button's hit rectangle, its highlight drawn on the root layer, its action
// and click sound; the buttons that do not react in a replay, in the chat,
// map and topic modes, with skip or auto on, without a voice or without a
// quick save (whose file is looked for only under the pointer); the voice
// replay at each speaker group's volume; and the screens the buttons open
// (the exit menu, not built yet, hands the game back on its first update).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <testsupport/TempFolder.h>
#include <windows.h>

#include "FakeEngine.h"
#include "core/GameContext.h"
#include "host/Host.h"
#include "core/Input.h"
#include "core/LayerRules.h"
#include "scenario/ScenarioContext.h"
#include "core/ScreenObjects.h"
#include "core/Settings.h"
#include "scenario/SoundChannel.h"
#include "story/WindowMenu.h"

namespace {

using List = std::vector<std::string>;

// The effect volume and the five voice volumes below are all different, so a SetVolume line in the
// call record shows which setting was used.
constexpr DWORD kStart = 7000;
constexpr int kSeVolume = 64;
constexpr int kVoiceVolumes[5] = {11, 22, 33, 44, 55};
// A relative path, so std::remove and mkdir reach the right file only while SetUp's temporary
// folder is the current directory. QuickSaveOpens::Take compares the bare file name as its own
// literal, so a rename has to change both.
constexpr char kQuickSaveFile[] = "save/q_savedata.dat";

// Opens and closes (without a write) of the quick-save file in the game
// folder's "save/" since the last call, seen by the kernel's file
// notifications (each is reported before the call that made it returns).
class QuickSaveOpens {
 public:
  // The watch is set on the folder, not on the file, because only then do the events carry a file
  // name to filter by. It belongs to that one folder: create it after Fresh, which puts a new
  // folder in place of the old.
  explicit QuickSaveOpens(const std::string& folder) {
    // Non-blocking, so that the read loop in Take ends when no event is waiting instead of hanging
    // the test.
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(fd_, 0);
    EXPECT_GE(inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CLOSE_NOWRITE | IN_CLOSE_WRITE), 0);
  }
  ~QuickSaveOpens() {
    if (fd_ >= 0) close(fd_);
  }
  struct Counts {
    int opens = 0;
    int closes = 0;
    int writes = 0;
  };
  // Empties the event queue and counts by kind, so each call covers only what happened since the
  // one before. An open and its close arrive as separate events, which lets a caller see a file
  // left open.
  Counts Take() {
    Counts counts;
    // Aligned for inotify_event because the events are read in place through a cast. One read may
    // deliver several of them.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t got = read(fd_, buffer, sizeof buffer);
      // An empty queue gives -1 here, which is the normal way out; other read errors end the loop
      // in the same way.
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // Events about the folder itself have no name (len 0) and are skipped. The name is padded
        // with zero bytes, so it is turned into a string up to the first of them.
        if (event->len > 0 && std::string(event->name) == "q_savedata.dat") {
          counts.opens += (event->mask & IN_OPEN) != 0 ? 1 : 0;
          counts.closes += (event->mask & IN_CLOSE_NOWRITE) != 0 ? 1 : 0;
          counts.writes += (event->mask & IN_CLOSE_WRITE) != 0 ? 1 : 0;
        }
        // len includes the padding after the name, so header plus len lands exactly on the next
        // event.
        at += ssize_t(sizeof(inotify_event) + event->len);
      }
    }
    return counts;
  }

 private:
  int fd_ = -1;
};

// The buttons as the message window shows them: hit rectangle in frame
// coordinates and the size of its picture on the menu sheet.
struct Button {
  // Counted from 1, the same number the menu stores in menuHover, where 0 means no button.
  int number;
  // Right and bottom are exclusive: button 1 covers x 24 to 65 and y 570 to 590.
  RECT hit;
  // Not derived from the rectangle, because the heights differ: button 1 reacts over 21 rows but
  // its picture is 18 high.
  int width, height;
};
constexpr Button kButtons[11] = {
    {1, {24, 570, 66, 591}, 42, 18},   {2, {70, 570, 119, 591}, 49, 18},  {3, {124, 570, 190, 591}, 66, 18},
    {4, {196, 570, 263, 591}, 67, 18}, {5, {268, 570, 316, 591}, 48, 18}, {6, {322, 570, 371, 591}, 49, 18},
    {7, {373, 570, 437, 591}, 64, 18}, {8, {443, 570, 522, 591}, 79, 18}, {9, {529, 570, 572, 591}, 43, 18},
    {10, {583, 570, 612, 592}, 29, 22}, {11, {623, 570, 641, 589}, 18, 18},
};
// Relies on the table being in number order; the number must be 1 to 11, as nothing checks it.
const Button& ButtonNumber(int number) { return kButtons[number - 1]; }
// Integer division rounds down, which stays inside each rectangle: button 1 gives x (24 + 66) / 2
// = 45 and y (570 + 591) / 2 = 580.
POINT Centre(const Button& b) { return {(b.hit.left + b.hit.right) / 2, (b.hit.top + b.hit.bottom) / 2}; }

// Counts the calls that contain the text, at most one per call. It is a substring match, so
// "CreateSound" counts effects and voices alike, while "CreateSound voice/" counts voices only.
int Count(const List& calls, const std::string& part) {
  int n = 0;
  for (const std::string& call : calls) n += call.find(part) != std::string::npos ? 1 : 0;
  return n;
}

// The fields the menu may change.
struct MenuState {
  // The expected rows and State() fill these fields by position. They all have the same type, so a
  // changed order here would still compile and compare the wrong values.
  uint8_t mode, returnMode, skip, autoOn, window, timePanel, savedWindow, savedTimePanel, opened, overlays;
  bool operator==(const MenuState&) const = default;
};

// Builds a complete game state on the fake engine for each test and drives the menu one frame at a
// time. Frame stores and latches the pointer, runs the menu and hands back that frame's engine
// calls; the tests compare these calls and the State() snapshot with tables. TearDown releases
// everything and then checks for leaks and engine misuse.
class WindowMenuTest : public testing::Test {
 protected:
  void SetUp() override {
    fakeengine::Reset(kStart);
    fakeengine::PutPicture(u"system/win_menu.png", 658, 41);
    fakeengine::PutSound(u"se/sys_a002.ogg", 120);
    fakeengine::PutSound(u"se/click.ogg", 120);
    fakeengine::PutSound(u"voice/aoi_001.ogg", 1500);
    // The game folder is the current directory; the quick save is a file there.
    folder = std::make_unique<testsupport::TempFolder>("dawnlace-menu");
    // The test that counts file opens compares the content with these same 64 bytes afterwards, to
    // show that the menu did not change it.
    folder->Write(kQuickSaveFile, std::vector<uint8_t>(64, 0x5A));
    // With a null buffer getcwd allocates the result itself, so it is copied into oldDirectory and
    // freed.
    char* current = getcwd(nullptr, 0);
    ASSERT_NE(current, nullptr);
    oldDirectory = current;
    free(current);
    ASSERT_EQ(chdir(folder->path().c_str()), 0);
    ResetConfig();
    // Set after ResetConfig so that the reset cannot overwrite the volumes the tests expect.
    Settings.seVolume = kSeVolume;
    for (int g = 0; g < 5; ++g) Settings.voiceVolume[g] = kVoiceVolumes[g];
    ClearInput();
    MovePointer(0, 0, 0);
    game = std::make_unique<GameContext>();
    ConstructGameContext(game.get());
    scenario = CreateScenarioContext();
    ASSERT_NE(scenario, nullptr);
    menu = fakeengine::NameOf(scenario->windowMenuLayer);
    ASSERT_NE(menu, "null");
    HostState& host = Host();
    // The host only borrows these pointers. TearDown clears them before the scenario is destroyed,
    // so the host is not left pointing at freed memory.
    host.rootLayer = fakeengine::RootLayer();
    host.game = game.get();
    host.scenario = scenario;
    // A message in the story, with a voice and the window shown.
    game->mode = 3;
    game->returnMode = 0;
    scenario->overlaysVisible = 1;
    scenario->windowVisible = 1;
    scenario->timePanelVisible = 1;
    std::strcpy(scenario->voiceName, "aoi_001");
  }
  void TearDown() override {
    FreeAllScreenObjects();
    HostState& host = Host();
    host.rootLayer = nullptr;
    host.game = nullptr;
    host.scenario = nullptr;
    DestroyScenarioContext(scenario);
    scenario = nullptr;
    ClearInput();
    // Checked only after the screen objects and the scenario are released, so a sound or stream
    // still counted here is a leak.
    EXPECT_EQ(fakeengine::LiveSoundCount(), 0);
    EXPECT_EQ(fakeengine::OpenStreamCount(), 0);
    EXPECT_EQ(fakeengine::Misuses(), 0) << fakeengine::CallText();
    // Leaves the temporary folder before folder.reset() gives it up, and puts back the directory
    // the next SetUp will remember.
    EXPECT_EQ(chdir(oldDirectory.c_str()), 0);
    folder.reset();
  }
  // Lets each table row start from the same state and runs the leak checks between rows. The
  // framework's own SetUp and TearDown still pair up around it. It replaces game, scenario and
  // folder, so pointers taken from them earlier are stale, and rows must make their changes after
  // it.
  void Fresh() {
    TearDown();
    SetUp();
  }

  // Changes only the stored input; the menu sees it after the LatchInput in Frame.
  static void MovePointer(int x, int y, int buttons) {
    StoredInput& stored = Stored();
    stored.x.store(x);
    stored.y.store(y);
    stored.buttons.store(buttons);
  }
  // One frame of the menu with the pointer at (x, y); gives its calls.
  List Frame(int x, int y, bool left = false) {
    // The order matters: the pointer is stored, then latched, and the record is cleared just
    // before the update, so the returned list holds this frame's menu calls and nothing from the
    // setup.
    MovePointer(x, y, left ? kButtonLeft : 0);
    LatchInput();
    fakeengine::ClearCalls();
    UpdateWindowMenu(game.get(), scenario);
    return fakeengine::Calls();
  }
  // Presses without releasing. Whether the stored button is still down afterwards therefore shows
  // whether the menu consumed the click.
  List Click(const Button& b) {
    const POINT p = Centre(b);
    return Frame(p.x, p.y, true);
  }
  // The call text expected for a highlight: target corner, size, source corner, size. The menu
  // sheet begins at the first button's left edge, so the source x is the button's x less 24:
  // button 2 gives "70 570 49 18 46 0 49 18" after the layer names.
  std::string Highlight(const Button& b) const {
    const int x = b.hit.left, y = b.hit.top;
    return "DrawLayerXYWH root " + menu + " " + std::to_string(x) + " " + std::to_string(y) + " " +
           std::to_string(b.width) + " " + std::to_string(b.height) + " " + std::to_string(x - 24) + " 0 " +
           std::to_string(b.width) + " " + std::to_string(b.height);
  }
  MenuState State() const {
    const ScenarioContext& s = *scenario;
    return {game->mode, game->returnMode, s.skipMode, s.autoMode, s.windowVisible, s.timePanelVisible,
            s.savedWindowVisible, s.savedTimePanelVisible, s.openedFromScene, s.overlaysVisible};
  }
  // The click sound's lines: made once, played once, at the effect volume.
  static void ExpectClickSound(const List& calls) {
    int found = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
      // Only a line that starts with this text counts; what follows the arrow is the name of the
      // new sound, which the next two lines must use.
      if (calls[i].rfind("CreateSound se/sys_a002.ogg -> ", 0) != 0) continue;
      ++found;
      const std::string sound = calls[i].substr(std::string("CreateSound se/sys_a002.ogg -> ").size());
      // Guards the two reads that follow. A failed ASSERT leaves only this helper, and the calling
      // test goes on.
      ASSERT_LT(i + 2, calls.size()) << fakeengine::CallText();
      EXPECT_EQ(calls[i + 1], "Play " + sound + " 0");
      EXPECT_EQ(calls[i + 2], "SetVolume " + sound + " " + std::to_string(kSeVolume));
      EXPECT_EQ(SystemSeChannel != nullptr ? fakeengine::NameOf(SystemSeChannel->instance) : "", sound);
    }
    EXPECT_EQ(found, 1) << fakeengine::CallText();
  }

  std::unique_ptr<GameContext> game;
  // Owned by the fixture although it is a plain pointer: TearDown has to release it with
  // DestroyScenarioContext.
  ScenarioContext* scenario = nullptr;
  std::string menu;
  std::unique_ptr<testsupport::TempFolder> folder;
  std::string oldDirectory;
};

// ---- Hit test and highlight ----

TEST_F(WindowMenuTest, EachButtonIsHitInsideItsRectangleAndHighlightedAtItsCorner) {
  struct Probe {
    const char* name;
    int dx, dy;  // from the top-left corner; a negative value counts from the far edge
    bool inside;
  };
  // Far edges: -1 is right - 1 (or bottom - 1), -0x100 is right (or bottom).
  const Probe probes[] = {
      {"top-left corner", 0, 0, true},       {"bottom-right corner", -1, -1, true},
      {"left of the left edge", -2, 0, false}, {"on the right edge", -0x100, 0, false},
      {"above the top edge", 0, -2, false},  {"on the bottom edge", 0, -0x100, false},
  };
  // Turns a probe offset into a coordinate. For button 1 across (24 to 66), 0 gives 24, -1 gives
  // 65, -0x100 gives 66 and -2 gives 23, the pixel before the near edge.
  auto coordinate = [](int from, int to, int d) {
    if (d == -1) return to - 1;
    if (d == -0x100) return to;
    if (d == -2) return from - 1;
    return from + d;
  };
  for (const Button& b : kButtons) {
    for (const Probe& p : probes) {
      SCOPED_TRACE(std::to_string(b.number) + ": " + p.name);
      const int x = coordinate(b.hit.left, b.hit.right, p.dx);
      const int y = coordinate(b.hit.top, b.hit.bottom, p.dy);
      const List calls = Frame(x, y);
      const List draws = fakeengine::CallsWith("DrawLayer");
      if (p.inside) {
        EXPECT_EQ(scenario->menuHover, b.number);
        // The whole list is compared, so a second highlight in the same frame would fail too.
        EXPECT_EQ(draws, List{Highlight(b)});
      } else {
        // A probe just outside one button must not land on its neighbour. The narrowest gap,
        // between buttons 6 and 7, is x 371 and 372, just wide enough for the right-edge probe of
        // one and the left-edge probe of the other.
        EXPECT_EQ(scenario->menuHover, 0);
        EXPECT_TRUE(draws.empty()) << fakeengine::CallText();
      }
      EXPECT_EQ(Count(calls, "CreateSound"), 0) << "hovering alone makes no sound";
      EXPECT_EQ(game->mode, 3);
    }
  }
  Frame(700, 300);
  EXPECT_EQ(scenario->menuHover, 0) << "leaving the bar clears the hover";
}

// ---- Actions ----

TEST_F(WindowMenuTest, ALeftClickClearsTheInputPlaysTheClickOnceAndActs) {
  struct Case {
    const char* name;
    int button;
    uint8_t startMode, skip, autoOn;
    MenuState expected;  // from window 1, time panel 1, saved 0 0, opened 0, overlays 1
    bool replaysVoice;
  };
  // The expected values follow MenuState's order. The save row {9, 3, 0, 0, 0, 0, 1, 1, 0, 1}
  // reads: mode 9, return to 3, skip and auto off, window and panel hidden, both saved as shown,
  // not opened from the scene, overlays on.
  const Case cases[] = {
      {"skip", 1, 3, 0, 0, {3, 0, 1, 0, 1, 1, 0, 0, 0, 1}, false},
      {"skip ends auto", 1, 3, 0, 1, {3, 0, 1, 0, 1, 1, 0, 0, 0, 1}, false},
      {"auto", 2, 3, 0, 0, {3, 0, 0, 1, 1, 1, 0, 0, 0, 1}, false},
      {"auto ends skip", 2, 3, 1, 0, {3, 0, 0, 1, 1, 1, 0, 0, 0, 1}, false},
      {"quick save", 3, 3, 0, 0, {26, 3, 0, 0, 1, 1, 0, 0, 0, 1}, false},
      {"quick load", 4, 3, 0, 0, {27, 3, 0, 0, 1, 1, 0, 0, 0, 1}, false},
      {"save keeps and hides the window and the panel", 5, 3, 0, 0, {9, 3, 0, 0, 0, 0, 1, 1, 0, 1}, false},
      {"load from the scene", 6, 3, 0, 0, {10, 3, 0, 0, 1, 1, 0, 0, 1, 1}, false},
      {"configuration from the scene", 7, 3, 0, 0, {11, 3, 0, 0, 1, 1, 0, 0, 1, 1}, false},
      {"backlog", 8, 3, 0, 0, {13, 3, 0, 0, 1, 1, 0, 0, 0, 1}, false},
      {"exit", 9, 3, 0, 0, {12, 3, 0, 0, 1, 1, 0, 0, 0, 1}, false},
      {"voice", 10, 3, 0, 0, {3, 0, 0, 0, 1, 1, 0, 0, 0, 1}, true},
      {"hide", 11, 3, 0, 0, {3, 0, 0, 0, 1, 1, 0, 0, 0, 0}, false},
      {"save from the choices returns there", 5, 7, 0, 0, {9, 7, 0, 0, 0, 0, 1, 1, 0, 1}, false},
      {"backlog from the map returns there", 8, 6, 0, 0, {13, 6, 0, 0, 1, 1, 0, 0, 0, 1}, false},
      {"exit from the topics returns there", 9, 8, 0, 0, {12, 8, 0, 0, 1, 1, 0, 0, 0, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    game->mode = c.startMode;
    scenario->skipMode = c.skip;
    scenario->autoMode = c.autoOn;
    // A sound still on the system channel is replaced by the click.
    StartSoundChannel(&SystemSeChannel, SoundFolder::Se, "click", 0, kSeVolume);
    // Kept to ask the fake engine later whether the click destroyed this sound.
    SoundInstance* previous = SystemSeChannel->instance;
    ASSERT_NE(previous, nullptr);

    const Button& b = ButtonNumber(c.button);
    const List calls = Click(b);
    EXPECT_EQ(scenario->menuHover, c.button);
    EXPECT_EQ(Count(calls, Highlight(b)), 1);
    EXPECT_EQ(Stored().buttons.load(), 0) << "the click is consumed";
    // Both copies of the input must be cleared: a button left in the stored one would return with
    // the next latch, and one left in the latched copy would still be seen by later code in this
    // frame.
    EXPECT_EQ(Latched().left, 0);
    EXPECT_TRUE(fakeengine::IsDestroyed(previous));
    ExpectClickSound(calls);
    EXPECT_EQ(State(), c.expected);
    EXPECT_EQ(Count(calls, "CreateSound voice/"), c.replaysVoice ? 1 : 0);
    if (c.replaysVoice) {
      ASSERT_NE(VoiceChannel, nullptr);
      const std::string voice = fakeengine::NameOf(VoiceChannel->instance);
      EXPECT_EQ(Count(calls, "CreateSound voice/aoi_001.ogg -> " + voice), 1);
      // The name begins with "aoi", which belongs to group 0, so volume 11 is expected.
      EXPECT_EQ(Count(calls, "SetVolume " + voice + " " + std::to_string(kVoiceVolumes[0])), 1);
    }
    // The click acted once: the next frame sees no button held.
    if (game->mode == c.startMode) {
      const List next = Frame(Centre(b).x, Centre(b).y);
      EXPECT_EQ(Count(next, "CreateSound"), 0);
    }
  }
}

// ---- Buttons that do not react ----

TEST_F(WindowMenuTest, DisabledButtonsNeitherHighlightNorAct) {
  struct Case {
    const char* name;
    std::function<void(GameContext*, ScenarioContext*)> set;
    std::vector<int> disabled;
  };
  // Some rows fix which condition wins. The chat flag disables nothing in mode 7, and a replay in
  // the map disables only 3 to 6, not the map's own set 1, 2, 10 and 11. Skip, auto and a missing
  // voice do add to the replay's set.
  const Case cases[] = {
      {"a plain message", [](GameContext*, ScenarioContext*) {}, {}},
      {"scene replay", [](GameContext*, ScenarioContext* s) { s->replayMode = 1; }, {3, 4, 5, 6}},
      {"chat message", [](GameContext* g, ScenarioContext*) { g->chatMode = 1; }, {1, 2, 10, 11}},
      {"map", [](GameContext* g, ScenarioContext*) { g->mode = 6; }, {1, 2, 10, 11}},
      {"topics", [](GameContext* g, ScenarioContext*) { g->mode = 8; }, {1, 2, 10, 11}},
      {"choices", [](GameContext* g, ScenarioContext*) { g->mode = 7; }, {}},
      {"choices with the chat flag", [](GameContext* g, ScenarioContext*) { g->mode = 7; g->chatMode = 1; }, {}},
      {"replay in the map",
       [](GameContext* g, ScenarioContext* s) {
         s->replayMode = 1;
         g->mode = 6;
       },
       {3, 4, 5, 6}},
      {"skip on", [](GameContext*, ScenarioContext* s) { s->skipMode = 1; }, {1}},
      {"auto on", [](GameContext*, ScenarioContext* s) { s->autoMode = 1; }, {2}},
      {"no voice", [](GameContext*, ScenarioContext* s) { std::memset(s->voiceName, 0, 256); }, {10}},
      {"no quick save", [](GameContext*, ScenarioContext*) { std::remove(kQuickSaveFile); }, {4}},
      {"quick save unreadable",
       [](GameContext*, ScenarioContext*) {
         std::remove(kQuickSaveFile);
         // The file has to be removed first, since mkdir fails on a name already in use. The path
         // then still exists, so a check for mere existence would wrongly enable the button.
         mkdir(kQuickSaveFile, 0755);  // a folder of that name cannot be read as a file
       },
       {4}},
      {"replay with skip, auto and no voice",
       [](GameContext*, ScenarioContext* s) {
         s->replayMode = 1;
         s->skipMode = s->autoMode = 1;
         s->voiceName[0] = '\0';
       },
       {1, 2, 3, 4, 5, 6, 10}},
  };
  for (const Case& c : cases) {
    for (const Button& b : kButtons) {
      SCOPED_TRACE(std::string(c.name) + ", button " + std::to_string(b.number));
      Fresh();
      c.set(game.get(), scenario);
      // Taken after the row's changes, so the comparison shows only what the click did.
      const MenuState before = State();
      const bool disabled = std::find(c.disabled.begin(), c.disabled.end(), b.number) != c.disabled.end();
      const List calls = Click(b);
      if (disabled) {
        EXPECT_EQ(scenario->menuHover, 0);
        EXPECT_EQ(Count(calls, "DrawLayer"), 0) << fakeengine::CallText();
        EXPECT_EQ(Count(calls, "CreateSound"), 0);
        EXPECT_EQ(State(), before);
        EXPECT_EQ(Stored().buttons.load(), kButtonLeft) << "the click is left for others";
        // Holds only because Fresh leaves the channel empty; the row before may have played a
        // click on it.
        EXPECT_EQ(SystemSeChannel, nullptr);
      } else {
        EXPECT_EQ(scenario->menuHover, b.number);
        EXPECT_EQ(Count(calls, Highlight(b)), 1);
        ExpectClickSound(calls);
        EXPECT_EQ(Stored().buttons.load(), 0);
      }
    }
  }
}

TEST_F(WindowMenuTest, TheQuickSaveFileIsLookedForOnlyUnderThePointer) {
  struct Case {
    const char* name;
    int x, y;
    uint8_t replay;
    int opensPerFrame;
  };
  // A vector because the other ten buttons are added below. x 193 lies between button 3, which
  // ends at 190, and button 4, which starts at 196.
  std::vector<Case> cases = {
      {"nowhere near the bar", 400, 300, 0, 0},
      {"in the bar between buttons", 193, 580, 0, 0},
      {"over quick load in a replay", Centre(ButtonNumber(4)).x, Centre(ButtonNumber(4)).y, 1, 0},
      {"over quick load", Centre(ButtonNumber(4)).x, Centre(ButtonNumber(4)).y, 0, 1},
  };
  for (const Button& b : kButtons) {
    if (b.number != 4) cases.push_back({"over another button", Centre(b).x, Centre(b).y, 0, 0});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
    Fresh();
    scenario->replayMode = c.replay;
    // Made after Fresh, so that writing the quick save in SetUp is not counted as an access by the
    // menu.
    QuickSaveOpens watch(folder->Path("save"));
    int opens = 0;
    // Repeated frames show that the answer is not kept: over quick load the file is opened 30
    // times in 30 frames, elsewhere not once.
    for (int frame = 0; frame < 30; ++frame) {
      Frame(c.x, c.y);
      // Read after each frame rather than at the end, so a file held open into the next frame
      // shows up as an open without its close.
      const QuickSaveOpens::Counts counts = watch.Take();
      opens += counts.opens;
      EXPECT_EQ(counts.closes, counts.opens) << "closed at once";
      EXPECT_EQ(counts.writes, 0) << "opened for reading";
    }
    EXPECT_EQ(opens, 30 * c.opensPerFrame);
    EXPECT_EQ(folder->Read(kQuickSaveFile), std::vector<uint8_t>(64, 0x5A)) << "only read";
  }
}

// ---- Voice replay ----

TEST_F(WindowMenuTest, ReplayVoicePlaysTheNameOnceAtItsGroupsVolume) {
  struct Case {
    const char* name;      // the voice name (Shift-JIS)
    const char* recorded;  // as the fake engine records the path (UTF-8)
    int group;
  };
  // The first three letters pick the group whatever their case: aoi 0, kei 1, rin 2, tak 3. The
  // rest expect group 4: "ao" is too short, "aoj" differs in its third letter, and the last name
  // starts with a two-byte character.
  const Case cases[] = {
      {"aoi_001", "aoi_001", 0}, {"KEI_014", "KEI_014", 1}, {"Rin_203", "Rin_203", 2},
      {"tAk_9", "tAk_9", 3},     {"mob_001", "mob_001", 4}, {"ao", "ao", 4},
      {"aoj_001", "aoj_001", 4}, {"\x82\xA0oi_1", "\xE3\x81\x82oi_1", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recorded);
    Fresh();
    Settings.voiceOff = 1;  // the replay is asked for: the setting does not stop it
    fakeengine::PutSound(u"voice/aoi_000.ogg", 2000);
    // Volume 1 is none of the expected voice volumes, so a volume left over from the old sound
    // would be noticed.
    StartSoundChannel(&VoiceChannel, SoundFolder::Voice, "aoi_000", 0, 1);
    SoundChannel* oldChannel = VoiceChannel;
    SoundInstance* oldSound = oldChannel->instance;
    ASSERT_NE(oldSound, nullptr);
    // strcpy writes only up to the terminator, so the field is cleared first to leave no tail of
    // the name from SetUp.
    std::memset(scenario->voiceName, 0, sizeof(scenario->voiceName));
    std::strcpy(scenario->voiceName, c.name);

    fakeengine::ClearCalls();
    ReplayVoice(scenario);
    const List calls = fakeengine::Calls();
    const std::string old = fakeengine::NameOf(oldSound);
    EXPECT_TRUE(fakeengine::IsDestroyed(oldSound));
    ASSERT_NE(VoiceChannel, nullptr);
    // front() on an empty list is undefined, so the test stops here if nothing was recorded.
    ASSERT_FALSE(calls.empty());
    // The old sound ends before the new one begins.
    EXPECT_EQ(calls.front(), "Stop " + old) << fakeengine::CallText();
    EXPECT_EQ(Count(calls, "DestroySound " + old), 1);
    const List created = fakeengine::CallsWith("CreateSound voice/");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].rfind(std::string("CreateSound voice/") + c.recorded + ".ogg -> ", 0), 0u) << created[0];
    EXPECT_EQ(VoiceChannel->volume, kVoiceVolumes[c.group]);
  }
}

TEST_F(WindowMenuTest, ReplayVoiceOfAKnownSoundPlaysItOnceAndNothingWithoutAName) {
  fakeengine::PutSound(u"voice/Rin_203.ogg", 900);
  std::strcpy(scenario->voiceName, "Rin_203");
  fakeengine::ClearCalls();
  ReplayVoice(scenario);
  ASSERT_NE(VoiceChannel, nullptr);
  const std::string v = fakeengine::NameOf(VoiceChannel->instance);
  // Compares the complete record: the voice is created, played and set to group 2's volume, 33,
  // with no further call.
  EXPECT_EQ(fakeengine::Calls(), (List{"CreateSound voice/Rin_203.ogg -> " + v, "Play " + v + " 0",
                                       "SetVolume " + v + " " + std::to_string(kVoiceVolumes[2])}));

  // Without a name the playing voice is left alone.
  SoundChannel* channel = VoiceChannel;
  // The voice from the first half is still on its channel, so an empty record and the same channel
  // pointer show that it was neither stopped nor replaced.
  std::memset(scenario->voiceName, 0, sizeof(scenario->voiceName));
  fakeengine::ClearCalls();
  ReplayVoice(scenario);
  EXPECT_TRUE(fakeengine::Calls().empty()) << fakeengine::CallText();
  EXPECT_EQ(VoiceChannel, channel);
}

TEST_F(WindowMenuTest, AVoiceNameFillingItsWholeFieldIsReadNoFurther) {
  // Fills every byte and leaves no terminator, so the reader has to stop at the field's size by
  // itself.
  std::memset(scenario->voiceName, 'a', sizeof(scenario->voiceName));
  std::strcpy(scenario->seNames[0], "rain");  // the field that follows
  fakeengine::ClearCalls();
  ReplayVoice(scenario);
  // The path must hold exactly 256 letters; reading on into the next field would add "rain" and
  // make it 260. No such sound was put in the fake engine, so the creation is recorded as null.
  EXPECT_EQ(fakeengine::CallsWith("CreateSound"),
            List{"CreateSound voice/" + std::string(256, 'a') + ".ogg -> null"});
}

// ---- The screens the buttons open ----

TEST_F(WindowMenuTest, TheConfigurationBacklogAndExitMenuStayOpen) {
  struct Case {
    int button;
    uint8_t startMode;
    int screenMode;
    ScreenKind kind;
    bool stays;  // the screen is built: it keeps its mode after its first update
    uint8_t opened;
  };
  const Case cases[] = {
      {7, 3, 11, kScreenConfig, true, 1},
      {8, 3, 13, kScreenBacklog, true, 0},
      {9, 3, 12, kScreenExitMenu, true, 0},
      {7, 8, 11, kScreenConfig, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("button " + std::to_string(c.button) + " from mode " + std::to_string(c.startMode));
    Fresh();
    game->mode = c.startMode;
    // The window is shown and the panel hidden, so a screen that changed either flag or mixed them
    // up would fail the checks below.
    scenario->windowVisible = 1;
    scenario->timePanelVisible = 0;
    Click(ButtonNumber(c.button));
    // Stops here if the click did not switch the mode, because the dispatch below would then run
    // something else.
    ASSERT_EQ(game->mode, c.screenMode);
    EXPECT_EQ(game->returnMode, c.startMode);
    // Click runs the menu's update alone, so until this call no screen object has been made for
    // the new mode.
    UpdateMode();  // the frame's mode dispatch: the screen's object is made and its update runs
    EXPECT_EQ(game->mode, c.stays ? c.screenMode : c.startMode);
    EXPECT_EQ(ScreenObjectOf(c.kind) != nullptr, c.stays);
    EXPECT_EQ(scenario->windowVisible, 1);
    EXPECT_EQ(scenario->timePanelVisible, 0);
    EXPECT_EQ(scenario->openedFromScene, c.opened);
    // Done inside the loop so that no screen object or layer carries over into the next row. After
    // the last row TearDown calls it again with nothing left to free.
    FreeAllScreenObjects();
    // The loop variable is a reference, so the address passed is that of the slot itself and not
    // of a copy.
    for (Layer*& slot : LayerSlots) DestroyLayerPointer(&slot);
  }
}

}  // namespace
