#pragma once
// Entry points of a loaded module as one table of {name, slot}: the table
// binds every slot by name after a load and clears every slot at unload,
// so no entry point is bound or forgotten in a second place.
#include <cstddef>

#include <windows.h>

#include "velmoria/Services.h"

// One entry point, called through the function type Proc.
template <typename Proc>
class EntryPoint {
 public:
  explicit operator bool() const { return address != nullptr; }
  template <typename... Args>
  auto operator()(Args... args) const {
    return EntryPointCast<Proc>(address)(args...);
  }

  FARPROC address = nullptr;
};

// Whether the module is loaded and the entry point bound: the check before
// every call into a script or sound module.
template <typename Proc>
bool IsBound(const ModuleLoader& module, const EntryPoint<Proc>& entry) {
  return module.IsLoaded() && entry;
}

struct EntrySlot {
  const WCHAR* name;  // the exported name, as GetProc takes it
  FARPROC* address;   // the slot it is bound to
};

// Resolves each slot by name (null for each one the module does not export).
inline void BindEntryTable(const ModuleLoader& loader, const EntrySlot* slots, size_t count) {
  for (size_t i = 0; i < count; ++i) *slots[i].address = loader.GetProc(slots[i].name);
}

inline void ClearEntryTable(const EntrySlot* slots, size_t count) {
  for (size_t i = 0; i < count; ++i) *slots[i].address = nullptr;
}

// Loads path and binds every slot of the module's table. False when the
// module does not load; the slots are then left as they were.
template <size_t N>
bool LoadAndBindEntries(ModuleLoader& loader, const EntrySlot (&slots)[N], const WCHAR* path) {
  if (!loader.Load(path)) return false;
  BindEntryTable(loader, slots, N);
  return true;
}

// Frees the module whatever freeOnDestroy says and clears every slot.
template <size_t N>
void UnloadAndClearEntries(ModuleLoader& loader, const EntrySlot (&slots)[N]) {
  loader.ForceUnload();
  ClearEntryTable(slots, N);
}
