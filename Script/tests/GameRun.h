#pragma once
// The real program on a copy of the staged sample game, headless, driven by
// an input script of timed steps ("<ms> <step>", see the headless backend),
// and the frames it saves as PNG.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <testsupport/TempFolder.h>

namespace gamerun {

// A copy of the staged game folder inside `folder` ("game"), without a
// settings file, as on a first run.
std::filesystem::path CopyGame(const testsupport::TempFolder& folder);

struct Result {
  std::optional<int> exitCode;  // empty: the program did not end
  std::string output;           // its standard output and error
};

// Runs the program in `game` with `input` as its input script. `hangMs` only
// catches a hang: it is generous, as a sanitizer build on a small, busy
// machine plays the game several times slower, and stays below the test
// timeout so that a hang reports the program's output.
Result Run(const testsupport::TempFolder& folder, const std::filesystem::path& game, const std::string& input,
           int hangMs = 280000);

// From launch through the title's start button, the same steps for every
// run of the program: Control held from the first frames passes the logo,
// the caution notice and the transition into the title; the pointer clicks
// the title's start button; Control, still held, passes the button's press,
// the title's fade and the opening movie the story begins with. By
// kStoryStartMs the story has begun. Control stays held: the caller lets it
// go ("<ms> keyup control") when its own steps want it up.
std::string FromLaunchThroughTitleStart();
constexpr int kStoryStartMs = 1800;

// The steps of `input` (lines "<ms> <step>") at `offsetMs` later.
std::string Shifted(const std::string& input, int offsetMs);

// The steps that answer the quit confirmation with yes from `ms` on: the
// close request, the pointer onto the yes button, a press and a release, each
// a good many frames apart.
std::string QuitWithYesAt(int ms);

// A saved frame's pixels as RGBA (empty when unreadable).
std::vector<uint8_t> ReadFrame(const std::string& path, int* width, int* height);

}  // namespace gamerun
