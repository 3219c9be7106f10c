// A movie played by a script module, as a game plays one: the engine's
// scripter runs the movie scene module (see MovieScene.h) with the Direct3D
// frame buffer on the headless desktop, and the frames it presents are
// captured. The virtual clock moves only when the test moves it (the frame
// pacer is let run unthrottled, so that its own waits never move it either),
// and the module draws a frame only when the test lets it; the test lets
// frames go, with a bound that only catches hangs, until the streaming
// threads have handed over the frame due at that moment.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>
#include <winport/test_core.h>
#include <winport/test_d3d9.h>

#include <velmoria/DebugInfo.h>
#include <velmoria/Display.h>
#include <velmoria/Layers.h>
#include <velmoria/Scripter.h>
#include <velmoria/Services.h>
#include <velmoria/Stream.h>

#include "MovieFixture.h"
#include "MovieScene.h"
#include "VekWriter.h"
#include "testsupport/ClientWindow.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 160, kHeight = 120, kFrames = 40;  // a 1.6 s clip
constexpr int kScreenWidth = 800, kScreenHeight = 600;
constexpr unsigned kHangBoundMs = 30000;
constexpr uint32_t kClockStart = 1000;
// A frame rate whose interval is 1/65536 ms: the frame pacer's wait rounds
// to 0 ms for the first 65536 frames, so it never moves the virtual clock.
constexpr unsigned kUnthrottled = 65536000;

std::vector<std::u16string> Errors;

int CollectError(const WCHAR* source, const WCHAR* text) {
  Errors.emplace_back(std::u16string(source != nullptr ? source : u"") + u": " + (text != nullptr ? text : u""));
  return 0;
}

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 128 ? char(c) : '?';
  return out;
}

template <typename Proc>
Proc Resolve(HMODULE module, const char* name) {
  return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

class MovieScriptTest : public testing::Test {
 protected:
  void SetUp() override {
    WinportTestReset();
    WinportTestD3d9Reset();
    Errors.clear();
    savedCatcher_ = SetErrorCatcher(&CollectError);

    // The game folder: the movie archive and the plug-ins the scene needs.
    const std::string movie = game_.Path("clip.mpg");
    // Two encoding threads: the stream's last pictures then carry no time
    // stamp, and each must still be shown at its time.
    ASSERT_TRUE(movietest::MakeMovie(game_.path(), movie, kWidth, kHeight, kFrames, true,
                                     "-c:v mpeg1video -q:v 2 -g 5 -bf 0 -threads 2 -f mpeg"))
        << "ffmpeg could not make the movie";
    game_.Write("movie.vek", vekpack::BuildArchive({{u"clip.mpg", movietest::ReadFile(movie)}}, 1));
    const fs::path plugins = game_.MakeFolder("plugin");
    for (const char* module : {MOVIE_MODULE, PRISMET_MODULE, MOVIE_SCENE_MODULE})
      fs::copy_file(module, plugins / fs::path(module).filename());
    savedFolder_ = fs::current_path();
    fs::current_path(game_.path());
    ASSERT_EQ(InitializeStream(), 1);
    streamsMounted_ = true;
    savedPluginPath_ = GetPluginPath();
    SetPluginPath(Wide(plugins.string() + "/").c_str());
    ASSERT_EQ(SetLayerModule(u"Prismet"), 0);
    ASSERT_EQ(SetScripterModule(u"MovieScene.dll"), 0);

    scene_ = LoadLibraryW(Wide((plugins / "MovieScene.dll").string()).c_str());
    ASSERT_NE(scene_, nullptr);
    step_ = Resolve<MovieSceneStepProc>(scene_, "MovieSceneStep");
    finish_ = Resolve<MovieSceneFinishProc>(scene_, "MovieSceneFinish");
    getStatus_ = Resolve<MovieSceneGetStatusProc>(scene_, "MovieSceneGetStatus");
    ASSERT_TRUE(step_ && finish_ && getStatus_);

    testsupport::RegisterWindowClass(u"PellamScriptWindow");
    window_ = testsupport::CreateClientWindow(u"PellamScriptWindow", u"movie scene", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                              0, 0, kScreenWidth, kScreenHeight);
    ASSERT_NE(window_, nullptr);
    WinportTestSetVirtualClock(true, kClockStart);
    WinportTestHoldClock(true);  // the clock moves only when the test moves it
    SetMaxFPS(kUnthrottled);
    ASSERT_EQ(InitializeDesplay(window_, kBufferingDirect3D), 1);
    SetWindowMode(kWindowed);
  }

  void TearDown() override {
    WinportTestHoldClock(false);  // the scripter's last frame may wait for the clock
    if (finish_ != nullptr) finish_();
    TerminateScripter();
    TerminateDesplay();
    if (window_ != nullptr) DestroyWindow(window_);
    SetMaxFPS(30);
    WinportTestSetVirtualClock(false);
    if (scene_ != nullptr) FreeLibrary(scene_);
    if (!savedPluginPath_.empty()) SetPluginPath(savedPluginPath_.c_str());
    if (streamsMounted_) TerminateStream();
    if (!savedFolder_.empty()) fs::current_path(savedFolder_);
    SetErrorCatcher(savedCatcher_);
  }

  MovieSceneStatus Status() {
    MovieSceneStatus status{};
    getStatus_(&status);
    return status;
  }

  // Lets one frame be drawn and waits until it is presented; its capture.
  bool Step(WinportTestFrame* frame, bool last = false) {
    const uint64_t before = WinportTestPresentCount();
    if (step_(last ? 1 : 0, kHangBoundMs) != 1) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangBoundMs);
    while (std::chrono::steady_clock::now() < end) {
      if (WinportTestGetLastFrame(frame) && frame->serial > before) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // The source frame the movie's place in a captured frame shows (-1 when
  // it shows none within the tolerance): the frame number is read from the
  // top half's red, and then every pixel away from the seam between the
  // halves must match that frame.
  static int FrameOf(const WinportTestFrame& frame) {
    if (frame.width != kScreenWidth || frame.height != kScreenHeight) return -1;
    auto at = [&](int x, int y) {
      return frame.pixels[size_t(moviescene::kY + y) * size_t(frame.width) + size_t(moviescene::kX + x)];
    };
    const int number = (int(at(kWidth / 2, kHeight / 4) >> 16 & 255) + 2) / 5;
    for (int y = 0; y < kHeight; ++y) {
      if (y >= kHeight / 2 - 8 && y < kHeight / 2 + 8) continue;  // the seam blurs in 4:2:0
      for (int x = 0; x < kWidth; ++x) {
        const uint32_t got = at(x, y);
        const uint32_t want = movietest::SourcePixel(number, kWidth, kHeight, x, y);
        for (int shift : {0, 8, 16}) {
          const int d = int(got >> shift & 255) - int(want >> shift & 255);
          if (d > 8 || d < -8) return -1;
        }
      }
    }
    return number;
  }

  // Moves the virtual clock to `ms` after "Play".
  void AdvanceTo(int ms) {
    WinportTestSetTime(Status().playTime + DWORD(ms));
  }

  testsupport::TempFolder game_{"pellam-script"};
  HWND window_ = nullptr;
  HMODULE scene_ = nullptr;
  MovieSceneStepProc step_ = nullptr;
  MovieSceneFinishProc finish_ = nullptr;
  MovieSceneGetStatusProc getStatus_ = nullptr;

 private:
  ErrorCatcher savedCatcher_ = nullptr;
  fs::path savedFolder_;
  std::u16string savedPluginPath_;
  bool streamsMounted_ = false;
};

TEST_F(MovieScriptTest, TheSceneShowsEveryFrameAtItsTimeAndSeesTheMovieComplete) {
  ASSERT_EQ(InitializeScripter(0), 1) << (Errors.empty() ? std::string() : Narrow(Errors[0]));
  MovieSceneStatus status = Status();
  ASSERT_EQ(status.layerMade, 1);
  ASSERT_EQ(status.setImage, 1) << (Errors.empty() ? std::string() : Narrow(Errors[0]));
  EXPECT_EQ(status.play, 1);
  EXPECT_EQ(status.width, kWidth);
  EXPECT_EQ(status.height, kHeight);

  // Halfway through each frame's time the scene presents that frame: while
  // the streaming threads catch up, an earlier frame (or none yet) is shown,
  // never a later one, and the clock stays where the test put it.
  WinportTestFrame frame;
  for (int n : {0, 1, 7, 13, 19, 25, 31, 37, kFrames - 1}) {
    SCOPED_TRACE(testing::Message() << "frame " << n);
    const int at = n * movietest::kFrameMs + movietest::kFrameMs / 2;
    AdvanceTo(at);
    int shown = -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangBoundMs);
    while (shown != n && std::chrono::steady_clock::now() < end) {
      ASSERT_TRUE(Step(&frame)) << "the scene did not present a frame";
      shown = FrameOf(frame);
      status = Status();
      ASSERT_EQ(status.drawTime, status.playTime + DWORD(at)) << "drawn at another time";
      ASSERT_LE(shown, n) << "a frame shown before its time";
      EXPECT_EQ(status.complete, 0);
    }
    EXPECT_EQ(shown, n);
  }

  // After the end the movie completes, and its last frame stays on show.
  AdvanceTo(kFrames * movietest::kFrameMs + 100);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangBoundMs);
  while (Status().complete != 1 && std::chrono::steady_clock::now() < end) ASSERT_TRUE(Step(&frame));
  EXPECT_EQ(Status().complete, 1) << "the movie never completed";
  ASSERT_TRUE(Step(&frame));
  EXPECT_EQ(FrameOf(frame), kFrames - 1);
  EXPECT_EQ(Status().complete, 1) << "the flag stays";

  // The scene ends: its Terminate destroys the layer while the movie is
  // loaded, and the scripter stops.
  ASSERT_TRUE(Step(&frame, true));
  TerminateScripter();
  EXPECT_EQ(Status().terminated, 1);
  for (const std::u16string& error : Errors) {
    EXPECT_EQ(error.find(u"Pellam"), std::u16string::npos) << Narrow(error);
  }
}

}  // namespace
