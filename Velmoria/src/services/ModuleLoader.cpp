/*
 * Keeps one library loaded at a time: a load replaces the previous one, and entry points are
 * looked up in it by wide name.
 */
#include <windows.h>

#include "services/WideText.h"
#include "velmoria/Services.h"

namespace {

constexpr int kProcNameBytes = 32768;

}  // namespace

ModuleLoader::~ModuleLoader() { Unload(); }

// Drops the handle without freeing the library, so ForceUnload calls FreeLibrary first.
void ModuleLoader::Forget() {
  module_ = nullptr;
  delete[] path_;
  path_ = nullptr;
}

void ModuleLoader::ForceUnload() {
  if (module_ != nullptr) FreeLibrary(module_);
  Forget();
}

void ModuleLoader::Unload() {
  if (freeOnDestroy_ && module_ != nullptr) ForceUnload();
}

bool ModuleLoader::Load(const WCHAR* path) {
  // The previous module goes even if path is null or loading fails, so false leaves the loader
  // empty.
  ForceUnload();
  if (path == nullptr) return false;
  module_ = LoadLibraryExW(path, nullptr, 0);
  if (module_ != nullptr) path_ = BoundedCopy(path, kModulePathLimit);
  return module_ != nullptr;
}

FARPROC ModuleLoader::GetProc(const WCHAR* name) const {
  if (module_ == nullptr) return nullptr;
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Entry point names are short; the large buffer is kept per thread rather
  // than on the stack.
  static thread_local char converted[kProcNameBytes];
  // Length -1 converts the terminator too; a name that does not fit fails instead of being cut.
  if (WideCharToMultiByte(CP_ACP, 0, name, -1, converted, kProcNameBytes, nullptr, nullptr) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return GetProcAddress(module_, converted);
}
