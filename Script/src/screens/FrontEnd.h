#pragma once
// The screens that frame the story: the start-up sequence (mode 0: logo and
// caution notice), the title screen (mode 1: start, load, configuration,
// extras, exit) and the opening movie (mode 25, scenario command 177).
#include <cstdint>

#include <windows.h>

struct GameContext;
struct ScenarioContext;
struct ScenarioCommand;

// ---- Start-up sequence ----
constexpr char kLogoPicture[] = "system/logo.bmp";
constexpr char kCautionPicture[] = "system/caution02.bmp";
constexpr uint32_t kStartupFadeMs = 3000;
constexpr uint32_t kStartupHoldMs = 3000;
constexpr int kStartupTransitionMs = 3000;

// Made with the mode-0 screen object: the first picture is the logo.
void CreateStartupScreen();

// Loads a picture into layer slot `slot`: the slot released, a picture layer
// made and loaded, its size copied into the slot's destination and source,
// position, source origin and alpha 0.
void LoadPictureIntoSlot(GameContext* game, int slot, const char* path);

// ---- Title screen ----
constexpr int kTitleButtonCount = 5;
constexpr int kTitleButtonWidth = 111;
constexpr int kTitleButtonHeight = 27;
enum TitleButton : int { kTitleStart = 1, kTitleLoad, kTitleConfig, kTitleExtras, kTitleExit };
// Button i (1-5): (638 - 28i, 236 + 45i) to (749 - 28i, 263 + 45i).
RECT TitleButtonRect(int button);

constexpr char kTitleBasePicture[] = "system/title_base.bmp";
constexpr char kTitleButtonSheet[] = "system/title_p.png";
constexpr char kTitleMusic[] = "BGM12";
constexpr char kTitleClickSound[] = "se01";
// Sheet: normal pictures at x 0, hover pictures at x 135, one row of 27 per
// button; the hover marker at (0, 135), the disabled extras button at
// (0, 162).
constexpr int kTitleHoverSourceX = 135;
constexpr int kTitleMarkerSourceY = 135;
constexpr int kTitleMarkerWidth = 35;
constexpr int kTitleDisabledSourceY = 162;
constexpr int kTitleMarkerOffsetX = 40;

constexpr uint32_t kTitlePressMs = 1000;
constexpr uint32_t kTitleStartFadeMs = 2000;
constexpr uint32_t kTitleExitFadeMs = 3000;
constexpr uint32_t kTitleMusicFadeMs = 3000;
// A farewell still reporting "playing" this long after the exit fade ended
// is cut: the program ends whatever the sound device says.
constexpr uint32_t kFarewellGraceMs = 10000;
constexpr int kExtrasTransitionMs = 1000;

// The screen voices: greetings when the title comes up, farewells on exit.
extern const char* const TitleGreetingVoices[3];
extern const char* const FarewellVoices[3];

// Made with the mode-1 screen object: state 0, nothing hovered, extras off.
void CreateTitleScreen();

// The title's state that tests and the draw look at.
struct TitleView {
  int hover;
  bool extrasEnabled;
  int buttonAlpha[kTitleButtonCount];
};
TitleView TitleScreenView();

// True when the screen-voice channel's sound is over: no channel, no
// sound (a missing file or no sound module), or a status other than
// playing (finished, stopped, or never started for want of a device).
bool IsScreenVoiceDone();

// ---- Opening movie ----
constexpr char16_t kOpeningMoviePath[] = u"op.mpg";
constexpr int kMovieTransitionMs = 1000;

// Scenario command 177: the opening movie plays, then the scenario goes on
// with the command after this one.
void OpOpeningMovie(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
                    uint32_t offset);
