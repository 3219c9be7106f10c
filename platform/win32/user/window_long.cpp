// A window's values by index: styles, user data, procedure, instance,
// identifier (the table below) and the class's extra bytes (indexes >= 0).
#include <cstring>

#include "win32/user/user_internal.h"

namespace winport {
namespace {

struct WindowField {
  int index;
  LONG_PTR (*get)(const Window& w);
  // `wide`: set through the pointer-sized call (else the value is a LONG).
  void (*set)(Window& w, LONG_PTR value, bool wide);
};

const WindowField kFields[] = {
    {GWL_STYLE, [](const Window& w) -> LONG_PTR { return static_cast<LONG>(w.style); },
     [](Window& w, LONG_PTR v, bool) { w.style = static_cast<DWORD>(v); }},
    // The topmost state changes only through SetWindowPos.
    {GWL_EXSTYLE, [](const Window& w) -> LONG_PTR { return static_cast<LONG>(w.exStyle); },
     [](Window& w, LONG_PTR v, bool) {
       w.exStyle = (static_cast<DWORD>(v) & ~WS_EX_TOPMOST) | (w.exStyle & WS_EX_TOPMOST);
     }},
    {GWLP_USERDATA, [](const Window& w) -> LONG_PTR { return w.userData; },
     [](Window& w, LONG_PTR v, bool wide) { w.userData = wide ? v : static_cast<LONG>(v); }},
    {GWLP_WNDPROC, [](const Window& w) -> LONG_PTR { return reinterpret_cast<LONG_PTR>(w.proc); },
     [](Window& w, LONG_PTR v, bool) { w.proc = reinterpret_cast<WNDPROC>(v); }},
    {GWLP_HINSTANCE, [](const Window& w) -> LONG_PTR { return reinterpret_cast<LONG_PTR>(w.instance); },
     [](Window& w, LONG_PTR v, bool) { w.instance = reinterpret_cast<HINSTANCE>(v); }},
    {GWLP_ID, [](const Window& w) -> LONG_PTR { return reinterpret_cast<LONG_PTR>(w.menu); },
     [](Window& w, LONG_PTR v, bool) { w.menu = reinterpret_cast<HMENU>(v); }},
};

const WindowField* FindField(int index) {
  for (const auto& f : kFields)
    if (f.index == index) return &f;
  return nullptr;
}

// The extra bytes a value at `index` takes (a LONG, or a LONG_PTR when
// wide), or null (ERROR_INVALID_INDEX set) when they are not all there.
BYTE* ExtraSlot(Window& w, int index, bool wide) {
  const size_t size = wide ? sizeof(LONG_PTR) : sizeof(LONG);
  if (index >= 0 && static_cast<size_t>(index) + size <= w.extra.size()) return w.extra.data() + index;
  SetLastError(ERROR_INVALID_INDEX);
  return nullptr;
}

LONG_PTR ReadExtra(const BYTE* at, bool wide) {
  if (wide) {
    LONG_PTR v;
    std::memcpy(&v, at, sizeof v);
    return v;
  }
  LONG v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

void WriteExtra(BYTE* at, LONG_PTR value, bool wide) {
  if (wide) {
    std::memcpy(at, &value, sizeof value);
    return;
  }
  const LONG v = static_cast<LONG>(value);
  std::memcpy(at, &v, sizeof v);
}

LONG_PTR GetLongPtr(HWND hwnd, int index, bool wide) {
  CheckedWindow w(hwnd);
  if (!w) return 0;
  if (const WindowField* f = FindField(index)) return f->get(*w);
  const BYTE* at = ExtraSlot(*w, index, wide);
  return at ? ReadExtra(at, wide) : 0;
}

LONG_PTR SetLongPtr(HWND hwnd, int index, LONG_PTR value, bool wide) {
  CheckedWindow w(hwnd);
  if (!w) return 0;
  // As on Windows, success leaves the last error alone: a caller tells a
  // previous value of 0 from a failure by clearing it first.
  if (const WindowField* f = FindField(index)) {
    LONG_PTR old = f->get(*w);
    f->set(*w, value, wide);
    return old;
  }
  BYTE* at = ExtraSlot(*w, index, wide);
  if (!at) return 0;
  LONG_PTR old = ReadExtra(at, wide);
  WriteExtra(at, value, wide);
  return old;
}

}  // namespace
}  // namespace winport

using namespace winport;

LONG WINAPI GetWindowLongW(HWND hwnd, int index) { return static_cast<LONG>(GetLongPtr(hwnd, index, false)); }
LONG WINAPI SetWindowLongW(HWND hwnd, int index, LONG value) {
  LONG old = static_cast<LONG>(SetLongPtr(hwnd, index, value, false));
  if (index == GWL_STYLE) PublishWindows();
  return old;
}
LONG_PTR WINAPI GetWindowLongPtrW(HWND hwnd, int index) { return GetLongPtr(hwnd, index, true); }
LONG_PTR WINAPI SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  LONG_PTR old = SetLongPtr(hwnd, index, value, true);
  if (index == GWL_STYLE) PublishWindows();
  return old;
}
