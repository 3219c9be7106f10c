#pragma once
// The Direct3D 9 device: one swap chain (a back buffer and an optional
// automatic D24S8 depth-stencil surface), the render, sampler and stage
// states kept ready as the rasteriser's DrawState, the lost / not reset /
// operational cycle, and the back buffer's frame record (frame.h): a frame
// the same as the one before is neither drawn nor uploaded again.
#include <algorithm>

#include "d3d9/frame.h"
#include "d3d9/objects.h"
#include "winport/test_d3d9.h"

namespace winport::d3d9 {

enum class DeviceState { Operational, Lost, NotReset };

class Device final : public IDirect3DDevice9 {
 public:
  // A new device with a COM count of 1, or an error; `params` is completed
  // as Direct3D does (size of a windowed back buffer, its format, count).
  static HRESULT Create(Direct3D* d3d, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                        D3DPRESENT_PARAMETERS* params, Device** out);

  // IUnknown
  STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;
  // IDirect3DDevice9 (device.cpp)
  STDMETHOD(TestCooperativeLevel)() override;
  STDMETHOD(GetDirect3D)(IDirect3D9** d3d) override;
  STDMETHOD(GetDeviceCaps)(D3DCAPS9* caps) override;
  STDMETHOD(GetDisplayMode)(UINT swapChain, D3DDISPLAYMODE* mode) override;
  STDMETHOD(GetCreationParameters)(D3DDEVICE_CREATION_PARAMETERS* params) override;
  STDMETHOD(Reset)(D3DPRESENT_PARAMETERS* params) override;
  STDMETHOD(Present)(const RECT* sourceRect, const RECT* destRect, HWND destWindow,
                     const RGNDATA* dirtyRegion) override;
  STDMETHOD(GetBackBuffer)(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** out) override;
  // resources.cpp
  STDMETHOD(CreateTexture)(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                           IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
  STDMETHOD(UpdateTexture)(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination) override;
  STDMETHOD(StretchRect)(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                         const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
  STDMETHOD(SetRenderTarget)(DWORD index, IDirect3DSurface9* target) override;
  STDMETHOD(GetRenderTarget)(DWORD index, IDirect3DSurface9** target) override;
  STDMETHOD(SetDepthStencilSurface)(IDirect3DSurface9* surface) override;
  STDMETHOD(GetDepthStencilSurface)(IDirect3DSurface9** surface) override;
  // draw.cpp
  STDMETHOD(BeginScene)() override;
  STDMETHOD(EndScene)() override;
  STDMETHOD(Clear)(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
  STDMETHOD(SetViewport)(const D3DVIEWPORT9* viewport) override;
  STDMETHOD(GetViewport)(D3DVIEWPORT9* viewport) override;
  STDMETHOD(SetRenderState)(D3DRENDERSTATETYPE state, DWORD value) override;
  STDMETHOD(GetRenderState)(D3DRENDERSTATETYPE state, DWORD* value) override;
  STDMETHOD(GetTexture)(DWORD stage, IDirect3DBaseTexture9** texture) override;
  STDMETHOD(SetTexture)(DWORD stage, IDirect3DBaseTexture9* texture) override;
  STDMETHOD(GetTextureStageState)(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
  STDMETHOD(SetTextureStageState)(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
  STDMETHOD(GetSamplerState)(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
  STDMETHOD(SetSamplerState)(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
  STDMETHOD(DrawPrimitiveUP)(D3DPRIMITIVETYPE type, UINT count, const void* vertices, UINT stride) override;
  STDMETHOD(SetFVF)(DWORD fvf) override;
  STDMETHOD(GetFVF)(DWORD* fvf) override;

  // Internal.
  std::recursive_mutex& mutex() { return mutex_; }
  // Counts default-pool textures the application holds (Reset refuses
  // while there is one).
  void DefaultPoolHeld(int delta) { defaultPoolHeld_ += delta; }
  // The test API.
  void SetState(DeviceState state);
  DeviceState state() const { return state_; }
  Surface* backBufferLocked() const { return backBuffer_; }

  // The frame record (frame.cpp; device mutex held).
  // Draws what is recorded and not drawn yet.
  void DrawRecordedFrame();
  // `surface` is about to be read, or written (`write`) other than by the
  // device's clears and draws: the back buffer gets its recorded commands
  // drawn first (and a write means it no longer holds a recorded frame); a
  // texture level's texture gets a new content stamp.
  void SurfaceAccess(Surface* surface, bool write);
  // `texture`'s content is about to change: recorded draws that read it are
  // drawn first, and it gets a new stamp.
  void TextureWillChange(Texture* texture);
  uint64_t NewStamp() { return nextStamp_++; }
  const WinportTestD3d9FrameStats& frameStats() const { return stats_; }

 private:
  Device() = default;
  ~Device();
  HRESULT CreateSwapChain(D3DPRESENT_PARAMETERS* params);
  void ReleaseSwapChain();
  void ResetStates();
  // Keep the rasteriser's DrawState in step with a state or binding.
  void ApplyRenderState(DWORD state);
  void ApplyStageState(DWORD type);
  void ApplySamplerState(DWORD type);
  void ApplyTarget();
  void ApplyTexture();
  void BindRenderTarget(Surface* surface);
  void BindDepthStencil(Surface* surface);
  void SetViewportLocked(const D3DVIEWPORT9& viewport);
  HWND PresentWindow() const;
  // frame.cpp
  bool Recording() const { return renderTarget_ != nullptr && renderTarget_ == backBuffer_; }
  void RecordClear(const raster::Rect* rects, uint32_t count, DWORD d3dFlags, uint32_t rasterFlags, D3DCOLOR color,
                   float z, DWORD stencil);
  // Records a draw of the vertices last appended to pending_.vertices.
  void RecordDraw(raster::Primitive type, uint32_t count, uint32_t firstVertex, uint32_t vertexCount);
  void DrawChangedRows();
  // Draws the commands of `record` within rows [top, bottom), clipped to
  // them, on the draw threads; DrawBand draws one band of them.
  void DrawCommands(const FrameRecord& record, int32_t top, int32_t bottom);
  static void DrawBand(const FrameRecord& record, int32_t bandTop, int32_t bandBottom);
  void ReleaseRecorded();
  // Forgets the recorded commands without drawing them (the back buffer's
  // contents are lost anyway) and what the back buffer holds.
  void DiscardFrame();
  // Before a command drawn at once (into a texture): recorded commands go
  // first when they could see its effect.
  void BeforeImmediate(bool usesDepthStencil);
  void MarkChanged(int32_t top, int32_t bottom) {
    changedTop_ = std::min(changedTop_, top);
    changedBottom_ = std::max(changedBottom_, bottom);
  }
  void MarkAllChanged() { MarkChanged(INT32_MIN, INT32_MAX); }

  std::recursive_mutex mutex_;
  ULONG refs_ = 1;
  Direct3D* d3d_ = nullptr;
  D3DDEVICE_CREATION_PARAMETERS creation_{};
  D3DPRESENT_PARAMETERS params_{};
  DeviceState state_ = DeviceState::Operational;
  int defaultPoolHeld_ = 0;

  Surface* backBuffer_ = nullptr;   // owned
  Surface* autoDepth_ = nullptr;    // owned, null without EnableAutoDepthStencil
  Surface* renderTarget_ = nullptr;  // held
  Surface* depthStencil_ = nullptr;  // held
  Texture* textures_[kStages] = {};  // held

  DWORD renderStates_[kRenderStates] = {};
  DWORD samplerStates_[kStages][kSamplerStates] = {};
  DWORD stageStates_[kStages][kStageStates] = {};
  DWORD fvf_ = 0;
  VertexLayout layout_;
  D3DVIEWPORT9 viewport_{};
  bool inScene_ = false;

  raster::DrawState draw_;
  raster::Surface textureView_;
  std::vector<raster::Vertex> vertices_;
  std::vector<uint32_t> presentScratch_;

  FrameRecord pending_;       // recorded for the back buffer, not drawn yet
  FrameRecord shown_;         // what the back buffer holds, when shownValid_
  bool shownValid_ = false;
  // Rows of the back buffer changed since the last present, [top, bottom);
  // empty when it holds the picture presented last.
  int32_t changedTop_ = INT32_MIN, changedBottom_ = INT32_MAX;
  bool presented_ = false;         // the last present reached its window
  HWND presentedWindow_ = nullptr;
  UINT presentedWidth_ = 0, presentedHeight_ = 0;
  uint64_t nextStamp_ = 1;
  WinportTestD3d9FrameStats stats_;
};

}  // namespace winport::d3d9
