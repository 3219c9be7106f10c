#pragma once
// The engine's single entry for making and destroying layers: layer modules
// loaded from the plug-in folder on first use, the live layers in creation
// order, and the per-module counts the debug overlay prints.
#include <cstdint>
#include <string>
#include <vector>

#include <velmoria/Layer.h>
#include <velmoria/Modules.h>
#include <velmoria/Services.h>

namespace d3d9 {
class ID3d9Manager;
}

#ifndef VELMORIA_TESTABLE
// Internal classes and functions that the engine's own tests reach from
// outside the library.
#define VELMORIA_TESTABLE __attribute__((visibility("default")))
#endif

// A layer factory: the built-in one or a plug-in's "InstantiationLayer".
typedef LayerModuleInstantiationProc LayerFactoryProc;

// One loaded layer plug-in.
struct LayerModule {
  ModuleLoader loader;
  WCHAR* classId = nullptr;  // from the first layer it made, owned
  int32_t liveCount = 0;
  int32_t createdCount = 0;
  LayerModuleInitializeProc Initialize = nullptr;
  LayerModuleTerminateProc Terminate = nullptr;
  LayerModuleGetTemplateSizeProc GetTemplateSize = nullptr;
  LayerModuleInitTemplateProc InitTemplate = nullptr;

  LayerModule() = default;
  ~LayerModule();
  LayerModule(const LayerModule&) = delete;
  LayerModule& operator=(const LayerModule&) = delete;

  // Keeps a copy of text (at most 1024 characters); an empty or null text
  // leaves no copy.
  void SetClassId(const WCHAR* text);
};

class VELMORIA_TESTABLE LayerRegistry {
 public:
  LayerRegistry() = default;
  // Terminates and unloads every module in load order. Layers still alive
  // are not released: their modules are gone.
  ~LayerRegistry();
  LayerRegistry(const LayerRegistry&) = delete;
  LayerRegistry& operator=(const LayerRegistry&) = delete;

  // A null name means the current layer module; an empty one the built-in
  // layer. Null when the module cannot be loaded or makes no layer.
  Layer* CreateLayerInModule(const WCHAR* name, int x, int y, int width, int height);
  // Releases a live layer made here and returns Release's result. A layer
  // that is not live (null, destroyed already, never made here) is left
  // alone and gives 0.
  int DestroyLayerInModule(Layer* layer);
  // The loaded module whose path equals path (over 1024 characters), or null.
  LayerModule* FindLayerModule(const WCHAR* path) const;
  int GetTemplateLayerSize() const;
  void GetTemplateLayer(Layer* buffer) const;
  // "Reset" / "Restore" to every live layer in creation order.
  void ResetAllLayers();
  void RestoreAllLayers();

  // Read by the debug overlay and the tests.
  bool IsLive(const Layer* layer) const;
  size_t ModuleCount() const { return modules_.size(); }
  const LayerModule* ModuleAt(size_t index) const {
    return index < modules_.size() ? modules_[index] : nullptr;
  }
  int32_t BuiltinLive() const { return builtinLive_; }
  int32_t BuiltinCreated() const { return builtinCreated_; }
  int32_t TotalLive() const { return totalLive_; }
  int32_t TotalCreated() const { return totalCreated_; }

 private:
  struct LiveLayer {
    Layer* layer;
    LayerModule* module;  // null for layers of the built-in factory
  };

  LayerModule* LoadLayerModule(const WCHAR* path);
  // The loaded plug-in of the current layer module; null when it is not
  // loaded, when it is the built-in layer or when it is the engine itself
  // (whose template is the built-in one).
  const LayerModule* CurrentPluginModule() const;
  void Broadcast(const WCHAR* command);

  std::vector<LiveLayer> live_;
  std::vector<LayerModule*> modules_;
  int32_t builtinLive_ = 0;
  int32_t builtinCreated_ = 0;
  int32_t totalLive_ = 0;
  int32_t totalCreated_ = 0;
};

// The process-wide registry, a member of the engine information object.
VELMORIA_TESTABLE LayerRegistry& GetLayerRegistry();

// The current layer module (a 260-character buffer).
const WCHAR* GetCurrentLayerModuleInternal();
// Copies name into the current layer module (at most 259 characters); true
// when it fitted.
bool SetCurrentLayerModuleInternal(const WCHAR* name);

// The Direct3D manager of the layer plug-ins: set by the Direct3D frame
// buffer while it exists, null otherwise.
VELMORIA_TESTABLE void SetLayerModuleManager(d3d9::ID3d9Manager* manager);
VELMORIA_TESTABLE d3d9::ID3d9Manager* GetLayerModuleManager();
// What a layer plug-in's Initialize receives: a process-wide manager that
// forwards every call to the one set now (so a plug-in may keep it for the
// life of the process); null while none is set.
VELMORIA_TESTABLE d3d9::ID3d9Manager* GetPluginManager();
