// The scripter: binding of the script module, its thread and frame loop,
// the input exports and the scripter configuration exports.
#include "scripter/Scripter.h"

#include <atomic>

#include "scripter/DisplayAccess.h"
#include "scripter/OverlayHooks.h"
#include "scripter/TransitionHooks.h"
#include "services/EngineInfo.h"
#include "services/Globals.h"
#include "velmoria/DebugInfo.h"
#include "velmoria/Display.h"
#include "velmoria/Layers.h"
#include "velmoria/Scripter.h"

namespace {

WCHAR ScripterModuleName[MAX_PATH] = u"ossik.dll";  // 259 characters and a terminator

// The last client position passed to MouseDown, MouseUp or MouseMove: x in
// the low and y in the high 32 bits, so both change together.
std::atomic<uint64_t> LastMousePosition{0};

void RememberPosition(int x, int y) {
  LastMousePosition.store(static_cast<uint64_t>(static_cast<uint32_t>(x)) |
                              (static_cast<uint64_t>(static_cast<uint32_t>(y)) << 32),
                          std::memory_order_relaxed);
}

void RememberedPosition(int* x, int* y) {
  const uint64_t packed = LastMousePosition.load(std::memory_order_relaxed);
  *x = static_cast<int32_t>(static_cast<uint32_t>(packed));
  *y = static_cast<int32_t>(static_cast<uint32_t>(packed >> 32));
}

void ToFramePosition(int x, int y, int* frameX, int* frameY) {
  const uint64_t mapped = GetPosFrameBuffer(x, y);
  *frameX = static_cast<int32_t>(static_cast<uint32_t>(mapped));
  *frameY = static_cast<int32_t>(static_cast<uint32_t>(mapped >> 32));
}

// The button mask of the Shift and Control notifications.
int KeyStateMask() {
  static const struct {
    int key;
    int bit;
  } kKeys[] = {{VK_LBUTTON, 0x01}, {VK_RBUTTON, 0x02},  {VK_SHIFT, 0x04},   {VK_CONTROL, 0x08},
               {VK_MBUTTON, 0x10}, {VK_XBUTTON1, 0x20}, {VK_XBUTTON2, 0x40}};
  int mask = 0;
  for (const auto& k : kKeys) {
    if (static_cast<uint16_t>(GetKeyState(k.key)) & 0x8000u) mask |= k.bit;
  }
  return mask;
}

void NotifyModifier(int key) {
  if (key != VK_SHIFT && key != VK_CONTROL) return;
  if (!TheScripter.IsLoaded() || TheScripter.OnMouseDown == nullptr) return;
  int x, y, frameX, frameY;
  RememberedPosition(&x, &y);
  ToFramePosition(x, y, &frameX, &frameY);
  TheScripter.OnMouseDown(KeyStateMask(), frameX, frameY);
}

template <typename Proc>
Proc Resolve(const ModuleLoader& loader, const WCHAR* name) {
  return EntryPointCast<Proc>(loader.GetProc(name));
}

}  // namespace

int CopyModuleName(WCHAR (&buffer)[MAX_PATH], const WCHAR* name) {
  if (name == nullptr) return 1;
  int i = 0;
  for (; i < MAX_PATH - 1 && name[i] != 0; ++i) buffer[i] = name[i];
  buffer[i] = 0;
  return name[i] != 0 ? 1 : 0;
}

void BuildModulePath(WCHAR (&path)[MAX_PATH], const WCHAR* moduleName) {
  for (WCHAR& c : path) c = 0;
  int used = 0;
  for (const WCHAR* part : {GetPluginPath(), moduleName}) {
    if (part == nullptr) continue;
    for (int i = 0; part[i] != 0 && used < MAX_PATH - 1; ++i) path[used++] = part[i];
  }
}

// ---------------------------------------------------------------------------
// Binding

void ScripterModule::BindEntries() {
  Initialize = Resolve<ScriptInitializeProc>(*this, u"Initialize");
  Terminate = Resolve<ScriptTerminateProc>(*this, u"Terminate");
  UpdateFrame = Resolve<ScriptUpdateFrameProc>(*this, u"UpdateFrame");
  OnMouseDown = Resolve<ScriptOnMouseButtonProc>(*this, u"OnMouseDown");
  OnMouseUp = Resolve<ScriptOnMouseButtonProc>(*this, u"OnMouseUp");
  OnMouseMove = Resolve<ScriptOnMouseMoveProc>(*this, u"OnMouseMove");
  OnMouseWheel = Resolve<ScriptOnMouseWheelProc>(*this, u"OnMouseWheel");
  OnKeyDown = Resolve<ScriptOnKeyProc>(*this, u"OnKeyDown");
  OnKeyUp = Resolve<ScriptOnKeyProc>(*this, u"OnKeyUp");
  OnExit = Resolve<ScriptOnExitProc>(*this, u"OnExit");
  Save = Resolve<ScriptSaveLoadProc>(*this, u"Save");
  Load = Resolve<ScriptSaveLoadProc>(*this, u"Load");
  CanSave = Resolve<ScriptCanProc>(*this, u"CanSave");
  CanLoad = Resolve<ScriptCanProc>(*this, u"CanLoad");
}

void ScripterModule::UnbindAll() {
  ForceUnload();
  Initialize = nullptr;
  Terminate = nullptr;
  UpdateFrame = nullptr;
  OnMouseDown = nullptr;
  OnMouseUp = nullptr;
  OnMouseMove = nullptr;
  OnMouseWheel = nullptr;
  OnKeyDown = nullptr;
  OnKeyUp = nullptr;
  OnExit = nullptr;
  Save = nullptr;
  Load = nullptr;
  CanSave = nullptr;
  CanLoad = nullptr;
}

ScripterModule::~ScripterModule() {
  // At process end: a thread that is still running gets a bounded wait; if it
  // does not end, its module stays mapped rather than being pulled from
  // under it.
  if (Stop() != 0) SetFreeOnDestroy(false);
  Unload();
}

bool BindScripterModule(const WCHAR* path) {
  if (!TheScripter.ModuleLoader::Load(path)) return false;
  TheScripter.BindEntries();
  return true;
}

// ---------------------------------------------------------------------------
// The frame loop

void ScripterModule::RunFramePass(Layer* overlay, int frameWidth, int frameHeight) {
  RootLayerLock.Enter();
  // Armed so that an exception leaving the pass releases the lock.
  struct LockGuard {
    bool armed = true;
    ~LockGuard() {
      if (armed) RootLayerLock.Leave();
    }
  } guard;

  BeginDrawFrameBuffer();
  // The overlay is prepared and drawn only while the panel is switched on:
  // filling a hidden 400x200 layer every frame would cost more than the
  // rest of the loop. The flag is read once, so a pass never draws an
  // overlay it did not fill.
  const bool overlayShown = overlay != nullptr && GetDebugInfoFlag(0) != 0;
  if (overlayShown) FillRectLayer(overlay, nullptr, OverlayBackColor());

  if (UpdateFrame == nullptr || UpdateFrame() == 0) RequestStop();

  if (TransitionActive()) {
    TransitionStep(frameWidth, frameHeight);
  } else if (overlayShown && DrawDebugInfo(overlay)) {
    DrawLayer(GetRootLayerInternal(), overlay);
  }

  EndDrawFrameBuffer();
  ServeFrameImageRequest(frameWidth, frameHeight);
  CaptureTransitionSnapshot(frameWidth, frameHeight);

  guard.armed = false;
  RootLayerLock.Leave();

  EngineInfo.pacer.WaitNextFrame();
  UpdateFrameBuffer();
}

void ScripterModule::Run() {
  int frameSize[2] = {0, 0};
  GetFrameSize(frameSize);

  InitializeSound(GetMainWindowInternal());

  Layer* overlay = CreateLayer(nullptr, 0, 0, OverlayWidth(), OverlayHeight());
  if (overlay != nullptr && overlay->Invoke != nullptr) {
    overlay->Invoke(overlay, u"SetSurfaceType", SurfaceTexture, 0);
  }

  while (KeepRunning()) {
    try {
      RunFramePass(overlay, frameSize[0], frameSize[1]);
    } catch (...) {
      ThrowErrorMessage(u"Velmoria.Velmoria.ScripterModule",
                        u"フレーム処理中に例外が発生しました。スクリプタを終了します。\n");
      RequestStop();
    }
  }

  ReleaseTransitionSnapshot();
  if (overlay != nullptr) DestroyLayer(overlay);
  if (Terminate != nullptr) Terminate();
  TerminateSound();
  if (HWND window = GetMainWindowInternal()) PostMessageW(window, WM_DESTROY, 0, 0);
}

// ---------------------------------------------------------------------------
// Exports

VELMORIA_API int InitializeScripter(int argument) {
  CreateFrameBuffer();
  // A scripter thread from an earlier start ends its current pass first.
  if (TheScripter.Stop() != 0) return 0;
  if (!TheScripter.IsLoaded()) {
    WCHAR path[MAX_PATH];
    BuildModulePath(path, ScripterModuleName);
    BindScripterModule(path);
  }
  if (TheScripter.Initialize == nullptr) return 0;
  if (TheScripter.Initialize(argument, GetRootLayerInternal()) == 0) return 0;
  return TheScripter.Start() == 0 ? 1 : 0;
}

VELMORIA_API void TerminateScripter() {
  if (TheScripter.Stop() != 0) {
    // The thread may still be inside the script module or the frame buffer:
    // both stay as they are.
    return;
  }
  if (TheScripter.IsLoaded()) TheScripter.UnbindAll();
  ReleaseFrameBuffer();
}

VELMORIA_API const WCHAR* GetScripterModule() { return ScripterModuleName; }

VELMORIA_API int SetScripterModule(const WCHAR* name) {
  return CopyModuleName(ScripterModuleName, name);
}

VELMORIA_API int GetMaxFPS() { return EngineInfo.pacer.MaxFps(); }

VELMORIA_API DWORD SetMaxFPS(unsigned fps) { return EngineInfo.pacer.SetMaxFps(fps); }

VELMORIA_API int MouseDown(int buttons, int x, int y) {
  RememberPosition(x, y);
  if (!TheScripter.IsLoaded() || TheScripter.OnMouseDown == nullptr) return 0;
  int frameX, frameY;
  ToFramePosition(x, y, &frameX, &frameY);
  TheScripter.OnMouseDown(buttons, frameX, frameY);
  return 1;
}

VELMORIA_API int MouseUp(int buttons, int x, int y) {
  RememberPosition(x, y);
  if (!TheScripter.IsLoaded() || TheScripter.OnMouseUp == nullptr) return 0;
  int frameX, frameY;
  ToFramePosition(x, y, &frameX, &frameY);
  TheScripter.OnMouseUp(buttons, frameX, frameY);
  return 1;
}

VELMORIA_API int MouseMove(int x, int y) {
  RememberPosition(x, y);
  if (!TheScripter.IsLoaded() || TheScripter.OnMouseMove == nullptr) return 0;
  int frameX, frameY;
  ToFramePosition(x, y, &frameX, &frameY);
  TheScripter.OnMouseMove(frameX, frameY);
  return 1;
}

VELMORIA_API int MouseWheel(int delta) {
  if (!TheScripter.IsLoaded() || TheScripter.OnMouseWheel == nullptr) return 0;
  TheScripter.OnMouseWheel(delta);
  return 1;
}

VELMORIA_API int KeyDown(int key) {
  NotifyModifier(key);
  if (!TheScripter.IsLoaded() || TheScripter.OnKeyDown == nullptr) return 0;
  TheScripter.OnKeyDown(key);
  return 1;
}

VELMORIA_API int KeyUp(int key) {
  NotifyModifier(key);
  if (!TheScripter.IsLoaded() || TheScripter.OnKeyUp == nullptr) return 0;
  TheScripter.OnKeyUp(key);
  return 1;
}

VELMORIA_API int Exit() {
  if (!TheScripter.IsLoaded() || TheScripter.OnExit == nullptr) return 0;
  TheScripter.OnExit();
  return 1;
}
