// The test API of the Direct3D device (winport/test_d3d9.h) and the
// process-wide switches it sets: the call log, injected failures and the
// list of live devices.
#include "winport/test_d3d9.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <set>
#include <utility>

#include "d3d9/device.h"
#include "d3d9/raster/bands.h"

namespace winport::d3d9 {
namespace {

// Three locks: the log and the failures are taken under a device's mutex
// (leaf locks); the device list is taken before a device's mutex.
struct TestState {
  std::mutex logMutex;
  std::vector<std::string> log;
  std::mutex failureMutex;
  std::set<std::pair<DWORD, DWORD>> failingCreates;
  int failingResets = 0;
  std::mutex deviceMutex;
  std::vector<Device*> devices;
};

TestState& State() {
  static auto* s = new TestState;
  return *s;
}

std::atomic<bool> g_logging{false};
std::atomic<bool> g_createFailures{false};

}  // namespace

bool CallLogEnabled() { return g_logging.load(std::memory_order_relaxed); }

void LogCall(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::lock_guard lock(State().logMutex);
  State().log.emplace_back(line);
}

bool ShouldFailCreateDevice(D3DDEVTYPE type, DWORD vertexProcessing) {
  if (!g_createFailures.load(std::memory_order_relaxed)) return false;
  std::lock_guard lock(State().failureMutex);
  return State().failingCreates.count({DWORD(type), vertexProcessing}) != 0;
}

bool ShouldFailReset() {
  std::lock_guard lock(State().failureMutex);
  if (State().failingResets <= 0) return false;
  --State().failingResets;
  return true;
}

void RegisterDevice(Device* device) {
  std::lock_guard lock(State().deviceMutex);
  State().devices.push_back(device);
}

void UnregisterDevice(Device* device) {
  std::lock_guard lock(State().deviceMutex);
  auto& d = State().devices;
  d.erase(std::remove(d.begin(), d.end(), device), d.end());
}

namespace {

// Runs `f` on the devices a test call names (null: every live one), under
// the device list's lock, so that none is destroyed meanwhile.
template <class F>
bool ForNamed(IDirect3DDevice9* device, F f) {
  std::lock_guard lock(State().deviceMutex);
  bool any = false;
  for (Device* d : State().devices)
    if (!device || static_cast<IDirect3DDevice9*>(d) == device) {
      f(d);
      any = true;
    }
  return any;
}

}  // namespace
}  // namespace winport::d3d9

using namespace winport::d3d9;

void WinportTestD3d9Reset() {
  {
    std::lock_guard lock(State().logMutex);
    State().log.clear();
  }
  {
    std::lock_guard lock(State().failureMutex);
    State().failingCreates.clear();
    State().failingResets = 0;
  }
  g_logging = false;
  g_createFailures = false;
  ForNamed(nullptr, [](Device* d) { d->SetState(DeviceState::Operational); });
}

void WinportTestD3d9LoseDevice(IDirect3DDevice9* device) {
  ForNamed(device, [](Device* d) { d->SetState(DeviceState::Lost); });
}

void WinportTestD3d9MakeResettable(IDirect3DDevice9* device) {
  ForNamed(device, [](Device* d) {
    std::lock_guard lock(d->mutex());
    if (d->state() == DeviceState::Lost) d->SetState(DeviceState::NotReset);
  });
}

void WinportTestD3d9FailResets(int count) {
  std::lock_guard lock(State().failureMutex);
  State().failingResets = std::max(0, count);
}

void WinportTestD3d9FailCreateDevice(D3DDEVTYPE type, DWORD vertexProcessing, bool fail) {
  std::lock_guard lock(State().failureMutex);
  auto& f = State().failingCreates;
  if (fail)
    f.insert({DWORD(type), vertexProcessing});
  else
    f.erase({DWORD(type), vertexProcessing});
  g_createFailures = !f.empty();
}

void WinportTestD3d9EnableCallLog(bool enabled) { g_logging = enabled; }

std::vector<std::string> WinportTestD3d9CallLog() {
  std::lock_guard lock(State().logMutex);
  return State().log;
}

void WinportTestD3d9ClearCallLog() {
  std::lock_guard lock(State().logMutex);
  State().log.clear();
}

std::vector<IDirect3DDevice9*> WinportTestD3d9Devices() {
  std::vector<IDirect3DDevice9*> out;
  ForNamed(nullptr, [&](Device* d) { out.push_back(d); });
  return out;
}

namespace {

// The live device asked for (the newest for null), or null; device list locked.
Device* FindDevice(IDirect3DDevice9* device) {
  auto& all = State().devices;
  if (all.empty()) return nullptr;
  if (!device) return all.back();
  auto it = std::find(all.begin(), all.end(), static_cast<Device*>(device));
  return it == all.end() ? nullptr : *it;
}

}  // namespace

bool WinportTestD3d9GetFrameStats(IDirect3DDevice9* device, WinportTestD3d9FrameStats* stats) {
  if (!stats) return false;
  std::lock_guard lock(State().deviceMutex);
  Device* d = FindDevice(device);
  if (!d) return false;
  std::lock_guard deviceLock(d->mutex());
  *stats = d->frameStats();
  return true;
}

bool WinportTestD3d9GetBackBuffer(IDirect3DDevice9* device, WinportTestD3d9Image* image) {
  if (!image) return false;
  std::lock_guard lock(State().deviceMutex);
  Device* d = FindDevice(device);
  if (!d) return false;
  std::lock_guard deviceLock(d->mutex());
  d->DrawRecordedFrame();
  const winport::raster::Surface view = d->backBufferLocked()->View();
  image->width = view.width;
  image->height = view.height;
  image->pixels.resize(size_t(view.width) * size_t(view.height));
  for (int32_t y = 0; y < view.height; ++y)
    for (int32_t x = 0; x < view.width; ++x) image->pixels[size_t(y) * view.width + x] = winport::raster::ReadPixel(view, x, y);
  return true;
}

void WinportTestD3d9SetDrawThreads(int count) { winport::raster::SetDrawThreads(count); }
