#pragma once
// A temporary plug-in folder holding copies of chosen test layer modules,
// made the engine's plug-in folder for the life of the object.
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include <windows.h>

#include <testsupport/TempFolder.h>
#include <testsupport/Text.h>
#include <velmoria/Layers.h>

#include "FixtureLayer.h"

class PluginFolder {
 public:
  explicit PluginFolder(std::initializer_list<const char*> modules)
      : temp_("velmoria-plugins"), folder_(temp_.path()) {
    for (const char* module : modules) {
      const std::string file = std::string(module) + ".dll";
      std::filesystem::copy_file(std::filesystem::path(LAYER_FIXTURE_DIR) / file, folder_ / file);
    }
    savedPath_ = GetPluginPath();
    savedModule_ = GetLayerModule();
    SetPluginPath(testsupport::W(folder_.string() + "/").c_str());
  }

  ~PluginFolder() {
    for (HMODULE pinned : pinned_) FreeLibrary(pinned);
    SetPluginPath(savedPath_.c_str());
    SetLayerModule(savedModule_.c_str());
  }

  PluginFolder(const PluginFolder&) = delete;
  PluginFolder& operator=(const PluginFolder&) = delete;

  std::u16string PathOf(const char* module) const {
    return testsupport::W(folder_.string() + "/" + module + ".dll");
  }

  // The module's statistics. The module is loaded (and kept loaded until the
  // folder goes) so that its counts outlive the registries that unload it.
  FixtureStats* Stats(const char* module) {
    HMODULE handle = LoadLibraryExW(PathOf(module).c_str(), nullptr, 0);
    if (handle == nullptr) return nullptr;
    pinned_.push_back(handle);
    auto get = reinterpret_cast<GetFixtureStatsProc>(
        reinterpret_cast<void*>(GetProcAddress(handle, "GetFixtureStats")));
    return get != nullptr ? get() : nullptr;
  }

 private:
  testsupport::TempFolder temp_;  // removed when the folder goes
  std::filesystem::path folder_;
  std::u16string savedPath_;
  std::u16string savedModule_;
  std::vector<HMODULE> pinned_;
};
