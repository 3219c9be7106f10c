// The plug-in's exports and its library entry. A font layer cannot serve as
// a template: there is no GetTemplateSize or InitTemplate.
#include <windows.h>

#include <velmoria/Export.h>

#include "FontLayer.h"

MODULE_EXPORT int Initialize(d3d9::ID3d9Manager* manager, int reserved) {
  return glyphon::KeepManager(manager) ? 1 : 0;
}

MODULE_EXPORT void Terminate() {}

MODULE_EXPORT Layer* InstantiationLayer(int x, int y, int width, int height) {
  return glyphon::Instantiate(x, y, width, height);
}

namespace {

// The reasons a library entry is called with.
constexpr DWORD kProcessAttach = 1;
constexpr DWORD kProcessDetach = 0;

// COM is started for the loading thread when the library attaches and
// stopped when it detaches.
BOOL PluginDllMain(HMODULE, DWORD reason, LPVOID) {
  if (reason == kProcessAttach) CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (reason == kProcessDetach) CoUninitialize();
  return TRUE;
}

struct LibraryEntry {
  LibraryEntry() { PluginDllMain(nullptr, kProcessAttach, nullptr); }
  ~LibraryEntry() { PluginDllMain(nullptr, kProcessDetach, nullptr); }
} Entry;

}  // namespace
