#pragma once
// The module-wide state of the script module: the running flag, the root
// layer, the quit confirmation overlay and the two heap records.
#include <atomic>
#include <cstdint>

#include <windows.h>

#include <velmoria/Layer.h>

struct GameContext;
struct ScenarioContext;

struct HostState {
  uint8_t runningFlag = 0;
  // Set by the window thread (OnExit), read and cleared by the frame.
  std::atomic<uint8_t> quitOverlayVisible{0};
  Layer* rootLayer = nullptr;
  Layer* quitOverlayLayer = nullptr;
  Layer* quitButtonsLayer = nullptr;
  uint8_t quitHover = 0;  // 0 none, 1 yes, 2 no
  RECT quitButtonRects[2] = {};
  GameContext* game = nullptr;
  ScenarioContext* scenario = nullptr;
};

HostState& Host();
