// The library entry: keeps the library's own module handle and starts and
// shuts down GDI+.
#include <windows.h>

#if __has_include(<gdiplus.h>)
#include <gdiplus.h>
#define VELMORIA_HAS_GDIPLUS 1
#endif

#include "services/Globals.h"

namespace {

HMODULE EngineModule = nullptr;
#if defined(VELMORIA_HAS_GDIPLUS)
ULONG_PTR GdiplusToken = 0;
bool GdiplusStarted = false;
#endif

// Any address inside this library identifies it.
void EngineAnchor() {}

}  // namespace

HMODULE GetEngineModule() {
  if (EngineModule == nullptr) {
    HMODULE module = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&EngineAnchor), &module)) {
      EngineModule = module;
    }
  }
  return EngineModule;
}

BOOL EngineDllMain(HMODULE module, DWORD reason, LPVOID reserved) {
  (void)reserved;
  switch (reason) {
    case DLL_PROCESS_ATTACH: {
      EngineModule = module;
#if defined(VELMORIA_HAS_GDIPLUS)
      Gdiplus::GdiplusStartupInput input;  // version 1, no callback, no suppression
      GdiplusStarted = Gdiplus::GdiplusStartup(&GdiplusToken, &input, nullptr) == Gdiplus::Ok;
#endif
      break;
    }
    case DLL_PROCESS_DETACH:
#if defined(VELMORIA_HAS_GDIPLUS)
      if (GdiplusStarted) {
        Gdiplus::GdiplusShutdown(GdiplusToken);
        GdiplusStarted = false;
      }
#endif
      break;
    default:
      break;
  }
  return TRUE;
}
