// Layer exports: creation by module name, destruction, the current module's
// template, and the module and plug-in folder names.
#include <velmoria/Layers.h>

#include <cstring>

#include "layer/LayerRegistry.h"
#include "services/EngineInfo.h"
#include "services/Globals.h"

namespace {

// Configuration text buffers hold 260 characters: 259 and the terminator.
constexpr size_t kNameCapacity = 260;

WCHAR PluginPath[kNameCapacity] = u"./plugin/";
WCHAR CurrentLayerModule[kNameCapacity] = u"";

// Copies at most 259 characters of source into a 260-character buffer;
// true when the whole text fitted.
bool CopyName(WCHAR* buffer, const WCHAR* source) {
  size_t i = 0;
  for (; i + 1 < kNameCapacity && source[i] != 0; ++i) buffer[i] = source[i];
  buffer[i] = 0;
  return source[i] == 0;
}

}  // namespace

const WCHAR* GetPluginPathInternal() { return PluginPath; }
const WCHAR* GetCurrentLayerModuleInternal() { return CurrentLayerModule; }
bool SetCurrentLayerModuleInternal(const WCHAR* name) {
  return CopyName(CurrentLayerModule, name != nullptr ? name : u"");
}

std::u16string BuildPluginPath(const WCHAR* name) {
  std::u16string path(PluginPath);
  if (name != nullptr) path += name;
  path += u".dll";
  return path;
}

LayerRegistry& GetLayerRegistry() { return EngineInfo.layers; }

Layer* CreateLayer(const WCHAR* moduleName, int x, int y, int width, int height) {
  return GetLayerRegistry().CreateLayerInModule(moduleName, x, y, width, height);
}

int DestroyLayer(Layer* layer) { return GetLayerRegistry().DestroyLayerInModule(layer); }

int GetTemplateLayerSize() { return GetLayerRegistry().GetTemplateLayerSize(); }

void GetTemplateLayer(Layer* buffer) { GetLayerRegistry().GetTemplateLayer(buffer); }

const WCHAR* GetLayerModule() { return CurrentLayerModule; }

// A null name makes the built-in layer current again (as the empty name does).
int SetLayerModule(const WCHAR* name) { return SetCurrentLayerModuleInternal(name) ? 0 : 1; }

const WCHAR* GetPluginPath() { return PluginPath; }

// A null folder is refused: the folder is kept and the result is nonzero.
int SetPluginPath(const WCHAR* folder) {
  if (folder == nullptr) return 1;
  return CopyName(PluginPath, folder) ? 0 : 1;
}
