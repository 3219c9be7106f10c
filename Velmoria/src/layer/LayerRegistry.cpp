#include "layer/LayerRegistry.h"

#include <algorithm>
#include <atomic>

#include <velmoria/D3d9Manager.h>
#include <velmoria/DebugInfo.h>

#include "builtin/DefaultLayer.h"
#include "layer/PluginPath.h"
#include "services/Globals.h"
#include "services/WideText.h"

namespace {

constexpr const WCHAR* kErrorSource = u"Velmoria.Velmoria.LayerRegistry";
// Class identifiers and module paths are kept and compared over this many
// characters (the length ModuleLoader keeps of a path).
constexpr size_t kCompareLength = kModulePathLimit;

// The file of the layer module `name` in the plug-in folder.
std::u16string LayerModulePath(const WCHAR* name) { return BuildPluginPath(name, u".dll"); }

LayerFactoryProc DefaultLayerFactory = nullptr;

// What a layer plug-in keeps from its Initialize for the life of the
// process: the plug-ins stay loaded while frame buffers come and go (a
// buffering-mode switch, TerminateScripter then InitializeScripter), so they
// are given this process-wide forwarder, which follows the manager of the
// frame buffer that exists now. Without one, the device, the formats and the
// screen layer are absent and the plug-ins' operations fail cleanly.
class CurrentManager final : public d3d9::ID3d9Manager {
 public:
  void Follow(d3d9::ID3d9Manager* manager) { target_.store(manager); }
  d3d9::ID3d9Manager* Target() const { return target_.load(); }

  D3DFORMAT ChooseFormat(int formatClass, D3DFORMAT hint) override {
    d3d9::ID3d9Manager* m = Target();
    return m != nullptr ? m->ChooseFormat(formatClass, hint) : D3DFMT_UNKNOWN;
  }
  const WCHAR* GetFormatName(D3DFORMAT format) override {
    d3d9::ID3d9Manager* m = Target();
    return m != nullptr ? m->GetFormatName(format) : u"";
  }
  const WCHAR* GetErrorText(HRESULT result) override {
    d3d9::ID3d9Manager* m = Target();
    return m != nullptr ? m->GetErrorText(result) : u"";
  }
  bool CopyDeviceInfo(d3d9::DeviceInfo* out) override {
    d3d9::ID3d9Manager* m = Target();
    return m != nullptr && m->CopyDeviceInfo(out);
  }
  IDirect3DDevice9* GetDevice() override {
    d3d9::ID3d9Manager* m = Target();
    return m != nullptr ? m->GetDevice() : nullptr;
  }
  D3DXMATRIX* GetScreenTransform(D3DXMATRIX* out) override {
    d3d9::ID3d9Manager* m = Target();
    if (m != nullptr) return m->GetScreenTransform(out);
    if (out != nullptr) D3DXMatrixIdentity(out);
    return out;
  }
  Layer* GetScreenLayer() override {
    d3d9::ID3d9Manager* m = Target();
    return m != nullptr ? m->GetScreenLayer() : nullptr;
  }

 private:
  std::atomic<d3d9::ID3d9Manager*> target_{nullptr};
};

CurrentManager& LayerModuleManager() {
  static CurrentManager* const manager = new CurrentManager;  // outlives every module
  return *manager;
}

}  // namespace

LayerModule::~LayerModule() { delete[] classId; }

void LayerModule::SetClassId(const WCHAR* text) {
  delete[] classId;
  classId = BoundedCopy(text, kCompareLength);
}

LayerRegistry::~LayerRegistry() {
  // A scripter thread that would not stop at shut-down may still be inside
  // a plug-in: the plug-ins then stay loaded and go with the process.
  if (ScripterThreadAbandoned()) return;
  for (LayerModule* module : modules_) {
    if (module->Terminate != nullptr) module->Terminate();
    delete module;  // frees the class id; the loader frees the library
  }
  modules_.clear();
  live_.clear();
}

LayerModule* LayerRegistry::FindLayerModule(const WCHAR* path) const {
  for (LayerModule* module : modules_) {
    if (BoundedEqual(path, module->loader.Path(), kCompareLength)) return module;
  }
  return nullptr;
}

LayerModule* LayerRegistry::LoadLayerModule(const WCHAR* path) {
  auto* module = new LayerModule();
  module->loader.SetFreeOnDestroy(true);
  if (!module->loader.Load(path)) {
    delete module;  // tried again at the next creation that names it
    return nullptr;
  }
  module->Initialize = EntryPointCast<LayerModuleInitializeProc>(module->loader.GetProc(u"Initialize"));
  module->Terminate = EntryPointCast<LayerModuleTerminateProc>(module->loader.GetProc(u"Terminate"));
  module->GetTemplateSize =
      EntryPointCast<LayerModuleGetTemplateSizeProc>(module->loader.GetProc(u"GetTemplateSize"));
  module->InitTemplate = EntryPointCast<LayerModuleInitTemplateProc>(module->loader.GetProc(u"InitTemplate"));
  modules_.push_back(module);
  // Once per module, before its first layer is made.
  if (module->Initialize != nullptr) module->Initialize(GetPluginManager(), 0);
  return module;
}

Layer* LayerRegistry::CreateLayerInModule(const WCHAR* name, int x, int y, int width,
                                          int height) {
  if (name == nullptr) name = GetCurrentLayerModuleInternal();

  Layer* layer = nullptr;
  LayerModule* module = nullptr;
  if (name[0] == 0) {
    if (DefaultLayerFactory == nullptr) DefaultLayerFactory = &CreateDefaultLayer;
    layer = DefaultLayerFactory(x, y, width, height);
    if (layer == nullptr) return nullptr;
    ++builtinLive_;
    ++builtinCreated_;
  } else {
    const std::u16string path = LayerModulePath(name);
    if (path.size() >= kCompareLength) {
      // The loader keeps and compares paths over 1024 characters only.
      ThrowErrorMessage(kErrorSource, u"module path too long: %s", path.c_str());
      return nullptr;
    }
    module = FindLayerModule(path.c_str());
    if (module == nullptr) module = LoadLayerModule(path.c_str());
    if (module == nullptr) return nullptr;

    LayerFactoryProc instantiate = nullptr;
    if (module->loader.Module() == GetEngineModule()) {
      instantiate = &CreateDefaultLayer;
    } else {
      instantiate = EntryPointCast<LayerFactoryProc>(module->loader.GetProc(u"InstantiationLayer"));
    }
    if (instantiate == nullptr) return nullptr;
    layer = instantiate(x, y, width, height);
    if (layer == nullptr) return nullptr;
    if (module->classId == nullptr && layer->GetClassId != nullptr) {
      module->SetClassId(layer->GetClassId());
    }
    ++module->liveCount;
    ++module->createdCount;
  }
  live_.push_back(LiveLayer{layer, module});
  ++totalLive_;
  ++totalCreated_;
  return layer;
}

int LayerRegistry::DestroyLayerInModule(Layer* layer) {
  // Only live layers are looked at: a layer destroyed already (its memory
  // may be gone) or one not made here is left alone and gives 0, so it is
  // never released twice and no count can go below zero.
  if (layer == nullptr || !IsLive(layer)) return 0;
  if (layer->Release == nullptr) return 0;
  // Every entry is counted against the module that made it.
  for (auto it = live_.begin(); it != live_.end();) {
    if (it->layer != layer) {
      ++it;
      continue;
    }
    if (it->module != nullptr) {
      --it->module->liveCount;
    } else {
      --builtinLive_;
    }
    --totalLive_;
    it = live_.erase(it);
  }
  // Out of the live list before Release runs: no broadcast reaches it again.
  return layer->Release(layer);
}

bool LayerRegistry::IsLive(const Layer* layer) const {
  return std::any_of(live_.begin(), live_.end(),
                     [layer](const LiveLayer& entry) { return entry.layer == layer; });
}

const LayerModule* LayerRegistry::CurrentPluginModule() const {
  const LayerModule* module = FindLayerModule(LayerModulePath(GetCurrentLayerModuleInternal()).c_str());
  return module != nullptr && module->loader.Module() != GetEngineModule() ? module : nullptr;
}

int LayerRegistry::GetTemplateLayerSize() const {
  const LayerModule* module = CurrentPluginModule();
  if (module == nullptr) return static_cast<int>(DefaultLayerRecordSize());
  // A module that cannot fill a template has none: its size is 0, so an
  // extending plug-in fails its creation instead of using an unfilled record.
  if (module->GetTemplateSize == nullptr || module->InitTemplate == nullptr) return 0;
  return module->GetTemplateSize();
}

void LayerRegistry::GetTemplateLayer(Layer* buffer) const {
  if (buffer == nullptr) return;
  if (const LayerModule* module = CurrentPluginModule()) {
    if (module->InitTemplate != nullptr) module->InitTemplate(buffer);
    return;
  }
  InitDefaultTemplate(buffer);
}

void LayerRegistry::Broadcast(const WCHAR* command) {
  // By index: a layer answering the command may not destroy another, but if
  // one does, the walk neither skips past the end nor touches a freed entry.
  for (size_t i = 0; i < live_.size(); ++i) {
    Layer* layer = live_[i].layer;
    if (layer->Invoke != nullptr) layer->Invoke(layer, command, 0, 0);
  }
}

void LayerRegistry::ResetAllLayers() { Broadcast(u"Reset"); }
void LayerRegistry::RestoreAllLayers() { Broadcast(u"Restore"); }

void SetLayerModuleManager(d3d9::ID3d9Manager* manager) { LayerModuleManager().Follow(manager); }
d3d9::ID3d9Manager* GetLayerModuleManager() { return LayerModuleManager().Target(); }
d3d9::ID3d9Manager* GetPluginManager() {
  return LayerModuleManager().Target() != nullptr ? &LayerModuleManager() : nullptr;
}
