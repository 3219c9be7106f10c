/*
 * Exercises the engine's error reporting, its recursive lock and guard, and its module loader
 * through their public calls. The error tests send formatted messages through ThrowErrorMessage
 * and look at what reaches the installed catcher or the debug output. That catcher is global to
 * the process, so the fixture saves it and puts it back around each test. The lock tests use a
 * second thread to show when the lock is really free, and the loader tests need the fixture module
 * under the working directory.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include <winport_test.h>

#include "Velmoria.h"
#include "velmoria/Services.h"

namespace {

struct Caught {
  int calls = 0;
  std::u16string source;
  std::u16string text;
};
// Global because a catcher is a plain function pointer and can carry no state; SetUp clears it
// before each test.
Caught LastCaught;

// Copies both strings, with null taken as empty, so they can be checked after the call. The result
// 42 is unlike the 0 seen without a catcher, which shows that it was passed through.
int RecordingCatcher(const WCHAR* source, const WCHAR* text) {
  ++LastCaught.calls;
  LastCaught.source = source ? source : u"";
  LastCaught.text = text ? text : u"";
  return 42;
}

// Restoring the saved catcher matters to the default-catcher tests, which install none themselves
// and would otherwise depend on the order of the tests.
class ErrorCatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WinportTestReset();
    saved_ = GetErrorCatcher();
    LastCaught = Caught{};
  }
  void TearDown() override { SetErrorCatcher(saved_); }
  ErrorCatcher saved_ = nullptr;
};

TEST_F(ErrorCatcherTest, FormatsAndPassesTheCatchersResult) {
  EXPECT_EQ(SetErrorCatcher(&RecordingCatcher), &RecordingCatcher);
  EXPECT_EQ(GetErrorCatcher(), &RecordingCatcher);
  EXPECT_EQ(ThrowErrorMessage(u"Velmoria.Velmoria.Test", u"%s hr=%08x n=%d", u"失敗", 0x8876086Cu, -7), 42);
  EXPECT_EQ(LastCaught.calls, 1);
  EXPECT_EQ(LastCaught.source, u"Velmoria.Velmoria.Test");
  EXPECT_EQ(LastCaught.text, u"失敗 hr=8876086c n=-7");
}

TEST_F(ErrorCatcherTest, WithoutCatcherNothingIsReported) {
  SetErrorCatcher(nullptr);
  EXPECT_EQ(GetErrorCatcher(), nullptr);
  WinportTestClearDebugOutput();
  EXPECT_EQ(ThrowErrorMessage(u"src", u"text %d", 1), 0);
  EXPECT_EQ(WinportTestDebugOutput(), u"");
}

// Throws an int, so a handler for std::exception alone would not stop it.
int ThrowingCatcher(const WCHAR*, const WCHAR*) { throw 7; }

TEST_F(ErrorCatcherTest, ACatcherThatThrowsDoesNotThrowThroughTheEngine) {
  SetErrorCatcher(&ThrowingCatcher);
  // Starts at -1 so that the expected 0 can only come from the call.
  int result = -1;
  EXPECT_NO_THROW(result = ThrowErrorMessage(u"src", u"text %d", 1));
  EXPECT_EQ(result, 0);
}

TEST_F(ErrorCatcherTest, LongMessagesAreCutTo1023Characters) {
  SetErrorCatcher(&RecordingCatcher);
  std::u16string longText(3000, u'x');
  ThrowErrorMessage(u"src", u"%s", longText.c_str());
  EXPECT_EQ(LastCaught.text.size(), 1023u);
  EXPECT_EQ(LastCaught.text, std::u16string(1023, u'x'));
}

TEST_F(ErrorCatcherTest, DefaultCatcherWritesSourceColonTextAndOneLineEnd) {
  // The catcher installed at load is the default one.
  ASSERT_NE(GetErrorCatcher(), nullptr);
  // A line end is added only when the text ends in neither a line feed nor a carriage return.
  struct Case {
    const WCHAR* text;
    std::u16string expected;
  } cases[] = {
      {u"デバイスの作成に失敗しました。", u"Velmoria.Test:デバイスの作成に失敗しました。\n"},
      {u"already ended\n", u"Velmoria.Test:already ended\n"},
      {u"carriage\r", u"Velmoria.Test:carriage\r"},
  };
  for (const Case& c : cases) {
    WinportTestClearDebugOutput();
    EXPECT_EQ(ThrowErrorMessage(u"Velmoria.Test", u"%s", c.text), 0);
    EXPECT_EQ(WinportTestDebugOutput(), c.expected);
  }
}

TEST_F(ErrorCatcherTest, DefaultCatcherCutsLongLines) {
  WinportTestClearDebugOutput();
  std::u16string longText(2000, u'y');
  ThrowErrorMessage(u"S", u"%s", longText.c_str());
  // "S:" and 1021 characters of the text; no room is left for the line end.
  EXPECT_EQ(WinportTestDebugOutput(), u"S:" + std::u16string(1021, u'y'));
}

TEST(LastErrorMessage, ReturnsTheSystemTextOfTheThreadsLastError) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  const WCHAR* text = GetLastErrorMessage();
  ASSERT_NE(text, nullptr);
  EXPECT_GT(lstrlenW(text), 0);
  // Set again because the calls in between may have changed the thread's last error. The check
  // then compares pointers, not text.
  SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetLastErrorMessage(), text) << "one static buffer";
}

// ---------------------------------------------------------------------------

TEST(RecursiveLockTest, OtherThreadsEnterOnlyAfterTheLastLeave) {
  RecursiveLock lock;
  EXPECT_EQ(lock.Owner(), -1);
  lock.Enter();
  lock.Enter();
  EXPECT_EQ(lock.Owner(), static_cast<int32_t>(GetCurrentThreadId()));
  EXPECT_EQ(lock.Depth(), 2);

  std::atomic<bool> entered{false};
  std::thread other([&] {
    lock.Enter();
    entered.store(true);
    lock.Leave();
  });
  // Takes the depth from 2 to 1, so this thread still owns the lock and the other must keep
  // waiting.
  lock.Leave();
  // A slow start of the other thread cannot fail this test: entered is then still false, as
  // expected.
  Sleep(20);  // real clock: give the other thread a chance to (wrongly) enter
  EXPECT_FALSE(entered.load());
  EXPECT_EQ(lock.Owner(), static_cast<int32_t>(GetCurrentThreadId()));
  lock.Leave();
  other.join();
  EXPECT_TRUE(entered.load());
  EXPECT_EQ(lock.Owner(), -1);
}

TEST(ScopedRecursiveLockTest, ReleaseLeavesAsOftenAsEnteredAndOnlyOnce) {
  RecursiveLock lock;
  {
    // The constructor enters once and Enter a second time, so the single Release below has two
    // levels to leave.
    ScopedRecursiveLock guard(&lock);
    guard.Enter();
    EXPECT_EQ(lock.Depth(), 2);
    EXPECT_EQ(guard.Count(), 2);
    guard.Release();
    EXPECT_EQ(lock.Owner(), -1);
    // A second release must not leave a lock this guard no longer holds
    // (here: one entered by this thread outside the guard).
    lock.Enter();
    // The guard's count is already 0, so the depth stays at 1; the guard's destructor must
    // likewise leave nothing.
    guard.Release();
    EXPECT_EQ(lock.Depth(), 1);
    lock.Leave();
  }
  EXPECT_EQ(lock.Owner(), -1);
}

TEST(ScopedRecursiveLockTest, AnExceptionLeavingTheBlockReleasesTheLock) {
  RecursiveLock lock;
  try {
    ScopedRecursiveLock guard(&lock);
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(lock.Owner(), -1);
  // Entering from another thread proves the lock is free, since its owner could simply enter
  // again. If it were still held, join would never return.
  std::thread other([&] {
    lock.Enter();
    lock.Leave();
  });
  other.join();
}

// ---------------------------------------------------------------------------

constexpr const WCHAR* kFixturePath = u"./plugin/ScriptFixture.dll";

TEST(ModuleLoaderTest, LoadsAndResolvesByWideName) {
  ModuleLoader loader;
  EXPECT_TRUE(loader.FreeOnDestroy());
  EXPECT_EQ(loader.GetProc(u"Initialize"), nullptr) << "nothing loaded";
  ASSERT_TRUE(loader.Load(kFixturePath));
  EXPECT_TRUE(loader.IsLoaded());
  ASSERT_NE(loader.Path(), nullptr);
  EXPECT_EQ(std::u16string(loader.Path()), kFixturePath);
  EXPECT_NE(loader.GetProc(u"Initialize"), nullptr);
  EXPECT_NE(loader.GetProc(u"UpdateFrame"), nullptr);
  EXPECT_EQ(loader.GetProc(u"NoSuchEntry"), nullptr);

  // Cleared first, so that the error code checked below must come from the call with a null name.
  SetLastError(0);
  EXPECT_EQ(loader.GetProc(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// A failed Load does not fall back to the earlier module: the path is null and names no longer
// resolve.
TEST(ModuleLoaderTest, AFailedLoadLeavesNoModuleEvenAfterAnEarlierOne) {
  ModuleLoader loader;
  ASSERT_TRUE(loader.Load(kFixturePath));
  EXPECT_FALSE(loader.Load(u"./plugin/NoSuchModule.dll"));
  EXPECT_FALSE(loader.IsLoaded());
  EXPECT_EQ(loader.Path(), nullptr);
  EXPECT_EQ(loader.GetProc(u"Initialize"), nullptr);
}

// With freeing switched off Unload changes nothing, and only ForceUnload lets the module go. A new
// loader has freeing on, so plain Unload is enough for the second one.
TEST(ModuleLoaderTest, UnloadFreesOnlyWhenAskedTo) {
  ModuleLoader keeper;
  keeper.SetFreeOnDestroy(false);
  ASSERT_TRUE(keeper.Load(kFixturePath));
  keeper.Unload();
  EXPECT_TRUE(keeper.IsLoaded());
  keeper.ForceUnload();
  EXPECT_FALSE(keeper.IsLoaded());

  ModuleLoader freer;
  ASSERT_TRUE(freer.Load(kFixturePath));
  freer.Unload();
  EXPECT_FALSE(freer.IsLoaded());
  EXPECT_EQ(freer.Path(), nullptr);
}

TEST(EngineLibrary, IsLoadedOnceWithItsGlobals) {
  // The test links the engine; its module is known by file name and the
  // scripter's configuration holds its initial values.
  EXPECT_NE(GetModuleHandleW(u"Velmoria.dll"), nullptr);
  // Holds only while no earlier test in the same process has changed the frame rate limit.
  EXPECT_EQ(GetMaxFPS(), 30);
}

}  // namespace
