// Display exports: the display state, frame-buffer creation, drawing and
// presenting, mode changes handed to the window thread, coordinate mapping
// and the mouse cursor.
#include <velmoria/Display.h>

#include <atomic>
#include <cstdint>
#include <string>

#include <velmoria/DebugInfo.h>
#include <velmoria/Layers.h>
#include <velmoria/Services.h>

#include "display/DisplayState.h"
#include "layer/LayerRegistry.h"
#include "services/ExportGuard.h"
#include "services/Globals.h"

namespace {

constexpr const WCHAR* kErrorSource = u"Velmoria.Velmoria.FrameBuffer";
constexpr int kMarginLayerSize = 32;
constexpr uint32_t kMarginColor = 0xFF000000;

// Modes are written by any thread and read by the scripter and window
// threads: atomics, so a request is never torn and is seen by the next
// UpdateFrameBuffer or NotifyFrameBuffer.
std::atomic<HWND> MainWindow{nullptr};
std::atomic<int32_t> RequestedBufferingMode{-1};
std::atomic<int32_t> RequestedWindowMode{-1};
std::atomic<int32_t> RequestedEnlargeMode{-1};
std::atomic<int32_t> CurrentBufferingMode{-1};
std::atomic<int32_t> CurrentWindowMode{-1};
std::atomic<int32_t> CurrentEnlargeMode{-1};
std::atomic<bool> CursorHideRequested{false};

// Made and deleted on the window thread while no scripter thread runs;
// read by the scripter thread in between.
std::atomic<FrameBuffer*> ActiveFrameBuffer{nullptr};
std::atomic<Layer*> RootLayer{nullptr};
std::atomic<Layer*> MarginLayer{nullptr};

int32_t Clamp(int32_t value, int32_t low, int32_t high) {
  return value < low ? low : (value > high ? high : value);
}

// Truncated toward zero, as 32-bit division does, with the product in 64
// bits so that no coordinate overflows it.
int32_t Scale(int64_t value, int64_t numerator, int64_t denominator) {
  return static_cast<int32_t>(value * numerator / denominator);
}

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

void DestroyMarginLayer() {
  if (Layer* margin = MarginLayer.exchange(nullptr)) DestroyLayer(margin);
}

// Deletes the frame buffer and forgets its screen layer. While a scripter
// thread that would not stop still runs, it may be drawing: the frame buffer
// and its layers are then kept (they go with the process).
bool DeleteFrameBuffer() {
  if (ScripterThreadAbandoned()) {
    ThrowErrorMessage(kErrorSource,
                      u"スクリプタスレッドが動作中のため、フレームバッファを解放しません。\n");
    return false;
  }
  DestroyMarginLayer();
  FrameBuffer* frameBuffer = ActiveFrameBuffer.exchange(nullptr);
  RootLayer.store(nullptr);
  if (frameBuffer == nullptr) return false;
  delete frameBuffer;
  return true;
}

// Asks the window thread to apply the requested modes and the cursor state
// (NotifyFrameBuffer runs on its WM_USER), without waiting for it.
BOOL PostModeUpdate() { return PostMessageW(MainWindow.load(), WM_USER, 0, 0); }

// The cursor is shown or hidden on the window thread, at its next
// NotifyFrameBuffer.
int RequestCursorHidden(bool hidden) {
  CursorHideRequested.store(hidden);
  return PostModeUpdate();
}

// The frame buffer, when its frame has an area to map positions through.
FrameBuffer* FrameBufferWithFrame() {
  FrameBuffer* frameBuffer = ActiveFrameBuffer.load();
  if (frameBuffer == nullptr) return nullptr;
  const RECT& F = frameBuffer->frameRect;
  if (F.right - F.left == 0 || F.bottom - F.top == 0) return nullptr;
  return frameBuffer;
}

// Where the frame position (x, y) is on the screen: scaled from the frame
// onto the mapped rectangle, then moved by the client area's screen origin.
POINT FrameToScreen(const FrameBuffer& frameBuffer, const POINT& origin, int64_t x, int64_t y) {
  const RECT& F = frameBuffer.frameRect;
  const RECT& M = frameBuffer.mappedRect;
  return POINT{Scale(x, M.right - M.left, F.right - F.left) + M.left + origin.x,
               Scale(y, M.bottom - M.top, F.bottom - F.top) + M.top + origin.y};
}

POINT ClientOrigin() {
  POINT origin{0, 0};
  ClientToScreen(MainWindow.load(), &origin);
  return origin;
}

bool IsCallerHoldingRootLayerLock() {
  return RootLayerLock.Owner() == static_cast<int32_t>(GetCurrentThreadId());
}

}  // namespace

Layer* GetRootLayerInternal() { return RootLayer.load(); }
HWND GetMainWindowInternal() { return MainWindow.load(); }
FrameBuffer* GetActiveFrameBufferInternal() { return ActiveFrameBuffer.load(); }
Layer* GetMarginLayerInternal() { return MarginLayer.load(); }
int GetRequestedWindowModeInternal() { return RequestedWindowMode.load(); }

RecursiveLock* GetRootLayerLock() { return &RootLayerLock; }

int InitializeDesplay(HWND window, int bufferingMode) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  MainWindow.store(window);
  if (ActiveFrameBuffer.load() != nullptr) return 0;
  RequestedBufferingMode.store(bufferingMode);  // clamped by CreateFrameBuffer
  RequestedWindowMode.store(kWindowed);
  RequestedEnlargeMode.store(kEnlargeCentred);
  return 1;
}

static int CreateFrameBufferBody() {
  if (ActiveFrameBuffer.load() != nullptr) return 0;

  const int32_t buffering = Clamp(RequestedBufferingMode.load(), kBufferingGDI, kBufferingDirect3D);
  const int32_t windowMode = Clamp(RequestedWindowMode.load(), kWindowed, kFullScreen);
  const int32_t enlarge = Clamp(RequestedEnlargeMode.load(), kEnlargeCentred, kEnlargeFill);
  RequestedBufferingMode.store(buffering);
  RequestedWindowMode.store(windowMode);
  RequestedEnlargeMode.store(enlarge);

  HWND window = MainWindow.load();
  RECT client{};
  GetClientRect(window, &client);

  // In Direct3D mode every layer made without a module name, the screen
  // layer first, is a texture layer. A frame buffer that cannot be made
  // leaves the current module as it was.
  const std::u16string previousModule = GetCurrentLayerModuleInternal();
  if (buffering == kBufferingDirect3D) SetCurrentLayerModuleInternal(u"Prismet");
  FrameBuffer* frameBuffer = MakeFrameBuffer(buffering);
  if (frameBuffer == nullptr) {
    SetCurrentLayerModuleInternal(previousModule.c_str());
    if (const WCHAR* missing = MissingBackEndName(buffering)) {
      ThrowErrorMessage(kErrorSource,
                        u"%s のフレームバッファはこのビルドにありません (buffering mode %d)",
                        missing, buffering);
    } else {
      ThrowErrorMessage(kErrorSource, u"フレームバッファを作成できません (buffering mode %d)",
                        buffering);
    }
    return 0;
  }
  frameBuffer->windowMode = windowMode;
  frameBuffer->enlargeMode = enlarge;
  frameBuffer->UpdateFrameRects(false);
  // The back ends' results differ in meaning (the GDI one is always false);
  // what counts is whether a screen layer came out.
  frameBuffer->Create(window, client.right - client.left, client.bottom - client.top);
  Layer* root = frameBuffer->GetScreenLayer();
  if (root == nullptr) {
    ThrowErrorMessage(kErrorSource, u"スクリーンレイヤーを作成できません (buffering mode %d)",
                      buffering);
    delete frameBuffer;
    SetCurrentLayerModuleInternal(previousModule.c_str());
    return 0;
  }

  CurrentBufferingMode.store(buffering);
  CurrentWindowMode.store(windowMode);
  CurrentEnlargeMode.store(enlarge);
  RootLayer.store(root);
  ActiveFrameBuffer.store(frameBuffer);

  if (MarginLayer.load() == nullptr) {
    Layer* margin = GetLayerRegistry().CreateLayerInModule(nullptr, 0, 0, kMarginLayerSize,
                                                           kMarginLayerSize);
    if (margin != nullptr) FillRectLayer(margin, nullptr, kMarginColor);
    MarginLayer.store(margin);
  }
  return 1;
}

static int ReleaseFrameBufferBody() { return DeleteFrameBuffer() ? 1 : 0; }

static void TerminateDesplayBody() {
  DeleteFrameBuffer();
  CoUninitialize();
}

static int ChangeWindowModeBody(unsigned mode) {
  if (mode == kWindowed || mode == kFullScreen) RequestedWindowMode.store(static_cast<int32_t>(mode));
  HWND window = MainWindow.load();
  // The window thread needs the root-layer lock for the switch. A thread
  // other than the window's that holds it would wait for the window thread
  // forever if it sent the message: it posts instead, and the switch is made
  // as soon as it lets the lock go. Every other caller sends and finds the
  // switch done when this returns.
  const DWORD windowThread = GetWindowThreadProcessId(window, nullptr);
  if (IsCallerHoldingRootLayerLock() && windowThread != GetCurrentThreadId()) {
    PostMessageW(window, WM_USER, 0, 0);
  } else {
    SendMessageW(window, WM_USER, 0, 0);
  }
  return 1;
}

int GetWindowMode() { return CurrentWindowMode.load(); }
int GetBufferingMode() { return CurrentBufferingMode.load(); }
int GetEnlargeMode() { return CurrentEnlargeMode.load(); }

void SetWindowMode(unsigned mode) {
  if (mode <= kFullScreen) RequestedWindowMode.store(static_cast<int32_t>(mode));
}

void SetBufferingMode(unsigned mode) {
  if (mode >= kBufferingGDI && mode <= kBufferingDirect3D) {
    RequestedBufferingMode.store(static_cast<int32_t>(mode));
  }
}

void SetEnlargeMode(unsigned mode) {
  if (mode <= kEnlargeFill) RequestedEnlargeMode.store(static_cast<int32_t>(mode));
}

void GetFrameSize(int* out) {
  FrameBuffer* frameBuffer = ActiveFrameBuffer.load();
  if (out == nullptr || frameBuffer == nullptr) return;
  out[0] = frameBuffer->frameRect.right - frameBuffer->frameRect.left;
  out[1] = frameBuffer->frameRect.bottom - frameBuffer->frameRect.top;
}

void GetMappedFrameRect(RECT* out) {
  FrameBuffer* frameBuffer = ActiveFrameBuffer.load();
  if (out == nullptr || frameBuffer == nullptr) return;
  *out = frameBuffer->mappedRect;
}

static int BeginDrawFrameBufferBody() {
  FrameBuffer* frameBuffer = ActiveFrameBuffer.load();
  if (frameBuffer == nullptr || RootLayer.load() == nullptr) return 0;
  return frameBuffer->BeginDraw() ? 1 : 0;
}

static int EndDrawFrameBufferBody() {
  FrameBuffer* frameBuffer = ActiveFrameBuffer.load();
  Layer* root = RootLayer.load();
  if (frameBuffer == nullptr || root == nullptr) return 0;

  Layer* margin = MarginLayer.load();
  const RECT& F = frameBuffer->frameRect;
  const RECT& M = frameBuffer->mappedRect;
  const RECT& D = frameBuffer->displayRect;
  const int64_t mappedWidth = M.right - M.left;
  const int64_t mappedHeight = M.bottom - M.top;
  if (margin != nullptr && margin->Draw != nullptr && mappedWidth > 0 && mappedHeight > 0) {
    // The display rectangle in frame coordinates, rounded outward so that
    // the bands cover every display pixel outside the mapped frame.
    const int64_t frameWidth = F.right - F.left;
    const int64_t frameHeight = F.bottom - F.top;
    const int64_t left = F.left + FloorDiv((D.left - M.left) * frameWidth, mappedWidth);
    const int64_t top = F.top + FloorDiv((D.top - M.top) * frameHeight, mappedHeight);
    const int64_t right = F.left + CeilDiv((D.right - M.left) * frameWidth, mappedWidth);
    const int64_t bottom = F.top + CeilDiv((D.bottom - M.top) * frameHeight, mappedHeight);
    struct Band {
      int64_t x, y, w, h;
    };
    const Band bands[4] = {
        {left, top, right - left, F.top - top},               // above
        {left, F.bottom, right - left, bottom - F.bottom},    // below
        {left, top, F.left - left, bottom - top},             // left
        {F.right, top, right - F.right, bottom - top},        // right
    };
    for (const Band& band : bands) {
      // Bands of the fill mode (frame past the display) and of a window
      // (display equal to the frame) are empty: nothing to cover.
      if (band.w <= 0 || band.h <= 0) continue;
      margin->Draw(margin, root, static_cast<int>(band.x), static_cast<int>(band.y),
                   static_cast<int>(band.w), static_cast<int>(band.h), 0, 0, kMarginLayerSize,
                   kMarginLayerSize);
    }
  }
  return frameBuffer->EndDraw() ? 1 : 0;
}

static int UpdateFrameBufferBody() {
  FrameBuffer* frameBuffer = ActiveFrameBuffer.load();
  Layer* root = RootLayer.load();
  if (frameBuffer == nullptr || root == nullptr) return 0;
  ScopedRecursiveLock guard(&RootLayerLock);
  const bool ok = frameBuffer->Present(root);
  if (!ok || RequestedBufferingMode.load() != CurrentBufferingMode.load() ||
      RequestedEnlargeMode.load() != CurrentEnlargeMode.load() ||
      RequestedWindowMode.load() != CurrentWindowMode.load()) {
    PostModeUpdate();
  }
  guard.Release();
  return ok ? 1 : 0;
}

static int NotifyFrameBufferBody() {
  FrameBuffer* frameBuffer = ActiveFrameBuffer.load();
  if (frameBuffer == nullptr) return 0;

  CURSORINFO cursor{};
  cursor.cbSize = sizeof(cursor);
  if (GetCursorInfo(&cursor)) {
    const bool showing = (cursor.flags & CURSOR_SHOWING) != 0;
    const bool hide = CursorHideRequested.load();
    if (showing && hide) ShowCursor(FALSE);
    if (!showing && !hide) ShowCursor(TRUE);
  }

  // A frame buffer cannot change its kind: a different buffering mode would
  // need a new frame buffer and new layers, which nothing in the engine
  // makes after start-up. The request is refused (and not shown as in force,
  // which GetBufferingMode would then misreport).
  int32_t buffering = RequestedBufferingMode.load();
  const int32_t currentBuffering = CurrentBufferingMode.load();
  if (buffering != currentBuffering) {
    ThrowErrorMessage(kErrorSource, u"バッファリングモードは変更できません (%d -> %d)",
                      currentBuffering, buffering);
    RequestedBufferingMode.compare_exchange_strong(buffering, currentBuffering);
  }

  const int32_t enlarge = RequestedEnlargeMode.load();
  if (enlarge != CurrentEnlargeMode.load()) {
    ScopedRecursiveLock guard(&RootLayerLock);
    frameBuffer->enlargeMode = enlarge;
    frameBuffer->UpdateFrameRects(false);
    CurrentEnlargeMode.store(enlarge);
  }

  int32_t requestedWindow = RequestedWindowMode.load();
  if (requestedWindow != CurrentWindowMode.load()) {
    ScopedRecursiveLock guard(&RootLayerLock);
    const bool switched = frameBuffer->ApplyWindowMode();
    const int32_t inForce = frameBuffer->windowMode;
    CurrentWindowMode.store(inForce);
    if (!switched && inForce != requestedWindow) {
      // The switch failed and the old mode is back: the request is dropped
      // rather than recorded as done or retried at every frame.
      ThrowErrorMessage(kErrorSource, u"ウィンドウモードを切り替えられません (%d -> %d)", inForce,
                        requestedWindow);
      RequestedWindowMode.compare_exchange_strong(requestedWindow, inForce);
    }
  }

  ScopedRecursiveLock guard(&RootLayerLock);
  const bool result = frameBuffer->Notify();
  guard.Release();
  return result ? 1 : 0;
}

uint64_t GetPosFrameBuffer(int clientX, int clientY) {
  FrameBuffer* frameBuffer = ActiveFrameBuffer.load();
  if (frameBuffer == nullptr) return 0;
  const RECT& F = frameBuffer->frameRect;
  const RECT& M = frameBuffer->mappedRect;
  const int64_t mappedWidth = M.right - M.left;
  const int64_t mappedHeight = M.bottom - M.top;
  if (mappedWidth == 0 || mappedHeight == 0) return 0;
  const int32_t x = F.left + Scale(static_cast<int64_t>(clientX) - M.left, F.right - F.left, mappedWidth);
  const int32_t y = F.top + Scale(static_cast<int64_t>(clientY) - M.top, F.bottom - F.top, mappedHeight);
  return PackPosition(x, y);
}

int MoveMouseCursor(int frameX, int frameY) {
  const FrameBuffer* frameBuffer = FrameBufferWithFrame();
  if (frameBuffer == nullptr) return 0;
  const POINT screen = FrameToScreen(*frameBuffer, ClientOrigin(), frameX, frameY);
  return SetCursorPos(screen.x, screen.y);
}

int HideMouseCursor() { return RequestCursorHidden(true); }

int ShowMouseCursor() { return RequestCursorHidden(false); }

int ClipMouseCursor(int frameX, int frameY, int width, int height) {
  const FrameBuffer* frameBuffer = FrameBufferWithFrame();
  if (frameBuffer == nullptr) return 0;
  const POINT origin = ClientOrigin();
  const POINT topLeft = FrameToScreen(*frameBuffer, origin, frameX, frameY);
  const POINT bottomRight = FrameToScreen(*frameBuffer, origin, static_cast<int64_t>(frameX) + width,
                                          static_cast<int64_t>(frameY) + height);
  RECT clip{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
  return ClipCursor(&clip);
}

int UnclipMouseCursor() { return ClipCursor(nullptr); }

// ---------------------------------------------------------------------------
// The exports that reach the back end or the layers run guarded: an
// exception thrown below them is reported and gives the failure value. (The
// others do arithmetic and platform calls only.)

int CreateFrameBuffer() {
  return GuardExport(kErrorSource, u"CreateFrameBuffer", 0, [&] { return CreateFrameBufferBody(); });
}

int ReleaseFrameBuffer() {
  return GuardExport(kErrorSource, u"ReleaseFrameBuffer", 0, [] { return ReleaseFrameBufferBody(); });
}

void TerminateDesplay() {
  GuardVoidExport(kErrorSource, u"TerminateDesplay", [&] { TerminateDesplayBody(); });
}

int ChangeWindowMode(unsigned mode) {
  return GuardExport(kErrorSource, u"ChangeWindowMode", 0, [&] { return ChangeWindowModeBody(mode); });
}

int BeginDrawFrameBuffer() {
  return GuardExport(kErrorSource, u"BeginDrawFrameBuffer", 0, [&] { return BeginDrawFrameBufferBody(); });
}

int EndDrawFrameBuffer() {
  return GuardExport(kErrorSource, u"EndDrawFrameBuffer", 0, [&] { return EndDrawFrameBufferBody(); });
}

int UpdateFrameBuffer() {
  return GuardExport(kErrorSource, u"UpdateFrameBuffer", 0, [&] { return UpdateFrameBufferBody(); });
}

int NotifyFrameBuffer() {
  return GuardExport(kErrorSource, u"NotifyFrameBuffer", 0, [&] { return NotifyFrameBufferBody(); });
}
