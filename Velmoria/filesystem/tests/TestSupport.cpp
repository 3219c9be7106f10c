/*
 * Ties mounts on the process-wide manager to one test: a mount is recorded only once the manager
 * has accepted it, and Forget drops the record without unmounting or deleting.
 */
#include "TestSupport.h"

namespace zorva_test {

Mounts::~Mounts() {
  for (auto it = mounted_.rbegin(); it != mounted_.rend(); ++it) {
    Zorva::FileSystem::Instance().Unmount(it->first);
    delete it->second;
  }
}

void Mounts::Mount(const std::u16string& point, Zorva::FileSystemInstance* fs) {
  Zorva::FileSystem::Instance().Mount(point, fs);
  mounted_.emplace_back(point, fs);
}

void Mounts::Forget(const std::u16string& point) {
  for (auto it = mounted_.begin(); it != mounted_.end(); ++it) {
    if (it->first == point) {
      mounted_.erase(it);
      return;
    }
  }
}

}  // namespace zorva_test
