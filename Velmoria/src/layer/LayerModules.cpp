// Layer exports: creation by module name, destruction, the current module's
// template, and the module and plug-in folder names.
#include <velmoria/Layers.h>

#include "layer/LayerRegistry.h"
#include "layer/PluginPath.h"
#include "services/DebugInfoObject.h"
#include "services/ExportGuard.h"
#include "services/Globals.h"

namespace {

constexpr const WCHAR* kErrorSource = u"Velmoria.Velmoria.LayerRegistry";

WCHAR CurrentLayerModule[kNameCapacity] = u"";

}  // namespace

const WCHAR* GetCurrentLayerModuleInternal() { return CurrentLayerModule; }
bool SetCurrentLayerModuleInternal(const WCHAR* name) {
  return CopyEngineName(CurrentLayerModule, name != nullptr ? name : u"") == 0;
}

LayerRegistry& GetLayerRegistry() { return TheDebugInfo.layers; }

Layer* CreateLayer(const WCHAR* moduleName, int x, int y, int width, int height) {
  return GuardExport(kErrorSource, u"CreateLayer", static_cast<Layer*>(nullptr), [&] {
    return GetLayerRegistry().CreateLayerInModule(moduleName, x, y, width, height);
  });
}

int DestroyLayer(Layer* layer) {
  return GuardExport(kErrorSource, u"DestroyLayer", 0,
                     [&] { return GetLayerRegistry().DestroyLayerInModule(layer); });
}

int GetTemplateLayerSize() {
  return GuardExport(kErrorSource, u"GetTemplateLayerSize", 0,
                     [] { return GetLayerRegistry().GetTemplateLayerSize(); });
}

void GetTemplateLayer(Layer* buffer) {
  GuardVoidExport(kErrorSource, u"GetTemplateLayer",
                  [&] { GetLayerRegistry().GetTemplateLayer(buffer); });
}

const WCHAR* GetLayerModule() { return GetCurrentLayerModuleInternal(); }

// A null name makes the built-in layer current again (as the empty name does).
int SetLayerModule(const WCHAR* name) { return SetCurrentLayerModuleInternal(name) ? 0 : 1; }

const WCHAR* GetPluginPath() { return GetPluginPathInternal(); }

// A null folder is refused: the folder is kept and the result is nonzero.
int SetPluginPath(const WCHAR* folder) { return SetPluginPathInternal(folder); }
