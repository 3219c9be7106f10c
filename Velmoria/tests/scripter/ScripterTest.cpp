// The scripter thread and frame loop with the test script and sound modules,
// in-process, on the platform's virtual clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <winport_test.h>

#include "FixtureLayer.h"
#include "ScriptFixture.h"
#include "TestFrameBuffer.h"
#include "Velmoria.h"
#include "display/DisplayState.h"
#include "scripter/Scripter.h"
#include "velmoria/Services.h"

namespace {

// The test layer modules, named from the default plug-in folder.
constexpr const WCHAR* kTestLayer = u"../layermodules/TestLayer";
// Only ExceptionsStayInsideTheExports uses this one: CreateLayer must turn the exception it raises
// into a report and a null result.
constexpr const WCHAR* kThrowingLayer = u"../layermodules/ThrowingLayer";

// The frame buffer the engine makes: a built-in screen layer.
TestFrameBuffer* LastMade = nullptr;
// Each new frame buffer is handed the address of this flag, so a test can still ask about the
// destruction when LastMade no longer points at a live object.
bool LastMadeDestroyed = false;
bool MakeScreenLayer = true;
// The engine owns and destroys what this returns; LastMade only observes it. MakeScreenLayer is
// read at the moment of the call, so a test has to set it before InitializeScripter or
// CreateFrameBuffer.
FrameBuffer* MakeTestFrameBuffer(int bufferingMode) {
  LastMade = new TestFrameBuffer(bufferingMode);
  LastMade->screenModule = u"";
  LastMade->makeScreenLayer = MakeScreenLayer;
  LastMadeDestroyed = false;
  LastMade->destroyed = &LastMadeDestroyed;
  return LastMade;
}

// Every report of the engine.
std::vector<std::u16string> Reports;
// Joins source and text with a colon, so that one search string can cover both. A null pointer
// counts as empty text.
int RecordingCatcher(const WCHAR* source, const WCHAR* text) {
  Reports.push_back(std::u16string(source ? source : u"") + u":" + (text ? text : u""));
  return 0;
}
// A plain substring search over all reports since the last Reports.clear(): a short part such as
// "50" also matches inside a longer number.
bool Reported(const std::u16string& part) {
  for (const std::u16string& report : Reports) {
    if (report.find(part) != std::u16string::npos) return true;
  }
  return false;
}

int DestroyMessages = 0;


// A window procedure runs on the thread that owns the window, here the test's, so a test calls
// Pump before it reads DestroyMessages.
LRESULT CALLBACK TestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    ++DestroyMessages;
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

std::vector<std::string> Lines(const char* text) {
  std::vector<std::string> lines;
  std::istringstream in(text ? text : "");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The recorded lines without the per-frame ones.
std::vector<std::string> Calls(const char* text) {
  std::vector<std::string> calls;
  for (const std::string& line : Lines(text)) {
    // Searching backwards from position 0 can match only at position 0, which makes rfind a test
    // for a prefix.
    if (line.rfind("UpdateFrame ", 0) != 0 && line.rfind("Root ", 0) != 0) calls.push_back(line);
  }
  return calls;
}

std::vector<uint32_t> FrameTimes(const char* text) {
  std::vector<uint32_t> times;
  for (const std::string& line : Lines(text)) {
    // "UpdateFrame " is 12 characters long, so the rest of the line is the time: "UpdateFrame
    // 1033" gives 1033.
    if (line.rfind("UpdateFrame ", 0) == 0) times.push_back(std::stoul(line.substr(12)));
  }
  return times;
}

// Counts the scripter thread's reports (other parts of the engine may report
// their own troubles, such as a frame buffer the test window cannot have).
int Caught = 0;
std::u16string CaughtText;
int CountingCatcher(const WCHAR* source, const WCHAR* text) {
  // The null check has to come first, because a string must not be built from a null pointer.
  if (source == nullptr || std::u16string(source) != u"Velmoria.Velmoria.Thread") return 0;
  ++Caught;
  CaughtText = text;
  return 0;
}

// Runs first: the module names as the engine starts with them.
TEST(ScripterDefaults, ModuleNamesAndRate) {
  // These values hold only while no other test has run in the process: ScripterTest changes both
  // module names and does not put them back. A shuffled run would break this test.
  EXPECT_EQ(std::u16string(GetScripterModule()), u"ossik.dll");
  EXPECT_EQ(std::u16string(GetSoundModule()), u"corvane.dll");
  EXPECT_EQ(GetMaxFPS(), 30);
}

TEST(ScripterConfig, ModuleNamesKeepAtMost259Characters) {
  struct Case {
    int (*set)(const WCHAR*);
    const WCHAR* (*get)();
  } cases[] = {{&SetScripterModule, &GetScripterModule}, {&SetSoundModule, &GetSoundModule}};
  for (const Case& c : cases) {
    // Copied into a string, because the name is needed again at the end, after other names have
    // been stored.
    const std::u16string saved = c.get();
    const std::u16string longName(300, u'n');
    // A name that is too long is cut and still stored; the nonzero result is the only sign of it.
    // Of 300 characters the first 259 remain, while a name of exactly 259 fits and gives 0.
    EXPECT_NE(c.set(longName.c_str()), 0);
    EXPECT_EQ(std::u16string(c.get()), longName.substr(0, 259));
    EXPECT_EQ(c.set(std::u16string(259, u'm').c_str()), 0);
    EXPECT_NE(c.set(nullptr), 0);
    EXPECT_EQ(std::u16string(c.get()), std::u16string(259, u'm')) << "null is ignored";
    EXPECT_EQ(c.set(saved.c_str()), 0);
  }
}

// Gives each test its modules, a window of its own and an initialised display, but no running
// scripter. A test calls Configure, then InitializeScripter, and then follows the script through
// the log and counters that the script module exports. Both the engine and the test use the same
// loaded module, which is how the test sees what the scripter thread did.
class ScripterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WinportTestReset();
    // On the virtual clock the frame times in the log are exact numbers, however busy the machine
    // is. The sleeps of std::this_thread still take real time.
    WinportTestSetVirtualClock(true, 1000);
    DestroyMessages = 0;
    Caught = 0;

    // This reference keeps the module loaded after the engine has let go of it, so the log and the
    // counters can be read after TerminateScripter.
    fixture_ = LoadLibraryW(u"./plugin/ScriptFixture.dll");
    ASSERT_NE(fixture_, nullptr);
    configure_ = Proc<FixtureConfigureProc>(fixture_, "FixtureConfigure");
    log_ = Proc<FixtureLogProc>(fixture_, "FixtureLog");
    updateCount_ = Proc<FixtureCountProc>(fixture_, "FixtureUpdateCount");
    terminateCount_ = Proc<FixtureCountProc>(fixture_, "FixtureTerminateCount");
    waitTerminated_ = Proc<FixtureWaitTerminatedProc>(fixture_, "FixtureWaitTerminated");
    waitBlocked_ = Proc<FixtureWaitBlockedProc>(fixture_, "FixtureWaitBlocked");
    release_ = Proc<FixtureReleaseProc>(fixture_, "FixtureRelease");
    ASSERT_TRUE(configure_ && log_ && updateCount_ && terminateCount_ && waitTerminated_ &&
                waitBlocked_ && release_);

    sound_ = LoadLibraryW(u"./plugin/SoundFixture.dll");
    ASSERT_NE(sound_, nullptr);

    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &TestWindowProc;
    windowClass.lpszClassName = u"ScripterTestWindow";
    ASSERT_NE(RegisterClassExW(&windowClass), 0);
    RECT outer{0, 0, 800, 600};
    // Turns the wanted client area of 800x600 into the outer size with caption and borders. Left
    // and top become negative, hence the differences in the call below.
    AdjustWindowRectEx(&outer, WS_CAPTION, FALSE, 0);
    window_ = CreateWindowExW(0, u"ScripterTestWindow", u"scripter test", WS_CAPTION, 0, 0,
                              outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    MSG peeked;
    PeekMessageW(&peeked, nullptr, 0, 0, PM_NOREMOVE);  // this thread's queue exists from here

    ASSERT_EQ(SetScripterModule(u"ScriptFixture.dll"), 0);
    ASSERT_EQ(SetSoundModule(u"SoundFixture.dll"), 0);
    LastMade = nullptr;
    MakeScreenLayer = true;
    Reports.clear();
    // The factory and the layer module have to be set before InitializeScripter, which makes the
    // frame buffer and the layers.
    SetFrameBufferFactory(&MakeTestFrameBuffer);
    ASSERT_EQ(SetLayerModule(kTestLayer), 0);  // the overlay is a test layer
    InitializeDesplay(window_, kBufferingGDI);
  }

  void TearDown() override {
    // The order matters. A script blocked in UpdateFrame is released first, or TerminateScripter
    // would wait until its time-out; the display goes after the thread that draws on it, and the
    // modules go last. TearDown also runs when an assertion in SetUp failed, so the pointers may
    // still be null.
    if (release_) release_();
    Exit();
    TerminateScripter();
    TerminateDesplay();
    SetFrameBufferFactory(nullptr);
    // Undoes the short time-out of AThreadThatWillNotStopKeepsWhatItUses, which would otherwise
    // stay in force for later tests.
    SetThreadJoinTimeout(kThreadJoinTimeoutMs);
    SetErrorCatcher(nullptr);
    WinportTestSetVirtualClock(false);
    if (sound_) FreeLibrary(sound_);
    if (fixture_) FreeLibrary(fixture_);
  }

  template <typename T>
  static T Proc(HMODULE module, const char* name) {
    // Gives null when the module has no such export, so the caller checks the result unless the
    // export is known to exist.
    return EntryPointCast<T>(GetProcAddress(module, name));
  }

  // A 0 in one of the frame arguments switches that behaviour off. Configure(1, 5) ends the game
  // in the fifth pass, Configure(1, 0, 2) blocks in the second until release_, and Configure(1, 0,
  // 0, 3) calls TerminateScripter from inside the third. An initializeResult of 0 makes the script
  // refuse to start.
  void Configure(int initializeResult, int framesBeforeEnd, int blockFrame = 0,
                 int terminateFrame = 0) {
    ScriptFixtureConfig config = {initializeResult, framesBeforeEnd, blockFrame, terminateFrame};
    configure_(&config);
  }

  // Pumps this thread's queue; returns the number of messages handled.
  int Pump() {
    int handled = 0;
    MSG message;
    // Does not wait: the loop ends as soon as the queue is empty. Messages sent from another
    // thread are delivered inside PeekMessageW and are not in the count.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
      ++handled;
    }
    return handled;
  }

  // The count is the total so far, not the number of new passes. Gives up after 2000 sleeps of 5
  // ms, about ten seconds of real time.
  bool WaitForUpdates(int count) {
    for (int i = 0; i < 2000; ++i) {
      if (updateCount_() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  int SoundCount(const char* name) { return Proc<int (*)()>(sound_, name)(); }

  // The statistics of the test layer module.
  FixtureStats* LayerStats() {
    HMODULE module = LoadLibraryW(u"./plugin/../layermodules/TestLayer.dll");
    if (module == nullptr) return nullptr;
    // The kept handle holds the module in memory, so the returned pointer stays valid when the
    // engine drops its last layer.
    pinned_.push_back(module);
    return Proc<GetFixtureStatsProc>(module, "GetFixtureStats")();
  }
  std::vector<HMODULE> pinned_;

  HMODULE fixture_ = nullptr;
  HMODULE sound_ = nullptr;
  HWND window_ = nullptr;
  FixtureConfigureProc configure_ = nullptr;
  FixtureLogProc log_ = nullptr;
  FixtureCountProc updateCount_ = nullptr;
  FixtureCountProc terminateCount_ = nullptr;
  FixtureWaitTerminatedProc waitTerminated_ = nullptr;
  FixtureWaitBlockedProc waitBlocked_ = nullptr;
  FixtureReleaseProc release_ = nullptr;
};

TEST_F(ScripterTest, RunsPacedFramesUntilUpdateFrameEndsThenCleansUp) {
  Configure(1, 5);
  SetMaxFPS(30);
  ASSERT_EQ(InitializeScripter(7), 1);
  // Waits for the script to end by itself first; an earlier TerminateScripter could cut the five
  // passes short.
  ASSERT_EQ(waitTerminated_(10000), 1);
  TerminateScripter();

  // The last pass completed (it was paced too), then the tail ran once.
  EXPECT_EQ(Calls(log_()), (std::vector<std::string>{"Initialize 7", "End", "Terminate"}));
  const std::vector<uint32_t> times = FrameTimes(log_());
  ASSERT_EQ(times.size(), 5u);
  std::vector<uint32_t> lengths;
  for (size_t i = 1; i < times.size(); ++i) lengths.push_back(times[i] - times[i - 1]);
  // 1000 / 30 is 33 with a remainder of 10. After three frames the remainders make 30, one whole
  // millisecond, and the fourth frame takes it.
  EXPECT_EQ(lengths, (std::vector<uint32_t>{33, 33, 33, 34}));

  EXPECT_EQ(SoundCount("SoundFixtureInitializeCount"), 1);
  EXPECT_EQ(SoundCount("SoundFixtureTerminateCount"), 1);
  EXPECT_EQ(Proc<HWND (*)()>(sound_, "SoundFixtureWindow")(), window_);

  Pump();
  EXPECT_EQ(DestroyMessages, 1) << "exactly one WM_DESTROY";
  // The script module is unbound: input goes nowhere.
  EXPECT_EQ(MouseMove(1, 1), 0);
  EXPECT_EQ(Exit(), 0);
}

TEST_F(ScripterTest, FrameLengthsAt240FramesASecond) {
  Configure(1, 13);
  SetMaxFPS(240);
  ASSERT_EQ(InitializeScripter(0), 1);
  ASSERT_EQ(waitTerminated_(10000), 1);
  const std::vector<uint32_t> times = FrameTimes(log_());
  ASSERT_EQ(times.size(), 13u);
  std::vector<uint32_t> lengths;
  for (size_t i = 1; i < times.size(); ++i) lengths.push_back(times[i] - times[i - 1]);
  // 1000 / 240 is 4 with a remainder of 40. Six frames gather 240, one whole millisecond, so the
  // seventh lasts 5; the next long one would be the thirteenth, and 13 passes give only 12
  // lengths.
  EXPECT_EQ(lengths, (std::vector<uint32_t>{4, 4, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4}));
}

TEST_F(ScripterTest, ForwardsInputInOrderWithFrameCoordinatesAndKeyMasks) {
  // Full screen, fitted on the 1920x1080 desktop: the 800x600 frame is
  // shown at (240, 0, 1680, 1080), 1.8 display pixels a frame pixel.
  SetWindowMode(kFullScreen);
  SetEnlargeMode(kEnlargeFit);
  Configure(1, 0);
  ASSERT_EQ(InitializeScripter(0), 1);
  RECT mapped{};
  GetMappedFrameRect(&mapped);
  // The height sets the scale: 1080 / 600 = 1.8. The width becomes 800 * 1.8 = 1440, and the
  // remaining 480 pixels are split into 240 on each side.
  ASSERT_EQ(mapped.left, 240);
  ASSERT_EQ(mapped.right, 1680);

  EXPECT_EQ(MouseMove(100, 200), 1);
  EXPECT_EQ(MouseDown(MK_LBUTTON, 110, 210), 1);
  EXPECT_EQ(MouseUp(0, 110, 210), 1);
  EXPECT_EQ(MouseWheel(-120), 1);
  EXPECT_EQ(KeyDown('A'), 1);
  EXPECT_EQ(KeyUp('A'), 1);

  // Shift and Control also report the button and modifier mask through
  // OnMouseDown, at the last position, before the key itself.
  WinportTestKeyDown(window_, VK_SHIFT);
  // GetKeyState follows the messages this thread has taken from its queue, so the key counts as
  // down only after pumping.
  Pump();
  ASSERT_NE(GetKeyState(VK_SHIFT) & 0x8000, 0);
  EXPECT_EQ(KeyDown(VK_SHIFT), 1);
  WinportTestKeyUp(window_, VK_SHIFT);
  Pump();
  EXPECT_EQ(KeyUp(VK_SHIFT), 1);
  WinportTestKeyDown(window_, VK_CONTROL);
  // This click goes to the window and not through MouseDown, so the last position stays at -72,
  // 116. The mask reported next is MK_CONTROL (8) plus MK_RBUTTON (2), which is 10.
  WinportTestMouseButton(window_, VK_RBUTTON, true, 1, 1);
  Pump();
  EXPECT_EQ(KeyDown(VK_CONTROL), 1);

  EXPECT_EQ(Exit(), 1);
  ASSERT_EQ(waitTerminated_(10000), 1);

  const std::vector<std::string> expected = {
      "Initialize 0",
      // x: 800 * (100 - 240) / 1440 = -77.8, y: 600 * 200 / 1080 = 111.1,
      // both truncated toward zero.
      "OnMouseMove -77 111",
      // 800 * (110 - 240) / 1440 = -72.2, 600 * 210 / 1080 = 116.7
      "OnMouseDown 1 -72 116",
      "OnMouseUp 0 -72 116",
      "OnMouseWheel -120",
      "OnKeyDown 65",
      "OnKeyUp 65",
      "OnMouseDown 4 -72 116",  // at the last position
      "OnKeyDown 16",
      "OnMouseDown 0 -72 116",
      "OnKeyUp 16",
      "OnMouseDown 10 -72 116",
      "OnKeyDown 17",
      "OnExit",
      "End",
      "Terminate",
  };
  EXPECT_EQ(Calls(log_()), expected);
}

TEST_F(ScripterTest, WithoutUpdateFrameTheFirstPassEndsTheGame) {
  HMODULE module = LoadLibraryW(u"./plugin/ScriptFixtureNoUpdate.dll");
  ASSERT_NE(module, nullptr);
  auto waitTerminated = Proc<FixtureWaitTerminatedProc>(module, "FixtureWaitTerminated");
  auto log = Proc<FixtureLogProc>(module, "FixtureLog");
  // Guards the premise of the test: with an UpdateFrame export the result below would mean
  // nothing.
  ASSERT_EQ(GetProcAddress(module, "UpdateFrame"), nullptr);
  SetScripterModule(u"ScriptFixtureNoUpdate.dll");
  ASSERT_EQ(InitializeScripter(0), 1);
  ASSERT_EQ(waitTerminated(10000), 1);
  TerminateScripter();
  EXPECT_EQ(Calls(log()), (std::vector<std::string>{"Initialize 0", "Terminate"}));
  Pump();
  EXPECT_EQ(DestroyMessages, 1);
  FreeLibrary(module);
}

TEST_F(ScripterTest, MissingScriptModuleStartsNothing) {
  SetScripterModule(u"NoSuchScript.dll");
  EXPECT_EQ(InitializeScripter(0), 0);
  EXPECT_EQ(MouseDown(1, 2, 3), 0);
  EXPECT_EQ(MouseMove(2, 3), 0);
  EXPECT_EQ(MouseWheel(120), 0);
  EXPECT_EQ(KeyDown('A'), 0);
  EXPECT_EQ(KeyUp('A'), 0);
  EXPECT_EQ(Exit(), 0);
  // The missing script is noticed before the sound module is initialised.
  EXPECT_EQ(SoundCount("SoundFixtureInitializeCount"), 0);
}

TEST_F(ScripterTest, FailedInitializeKeepsTheModuleButRunsNoThread) {
  Configure(0, 0);
  EXPECT_EQ(InitializeScripter(0), 0);
  // There is no event for a thread that must not exist, so this gives a wrongly started one time
  // to make a pass.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(updateCount_(), 0);
  EXPECT_EQ(Calls(log_()), (std::vector<std::string>{"Initialize 0"}));
  EXPECT_EQ(MouseMove(5, 5), 1) << "the module stays loaded";
}

TEST_F(ScripterTest, AFailedThreadStartIsReported) {
  Configure(1, 0);
  // The script's Initialize succeeds here, so the 0 below comes from the thread alone.
  WinportTestFailNext("CreateThread");
  EXPECT_EQ(InitializeScripter(0), 0);
  EXPECT_EQ(updateCount_(), 0);
}

TEST_F(ScripterTest, ShutDownWaitIsBoundedAndReported) {
  Configure(1, 0, 2);
  ASSERT_EQ(InitializeScripter(0), 1);
  // Without this wait TerminateScripter could arrive before the second pass, and the thread would
  // stop normally instead of getting stuck.
  ASSERT_EQ(waitBlocked_(10000), 1);

  SetErrorCatcher(&CountingCatcher);
  TerminateScripter();  // the thread is stuck inside UpdateFrame
  EXPECT_EQ(Caught, 1);
  EXPECT_NE(CaughtText.find(u"5000"), std::u16string::npos);
  EXPECT_EQ(MouseMove(1, 1), 1) << "the module is not pulled from under the thread";

  // No second request is needed: the thread remembers the one from the timed-out call and leaves
  // its loop once UpdateFrame returns. The next TerminateScripter then finds it ended, unloads the
  // module and reports nothing.
  release_();
  ASSERT_EQ(waitTerminated_(10000), 1);
  TerminateScripter();
  EXPECT_EQ(Caught, 1);
  EXPECT_EQ(MouseMove(1, 1), 0);
}

TEST_F(ScripterTest, TerminateFromInsideTheFrameEndsTheLoopWithoutWaitingOnItself) {
  Configure(1, 0, 0, 3);
  SetErrorCatcher(&CountingCatcher);
  ASSERT_EQ(InitializeScripter(0), 1);
  ASSERT_EQ(waitTerminated_(10000), 1);
  // A thread that waited for its own end could only run into the time-out, which would show up
  // here as a report.
  EXPECT_EQ(Caught, 0) << "no timed-out wait";
  EXPECT_EQ(updateCount_(), 3) << "the pass that asked was the last";
  EXPECT_EQ(Calls(log_()),
            (std::vector<std::string>{"Initialize 0", "TerminateScripter returned", "Terminate"}));
  TerminateScripter();
  EXPECT_EQ(MouseMove(1, 1), 0);
}

TEST_F(ScripterTest, RestartStopsTheRunningThreadAndReusesTheModule) {
  Configure(1, 0);
  ASSERT_EQ(InitializeScripter(1), 1);
  ASSERT_TRUE(WaitForUpdates(2));
  ASSERT_EQ(InitializeScripter(2), 1);
  EXPECT_EQ(terminateCount_(), 1) << "the first thread ended before the second start";
  // The target is relative to the current count, because passes of the first thread may be
  // included in it.
  ASSERT_TRUE(WaitForUpdates(updateCount_() + 2));
  EXPECT_EQ(Exit(), 1);
  ASSERT_TRUE(waitTerminated_(10000));
  // The wait above may already be satisfied by the first thread's end, so the second Terminate is
  // awaited by its count.
  for (int i = 0; i < 2000 && terminateCount_() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(Calls(log_()), (std::vector<std::string>{"Initialize 1", "Terminate", "Initialize 2",
                                                      "OnExit", "End", "Terminate"}));
}

TEST_F(ScripterTest, SoundFrontEndNeedsTheLoadedModule) {
  EXPECT_EQ(CreateSound(u"voice/a.ogg"), nullptr) << "before the scripter thread";
  EXPECT_EQ(DestroySound(nullptr), 0);
  Configure(1, 0);
  ASSERT_EQ(InitializeScripter(0), 1);
  // The sound module is ready once the scripter thread has made a pass; right after
  // InitializeScripter it may not be.
  ASSERT_TRUE(WaitForUpdates(1));
  SoundInstance* sound = CreateSound(u"voice/a.ogg");
  EXPECT_NE(sound, nullptr);
  EXPECT_EQ(DestroySound(sound), 1);
}

TEST_F(ScripterTest, EachPassRunsTheScriptUnderTheRootLayerLockAndPresents) {
  FixtureStats* stats = LayerStats();
  ASSERT_NE(stats, nullptr);
  // A copy, not a reference: the counters run on while the module stays loaded, so only the
  // differences belong to this test.
  const FixtureStats before = *stats;
  Configure(1, 5);
  ASSERT_EQ(InitializeScripter(0), 1);
  ASSERT_EQ(waitTerminated_(10000), 1);
  ASSERT_NE(LastMade, nullptr);
  EXPECT_EQ(updateCount_(), 5);
  auto lockedUpdates = Proc<FixtureCountProc>(fixture_, "FixtureLockedUpdateCount");
  ASSERT_NE(lockedUpdates, nullptr);
  EXPECT_EQ(lockedUpdates(), 5) << "UpdateFrame runs inside the root-layer lock";
  EXPECT_EQ(LastMade->beginDraws, 5);
  EXPECT_EQ(LastMade->endDraws, 5);
  // One present a pass, the last one (UpdateFrame returned 0) included,
  // each under the root-layer lock.
  EXPECT_EQ(LastMade->presents, 5);
  EXPECT_EQ(LastMade->presentsUnderRootLock, 5);

  // The overlay layer, the only layer the thread makes, is made and
  // destroyed under the root-layer lock (the window thread walks the live
  // layers under it). The margin layer is made by CreateFrameBuffer.
  EXPECT_EQ(stats->instantiations - before.instantiations, 2);
  EXPECT_EQ(stats->instantiationsUnderRootLock - before.instantiationsUnderRootLock, 1);
  EXPECT_EQ(stats->releasesUnderRootLock - before.releasesUnderRootLock, 1);
}

TEST_F(ScripterTest, WithoutARootLayerTheGameDoesNotStart) {
  struct Case {
    const char* what;
    FrameBufferFactory factory;
    bool screenLayer;
  } cases[] = {{"no back end", [](int) -> FrameBuffer* { return nullptr; }, true},
               {"no screen layer", &MakeTestFrameBuffer, false}};
  // Both cases leave the engine without a root layer, one with no frame buffer at all and one with
  // a frame buffer that has no screen layer. InitializeScripter must stop before it calls the
  // script.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reports.clear();
    SetErrorCatcher(&RecordingCatcher);
    SetFrameBufferFactory(c.factory);
    MakeScreenLayer = c.screenLayer;
    Configure(1, 0);
    EXPECT_EQ(InitializeScripter(0), 0);
    EXPECT_EQ(GetRootLayerInternal(), nullptr);
    EXPECT_TRUE(Reported(u"Velmoria.Velmoria.ScripterModule:ルートレイヤーがありません"));
    EXPECT_EQ(Calls(log_()), std::vector<std::string>{}) << "the script was not initialised";
    EXPECT_EQ(updateCount_(), 0);
    EXPECT_EQ(MouseMove(1, 1), 0) << "no input reaches a script that never started";
  }
}

TEST_F(ScripterTest, AThreadThatWillNotStopKeepsWhatItUses) {
  SetThreadJoinTimeout(50);
  Configure(1, 0, 2);
  ASSERT_EQ(InitializeScripter(0), 1);
  ASSERT_EQ(waitBlocked_(10000), 1);
  TestFrameBuffer* frameBuffer = LastMade;
  ASSERT_NE(frameBuffer, nullptr);

  SetErrorCatcher(&RecordingCatcher);
  TerminateScripter();  // stuck inside UpdateFrame: the join runs out
  EXPECT_TRUE(Reported(u"50"));
  EXPECT_TRUE(Reported(u"Velmoria.Velmoria.ScripterModule:スクリプタスレッドが終了しません"));
  // The rest of the shut-down leaves the frame buffer and its layers alone.
  EXPECT_EQ(ReleaseFrameBuffer(), 0);
  TerminateDesplay();
  EXPECT_FALSE(LastMadeDestroyed);
  EXPECT_EQ(GetActiveFrameBufferInternal(), frameBuffer);
  EXPECT_NE(GetRootLayerInternal(), nullptr);
  EXPECT_EQ(MouseMove(1, 1), 1) << "the script module stays loaded";

  // The thread finishes its pass (it was asked to stop) with the frame
  // buffer it had, presenting into it.
  const int presents = frameBuffer->presents;
  release_();
  ASSERT_EQ(waitTerminated_(10000), 1);
  EXPECT_EQ(frameBuffer->presents, presents + 1);

  // Once it has ended, shutting down frees everything.
  TerminateScripter();
  // Asks the flag and not the object: from here on frameBuffer and LastMade dangle.
  EXPECT_TRUE(LastMadeDestroyed);
  EXPECT_EQ(GetActiveFrameBufferInternal(), nullptr);
  EXPECT_EQ(MouseMove(1, 1), 0);
}

TEST_F(ScripterTest, ExceptionsStayInsideTheExports) {
  Configure(1, 0);
  ASSERT_EQ(InitializeScripter(0), 1);
  // The first pass shows that the sound module is loaded; without it CreateSound would return null
  // for another reason and nothing would be thrown.
  ASSERT_TRUE(WaitForUpdates(1));
  SetErrorCatcher(&RecordingCatcher);
  Proc<FixtureThrowFromInputProc>(fixture_, "FixtureThrowFromInput")(1);

  // Each export reached something that throws: it reports and returns its
  // failure value.
  struct Case {
    const char* name;
    intptr_t (*call)();
    intptr_t failure;
  } cases[] = {
      {"MouseDown", [] { return intptr_t{MouseDown(1, 2, 3)}; }, 0},
      {"MouseUp", [] { return intptr_t{MouseUp(1, 2, 3)}; }, 0},
      {"MouseMove", [] { return intptr_t{MouseMove(2, 3)}; }, 0},
      {"MouseWheel", [] { return intptr_t{MouseWheel(120)}; }, 0},
      {"KeyDown", [] { return intptr_t{KeyDown('A')}; }, 0},
      {"KeyUp", [] { return intptr_t{KeyUp('A')}; }, 0},
      {"CreateSound", [] { return reinterpret_cast<intptr_t>(CreateSound(u"throw")); }, 0},
      {"CreateLayer",
       [] { return reinterpret_cast<intptr_t>(CreateLayer(kThrowingLayer, 0, 0, 8, 8)); }, 0},
  };
  for (const Case& c : cases) {
    Reports.clear();
    // Starts at a value no case expects, so a call that never assigns its result cannot pass as a
    // failure value of 0.
    intptr_t result = -1;
    EXPECT_NO_THROW(result = c.call()) << c.name;
    EXPECT_EQ(result, c.failure) << c.name;
    EXPECT_TRUE(Reported(std::u16string(c.name, c.name + std::strlen(c.name)) + u": 例外"))
        << c.name;
  }

  // A back end that throws while presenting.
  Proc<FixtureThrowFromInputProc>(fixture_, "FixtureThrowFromInput")(0);
  EXPECT_EQ(Exit(), 1);
  ASSERT_EQ(waitTerminated_(10000), 1);
  TerminateScripter();  // the thread is gone; a frame buffer is made anew below
  ASSERT_EQ(CreateFrameBuffer(), 1);
  LastMade->throwOnPresent = true;
  Reports.clear();
  int presented = -1;
  EXPECT_NO_THROW(presented = UpdateFrameBuffer());
  EXPECT_EQ(presented, 0);
  EXPECT_TRUE(Reported(u"UpdateFrameBuffer: 例外"));
  // An Owner of -1 means that no thread holds the lock. If the exception left it held, other
  // threads would wait for it for ever.
  EXPECT_EQ(GetRootLayerLock()->Owner(), -1) << "the lock was let go";
}

TEST(ScripterConfig, MaxFpsZeroIsRefused) {
  const DWORD base = SetMaxFPS(60);
  EXPECT_EQ(GetMaxFPS(), 60);
  // The refused call returns the same value as the accepted one, so the refusal shows only in the
  // unchanged rate.
  EXPECT_EQ(SetMaxFPS(0), base);
  EXPECT_EQ(GetMaxFPS(), 60);
  SetMaxFPS(30);
}

}  // namespace
