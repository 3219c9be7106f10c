#pragma once
// A recording stand-in for the engine exports the executable calls.
#include <string>
#include <vector>

#include <windows.h>

struct FakeEngineState {
  std::vector<std::string> calls;
  int initializeScripterResult = 1;
  int exitResult = 1;
  int windowMode = 0;
  int bufferingMode = 3;
  bool loadFailed = false;
  // Called from SetMaxFPS, the last start-up call: lets a test queue input
  // for the message loop.
  void (*afterStartUp)(HWND window) = nullptr;
  HWND displayWindow = nullptr;
};

FakeEngineState& FakeEngine();
void ResetFakeEngine();
