/*
 * Keeps the game alive from start to end: it builds the contexts and the quit overlay's layers,
 * runs one frame at a time and tears everything down again. A frame latches the input, lets the
 * visible overlay read it, draws, runs the current mode if the overlay is hidden, then puts the
 * overlay on top and steps the sound fades. The game stands still behind a visible overlay,
 * because its mode is not run. The frame's result is runningFlag, which Yes in the overlay clears
 * after saving the settings.
 */
#include "host/Host.h"

#include <new>

#include <velmoria/Display.h>
#include <velmoria/Layers.h>

#include "core/GameContext.h"
#include "core/Input.h"
#include "core/LayerRules.h"
#include "screens/ScreenModes.h"
#include "scenario/SoundChannel.h"
#include "scenario/ScenarioContext.h"
#include "core/ScreenObjects.h"
#include "core/Settings.h"

namespace {
HostState& host = Host();
constexpr RECT kQuitYes{275, 304, 391, 342};
constexpr RECT kQuitNo{427, 304, 543, 342};
}  // namespace

int HostInitialize(Layer* root) {
  host.rootLayer = root;
  host.runningFlag = 1;
  host.quitOverlayVisible.store(0, std::memory_order_relaxed);
  // The settings first: a close request answered before the first frame
  // writes them back, so they must be the player's by then.
  LoadConfig();

  int frame[2] = {0, 0};
  GetFrameSize(frame);

  // A failed allocation leaves the game null and does not stop the start: runningFlag stays 1, and
  // the later frames skip the mode because they test the pointer.
  host.game = new (std::nothrow) GameContext;
  if (host.game != nullptr) {
    ConstructGameContext(host.game);
    host.scenario = CreateScenarioContext();
    host.game->mode = 0;
    TellModesAfresh();
  }

  host.quitButtonRects[0] = kQuitYes;
  host.quitButtonRects[1] = kQuitNo;
  host.quitHover = 0;

  host.quitOverlayLayer = CreatePictureLayer("system/asExit.png");
  host.quitButtonsLayer = CreatePictureLayer("system/asExit_p.png");
  if (Layer* overlay = host.quitOverlayLayer) {
    overlay->SetPosition(overlay, (frame[0] - LayerWidth(overlay)) / 2, (frame[1] - LayerHeight(overlay)) / 2);
    overlay->SetVisible(overlay, 0);
  }
  return host.runningFlag;
}

void QuitOverlayInput() {
  const LatchedInput& in = Latched();
  host.quitHover = 0;
  for (int i = 0; i < 2; ++i) {
    // PtInRect leaves out the right and bottom edges, so Yes answers x from 275 to 390 and 391 is
    // already outside.
    if (PtInRect(&host.quitButtonRects[i], POINT{in.x, in.y})) {
      host.quitHover = static_cast<uint8_t>(i + 1);
      if (host.quitButtonsLayer != nullptr) host.quitButtonsLayer->SetVisible(host.quitButtonsLayer, 1);
      break;
    }
  }
  if (in.left != 0 && host.quitHover != 0) {
    // The click is cleared before the answer is acted on: No hides the overlay, and UpdateMode
    // then runs in this same frame and would otherwise get the click too.
    ClearInput();
    if (host.quitHover == 1) {
      SaveConfig();
      host.runningFlag = 0;  // the overlay stays up in the last frame
    } else {
      host.quitOverlayVisible.store(0, std::memory_order_relaxed);
    }
  } else if (in.right != 0) {
    host.quitOverlayVisible.store(0, std::memory_order_relaxed);
    ClearInput();
  }
  if (host.quitOverlayLayer != nullptr) host.quitOverlayLayer->SetVisible(host.quitOverlayLayer, 1);
}

void DrawQuitOverlay() {
  if (host.quitOverlayLayer != nullptr) DrawLayer(host.rootLayer, host.quitOverlayLayer);
  if (host.quitHover == 0 || host.quitButtonsLayer == nullptr) return;
  const RECT& r = host.quitButtonRects[host.quitHover - 1];
  // The sheet holds the two hover pictures side by side: Yes from x 0, No from x 116, each as wide
  // as its rectangle (391 - 275 = 116).
  const int sourceX = host.quitHover == 1 ? 0 : kQuitButtonWidth;
  DrawLayerXYWH(host.rootLayer, host.quitButtonsLayer, r.left, r.top, r.right - r.left, r.bottom - r.top, sourceX, 0,
                r.right - r.left, r.bottom - r.top);
}

int HostUpdateFrame() {
  LatchInput();
  if (host.quitOverlayVisible.load(std::memory_order_relaxed) == 1) {
    QuitOverlayInput();
  } else if (host.quitOverlayLayer != nullptr) {
    host.quitOverlayLayer->SetVisible(host.quitOverlayLayer, 0);
  }
  DrawFrame();
  // The flag is read again, since QuitOverlayInput may have just hidden the overlay; the mode then
  // goes on without losing a frame.
  if (host.quitOverlayVisible.load(std::memory_order_relaxed) == 0 && host.game != nullptr) UpdateMode();
  if (host.quitOverlayVisible.load(std::memory_order_relaxed) == 1) DrawQuitOverlay();
  StepSoundFades();
  return host.runningFlag;
}

void HostTerminate() {
  DestroyLayerPointer(&host.quitOverlayLayer);
  DestroyLayerPointer(&host.quitButtonsLayer);
  if (host.game == nullptr) return;
  ScenarioContext* scenario = host.scenario;
  host.scenario = nullptr;
  if (scenario != nullptr) DestroyScenarioContext(scenario);
  // This comes while host.game is still set: a screen's teardown, such as the quick load's,
  // releases a layer slot through Host().game.
  FreeAllScreenObjects();
  for (Layer*& slot : LayerSlots) DestroyLayerPointer(&slot);
  GameContext* game = host.game;
  host.game = nullptr;
  delete game;
}
