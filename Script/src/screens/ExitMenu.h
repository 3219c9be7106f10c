#pragma once
// The exit menu (mode 12), opened from the message window's menu: button 1
// leaves the story for the title (or, in a scene replay, for the replay
// list), button 2 ends the program after a black fade and a farewell, button
// 3 closes the menu. Buttons 1 and 2 ask first on a confirmation panel.
#include <cstdint>

#include <windows.h>

struct GameContext;
struct ScreenObject;

// The screen's states (ScreenObject::state).
enum : uint8_t {
  kExitMenuOpen = 0,
  kExitMenuFadeIn = 1,
  kExitMenuInput = 2,
  kExitMenuFadeOut = 3,
  kExitMenuLeave = 4,
  kExitConfirmOpen = 10,
  kExitConfirmFadeIn = 11,
  kExitConfirmInput = 12,
  kExitConfirmFadeOut = 13,
  kExitToTitle = 14,
  kExitClosing = 20,
  kExitGlide = 30,
};

enum ExitMenuButton : int { kExitButtonTitle = 1, kExitButtonQuit = 2, kExitButtonClose = 3 };
constexpr int kExitMenuButtons = 3;
enum ExitConfirmButton : int { kExitConfirmYes = 1, kExitConfirmNo = 2 };

// The menu's buttons; during a scene replay button 1 is wider.
extern const RECT kExitMenuRects[kExitMenuButtons];
extern const RECT kExitMenuReplayTitleRect;
extern const RECT kExitConfirmYesRect;
extern const RECT kExitConfirmNoRect;

constexpr char kExitMenuBase[] = "system/EXIT_01_base.bmp";
constexpr char kExitMenuReplayBase[] = "system/EXIT_04_base.bmp";
constexpr char kExitQuitConfirmBase[] = "system/EXIT_02_base.bmp";
constexpr char kExitTitleConfirmBase[] = "system/EXIT_03_base.bmp";
constexpr char kExitReplayConfirmBase[] = "system/EXIT_05_base.bmp";
constexpr char kExitMenuSheet[] = "system/exit_p.png";

constexpr int kExitConfirmSlot = 11;
constexpr int kExitBlackSlot = 12;
constexpr uint32_t kExitMenuFadeMs = 1000;
constexpr uint32_t kExitClosingFadeMs = 2000;
constexpr int kExitTransitionMs = 1000;

// Made with the mode-12 screen object: the button rectangles by whether a
// scene replay runs, nothing hovered.
void CreateExitMenu();
void UpdateExitMenu(GameContext* game, ScreenObject* screen);

// What tests look at.
struct ExitMenuView {
  int menuHover;     // 1-3 or 0; once clicked, the chosen button
  int confirmHover;  // 1 Yes, 2 No, 0
  bool replay;
};
ExitMenuView ExitMenuState();
