// The scripter: binding of the script module, its thread and frame loop,
// the input exports and the scripter configuration exports.
#include "scripter/Scripter.h"

#include <atomic>

#include "layer/PluginPath.h"
#include "scripter/DisplayAccess.h"
#include "scripter/OverlayHooks.h"
#include "scripter/TransitionHooks.h"
#include "services/DebugInfoObject.h"
#include "services/ExportGuard.h"
#include "services/Globals.h"
#include "velmoria/DebugInfo.h"
#include "velmoria/Display.h"
#include "velmoria/Layers.h"
#include "velmoria/Scripter.h"

namespace {

constexpr const WCHAR* kErrorSource = u"Velmoria.Velmoria.ScripterModule";

WCHAR ScripterModuleName[kNameCapacity] = u"ossik.dll";

// The last client position passed to MouseDown, MouseUp or MouseMove: x in
// the low and y in the high 32 bits, so both change together.
std::atomic<uint64_t> LastMousePosition{0};

void RememberPosition(int x, int y) {
  LastMousePosition.store(PackPosition(x, y), std::memory_order_relaxed);
}

void RememberedPosition(int* x, int* y) {
  UnpackPosition(LastMousePosition.load(std::memory_order_relaxed), x, y);
}

void ToFramePosition(int x, int y, int* frameX, int* frameY) {
  UnpackPosition(GetPosFrameBuffer(x, y), frameX, frameY);
}

// Calls a handler of the script module: 1 when it was called, 0 when the
// module or the handler is missing.
template <typename Proc, typename... Args>
int CallHandler(const EntryPoint<Proc>& handler, Args... args) {
  if (!IsBound(TheScripter, handler)) return 0;
  handler(args...);
  return 1;
}

// A button going down or up at a client position: remembered for the
// Shift and Control notifications, handed on in frame coordinates.
int ForwardMouseButton(const EntryPoint<ScriptOnMouseButtonProc>& handler, int buttons, int x,
                       int y) {
  RememberPosition(x, y);
  if (!IsBound(TheScripter, handler)) return 0;
  int frameX, frameY;
  ToFramePosition(x, y, &frameX, &frameY);
  handler(buttons, frameX, frameY);
  return 1;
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
  if (!IsBound(TheScripter, TheScripter.OnMouseDown)) return;
  int x, y, frameX, frameY;
  RememberedPosition(&x, &y);
  ToFramePosition(x, y, &frameX, &frameY);
  TheScripter.OnMouseDown(KeyStateMask(), frameX, frameY);
}

}  // namespace

// ---------------------------------------------------------------------------
// Binding

bool ScripterModule::Bind(const WCHAR* path) { return LoadAndBindEntries(*this, entries_, path); }

void ScripterModule::UnbindAll() { UnloadAndClearEntries(*this, entries_); }

ScripterModule::~ScripterModule() {
  // At process end: a thread that is still running gets a bounded wait (none
  // when one ran out already); if it does not end, its module stays mapped
  // rather than being pulled from under it.
  if (JoinTimedOut() || Stop() != 0) {
    SetFreeOnDestroy(false);
    return;
  }
  Unload();
}

bool ScripterThreadAbandoned() { return TheScripter.JoinTimedOut(); }

bool BindScripterModule(const WCHAR* path) { return TheScripter.Bind(path); }

// ---------------------------------------------------------------------------
// The frame loop

void ScripterModule::RunFramePass(Layer* overlay, int frameWidth, int frameHeight) {
  // An exception leaving the pass releases the lock with the guard.
  ScopedRecursiveLock guard(&RootLayerLock);

  BeginDrawFrameBuffer();
  // The overlay is prepared and drawn only while the panel is switched on:
  // filling a hidden 400x200 layer every frame would cost more than the
  // rest of the loop. The flag is read once, so a pass never draws an
  // overlay it did not fill.
  const bool overlayShown = overlay != nullptr && GetDebugInfoFlag(0) != 0;
  if (overlayShown) FillRectLayer(overlay, nullptr, OverlayBackColor());

  if (!UpdateFrame || UpdateFrame() == 0) RequestStop();

  if (TransitionActive()) {
    TransitionStep(frameWidth, frameHeight);
  } else if (overlayShown && DrawDebugInfo(overlay)) {
    DrawLayer(GetRootLayerInternal(), overlay);
  }

  EndDrawFrameBuffer();
  ServeFrameImageRequest(frameWidth, frameHeight);
  CaptureTransitionSnapshot(frameWidth, frameHeight);

  guard.Release();

  TheDebugInfo.pacer.WaitNextFrame();
  UpdateFrameBuffer();
}

void ScripterModule::Run() {
  int frameSize[2] = {0, 0};
  GetFrameSize(frameSize);

  InitializeSound(GetMainWindowInternal());

  // Layers are made and destroyed under the root-layer lock: the window
  // thread walks the live layers under it (a device reset's broadcast).
  Layer* overlay = nullptr;
  {
    ScopedRecursiveLock hold(&RootLayerLock);
    overlay = CreateLayer(nullptr, 0, 0, OverlayWidth(), OverlayHeight());
    if (overlay != nullptr && overlay->Invoke != nullptr) {
      overlay->Invoke(overlay, u"SetSurfaceType", SurfaceTexture, 0);
    }
  }

  while (KeepRunning()) {
    try {
      RunFramePass(overlay, frameSize[0], frameSize[1]);
    } catch (...) {
      ThrowErrorMessage(kErrorSource,
                        u"フレーム処理中に例外が発生しました。スクリプタを終了します。\n");
      RequestStop();
    }
  }

  {
    ScopedRecursiveLock hold(&RootLayerLock);
    ReleaseTransitionSnapshot();
    if (overlay != nullptr) DestroyLayer(overlay);
  }
  if (Terminate) {
    try {
      Terminate();
    } catch (...) {
      ThrowErrorMessage(kErrorSource, u"Terminate: 例外が発生しました\n");
    }
  }
  TerminateSound();
  if (HWND window = GetMainWindowInternal()) PostMessageW(window, WM_DESTROY, 0, 0);
}

// ---------------------------------------------------------------------------
// Exports

VELMORIA_API int InitializeScripter(int argument) {
  return GuardExport(kErrorSource, u"InitializeScripter", 0, [argument] {
    CreateFrameBuffer();
    // A scripter thread from an earlier start ends its current pass first.
    if (TheScripter.Stop() != 0) return 0;
    if (!TheScripter.IsLoaded()) BindScripterModule(BuildModulePath(ScripterModuleName).c_str());
    if (!TheScripter.Initialize) return 0;
    // Every frame is drawn onto the root layer: a game without one cannot
    // run. The module is let go again, so no input reaches a script that
    // was never initialised.
    Layer* root = GetRootLayerInternal();
    if (root == nullptr) {
      ThrowErrorMessage(kErrorSource,
                        u"ルートレイヤーがありません (フレームバッファを作成できません)。"
                        u"スクリプタを開始しません。\n");
      TheScripter.UnbindAll();
      return 0;
    }
    if (TheScripter.Initialize(argument, root) == 0) return 0;
    return TheScripter.Start() == 0 ? 1 : 0;
  });
}

VELMORIA_API void TerminateScripter() {
  GuardVoidExport(kErrorSource, u"TerminateScripter", [] {
    if (TheScripter.Stop() != 0) {
      // Asked from the scripter thread itself, it ends after this pass. A
      // thread that did not end in time may still be inside the script
      // module, the frame buffer, the layer plug-ins or the streams: all of
      // them stay as they are and go with the process.
      if (TheScripter.JoinTimedOut()) {
        ThrowErrorMessage(kErrorSource,
                          u"スクリプタスレッドが終了しません。フレームバッファ、ストリーム、"
                          u"プラグインは解放せずにプロセスを終了します。\n");
      }
      return;
    }
    if (TheScripter.IsLoaded()) TheScripter.UnbindAll();
    ReleaseFrameBuffer();
  });
}

VELMORIA_API const WCHAR* GetScripterModule() { return ScripterModuleName; }

VELMORIA_API int SetScripterModule(const WCHAR* name) {
  return CopyEngineName(ScripterModuleName, name);
}

VELMORIA_API int GetMaxFPS() { return TheDebugInfo.pacer.MaxFps(); }

VELMORIA_API DWORD SetMaxFPS(unsigned fps) { return TheDebugInfo.pacer.SetMaxFps(fps); }

// Input forwarding: the script module's handlers are foreign code; whatever
// they throw ends here and the export reports 0.
VELMORIA_API int MouseDown(int buttons, int x, int y) {
  return GuardExport(kErrorSource, u"MouseDown", 0,
                     [=] { return ForwardMouseButton(TheScripter.OnMouseDown, buttons, x, y); });
}

VELMORIA_API int MouseUp(int buttons, int x, int y) {
  return GuardExport(kErrorSource, u"MouseUp", 0,
                     [=] { return ForwardMouseButton(TheScripter.OnMouseUp, buttons, x, y); });
}

VELMORIA_API int MouseMove(int x, int y) {
  return GuardExport(kErrorSource, u"MouseMove", 0, [=] {
    RememberPosition(x, y);
    if (!IsBound(TheScripter, TheScripter.OnMouseMove)) return 0;
    int frameX, frameY;
    ToFramePosition(x, y, &frameX, &frameY);
    TheScripter.OnMouseMove(frameX, frameY);
    return 1;
  });
}

VELMORIA_API int MouseWheel(int delta) {
  return GuardExport(kErrorSource, u"MouseWheel", 0,
                     [=] { return CallHandler(TheScripter.OnMouseWheel, delta); });
}

VELMORIA_API int KeyDown(int key) {
  return GuardExport(kErrorSource, u"KeyDown", 0, [=] {
    NotifyModifier(key);
    return CallHandler(TheScripter.OnKeyDown, key);
  });
}

VELMORIA_API int KeyUp(int key) {
  return GuardExport(kErrorSource, u"KeyUp", 0, [=] {
    NotifyModifier(key);
    return CallHandler(TheScripter.OnKeyUp, key);
  });
}

VELMORIA_API int Exit() {
  return GuardExport(kErrorSource, u"Exit", 0, [] { return CallHandler(TheScripter.OnExit); });
}
