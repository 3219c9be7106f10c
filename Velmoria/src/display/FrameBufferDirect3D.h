#pragma once
// The back end of buffering mode 3: owns the Direct3D 9 device, sets each
// frame up for 2D drawing, presents it, and keeps the device alive across
// window-mode switches and device loss ("Reset" to every layer before a
// device reset, "Restore" after it). It is also the engine's Direct3D
// manager, the object the layer plug-ins receive.
#include <cstdint>

#include "display/D3d9Manager.h"
#include "display/FrameBuffer.h"

class VELMORIA_TESTABLE FrameBufferDirect3D : public FrameBuffer, public d3d9::D3d9Manager {
 public:
  FrameBufferDirect3D();
  ~FrameBufferDirect3D() override;

  bool Create(HWND window, int width, int height) override;
  bool ReleaseScreenLayer() override;
  bool Notify() override;
  bool BeginDraw() override;
  bool EndDraw() override;
  bool Present(Layer* screenLayer) override;
  // The frame buffer's slot and the manager's slot 6 alike.
  Layer* GetScreenLayer() override;
  bool LeaveMode() override;
  bool EnterMode() override;

  // The interface the layer plug-ins are given.
  d3d9::ID3d9Manager* Manager() { return this; }

  IDirect3DSurface9* backBuffer = nullptr;
  D3DPRESENT_PARAMETERS windowedParams{};
  D3DPRESENT_PARAMETERS fullScreenParams{};
  D3DPRESENT_PARAMETERS* currentParams = nullptr;
  uint8_t deviceCreated = 0;
  // Set from the moment the layers are told "Reset" until they are told
  // "Restore": the device reset is still to be made (or to be retried by
  // the next Notify, after a failed attempt or a lost device).
  uint8_t resetPending = 0;
  // Set while every live layer has let go of its device resources since the
  // last attempt. Cleared by a failed attempt and while the device is lost:
  // frames go on meanwhile, and a layer made or given a new surface then
  // holds the device's default pool again, so the next attempt tells the
  // layers once more.
  uint8_t layersReleased = 0;

 private:
  bool CreateDevice();
  bool CreateRenderTargets();
  bool ReleaseDeviceResources();
  bool RestoreDeviceResources();
  // One attempt: "Reset" to the layers (unless they let go since the last
  // attempt), the
  // device reset with currentParams, and "Restore" when it worked. A failure
  // is reported and leaves resetPending set. Called with `lock` held.
  bool ResetDevice();
  // Releases the back buffer, the device and the Direct3D object.
  void ReleaseDirect3D();
};

// The factory of the back-end table.
FrameBuffer* MakeFrameBufferDirect3D(int bufferingMode);
