// The real program on the sample game, headless on the virtual clock, from
// its launch: the maker's logo and the caution notice fade in, the title
// comes up with its buttons and lights the one under the pointer, its start
// button leads into the story, which opens with the movie "op.mpg" played
// into a movie layer; and the title's exit button ends the program by
// itself, with success. The frames are kept (FRONT_END_FRAMES_DIR) to be
// looked at.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <string>
#include <vector>

#include <testsupport/TempFolder.h>

#include "fixtures/GameRun.h"

namespace fs = std::filesystem;

namespace {

struct Rgb {
  int r, g, b;
};

class Picture {
 public:
  explicit Picture(const std::string& path) : path_(path) {
    int width = 0, height = 0;
    pixels_ = gamerun::ReadFrame(path, &width, &height);
    EXPECT_FALSE(pixels_.empty()) << path << " was not saved";
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    if (width != 800 || height != 600) pixels_.clear();
  }
  bool ok() const { return !pixels_.empty(); }
  Rgb At(int x, int y) const {
    const uint8_t* p = &pixels_[(size_t(y) * 800 + x) * 4];
    return Rgb{p[0], p[1], p[2]};
  }
  // Pixels inside the rectangle that differ from `other`'s.
  int Differences(const Picture& other, int left, int top, int right, int bottom) const {
    int count = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) {
        const Rgb a = At(x, y), b = other.At(x, y);
        if (a.r != b.r || a.g != b.g || a.b != b.b) ++count;
      }
    return count;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::vector<uint8_t> pixels_;
};

// The colour at (x, y) is `expected`, each channel within `tolerance`.
::testing::AssertionResult Near(const Picture& picture, int x, int y, Rgb expected, int tolerance) {
  const Rgb c = picture.At(x, y);
  if (std::abs(c.r - expected.r) <= tolerance && std::abs(c.g - expected.g) <= tolerance &&
      std::abs(c.b - expected.b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << picture.path() << " at (" << x << ", " << y << ") is (" << c.r << ", "
                                       << c.g << ", " << c.b << "), not (" << expected.r << ", " << expected.g
                                       << ", " << expected.b << ")";
}

std::string Kept(const std::string& name) { return (fs::path(FRONT_END_FRAMES_DIR) / (name + ".png")).string(); }

// The start and exit buttons' middles.
constexpr int kStartX = 665, kStartY = 294;
constexpr int kExitX = 553, kExitY = 474;
// The title is up at 15 s; its start button is pressed at 17 s, and after
// the press and the fade (3 s) the story opens with the five-second movie.
// Its frames are looked at from its start to well after its end; the story
// goes on long before kStoryAfterMovieMs even when the movie runs late.
constexpr int kMovieFirstMs = 20000, kMovieLastMs = 26500;
constexpr int kStoryAfterMovieMs = 34000;

TEST(FrontEndRun, LogoCautionTitleAndTheOpeningMovieInTheRealProgram) {
  testsupport::TempFolder folder("script-front-end-run");
  const fs::path game = gamerun::CopyGame(folder);
  fs::create_directories(FRONT_END_FRAMES_DIR);
  // No input until the title: the logo fades in over 3 s and holds 3 s, the
  // caution notice the same, then 3 s of transition into the title (15 s).
  // The start button's press and the title's fade take 3 s more, then the
  // story opens with the five-second movie.
  const struct {
    int ms;
    const char* name;
  } frames[] = {{1500, "logo-half-faded-in"},
                {5000, "logo"},
                {10500, "caution-over-the-logo"},
                {16500, "title-start-lit"},
                {kStoryAfterMovieMs, "story-after-the-movie"}};
  std::string input = "16000 move " + std::to_string(kStartX) + " " + std::to_string(kStartY) + "\n" +
                      "17000 down left 665 294\n17100 up left 665 294\n";
  for (const auto& f : frames) {
    fs::remove(Kept(f.name));
    input += std::to_string(f.ms) + " png " + Kept(f.name) + "\n";
  }
  // The movie's frames reach its layer from the decoder's threads, which
  // run in real time while the game's frames run on the virtual clock: on a
  // busy machine the movie runs late and drops frames. So its frames are
  // looked at often while it plays, and some of them must show it.
  std::vector<std::string> movieFrames;
  for (int ms = kMovieFirstMs; ms <= kMovieLastMs; ms += 100) {
    movieFrames.push_back(folder.Path("movie-" + std::to_string(ms) + ".png"));
    input += std::to_string(ms) + " png " + movieFrames.back() + "\n";
  }
  input += gamerun::QuitWithYesAt(kStoryAfterMovieMs + 1000);
  const gamerun::Result run = gamerun::Run(folder, game, input);
  ASSERT_TRUE(run.exitCode.has_value()) << "the program did not end\n" << run.output;
  EXPECT_EQ(*run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find("[MessageBox]"), std::string::npos) << run.output;

  const Picture half(Kept("logo-half-faded-in")), logo(Kept("logo")), caution(Kept("caution-over-the-logo"));
  const Picture title(Kept("title-start-lit")), story(Kept("story-after-the-movie"));
  ASSERT_TRUE(half.ok() && logo.ok() && caution.ok() && title.ok() && story.ok());
  // The logo's sun at half alpha over black, then whole.
  EXPECT_TRUE(Near(half, 400, 240, Rgb{124, 88, 48}, 12));
  EXPECT_TRUE(Near(logo, 400, 240, Rgb{248, 176, 96}, 6));
  EXPECT_TRUE(Near(logo, 60, 40, Rgb{254, 254, 253}, 6));
  // The caution notice covers the logo: dark, with its lit heading.
  EXPECT_TRUE(Near(caution, 400, 240, Rgb{10, 13, 30}, 10));
  EXPECT_GT(caution.Differences(logo, 360, 170, 440, 200), 1000);
  // The title: the start button in its lit picture and the marker before
  // it; the other buttons in their plain pictures, the locked extras greyed.
  EXPECT_TRUE(Near(title, 616, 296, Rgb{240, 176, 64}, 24)) << "lit start button";
  EXPECT_TRUE(Near(title, 580, 294, Rgb{255, 214, 120}, 30)) << "the marker";
  EXPECT_TRUE(Near(title, 590, 340, Rgb{20, 26, 60}, 24)) << "the load button, plain";
  // The movie: frames of the card (its hills and its title's letters) under
  // a sun that rises from one to a later one; then the story goes on.
  std::vector<std::unique_ptr<Picture>> shown;
  for (const std::string& path : movieFrames) {
    auto frame = std::make_unique<Picture>(path);
    if (frame->ok() && Near(*frame, 60, 580, Rgb{36, 40, 84}, 16) && frame->Differences(title, 0, 0, 800, 600) > 100000)
      shown.push_back(std::move(frame));
  }
  ASSERT_GE(shown.size(), 3u) << "the movie's frames were drawn";
  EXPECT_GT(shown.front()->Differences(*shown.back(), 330, 160, 470, 480), 2000) << "the sun rises";
  fs::copy_file(shown.front()->path(), Kept("movie-first-shown"), fs::copy_options::overwrite_existing);
  fs::copy_file(shown.back()->path(), Kept("movie-last-shown"), fs::copy_options::overwrite_existing);
  EXPECT_FALSE(Near(story, 60, 580, Rgb{36, 40, 84}, 16)) << "the story after the movie";
  EXPECT_GT(story.Differences(*shown.back(), 0, 0, 800, 600), 100000);
}

TEST(FrontEndRun, TheTitlesExitEndsTheProgramWithSuccess) {
  testsupport::TempFolder folder("script-front-end-exit");
  const fs::path game = gamerun::CopyGame(folder);
  // Control held up to the title's buttons, then the exit button: a press,
  // the farewell and the fade; no close request.
  const std::string input = "100 keydown control\n1300 keyup control\n1400 move " + std::to_string(kExitX) + " " +
                            std::to_string(kExitY) + "\n1500 down left " + std::to_string(kExitX) + " " +
                            std::to_string(kExitY) + "\n1600 up left " + std::to_string(kExitX) + " " +
                            std::to_string(kExitY) + "\n";
  const gamerun::Result run = gamerun::Run(folder, game, input);
  ASSERT_TRUE(run.exitCode.has_value()) << "the program did not end\n" << run.output;
  EXPECT_EQ(*run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find("[MessageBox]"), std::string::npos) << run.output;
  std::error_code error;
  EXPECT_EQ(fs::file_size(game / "save" / "config.dat", error), 73632u) << "written at the title";
}

}  // namespace
