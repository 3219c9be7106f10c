// The plug-in's exports and its library entry.
#include <windows.h>

#include <velmoria/Export.h>
#include <velmoria/PluginLibrary.h>

#include "TextureLayer.h"

MODULE_EXPORT int Initialize(d3d9::ID3d9Manager* manager, int reserved) {
  return prismet::KeepManager(manager) ? 1 : 0;
}

MODULE_EXPORT void Terminate() {}

MODULE_EXPORT int GetTemplateSize() { return prismet::TemplateSize(); }

MODULE_EXPORT Layer* InitTemplate(Layer* buffer) { return prismet::InitTemplate(buffer); }

MODULE_EXPORT Layer* InstantiationLayer(int x, int y, int width, int height) {
  return prismet::Instantiate(x, y, width, height);
}

namespace {

PluginLibraryEntry Entry;

}  // namespace
