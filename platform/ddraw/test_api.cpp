// The DirectDraw test API: injected failures, call counts, surface loss.
#include <map>
#include <mutex>
#include <string>
#include <unordered_set>

#include "ddraw/objects.h"
#include "winport/test_ddraw.h"

namespace winport::ddraw {
namespace {

// Keeps one process-wide record, behind one mutex, through which a test steers and observes the
// DirectDraw objects. A test plans a failure under a method's name, and CallResult counts each
// call by that name and answers with the planned failure while it is due. Live objects are tallied
// and surfaces registered, so that a test can lose all registered surfaces at once.
struct Injection {
  HRESULT hr = DD_OK;
  int count = 0;  // < 0: every call
  int skip = 0;
};

struct TestState {
  std::mutex mutex;
  std::map<std::string, Injection> injections;
  std::map<std::string, int> calls;
  std::unordered_set<Surface*> surfaces;
  int live = 0;
};

TestState& State() {
  static auto* state = new TestState;  // used by objects released at exit
  return *state;
}

}  // namespace

// The call is counted before the lookup, so failed and skipped calls count too. Skips are used up
// first: with count 2 and skip 1, call 1 gives DD_OK, calls 2 and 3 give hr, and call 4 gives
// DD_OK again.
HRESULT CallResult(const char* method) {
  TestState& s = State();
  std::lock_guard lock(s.mutex);
  ++s.calls[method];
  auto it = s.injections.find(method);
  if (it == s.injections.end()) return DD_OK;
  Injection& injection = it->second;
  if (injection.skip > 0) {
    --injection.skip;
    return DD_OK;
  }
  if (injection.count == 0) return DD_OK;
  if (injection.count > 0) --injection.count;
  return injection.hr;
}

void ObjectMade() {
  std::lock_guard lock(State().mutex);
  ++State().live;
}

void ObjectGone() {
  std::lock_guard lock(State().mutex);
  --State().live;
}

void RegisterSurface(Surface* surface) {
  std::lock_guard lock(State().mutex);
  State().surfaces.insert(surface);
}

void UnregisterSurface(Surface* surface) {
  std::lock_guard lock(State().mutex);
  State().surfaces.erase(surface);
}

void LoseEverySurface() {
  std::lock_guard lock(State().mutex);
  // Lose runs with the mutex held, and std::mutex is not recursive, so it must not call back into
  // this API.
  for (Surface* surface : State().surfaces) surface->Lose();
}

}  // namespace winport::ddraw

using namespace winport::ddraw;

void WinportTestDDrawReset() {
  {
    std::lock_guard lock(State().mutex);
    // The live count and the surface set stay, as they describe objects that still exist.
    State().injections.clear();
    State().calls.clear();
  }
  // Live surfaces stop being lost.
  std::lock_guard lock(State().mutex);
  for (Surface* surface : State().surfaces) surface->Found();
}

void WinportTestDDrawLoseSurfaces() { LoseEverySurface(); }

void WinportTestDDrawFail(const char* method, HRESULT hr, int count, int skip) {
  if (!method) return;
  std::lock_guard lock(State().mutex);
  State().injections[method] = Injection{hr, count, skip};
}

int WinportTestDDrawCalls(const char* method) {
  if (!method) return 0;
  std::lock_guard lock(State().mutex);
  auto it = State().calls.find(method);
  return it == State().calls.end() ? 0 : it->second;
}

int WinportTestDDrawLiveObjects() {
  std::lock_guard lock(State().mutex);
  return State().live;
}
