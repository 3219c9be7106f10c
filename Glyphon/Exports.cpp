// The plug-in's exports and its library entry. A font layer cannot serve as
// a template: there is no GetTemplateSize or InitTemplate.
#include <windows.h>

#include <velmoria/Export.h>
#include <velmoria/PluginLibrary.h>

#include "FontLayer.h"

MODULE_EXPORT int Initialize(d3d9::ID3d9Manager* manager, int reserved) {
  return glyphon::KeepManager(manager) ? 1 : 0;
}

MODULE_EXPORT void Terminate() {}

MODULE_EXPORT Layer* InstantiationLayer(int x, int y, int width, int height) {
  return glyphon::Instantiate(x, y, width, height);
}

namespace {

PluginLibraryEntry Entry;

}  // namespace
