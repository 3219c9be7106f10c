// The handle table: numbers naming kernel objects, and CloseHandle.
#include <mutex>
#include <unordered_map>

#include "win32/kernel/handles.h"

namespace winport {
namespace {

struct HandleTable {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> entries;
  uintptr_t next = 0x1000;
};
HandleTable& Handles() {
  static HandleTable* t = new HandleTable;  // never destroyed: used at exit
  return *t;
}

// The pseudo handle of GetCurrentThread: closing it does nothing.
const HANDLE kCurrentThreadPseudo = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

}  // namespace

HANDLE AllocateHandle(std::shared_ptr<KernelObject> object) {
  auto& t = Handles();
  std::lock_guard<std::mutex> lock(t.lock);
  uintptr_t value = t.next;
  t.next += 4;
  t.entries.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  auto& t = Handles();
  std::lock_guard<std::mutex> lock(t.lock);
  auto it = t.entries.find(reinterpret_cast<uintptr_t>(handle));
  return it == t.entries.end() ? nullptr : it->second;
}

bool ReleaseHandle(HANDLE handle) {
  std::shared_ptr<KernelObject> doomed;  // destroyed outside the table lock
  auto& t = Handles();
  std::lock_guard<std::mutex> lock(t.lock);
  auto it = t.entries.find(reinterpret_cast<uintptr_t>(handle));
  if (it == t.entries.end()) return false;
  doomed = std::move(it->second);
  t.entries.erase(it);
  return true;
}

}  // namespace winport

BOOL WINAPI CloseHandle(HANDLE h) {
  if (h == winport::kCurrentThreadPseudo) return TRUE;
  if (!winport::ReleaseHandle(h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
