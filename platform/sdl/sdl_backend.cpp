// The SDL2 backend (being written): for now the headless backend serves.
#include <memory>

#include "win32/backend.h"

namespace winport {
std::unique_ptr<Backend> CreateSdlBackend() { return nullptr; }
}  // namespace winport
