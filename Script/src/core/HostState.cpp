// The one instance of the module-wide state (see HostState.h).
#include "core/HostState.h"

namespace {
HostState State;
}  // namespace

HostState& Host() { return State; }
