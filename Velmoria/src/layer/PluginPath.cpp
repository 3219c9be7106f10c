/*
 * Holds the plug-in folder in one shared buffer and joins module paths onto it by plain
 * concatenation, so a changed folder affects only paths built afterwards.
 */
#include "layer/PluginPath.h"

namespace {

WCHAR PluginPath[kNameCapacity] = u"./plugin/";

}  // namespace

int CopyEngineName(WCHAR (&buffer)[kNameCapacity], const WCHAR* name) {
  if (name == nullptr) return 1;
  lstrcpynW(buffer, name, kNameCapacity);
  // Compares the uncut length: 259 characters fit and return 0, while 260 lose their last one and
  // return 1.
  return lstrlenW(name) < kNameCapacity ? 0 : 1;
}

const WCHAR* GetPluginPathInternal() { return PluginPath; }

int SetPluginPathInternal(const WCHAR* folder) { return CopyEngineName(PluginPath, folder); }

std::u16string BuildPluginPath(const WCHAR* name, const WCHAR* extension) {
  std::u16string path(PluginPath);
  if (name != nullptr) path += name;
  if (extension != nullptr) path += extension;
  return path;
}

std::u16string BuildModulePath(const WCHAR* fileName) {
  std::u16string path = BuildPluginPath(fileName, nullptr);
  if (path.size() >= kNameCapacity) path.resize(kNameCapacity - 1);
  return path;
}
