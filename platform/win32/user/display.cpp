// Display settings, the cursor, message boxes, icons and presented frames.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include <png.h>

#include "win32/internal.h"
#include "win32/user/user_internal.h"
#include "winport/test_core.h"

namespace winport {
namespace {

// Holds the display mode, cursor, recorded message boxes and last presented frame in one state
// object guarded by UserLock. The Win32 calls check their arguments, update that state under the
// lock and then, in most cases after releasing it, pass the result to the backend. The mode in
// force is the one set by ChangeDisplaySettingsExW, else the desktop's, and it bounds the clip
// rectangle, which in turn bounds the cursor. The test functions read the same state and can
// override the desktop, the mode list and the message box answer.
struct DisplayState {
  std::optional<DisplayModeInfo> desktopOverride;
  std::optional<std::vector<DisplayModeInfo>> modesOverride;
  std::optional<DisplayModeInfo> current;  // set by ChangeDisplaySettings
  int showCounter = 0;
  POINT cursor{0, 0};
  bool clipped = false;
  RECT clip{};
  std::vector<WinportTestMessageBox> boxes;
  int boxAnswer = 0;
  WinportTestFrame frame{};
  // The storage of the frame before the last, filled by the next present:
  // a steady stream of frames of one size allocates nothing.
  std::vector<uint32_t> spareFrame;
  uint64_t presents = 0;
};

// Allocated on first use and never freed, so code running during process exit still finds it.
DisplayState& DState() {
  static auto* s = new DisplayState;
  return *s;
}

DisplayModeInfo DesktopLocked() {
  auto& s = DState();
  return s.desktopOverride ? *s.desktopOverride : GetBackend().DesktopMode();
}

// Builds the list that EnumDisplaySettingsW indexes and ChangeDisplaySettingsExW checks against.
// The desktop's mode is added if absent: an override of 800x600x32, 640x480x32 and 800x600x32 on a
// 1024x768x32 desktop gives 640x480, 800x600 and 1024x768.
std::vector<DisplayModeInfo> ModesLocked() {
  auto& s = DState();
  std::vector<DisplayModeInfo> modes = s.modesOverride ? *s.modesOverride : GetBackend().Modes();
  DisplayModeInfo desk = DesktopLocked();
  if (std::find(modes.begin(), modes.end(), desk) == modes.end()) modes.push_back(desk);
  std::sort(modes.begin(), modes.end(), [](const DisplayModeInfo& a, const DisplayModeInfo& b) {
    if (a.width != b.width) return a.width < b.width;
    if (a.height != b.height) return a.height < b.height;
    return a.bitsPerPixel < b.bitsPerPixel;
  });
  // std::unique drops only neighbouring duplicates, so the sort has to come first.
  modes.erase(std::unique(modes.begin(), modes.end()), modes.end());
  return modes;
}

// The mode set by ChangeDisplaySettings, else the desktop's own.
DisplayModeInfo CurrentModeLocked() {
  auto& s = DState();
  return s.current ? *s.current : DesktopLocked();
}

RECT DesktopRectLocked() {
  DisplayModeInfo m = CurrentModeLocked();
  return RECT{0, 0, m.width, m.height};
}

// Where the cursor may go: the clip rectangle, else the whole desktop.
RECT CursorBoundsLocked() {
  auto& s = DState();
  return s.clipped ? s.clip : DesktopRectLocked();
}

// The right and bottom edges are exclusive: on a 1920 wide desktop x ends at 1919. An axis with no
// extent is left alone, because std::clamp needs its lower bound not to exceed the upper one.
POINT ClampLocked(POINT p) {
  RECT r = CursorBoundsLocked();
  if (r.right > r.left) p.x = std::clamp<LONG>(p.x, r.left, r.right - 1);
  if (r.bottom > r.top) p.y = std::clamp<LONG>(p.y, r.top, r.bottom - 1);
  return p;
}

// Writes only the members below; others, dmSize among them, keep what the caller put there.
void FillDevMode(DEVMODEW* dm, const DisplayModeInfo& m) {
  static const char16_t kName[] = u"\\\\.\\DISPLAY1";
  std::memcpy(dm->dmDeviceName, kName, sizeof kName);
  dm->dmSpecVersion = DM_SPECVERSION;
  dm->dmDriverExtra = 0;
  dm->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFLAGS | DM_DISPLAYFREQUENCY;
  dm->dmBitsPerPel = static_cast<DWORD>(m.bitsPerPixel);
  dm->dmPelsWidth = static_cast<DWORD>(m.width);
  dm->dmPelsHeight = static_cast<DWORD>(m.height);
  dm->u2.dmDisplayFlags = 0;
  // Each mode is reported at 60 Hz, which is also the one explicit rate above 1 that
  // ChangeDisplaySettingsExW accepts.
  dm->dmDisplayFrequency = 60;
}

bool IsPrimaryDevice(LPCWSTR name) {
  return !name || !*name || lstrcmpiW(name, u"\\\\.\\DISPLAY1") == 0;
}

// Handles for system cursors and icons: stable addresses, never drawn.
struct StockHandle {
  int unused;
};
// Separate objects give separate addresses, so a caller can tell the arrow from other cursors.
StockHandle g_arrow, g_cursorOther, g_icon;

}  // namespace

DisplayModeInfo CurrentDisplayMode() {
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  return CurrentModeLocked();
}

POINT CursorPosition() {
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  return DState().cursor;
}

// Clamps and stores the position without telling the backend, unlike SetCursorPos.
void SetCursorPositionInternal(POINT p) {
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  DState().cursor = ClampLocked(p);
}

void ResetDisplayAndCursor() {
  bool wasHidden;
  {
    std::lock_guard<std::recursive_mutex> lock(UserLock());
    auto& s = DState();
    // Noted before the counter is cleared, so the backend is asked to show the cursor only if it
    // was hidden.
    wasHidden = s.showCounter < 0;
    s.desktopOverride.reset();
    s.modesOverride.reset();
    s.current.reset();
    s.showCounter = 0;
    s.cursor = POINT{0, 0};
    s.clipped = false;
    s.boxes.clear();
    s.boxAnswer = 0;
    // The emptied frame makes WinportPresentUnchanged refuse while frames are kept, until a full
    // set of pixels arrives again.
    s.frame = WinportTestFrame{};
    s.presents = 0;
  }
  if (wasHidden) GetBackend().CursorVisible(true);
  GetBackend().CursorClipped(nullptr);
  GetBackend().ApplyDisplayMode(nullptr);
}

// Picks the button named by the MB_DEFBUTTON bits. MB_YESNO with MB_DEFBUTTON2 (0x100) gives index
// 1 and so IDNO; MB_OK with the same flag points past its single button and falls back to IDOK.
int DefaultMessageBoxAnswer(UINT type) {
  std::vector<int> buttons = MessageBoxButtons(type);
  size_t index = (type & MB_DEFMASK) >> 8;
  if (index >= buttons.size()) index = 0;
  return buttons[index];
}

// The order matters, since DefaultMessageBoxAnswer indexes it by button position. Unknown types
// yield just IDOK, so the list is never empty.
std::vector<int> MessageBoxButtons(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
  }
}

}  // namespace winport

using namespace winport;

// ---- Display settings ----
BOOL WINAPI EnumDisplaySettingsW(LPCWSTR device, DWORD index, DEVMODEW* dm) {
  if (!dm || !IsPrimaryDevice(device)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  DisplayModeInfo m;
  // The two special values are very large numbers, so they must be handled before index is taken
  // as a position in the list.
  if (index == ENUM_CURRENT_SETTINGS) {
    m = CurrentModeLocked();
  } else if (index == ENUM_REGISTRY_SETTINGS) {
    m = DesktopLocked();
  } else {
    // Rebuilt on each call, so changing the overrides halfway through an enumeration can shift the
    // positions.
    std::vector<DisplayModeInfo> modes = ModesLocked();
    if (index >= modes.size()) {
      // Callers count up from 0 until this failure ends the enumeration.
      SetLastError(ERROR_NO_MORE_FILES);
      return FALSE;
    }
    m = modes[index];
  }
  FillDevMode(dm, m);
  return TRUE;
}

LONG WINAPI ChangeDisplaySettingsExW(LPCWSTR device, DEVMODEW* dm, HWND, DWORD flags, LPVOID) {
  if (ShouldFail("ChangeDisplaySettingsExW")) return DISP_CHANGE_FAILED;
  if (!IsPrimaryDevice(device)) return DISP_CHANGE_BADPARAM;
  {
    std::lock_guard<std::recursive_mutex> lock(UserLock());
    auto& s = DState();
    // A null dm, or one with no fields set, asks for the desktop's own mode.
    if (dm && dm->dmFields) {
      // Starts from the current mode so that unnamed fields keep their value: at 1024x768x32, a
      // request with only DM_BITSPERPEL set to 16 asks for 1024x768x16.
      DisplayModeInfo m = CurrentModeLocked();
      if (dm->dmFields & DM_PELSWIDTH) m.width = static_cast<int>(dm->dmPelsWidth);
      if (dm->dmFields & DM_PELSHEIGHT) m.height = static_cast<int>(dm->dmPelsHeight);
      if (dm->dmFields & DM_BITSPERPEL) m.bitsPerPixel = static_cast<int>(dm->dmBitsPerPel);
      // Rates 0 and 1 stand for the hardware default and pass.
      if ((dm->dmFields & DM_DISPLAYFREQUENCY) && dm->dmDisplayFrequency > 1 && dm->dmDisplayFrequency != 60)
        return DISP_CHANGE_BADMODE;
      std::vector<DisplayModeInfo> modes = ModesLocked();
      if (std::find(modes.begin(), modes.end(), m) == modes.end()) return DISP_CHANGE_BADMODE;
      // A test request has been fully checked by now and leaves before any state changes.
      if (flags & CDS_TEST) return DISP_CHANGE_SUCCESSFUL;
      // The desktop's mode is stored as no mode at all, so the backend later receives nullptr for
      // it.
      if (m == DesktopLocked()) s.current.reset();
      else s.current = m;
    } else {
      if (flags & CDS_TEST) return DISP_CHANGE_SUCCESSFUL;
      s.current.reset();
    }
    // A clip rectangle or cursor outside the new desktop is brought inside.
    if (s.clipped) {
      // Going to 640x480 cuts a clip of {0, 0, 1024, 768} to {0, 0, 640, 480}; one that no longer
      // touches the desktop is dropped.
      RECT desk = DesktopRectLocked();
      if (!IntersectRect(&s.clip, &s.clip, &desk)) s.clipped = false;
    }
    // Has to follow the clip update, because ClampLocked uses the clip rectangle.
    s.cursor = ClampLocked(s.cursor);
  }
  std::optional<DisplayModeInfo> applied;
  {
    std::lock_guard<std::recursive_mutex> lock(UserLock());
    applied = DState().current;
  }
  DisplayModeInfo now = CurrentDisplayMode();
  GetBackend().ApplyDisplayMode(applied ? &*applied : nullptr);
  // Windows hear of the change after the backend has been given the mode, and with this function's
  // lock released. The depth goes in wParam, width and height in the low and high words of lParam.
  for (HWND h : AllWindowsInOrder())
    NotifyWindow(h, WM_DISPLAYCHANGE, static_cast<WPARAM>(now.bitsPerPixel), MAKELPARAM(now.width, now.height));
  return DISP_CHANGE_SUCCESSFUL;
}

LONG WINAPI ChangeDisplaySettingsW(DEVMODEW* dm, DWORD flags) {
  return ChangeDisplaySettingsExW(nullptr, dm, nullptr, flags, nullptr);
}

// ---- Cursor ----
int WINAPI ShowCursor(BOOL show) {
  int counter;
  bool changed;
  {
    std::lock_guard<std::recursive_mutex> lock(UserLock());
    auto& s = DState();
    // The cursor shows while the counter is 0 or more. Two hides from 0 lead to -1 and -2, and
    // only the first reaches the backend; it then takes two shows to bring the cursor back.
    bool before = s.showCounter >= 0;
    s.showCounter += show ? 1 : -1;
    counter = s.showCounter;
    changed = before != (counter >= 0);
  }
  if (changed) GetBackend().CursorVisible(counter >= 0);
  return counter;
}

BOOL WINAPI GetCursorInfo(PCURSORINFO info) {
  if (!info || info->cbSize != sizeof(CURSORINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  auto& s = DState();
  info->flags = s.showCounter >= 0 ? CURSOR_SHOWING : 0;
  info->hCursor = reinterpret_cast<HCURSOR>(&g_arrow);
  info->ptScreenPos = s.cursor;
  return TRUE;
}

BOOL WINAPI SetCursorPos(int x, int y) {
  if (ShouldFail("SetCursorPos")) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  POINT p;
  {
    std::lock_guard<std::recursive_mutex> lock(UserLock());
    auto& s = DState();
    s.cursor = ClampLocked(POINT{x, y});
    // The backend is given the clamped position, which may differ from the one asked for.
    p = s.cursor;
  }
  GetBackend().CursorMoved(p.x, p.y);
  return TRUE;
}

BOOL WINAPI GetCursorPos(LPPOINT p) {
  if (!p) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *p = CursorPosition();
  return TRUE;
}

BOOL WINAPI ClipCursor(const RECT* r) {
  if (ShouldFail("ClipCursor")) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  RECT applied{};
  bool clipped;
  {
    std::lock_guard<std::recursive_mutex> lock(UserLock());
    auto& s = DState();
    if (!r) {
      s.clipped = false;
    } else {
      RECT desk = DesktopRectLocked();
      // Works on a copy, since the rectangle belongs to the caller.
      RECT c = *r;
      // A reversed rectangle is normalised as Windows does.
      if (c.left > c.right) std::swap(c.left, c.right);
      if (c.top > c.bottom) std::swap(c.top, c.bottom);
      if (!IntersectRect(&c, &c, &desk)) {
        // Entirely off the desktop: confined to the nearest desktop point.
        c = RECT{std::clamp<LONG>(r->left, 0, desk.right - 1), std::clamp<LONG>(r->top, 0, desk.bottom - 1), 0, 0};
        // The result is one pixel in size: on an 800x600 desktop a rectangle starting at (900,
        // 100) becomes {799, 100, 800, 101}, which holds the cursor at (799, 100).
        c.right = c.left + 1;
        c.bottom = c.top + 1;
      }
      s.clipped = true;
      s.clip = c;
      // Setting a clip pulls the cursor inside it at once.
      s.cursor = ClampLocked(s.cursor);
      applied = c;
    }
    clipped = s.clipped;
  }
  // A null pointer tells the backend that the cursor is free again.
  GetBackend().CursorClipped(clipped ? &applied : nullptr);
  return TRUE;
}

BOOL WINAPI GetClipCursor(LPRECT r) {
  if (!r) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  *r = CursorBoundsLocked();
  return TRUE;
}

HCURSOR WINAPI SetCursor(HCURSOR cursor) { return reinterpret_cast<HCURSOR>(&g_arrow); }

HCURSOR WINAPI LoadCursorW(HINSTANCE, LPCWSTR name) {
  // IDC_ARROW is a number packed into a pointer, so the pointers are compared and not any text.
  if (name == IDC_ARROW) return reinterpret_cast<HCURSOR>(&g_arrow);
  return reinterpret_cast<HCURSOR>(&g_cursorOther);
}

HICON WINAPI LoadIconW(HINSTANCE, LPCWSTR) { return reinterpret_cast<HICON>(&g_icon); }

HANDLE WINAPI LoadImageW(HINSTANCE inst, LPCWSTR name, UINT type, int, int, UINT) {
  if (type == IMAGE_ICON) return LoadIconW(inst, name);
  if (type == IMAGE_CURSOR) return LoadCursorW(inst, name);
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

// Icon handles from LoadIconW are the address of a static object, so there is nothing to free.
BOOL WINAPI DestroyIcon(HICON) { return TRUE; }

// ---- Message boxes ----
int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  if (ShouldFail("MessageBoxW")) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  std::u16string t = text ? text : u"";
  std::u16string c = caption ? caption : u"Error";
  // With capture on, the box is recorded and answered at once instead of going to the backend.
  if (CaptureEnabled()) {
    std::lock_guard<std::recursive_mutex> lock(UserLock());
    auto& s = DState();
    s.boxes.push_back(WinportTestMessageBox{owner, c, t, type});
    // An answer of 0 means that none was set, and the box's default button is taken.
    return s.boxAnswer ? s.boxAnswer : DefaultMessageBoxAnswer(type);
  }
  // Called without the lock held here, so an open box does not keep other threads from the window
  // state.
  return GetBackend().MessageBox(owner, t, c, type);
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  std::u16string t = ToUtf16(text ? text : "");
  std::u16string c = ToUtf16(caption ? caption : "Error");
  return MessageBoxW(owner, t.c_str(), c.c_str(), type);
}

BOOL WINAPI MessageBeep(UINT) { return TRUE; }

// ---- Frames ----
BOOL WINAPI WinportPresent(HWND hwnd, const void* pixels, int width, int height, int pitch) {
  return WinportPresentRows(hwnd, pixels, width, height, pitch, 0, height);
}

BOOL WINAPI WinportPresentRows(HWND hwnd, const void* pixels, int width, int height, int pitch, int top,
                               int bottom) {
  // pitch is in bytes and must cover a row of 4-byte pixels: 640 pixels need at least 2560. The
  // size limit keeps width * 4 far from overflowing an int.
  if (!pixels || width <= 0 || height <= 0 || width > 16384 || height > 16384 || pitch < width * 4 ||
      top < 0 || bottom > height || top >= bottom || !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Backend& backend = GetBackend();
  const bool whole = top == 0 && bottom == height;
  if (whole)
    backend.Present(hwnd, pixels, width, height, pitch);
  else
    backend.PresentRows(hwnd, pixels, width, height, pitch, top, bottom);
  // The last frame is kept for the test API (always headless; with a
  // display only while capture is on, to spare the copy).
  const bool keep = CaptureEnabled() || std::strcmp(backend.Name(), "headless") == 0;
  const auto* src = static_cast<const uint8_t*>(pixels);
  // Rows are packed on the way: with width 100 and pitch 512, row 2 is read from byte 1024 and
  // written from pixel 200. src is the start of the whole image, not of row first.
  const auto copyRows = [&](std::vector<uint32_t>& to, int first, int last) {
    for (int y = first; y < last; ++y)
      std::memcpy(&to[static_cast<size_t>(y) * width], src + static_cast<size_t>(y) * pitch,
                  static_cast<size_t>(width) * 4);
  };
  if (keep && !whole) {
    // The rows that changed go over the kept frame when it is this window's.
    std::lock_guard<std::recursive_mutex> lock(UserLock());
    auto& s = DState();
    // If the kept frame is another window's or another size, patching it would mix two images. The
    // code then goes on to copy the whole image, so pixels must hold every row and not only the
    // changed ones.
    if (s.frame.hwnd == hwnd && s.frame.width == width && s.frame.height == height &&
        s.frame.pixels.size() == static_cast<size_t>(width) * height) {
      copyRows(s.frame.pixels, top, bottom);
      s.frame.serial = ++s.presents;
      return TRUE;
    }
  }
  std::vector<uint32_t> copy;
  if (keep) {
    {
      std::lock_guard<std::recursive_mutex> lock(UserLock());
      // Taking the spare buffer out under the lock lets the long copy run without it. A second
      // thread presenting meanwhile finds the spare empty and allocates its own.
      copy = std::move(DState().spareFrame);
    }
    // Same size as the frame before: overwritten without being cleared.
    copy.resize(static_cast<size_t>(width) * height);
    copyRows(copy, 0, height);
  }
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  auto& s = DState();
  // Counted even when the pixels are not kept.
  ++s.presents;
  if (keep) {
    s.frame.hwnd = hwnd;
    s.frame.width = width;
    s.frame.height = height;
    // The previous frame's storage lands in copy and becomes the spare, so two buffers take turns.
    std::swap(s.frame.pixels, copy);
    s.spareFrame = std::move(copy);
    s.frame.serial = s.presents;
  }
  return TRUE;
}

BOOL WINAPI WinportPresentUnchanged(HWND hwnd) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Backend& backend = GetBackend();
  const bool keep = CaptureEnabled() || std::strcmp(backend.Name(), "headless") == 0;
  // Held over the check, the backend call and the new serial, so no other present can replace the
  // kept frame in between.
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  auto& s = DState();
  // The kept frame must be this window's (another window presented since,
  // or the test API forgot it): then the pixels are needed again.
  if (keep && (s.frame.hwnd != hwnd || s.frame.pixels.empty())) return FALSE;  // an answer, not an error
  backend.PresentUnchanged(hwnd);
  ++s.presents;
  if (keep) s.frame.serial = s.presents;
  return TRUE;
}

// ---- Test API ----
std::vector<WinportTestMessageBox> WinportTestMessageBoxes() {
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  return DState().boxes;
}
void WinportTestClearMessageBoxes() {
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  DState().boxes.clear();
}
void WinportTestSetMessageBoxAnswer(int answer) {
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  DState().boxAnswer = answer;
}
void WinportTestSetDesktop(int width, int height, int bpp) {
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  auto& s = DState();
  s.desktopOverride = DisplayModeInfo{width, height, bpp};
  // Drops a mode set earlier, so the new desktop takes effect at once. Neither the backend nor the
  // windows are told.
  s.current.reset();
}
void WinportTestSetDisplayModes(const std::vector<WinportTestDisplayMode>& modes) {
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  std::vector<DisplayModeInfo> v;
  for (auto& m : modes) v.push_back(DisplayModeInfo{m.width, m.height, m.bitsPerPixel});
  // An empty list still counts as an override; ModesLocked then offers the desktop's mode alone.
  DState().modesOverride = v;
}
WinportTestDisplayMode WinportTestCurrentDisplayMode() {
  DisplayModeInfo m = CurrentDisplayMode();
  return WinportTestDisplayMode{m.width, m.height, m.bitsPerPixel};
}
WinportTestCursorState WinportTestGetCursorState() {
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  auto& s = DState();
  WinportTestCursorState c{};
  c.showCounter = s.showCounter;
  c.position = s.cursor;
  c.clipped = s.clipped;
  // Without a clip this is the whole desktop, so clipped must be read to tell the two apart.
  c.clip = CursorBoundsLocked();
  return c;
}
bool WinportTestGetLastFrame(WinportTestFrame* frame) {
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  auto& s = DState();
  if (!frame || s.presents == 0) return false;
  *frame = s.frame;
  return true;
}
uint64_t WinportTestPresentCount() {
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  return DState().presents;
}

bool WinportTestSaveLastFramePng(const char* path) {
  // A copy of the kept frame, so forcing the alpha below does not alter what later calls return.
  WinportTestFrame f;
  if (!path || !WinportTestGetLastFrame(&f)) return false;
  // Frames are opaque: alpha is written as 255.
  for (uint32_t& p : f.pixels) p |= 0xFF000000u;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(f.width);
  image.height = static_cast<png_uint_32>(f.height);
  image.format = PNG_FORMAT_BGRA;
  // The row stride is width * 4 because the stored rows carry no padding. The 0 turns off
  // conversion to 8 bits, which these pixels already have.
  int ok = png_image_write_to_file(&image, path, 0, f.pixels.data(), f.width * 4, nullptr);
  png_image_free(&image);
  return ok != 0;
}
