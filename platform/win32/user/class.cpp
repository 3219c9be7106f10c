// Window classes: registration, lookup by name or atom, removal.
#include <algorithm>

#include "win32/internal.h"
#include "win32/user/user_internal.h"

namespace winport {
namespace {

// Holds the registered window classes in one table that is read and changed under UserLock.
// RegisterClassW converts its argument and hands it to RegisterClassExW, which checks it, stores a
// copy and gives out an atom. FindClassLocked then finds the class by that atom or by name, and
// UnregisterClassW removes it once no window uses it.
struct ClassTable {
  std::vector<std::shared_ptr<WindowClass>> classes;
  ATOM nextAtom = 0xC000;
};

ClassTable& Classes() {
  static auto* t = new ClassTable;
  return *t;
}

}  // namespace

// A name is either an atom packed into the pointer value or a string, which is compared without
// regard to case: "MyClass" finds "MYCLASS".
bool ClassMatches(const WindowClass& cls, LPCWSTR name) {
  if (IS_INTRESOURCE(name)) return cls.atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
  return lstrcmpiW(cls.name.c_str(), name) == 0;
}

std::shared_ptr<WindowClass> FindClassLocked(LPCWSTR name) {
  if (!name) return nullptr;
  for (auto& c : Classes().classes)
    if (ClassMatches(*c, name)) return c;
  return nullptr;
}

// The atom counter is left alone, so numbering carries on after a reset.
void ResetClassesLocked() { Classes().classes.clear(); }

}  // namespace winport

using namespace winport;

ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* wc) {
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) ||
      !*wc->lpszClassName || wc->cbWndExtra < 0 || wc->cbWndExtra > 40 || wc->cbClsExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (ShouldFail("RegisterClassExW")) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  // Held from the duplicate check to the insertion, so two threads cannot both register one name.
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  if (FindClassLocked(wc->lpszClassName)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto& t = Classes();
  auto cls = std::make_shared<WindowClass>();
  cls->name = wc->lpszClassName;
  cls->atom = t.nextAtom++;
  // ATOM has 16 bits, so the step past 0xFFFF gives 0, which means failure to callers; counting
  // restarts at 0xC000.
  if (t.nextAtom == 0) t.nextAtom = 0xC000;
  cls->wc = *wc;
  cls->wc.lpszClassName = nullptr;  // the copy in `name` is what counts
  cls->wc.lpszMenuName = nullptr;
  t.classes.push_back(cls);
  return cls->atom;
}

ATOM WINAPI RegisterClassW(const WNDCLASSW* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Zeroing leaves hIconSm null, the field WNDCLASSW has no counterpart for.
  WNDCLASSEXW ex{};
  ex.cbSize = sizeof ex;
  ex.style = wc->style;
  ex.lpfnWndProc = wc->lpfnWndProc;
  ex.cbClsExtra = wc->cbClsExtra;
  ex.cbWndExtra = wc->cbWndExtra;
  ex.hInstance = wc->hInstance;
  ex.hIcon = wc->hIcon;
  ex.hCursor = wc->hCursor;
  ex.hbrBackground = wc->hbrBackground;
  ex.lpszMenuName = wc->lpszMenuName;
  ex.lpszClassName = wc->lpszClassName;
  return RegisterClassExW(&ex);
}

BOOL WINAPI UnregisterClassW(LPCWSTR name, HINSTANCE) {
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  auto cls = FindClassLocked(name);
  if (!cls) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (ClassInUseLocked(*cls)) {
    SetLastError(ERROR_ACCESS_DENIED);  // the class still has windows
    return FALSE;
  }
  auto& v = Classes().classes;
  // Drops only the table's reference; other holders of the shared pointer keep the object alive.
  v.erase(std::remove(v.begin(), v.end(), cls), v.end());
  return TRUE;
}
