#pragma once
// Test API of the platform layer's Direct3D 9 device: device loss, failing
// resets and device creation, a log of device calls, and the back buffer.
// For tests only; the game never calls it.
#include <cstdint>
#include <string>
#include <vector>

#include "d3d9.h"

// Back to the start: no injected failure, no loss, call log off and empty.
// Live devices stay as they are (and stop being lost).
WINAPI_EXPORT void WinportTestD3d9Reset();

// Device loss. Lost: TestCooperativeLevel gives D3DERR_DEVICELOST, Present
// fails with D3DERR_DEVICELOST and Reset with D3DERR_DEVICELOST. Resettable:
// TestCooperativeLevel gives D3DERR_DEVICENOTRESET until a Reset succeeds.
// A null device means every live device.
WINAPI_EXPORT void WinportTestD3d9LoseDevice(IDirect3DDevice9* device);
WINAPI_EXPORT void WinportTestD3d9MakeResettable(IDirect3DDevice9* device);

// The next `count` calls of Reset (on any device) fail with
// D3DERR_INVALIDCALL, as a driver that cannot make the new buffers does; the
// device is then resettable (TestCooperativeLevel gives
// D3DERR_DEVICENOTRESET) until a Reset succeeds.
WINAPI_EXPORT void WinportTestD3d9FailResets(int count);

// CreateDevice fails with D3DERR_NOTAVAILABLE for this device type and
// vertex-processing flag (D3DCREATE_HARDWARE_VERTEXPROCESSING, ..._SOFTWARE_,
// ..._MIXED_) while `fail` is set.
WINAPI_EXPORT void WinportTestD3d9FailCreateDevice(D3DDEVTYPE type, DWORD vertexProcessing, bool fail);

// The call log: one line per device call made while it is on, as
// "Method(arg, arg, ...)" with the key arguments in decimal (colours and
// flags in hexadecimal "0x..."), e.g. "CreateDevice(1, 0x44)",
// "Clear(0, 1, 0xff000000, 1, 0)", "SetRenderState(27, 1)",
// "DrawPrimitiveUP(5, 2, 32)", "Reset(800x600, 1)" (the size asked for),
// "SetRenderTarget(0, backbuffer)", "Present()".
WINAPI_EXPORT void WinportTestD3d9EnableCallLog(bool enabled);
WINAPI_EXPORT std::vector<std::string> WinportTestD3d9CallLog();
WINAPI_EXPORT void WinportTestD3d9ClearCallLog();

// The live devices, oldest first (no references added).
WINAPI_EXPORT std::vector<IDirect3DDevice9*> WinportTestD3d9Devices();

// A copy of a device's current back buffer as 0xAARRGGBB pixels, rows top
// down (16-bit formats converted; X8 formats read with alpha 0xFF). A null
// device means the newest live device. False when there is none.
struct WinportTestD3d9Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};
WINAPI_EXPORT bool WinportTestD3d9GetBackBuffer(IDirect3DDevice9* device, WinportTestD3d9Image* image);

// How a device drew the frames recorded for its back buffer (each run of
// recorded commands counts once): whole, in part (only the rows that
// changed; `partialRows` adds them up), or not at all (the back buffer held
// that frame already). A null device means the newest live device. False
// when there is none.
struct WinportTestD3d9FrameStats {
  uint64_t whole = 0;
  uint64_t partial = 0;
  uint64_t unchanged = 0;
  uint64_t partialRows = 0;
};
WINAPI_EXPORT bool WinportTestD3d9GetFrameStats(IDirect3DDevice9* device, WinportTestD3d9FrameStats* stats);

// How many threads the devices' rasteriser draws with (the caller's
// included): 1 turns its pool of draw threads off, 0 (the default) gives one
// per processor the process may run on. Either way a frame gives the same
// bytes. Process-wide.
WINAPI_EXPORT void WinportTestD3d9SetDrawThreads(int count);
