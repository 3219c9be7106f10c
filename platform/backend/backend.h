#pragma once
// The backend behind the window manager: the SDL2 backend (a real window
// per visible top-level window) or the headless one (no display). One
// backend serves the process; it is chosen at the first use by
// WINPORT_BACKEND=sdl|headless, by default SDL when DISPLAY or
// WAYLAND_DISPLAY is set, else headless. When SDL was asked for (by the
// variable or by a display) and its video cannot start, the process gets a
// headless desktop that refuses to make windows, with a message naming the
// display: a run never goes on silently without a window and without end.
//
// Presenting: a renderer of the platform layer hands a finished frame to
// the window with
//     WinportPresent(hwnd, pixels, width, height, pitchInBytes)
// where pixels are 32-bit BGRA (0xAARRGGBB words, alpha ignored), rows top
// down. The call copies the pixels and returns at once (any thread). The SDL
// backend shows the frame scaled to the window's client area at the next
// event pump of the window thread; the headless backend keeps it as the
// last frame (read by the test API). Returns FALSE for a bad window or
// arguments.
//     WinportPresentRows(hwnd, pixels, width, height, pitch, top, bottom)
// is a present of a frame that differs from the one this renderer last
// handed to the window only in rows [top, bottom): only they are copied
// and uploaded (a window that has no such frame takes the whole one).
//     WinportPresentUnchanged(hwnd)
// presents the very frame this renderer last handed to the window again:
// nothing is copied or uploaded; the window keeps its picture (the SDL
// backend shows it again by itself when the window is uncovered or
// resized) and the present counts as one for the test API. FALSE when the
// window has no such frame to keep (the renderer then presents the pixels).
#include <windows.h>

#include <string>
#include <vector>

namespace winport {

struct DisplayModeInfo {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 32;
  bool operator==(const DisplayModeInfo& o) const {
    return width == o.width && height == o.height && bitsPerPixel == o.bitsPerPixel;
  }
};

// What a backend needs to know of a window (a copy taken under the lock).
struct WindowSnapshot {
  bool exists = false;
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT window{};  // outer rectangle, screen coordinates
  RECT client{};  // client area, screen coordinates
  bool visible = false;
  bool minimized = false;
  bool topmost = false;
  std::u16string title;
  DWORD thread = 0;
};
WindowSnapshot GetWindowSnapshot(HWND hwnd);

class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* Name() const = 0;
  // The desktop this process's windows are on: processes on the same
  // desktop find each other's top-level windows (FindWindowW) and bring
  // them forward (SetForegroundWindow). Empty: a desktop of this process
  // alone, whose windows no other process sees.
  virtual std::string DesktopName() { return {}; }

  // The desktop's own mode and the display's mode list.
  virtual DisplayModeInfo DesktopMode() = 0;
  virtual std::vector<DisplayModeInfo> Modes() = 0;
  // A mode of the list became current (null: the desktop's own mode again).
  virtual void ApplyDisplayMode(const DisplayModeInfo* mode) {}

  // Window life and changes (any thread; never with the window lock held).
  virtual void WindowCreated(HWND hwnd) {}
  virtual void WindowDestroyed(HWND hwnd) {}
  virtual void WindowChanged(HWND hwnd) {}
  virtual void WindowRaised(HWND hwnd) {}

  // Event pumping, called by GetMessageW / PeekMessageW on any thread; a
  // backend pumps only on its own event thread. WaitEvents blocks up to
  // `ms` for events (only called when EventThread() is the caller); Wake
  // interrupts such a wait from any thread.
  virtual bool IsEventThread() { return false; }
  virtual void PumpEvents() {}
  virtual void WaitEvents(int ms) {}
  virtual void Wake() {}

  // Forgets the keys the backend holds (the test API's reset).
  virtual void ForgetInput() {}

  // Cursor (screen coordinates).
  virtual void CursorVisible(bool visible) {}
  virtual void CursorMoved(int x, int y) {}
  virtual void CursorClipped(const RECT* clip) {}

  // Why no window can be shown (a display that was asked for cannot be
  // opened); empty when windows can be made.
  virtual std::string WindowsUnavailable() { return {}; }

  // A modal message box; returns the button id.
  virtual int MessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type) = 0;

  // A frame for the window (see WinportPresent above).
  virtual void Present(HWND hwnd, const void* pixels, int width, int height, int pitch) {}
  // A frame that differs from the one presented last only in rows
  // [top, bottom) (WinportPresentRows); by default presented whole.
  virtual void PresentRows(HWND hwnd, const void* pixels, int width, int height, int pitch, int top, int bottom) {
    Present(hwnd, pixels, width, height, pitch);
  }
  // The frame last presented to the window, again (WinportPresentUnchanged):
  // nothing to do for a backend that keeps the window's picture.
  virtual void PresentUnchanged(HWND hwnd) {}
};

Backend& GetBackend();
// The backend when it has been chosen already, else null (waking a thread
// must not choose it: the choice starts SDL on the calling thread).
Backend* BackendIfStarted();
// The default button of a message box type (IDOK, IDYES, ...).
int DefaultMessageBoxAnswer(UINT type);
// The buttons of a message box type, in order.
std::vector<int> MessageBoxButtons(UINT type);

// Input from a backend or the test API, turned into the messages Windows
// sends and posted to the window's thread. Coordinates are client
// coordinates of the window (negative left of or above it); button is
// VK_LBUTTON..VK_XBUTTON2.
void InputMouseMove(HWND hwnd, int x, int y);
void InputMouseButton(HWND hwnd, int button, bool down, int x, int y);
void InputMouseWheel(HWND hwnd, int delta, int x, int y);
// A physical key: VK_LSHIFT / VK_RSHIFT, VK_LCONTROL / VK_RCONTROL and
// VK_LMENU / VK_RMENU name the side (VK_SHIFT, VK_CONTROL and VK_MENU are
// the left key). Flags:
enum InputKeyFlags : unsigned {
  // The extended-key bit, for a key that shares its virtual key with a
  // non-extended one (the keypad's Enter).
  kKeyExtended = 1,
  // The left Control a layout's AltGr makes before its right Alt: as on
  // Windows, never a system key, not even released while Alt is down.
  kKeyAltGrControl = 2,
};
void InputKey(HWND hwnd, int vk, bool down, bool autoRepeat, unsigned flags = 0);
void InputClose(HWND hwnd);
void InputFocus(HWND hwnd, bool focused);
void InputMinimized(HWND hwnd, bool minimized);
// The window manager moved or resized the client area (screen coordinates).
void InputClientMoved(HWND hwnd, int x, int y, int width, int height);
// Forgets the physical key and button state.
void ResetInputState();
// Forgets the held keys (the focus left: their releases go elsewhere).
void ForgetKeys();
// The first visible top-level window (null when none).
HWND FirstTopLevelWindow();
// The window the cursor would be over (client area), null when none.
HWND WindowAtPoint(POINT screen);

}  // namespace winport

// The present hook (see above).
WINBASEAPI BOOL WINAPI WinportPresent(HWND hwnd, const void* pixels, int width, int height, int pitch);
WINBASEAPI BOOL WINAPI WinportPresentRows(HWND hwnd, const void* pixels, int width, int height, int pitch, int top,
                                          int bottom);
WINBASEAPI BOOL WINAPI WinportPresentUnchanged(HWND hwnd);
