// The library entry: keeps the library's own module handle and starts and
// shuts down GDI+.
#include <windows.h>

#include <gdiplus.h>

#include "services/Globals.h"

namespace {

HMODULE EngineModule = nullptr;
ULONG_PTR GdiplusToken = 0;
bool GdiplusStarted = false;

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
      Gdiplus::GdiplusStartupInput input;  // version 1, no callback, no suppression
      GdiplusStarted = Gdiplus::GdiplusStartup(&GdiplusToken, &input, nullptr) == Gdiplus::Ok;
      break;
    }
    case DLL_PROCESS_DETACH:
      if (GdiplusStarted) {
        Gdiplus::GdiplusShutdown(GdiplusToken);
        GdiplusStarted = false;
      }
      break;
    default:
      break;
  }
  return TRUE;
}
