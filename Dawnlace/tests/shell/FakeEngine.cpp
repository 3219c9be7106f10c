#include "FakeEngine.h"

#include "Shell.h"
#include "Velmoria.h"

namespace {
FakeEngineState State;
void Call(const std::string& text) { State.calls.push_back(text); }
std::string Narrow(const WCHAR* text) {
  std::string out;
  for (; text && *text; ++text) out += static_cast<char>(*text);
  return out;
}
}  // namespace

FakeEngineState& FakeEngine() { return State; }
void ResetFakeEngine() { State = FakeEngineState{}; }

void InstallEngineLoader() {}
bool EngineLoadFailed() { return State.loadFailed; }
const WCHAR* EngineLoadFailureText() { return u"engine missing"; }

int SetScripterModule(const WCHAR* name) {
  Call("SetScripterModule " + Narrow(name));
  return 0;
}
int SetSoundModule(const WCHAR* name) {
  Call("SetSoundModule " + Narrow(name));
  return 0;
}
int InitializeStream() {
  Call("InitializeStream");
  return 1;
}
void TerminateStream() { Call("TerminateStream"); }
int InitializeDesplay(HWND window, int mode) {
  State.displayWindow = window;
  Call("InitializeDesplay " + std::to_string(mode));
  return 1;
}
void TerminateDesplay() { Call("TerminateDesplay"); }
void SetEnlargeMode(unsigned mode) { Call("SetEnlargeMode " + std::to_string(mode)); }
void SetWindowMode(unsigned mode) { Call("SetWindowMode " + std::to_string(mode)); }
int ChangeWindowMode(unsigned mode) {
  Call("ChangeWindowMode " + std::to_string(mode));
  State.windowMode = static_cast<int>(mode);
  return 1;
}
int GetWindowMode() { return State.windowMode; }
int GetBufferingMode() { return State.bufferingMode; }
int NotifyFrameBuffer() {
  Call("NotifyFrameBuffer");
  return 1;
}
int InitializeScripter(int argument) {
  Call("InitializeScripter " + std::to_string(argument));
  return State.initializeScripterResult;
}
void TerminateScripter() { Call("TerminateScripter"); }
DWORD SetMaxFPS(unsigned fps) {
  Call("SetMaxFPS " + std::to_string(fps));
  if (State.afterStartUp) State.afterStartUp(State.displayWindow);
  return 0;
}
int MouseDown(int buttons, int x, int y) {
  Call("MouseDown " + std::to_string(buttons) + " " + std::to_string(x) + " " + std::to_string(y));
  return 1;
}
int MouseUp(int buttons, int x, int y) {
  Call("MouseUp " + std::to_string(buttons) + " " + std::to_string(x) + " " + std::to_string(y));
  return 1;
}
int MouseMove(int x, int y) {
  Call("MouseMove " + std::to_string(x) + " " + std::to_string(y));
  return 1;
}
int MouseWheel(int delta) {
  Call("MouseWheel " + std::to_string(delta));
  return 1;
}
int KeyDown(int key) {
  Call("KeyDown " + std::to_string(key));
  return 1;
}
int KeyUp(int key) {
  Call("KeyUp " + std::to_string(key));
  return 1;
}
// The engine's answer to a close request: the script ends the game and the
// scripter thread posts WM_DESTROY.
int Exit() {
  Call("Exit");
  if (State.exitResult != 0 && State.displayWindow != nullptr) {
    PostMessageW(State.displayWindow, WM_DESTROY, 0, 0);
  }
  return State.exitResult;
}
