// Movie layers made by the engine from the built plug-in, on the texture
// plug-in's template, playing an MPEG-1 movie with sound from a ".vek"
// archive on the platform's virtual clock. The clock moves only when the
// test moves it, so the frame on show at each moment is known; the test
// waits (with a bound that only catches hangs) for the streaming threads to
// reach it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>
#include <winport/test_core.h>
#include <winport/test_d3d9.h>

#include <velmoria/DebugInfo.h>
#include <velmoria/Display.h>
#include <velmoria/Services.h>
#include <velmoria/Layers.h>
#include <velmoria/Stream.h>

#include "LayerEnvironment.h"
#include "MovieFixture.h"
#include "VekWriter.h"
#include "testsupport/ClientWindow.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 160, kHeight = 120, kFrames = 50;
constexpr auto kHangBound = std::chrono::seconds(30);

std::vector<std::u16string> Errors;

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 128 ? char(c) : '?';
  return out;
}

// The movie controller's messages (the texture layers' notes are not kept).
int CollectError(const WCHAR* source, const WCHAR* text) {
  if (source != nullptr && std::u16string(source) == u"Velmoria.Pellam.MovieControler")
    Errors.emplace_back(text != nullptr ? text : u"");
  return 0;
}

// The movie archive, made once for every test.
class MovieArchive {
 public:
  static MovieArchive& Get() {
    static MovieArchive archive;
    return archive;
  }
  bool ok = false;
  int mpgSeconds = -1;  // the system stream's length in whole seconds
  std::vector<uint8_t> bytes;

 private:
  MovieArchive() {
    testsupport::TempFolder work("pellam-movie");
    const std::string movie = work.Path("clip.mpg");
    if (!movietest::MakeMovie(work.path(), movie, kWidth, kHeight, kFrames, true)) return;
    // The other containers the plug-in names, with a picture codec each.
    const std::string avi = work.Path("clip.avi"), mov = work.Path("clip.mov");
    if (!movietest::MakeMovie(work.path(), avi, kWidth, kHeight, kFrames, true, "-c:v mjpeg -q:v 2 -f avi",
                              "-c:a pcm_s16le"))
      return;
    if (!movietest::MakeMovie(work.path(), mov, kWidth, kHeight, kFrames, false, "-c:v mjpeg -q:v 2 -f mov"))
      return;
    const std::vector<uint8_t> data = movietest::ReadFile(movie);
    // The system stream's length is the container's estimate from its time
    // stamps, just under or over 2 s as the encoder cut its packets: ffprobe
    // says which, in whole seconds as the layer reports it.
    FILE* probe = popen(("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + movie + "'").c_str(), "r");
    double seconds = -1;
    if (probe != nullptr) {
      if (std::fscanf(probe, "%lf", &seconds) != 1) seconds = -1;
      pclose(probe);
    }
    mpgSeconds = seconds >= 0 ? int(seconds) : -1;
    bytes = vekpack::BuildArchive({{u"clip.mpg", data},
                                   {u"clip.xyz", data},
                                   {u"noextension", data},
                                   {u"clip.avi", movietest::ReadFile(avi)},
                                   {u"clip.mov", movietest::ReadFile(mov)},
                                   {u"garbage.mpg", std::vector<uint8_t>(3000, 0x5A)}},
                                  1);
    ok = !data.empty() && mpgSeconds >= 0;
  }
};

class MovieLayerTest : public testing::Test {
 protected:
  void SetUp() override {
    WinportTestReset();
    WinportTestD3d9Reset();
    Errors.clear();
    savedCatcher_ = SetErrorCatcher(&CollectError);
    ASSERT_TRUE(MovieArchive::Get().ok) << "ffmpeg could not make the movie";
    ASSERT_TRUE(streamsMounted_) << "the game folder's streams could not be mounted";
    // The clock moves only when the test moves it.
    WinportTestSetVirtualClock(true, 1000);
    WinportTestHoldClock(true);
    MakeDisplay();
    if (HasFatalFailure()) return;
    layer = CreateLayer(u"Movie", 0, 0, 32, 32);
    ASSERT_NE(layer, nullptr);
  }

  // The texture plug-in as the current layer module, on a device of its own.
  virtual void MakeDisplay() {
    env = std::make_unique<glyphontest::LayerEnvironment>(PLUGIN_FOLDER u"/");
    ASSERT_TRUE(env->ok);
  }

  void TearDown() override {
    if (layer != nullptr) {
      EXPECT_EQ(DestroyLayer(layer), 1);
    }
    TerminateDesplay();
    env.reset();
    WinportTestHoldClock(false);
    WinportTestSetVirtualClock(false);
    SetErrorCatcher(savedCatcher_);
  }

  // The engine mounts a game folder's archives once per process: the folder
  // stays mounted (and the current directory) for every suite of this file.
  static void SetUpTestSuite() {
    if (!MovieArchive::Get().ok || folder_ != nullptr) return;
    folder_ = new testsupport::TempFolder("pellam-game");
    folder_->Write("movie.vek", MovieArchive::Get().bytes);
    fs::current_path(folder_->path());
    streamsMounted_ = InitializeStream() == 1;
    std::atexit([] {
      TerminateStream();
      delete folder_;
    });
  }

  intptr_t Invoke(const char16_t* command, intptr_t p1 = 0, intptr_t p2 = 0) {
    return layer->Invoke(layer, command, p1, p2);
  }
  intptr_t SetImage(const char16_t* path, bool sound) { return Invoke(u"SetImage", intptr_t(path), sound ? 1 : 0); }

  // The layer's picture after a draw (which moves the newest frame into the
  // layer) onto a layer of the current module, rows of the layer's width
  // (at most width x height of it).
  std::vector<uint32_t> Picture(int width = kWidth, int height = kHeight) {
    Layer* target = CreateLayer(nullptr, 0, 0, width, height);
    if (target == nullptr) return {};
    layer->Draw(layer, target, 0, 0, width, height, 0, 0, width, height);
    DestroyLayer(target);
    // A texture layer's rows while it is locked; the built-in layer's at any time.
    int pitch = 0, format = 0, w = layer->GetWidth(layer), h = layer->GetHeight(layer);
    const bool locked = Invoke(u"Lock", intptr_t(&pitch), intptr_t(&format)) != 0;
    if (locked) Invoke(u"GetLockSize", intptr_t(&w), intptr_t(&h));
    auto** rows = reinterpret_cast<uint8_t**>(Invoke(u"GetLineBuffer"));
    std::vector<uint32_t> out;
    if (rows != nullptr && w >= width && h >= height) {
      out.resize(size_t(width) * height);
      for (int y = 0; y < height; ++y) std::memcpy(&out[size_t(y) * width], rows[y], size_t(width) * 4);
    }
    if (locked) Invoke(u"Unlock");
    return out;
  }

  // The source frame a picture shows (-1 when it shows none within the
  // tolerance): the frame number is read from the top half's red, and then
  // every pixel away from the seam between the halves must match that frame.
  static int FrameOf(const std::vector<uint32_t>& picture) {
    if (picture.size() != size_t(kWidth) * kHeight) return -1;
    const uint32_t probe = picture[size_t(kHeight / 4) * kWidth + kWidth / 2];
    const int frame = (int(probe >> 16 & 255) + 2) / 5;
    for (int y = 0; y < kHeight; ++y) {
      if (y >= kHeight / 2 - 8 && y < kHeight / 2 + 8) continue;  // the seam blurs in 4:2:0
      for (int x = 0; x < kWidth; ++x) {
        const uint32_t got = picture[size_t(y) * kWidth + x];
        const uint32_t want = movietest::SourcePixel(frame, kWidth, kHeight, x, y);
        if ((got >> 24) != 0xFF) return -1;
        for (int shift : {0, 8, 16}) {
          const int d = int(got >> shift & 255) - int(want >> shift & 255);
          if (d > 8 || d < -8) return -1;
        }
      }
    }
    return frame;
  }

  // Waits until the layer shows `frame`; the frame it showed last otherwise.
  int WaitForFrame(int frame) {
    int shown = -1;
    const auto end = std::chrono::steady_clock::now() + kHangBound;
    while (std::chrono::steady_clock::now() < end) {
      shown = FrameOf(Picture());
      if (shown == frame) return shown;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return shown;
  }

  bool WaitForComplete() {
    const auto end = std::chrono::steady_clock::now() + kHangBound;
    while (std::chrono::steady_clock::now() < end) {
      if (Invoke(u"IsComplete") == 1) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // Moves the virtual clock to `ms` after playback started.
  void AdvanceTo(int ms) {
    WinportTestAdvanceTime(DWORD(ms - elapsed_));
    elapsed_ = ms;
  }

  std::unique_ptr<glyphontest::LayerEnvironment> env;
  Layer* layer = nullptr;

 private:
  ErrorCatcher savedCatcher_ = nullptr;
  static inline testsupport::TempFolder* folder_ = nullptr;
  static inline bool streamsMounted_ = false;
  int elapsed_ = 0;
};

TEST_F(MovieLayerTest, PlaysEveryFrameAtItsTimeAndCompletesAtTheEnd) {
  EXPECT_EQ(std::u16string(layer->GetClassId()), u"Obrenta.Quellwater.MovieLayer");
  ASSERT_EQ(SetImage(u"movie/clip.mpg", true), 1);
  EXPECT_TRUE(Errors.empty()) << (Errors.empty() ? std::string() : Narrow(Errors[0]));
  EXPECT_EQ(layer->GetWidth(layer), kWidth);
  EXPECT_EQ(layer->GetHeight(layer), kHeight);
  EXPECT_EQ(Invoke(u"GetDuration"), MovieArchive::Get().mpgSeconds);
  EXPECT_EQ(Invoke(u"GetStopTime"), MovieArchive::Get().mpgSeconds);
  EXPECT_EQ(Invoke(u"GetSpeed"), 0x3F800000);
  EXPECT_EQ(Invoke(u"IsComplete"), 0);
  EXPECT_EQ(Invoke(u"Play"), 1);
  // Halfway through each frame's time, that frame is on show.
  for (int n = 0; n < kFrames; n += 7) {
    AdvanceTo(n * movietest::kFrameMs + movietest::kFrameMs / 2);
    EXPECT_EQ(WaitForFrame(n), n) << "at " << n * movietest::kFrameMs << " ms";
  }
  EXPECT_EQ(Invoke(u"GetPosition"), 1);
  AdvanceTo(kFrames * movietest::kFrameMs + 100);
  EXPECT_TRUE(WaitForComplete());
  EXPECT_EQ(WaitForFrame(kFrames - 1), kFrames - 1);
  // The flag stays until it is cleared.
  EXPECT_EQ(Invoke(u"IsComplete"), 1);
  EXPECT_EQ(Invoke(u"Stop"), 1);
  EXPECT_EQ(Invoke(u"IsComplete"), 1);
  EXPECT_EQ(Invoke(u"ClearFlag"), 1);
  EXPECT_EQ(Invoke(u"IsComplete"), 0);
}

TEST_F(MovieLayerTest, PauseHoldsThePictureAndResumeGoesOnFromIt) {
  ASSERT_EQ(SetImage(u"movie/clip.mpg", false), 1);
  Invoke(u"Play");
  AdvanceTo(10 * movietest::kFrameMs + 20);
  ASSERT_EQ(WaitForFrame(10), 10);
  EXPECT_EQ(Invoke(u"Pause"), 1);
  AdvanceTo(40 * movietest::kFrameMs + 20);  // 1.2 s of paused time
  EXPECT_EQ(Invoke(u"GetPosition"), 0);
  EXPECT_EQ(FrameOf(Picture()), 10);
  EXPECT_EQ(Invoke(u"Resume"), 1);
  AdvanceTo(40 * movietest::kFrameMs + 20 + 5 * movietest::kFrameMs);
  EXPECT_EQ(WaitForFrame(15), 15);
  EXPECT_EQ(Invoke(u"IsComplete"), 0);
}

TEST_F(MovieLayerTest, SeekingShowsTheFrameAtTheNewPosition) {
  ASSERT_EQ(SetImage(u"movie/clip.mpg", true), 1);
  Invoke(u"Play");
  AdvanceTo(3 * movietest::kFrameMs + 20);
  ASSERT_EQ(WaitForFrame(3), 3);
  // The first frame at or after 1 s (frame 25 starts 11 ms after it) is
  // on show 20 ms later.
  EXPECT_EQ(Invoke(u"SetPosition", 1), 1);
  EXPECT_EQ(Invoke(u"GetPosition"), 1);
  AdvanceTo(3 * movietest::kFrameMs + 20 + 20);
  EXPECT_EQ(WaitForFrame(25), 25);
  AdvanceTo(3 * movietest::kFrameMs + 20 + 20 + 10 * movietest::kFrameMs);
  EXPECT_EQ(WaitForFrame(35), 35);
  // Back to the start, as the script module does before it plays.
  EXPECT_EQ(Invoke(u"SetPosition", 0), 1);
  EXPECT_EQ(Invoke(u"GetPosition"), 0);
  AdvanceTo(3 * movietest::kFrameMs + 20 + 20 + 10 * movietest::kFrameMs + 20);
  EXPECT_EQ(WaitForFrame(0), 0);
}

TEST_F(MovieLayerTest, StopEndsStreamingAndPlayGoesOnFromWhereItStopped) {
  ASSERT_EQ(SetImage(u"movie/clip.mpg", true), 1);
  Invoke(u"Play");
  AdvanceTo(30 * movietest::kFrameMs + 20);
  ASSERT_EQ(WaitForFrame(30), 30);
  EXPECT_EQ(Invoke(u"Stop"), 1);
  AdvanceTo(60 * movietest::kFrameMs);
  EXPECT_EQ(FrameOf(Picture()), 30);
  EXPECT_EQ(Invoke(u"GetPosition"), 1);
  EXPECT_EQ(Invoke(u"Play"), 1);
  AdvanceTo(60 * movietest::kFrameMs + 5 * movietest::kFrameMs);
  EXPECT_EQ(WaitForFrame(35), 35);
}

TEST_F(MovieLayerTest, AviAndQuickTimeMoviesPlayAsWell) {
  int start = 0;
  for (const char16_t* path : {u"movie/clip.avi", u"movie/clip.mov"}) {
    Errors.clear();
    ASSERT_EQ(SetImage(path, true), 1) << Narrow(path);
    EXPECT_TRUE(Errors.empty());
    EXPECT_EQ(Invoke(u"GetDuration"), 2) << Narrow(path);
    Invoke(u"Play");
    // These containers start their pictures at 0: frame n is due at n x 40 ms.
    AdvanceTo(start + 20);
    EXPECT_EQ(WaitForFrame(0), 0) << Narrow(path);
    AdvanceTo(start + 20 + 12 * movietest::kFrameMs);
    EXPECT_EQ(WaitForFrame(12), 12) << Narrow(path);
    Invoke(u"Stop");
    start += 20 + 12 * movietest::kFrameMs;
  }
}

// Frames reach the texture only when the layer is drawn, on the drawing
// thread: the streaming thread never writes a texture that may be drawn, and
// a Stop under the engine's root-layer lock (as the scripter sends it during
// a frame) does not wait for a streaming thread that waits for that lock.
TEST_F(MovieLayerTest, FramesReachTheTextureOnlyWhenDrawnAndStopUnderTheRootLockReturns) {
  ASSERT_EQ(SetImage(u"movie/clip.mpg", true), 1);
  Invoke(u"Play");
  AdvanceTo(20);
  ASSERT_EQ(WaitForFrame(0), 0);
  RecursiveLock* root = GetRootLayerLock();
  ASSERT_NE(root, nullptr);
  root->Enter();
  AdvanceTo(20 + 5 * movietest::kFrameMs);
  // Give the streaming threads time to hand frame 5 over (they need no
  // lock of the engine's), then look at the texture without drawing.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::vector<uint32_t> texture(size_t(kWidth) * kHeight);
  {
    int pitch = 0, format = 0;
    auto* bits = reinterpret_cast<uint8_t*>(Invoke(u"Lock", intptr_t(&pitch), intptr_t(&format)));
    ASSERT_NE(bits, nullptr);
    for (int y = 0; y < kHeight; ++y) std::memcpy(&texture[size_t(y) * kWidth], bits + size_t(y) * pitch, kWidth * 4);
    Invoke(u"Unlock");
  }
  EXPECT_EQ(FrameOf(texture), 0) << "the texture changed without a draw";
  EXPECT_EQ(WaitForFrame(5), 5) << "the frame handed over is drawn";
  AdvanceTo(20 + 8 * movietest::kFrameMs);  // frames keep coming while Stop is sent
  auto stopped = std::async(std::launch::async, [&] { return Invoke(u"Stop"); });
  ASSERT_EQ(stopped.wait_for(kHangBound), std::future_status::ready) << "Stop waited for the root-layer lock";
  EXPECT_EQ(stopped.get(), 1);
  root->Leave();
}

// The software buffering modes (1 GDI, 2 DirectDraw): the current layer
// module is the engine's built-in layer, which answers no "Lock"; the movie
// layer is made on it and its frames arrive through its row table.
class MovieOnBuiltInLayerTest : public MovieLayerTest, public testing::WithParamInterface<int> {
 protected:
  void MakeDisplay() override {
    testsupport::RegisterWindowClass(u"PellamBuiltIn");
    window_ = testsupport::CreateClientWindow(u"PellamBuiltIn", u"movie", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                              800, 600);
    ASSERT_NE(window_, nullptr);
    SetPluginPath(PLUGIN_FOLDER u"/");
    SetLayerModule(u"");  // as at the start of a game in these modes
    ASSERT_EQ(InitializeDesplay(window_, GetParam()), 1);
    SetWindowMode(0);
    ASSERT_EQ(CreateFrameBuffer(), 1);
    ASSERT_EQ(std::u16string(GetLayerModule()), u"");
  }
  void TearDown() override {
    MovieLayerTest::TearDown();
    if (window_ != nullptr) DestroyWindow(window_);
  }

 private:
  HWND window_ = nullptr;
};

TEST_P(MovieOnBuiltInLayerTest, FramesReachTheLayerThroughItsRows) {
  ASSERT_EQ(SetImage(u"movie/clip.mpg", false), 1);
  EXPECT_TRUE(Errors.empty()) << (Errors.empty() ? std::string() : Narrow(Errors[0]));
  EXPECT_EQ(layer->GetWidth(layer), kWidth);
  EXPECT_EQ(layer->GetHeight(layer), kHeight);
  ASSERT_NE(Invoke(u"GetLineBuffer"), 0) << "a built-in layer with pixels";
  Invoke(u"Play");
  for (int n : {0, 9, 30}) {
    AdvanceTo(n * movietest::kFrameMs + movietest::kFrameMs / 2);
    EXPECT_EQ(WaitForFrame(n), n) << "at " << n * movietest::kFrameMs << " ms";
  }
}

// The movie sizes its layer once, when it is opened; a size the script
// gives the layer afterwards stays while the movie plays, and the frame is
// cut to it. A movie opened again sizes the layer again.
TEST_P(MovieOnBuiltInLayerTest, AScriptsOwnSizeStaysWhileTheMoviePlays) {
  constexpr int kSmallWidth = 100, kSmallHeight = 50;
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening == 0 ? "first opening" : "opened again");
    ASSERT_EQ(SetImage(u"movie/clip.mpg", false), 1);
    EXPECT_EQ(layer->GetWidth(layer), kWidth);
    layer->SetSize(layer, kSmallWidth, kSmallHeight);
    Invoke(u"Play");
    const int playing = 12 * movietest::kFrameMs + movietest::kFrameMs / 2;  // frame 12 on show
    AdvanceTo(opening * playing + playing);
    std::vector<uint32_t> shown;
    const auto end = std::chrono::steady_clock::now() + kHangBound;
    while (std::chrono::steady_clock::now() < end) {
      shown = Picture(kSmallWidth, kSmallHeight);
      // Frame 12's top half: (R, G, B) = (60, 40, 200).
      if (shown.size() == size_t(kSmallWidth) * kSmallHeight &&
          std::abs(int(shown[size_t(10) * kSmallWidth + 50] >> 16 & 255) - 60) <= 8)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(layer->GetWidth(layer), kSmallWidth) << "the frames left the script's size alone";
    EXPECT_EQ(layer->GetHeight(layer), kSmallHeight);
    ASSERT_EQ(shown.size(), size_t(kSmallWidth) * kSmallHeight);
    const uint32_t top = shown[size_t(10) * kSmallWidth + 50];
    EXPECT_NEAR(int(top >> 16 & 255), 60, 8) << std::hex << top;
    EXPECT_NEAR(int(top & 255), 200, 8) << std::hex << top;
    Invoke(u"Stop");
  }
}

INSTANTIATE_TEST_SUITE_P(BufferingModes, MovieOnBuiltInLayerTest, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) {
                           return info.param == 1 ? "Gdi" : "DirectDraw";
                         });

// Paths the plug-in refuses: each leaves the layer without a graph, which
// answers the commands as if nothing were loaded (and "IsComplete" as done,
// so that a caller waiting for the end does not wait forever).
TEST_F(MovieLayerTest, RefusedPathsReportTheirErrorAndLeaveNoGraph) {
  const struct {
    const char16_t* path;
    const char16_t* message;
  } kCases[] = {
      {u"movie/missing.mpg", u"ファイルのオープンに失敗しました！"},
      {u"movie/clip.xyz", u"対応しているファイルではありません！ [.xyz] hr=0x0"},
      {u"movie/noextension", u"対応しているファイルではありません！ [] hr=0x0"},
      // No platform fallback of its own: the graph that cannot play it is dropped.
      {u"movie/garbage.mpg", u"動画再生の能力がありませんでした！ hr=0x80040218"},
  };
  for (const auto& c : kCases) {
    Errors.clear();
    EXPECT_EQ(SetImage(c.path, true), 0);
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], c.message);
    EXPECT_EQ(Invoke(u"Play"), 1);
    EXPECT_EQ(Invoke(u"GetDuration"), 0);
    EXPECT_EQ(Invoke(u"GetStopTime"), 0);
    EXPECT_EQ(Invoke(u"GetPosition"), 0);
    EXPECT_EQ(Invoke(u"GetSpeed"), 0x3F800000);
    EXPECT_EQ(Invoke(u"IsComplete"), 1);
  }
}

}  // namespace
