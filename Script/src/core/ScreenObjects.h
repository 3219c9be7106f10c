#pragma once
// The system screens' objects: each exists only while its mode is current.
// Their own fields belong to the screens; here is their life cycle.
#include <cstdint>

#include <velmoria/Layer.h>

// In the order Terminate tears them down.
enum ScreenKind : int {
  kScreenStartup,
  kScreenTitle,
  kScreenConfig,
  kScreenBacklog,
  kScreenSave,
  kScreenLoad,
  kScreenExitMenu,
  kScreenOpeningMovie,
  kScreenQuickSave,
  kScreenQuickLoad,
  kScreenCgGallery,
  kScreenMusicRoom,
  kScreenSceneReplay,
  kScreenCredits,
  kScreenKindCount,
  kScreenNone = -1,
};

// What a screen frees of its own when its object goes (its pages, dialog
// pictures, the slots it holds), after the object's layers.
using ScreenTeardown = void (*)();
// What a screen makes of its own when its object is made, or null.
using ScreenSetup = void (*)();

struct ScreenObject {
  uint8_t state;        // the screen's state number; 0 when made
  uint32_t startTime;   // time the current fade or step began
  int32_t duration;     // opening movie: its length
  int32_t x, y;         // opening movie: its position
  Layer* buttons;       // the screen's button sheet
  Layer* movieLayer;    // opening movie only
  ScreenTeardown teardown;  // the screen's own, or null
};

// The screen object kind of a mode, or kScreenNone.
ScreenKind ScreenKindOfMode(int mode);

// The object of each kind, null while its mode is not current.
ScreenObject* ScreenObjectOf(ScreenKind kind);

// Makes the object of the mode's kind when it does not exist yet; the
// screen's side (the mode table) hands over its teardown and its setup, run
// once the object is made.
void MakeScreenObjectFor(int mode, ScreenTeardown teardown, ScreenSetup setup = nullptr);
// Frees every object whose kind is not the mode's.
void FreeScreenObjectsExcept(int mode);
// Frees them all (Terminate).
void FreeAllScreenObjects();
