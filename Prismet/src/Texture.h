#pragma once
// d3d9::Texture: the pixel storage of a texture layer. One Direct3D texture
// of power-of-two size holding an image of any size in its top-left corner;
// render targets keep a second, lockable texture in system memory that the
// CPU reads and writes and that survives device resets. Everything the
// object needs of the device comes through the manager it was made with;
// everything it does, successes included, is logged through
// ThrowErrorMessage.
#include <cstdint>

#include <d3d9.h>
#include <d3dx9.h>

#include <velmoria/D3d9Manager.h>

namespace d3d9 {

class Texture final {
 public:
  // Image sizes above this are refused: no picture is that large, and the
  // power-of-two sizing must end.
  static constexpr uint32_t kMaxImageSize = 32768;

  explicit Texture(ID3d9Manager* manager);
  // Releases the system-memory copy, then the main texture, then frees the
  // object (the class has no virtual destructor).
  void Destroy();

  // The operations in their slot order.
  virtual void Reset();
  virtual void Restore();
  virtual bool Create(unsigned width, unsigned height, int formatClass);
  virtual bool CreateRenderTarget(int width, int height, int formatClass);
  virtual bool CreateFromBackBuffer();
  virtual bool CreateFromFile(const WCHAR* path, int formatClass, D3DCOLOR colorKey);
  virtual bool CreateFromMemory(const void* data, unsigned size, int formatClass, D3DCOLOR colorKey);
  virtual void Fill(D3DCOLOR color, bool alphaOnly);
  virtual bool LockRect(const RECT* rect, void** bits, int* pitch, int* width, int* height, D3DFORMAT* format);
  virtual void UnlockRect();
  virtual void UpdateTexture();
  virtual void GetSurface(IDirect3DSurface9** surface);
  virtual void GetLockableSurface(IDirect3DSurface9** surface);
  virtual bool StretchRect(const RECT* destRect, Texture* source, const RECT* sourceRect, bool scale);
  virtual bool SetRenderTarget();
  virtual bool Reserved15();
  virtual bool GetDC(HDC* dc);
  virtual void ReleaseDC(HDC dc);
  virtual UINT GetImageWidth();
  virtual UINT GetImageHeight();
  virtual UINT GetTextureWidth();
  virtual UINT GetTextureHeight();
  virtual D3DFORMAT GetFormat();
  virtual int GetSurfaceType();
  virtual bool CreateTextureFromImageInfo(const void* data, unsigned size, int formatClass, D3DCOLOR colorKey);
  virtual bool LoadFromMemory(const void* data, unsigned size, int formatClass, D3DCOLOR colorKey);

  // Outstanding locks (nested locks share one Direct3D lock).
  int LockCount() const { return lockCount_; }
  IDirect3DTexture9* MainTexture() const { return main_; }
  IDirect3DTexture9* SystemCopy() const { return system_; }
  D3DPOOL Pool() const { return pool_; }

 private:
  ~Texture() = default;

  IDirect3DDevice9* Device() const;
  // Power-of-two sizes of the image size, cut to the device's maximum.
  // False for sizes no texture can hold.
  bool SizeTextureFor(UINT width, UINT height);
  void ReleaseMain();
  void ReleaseAll();
  bool MakeTargetPair(const WCHAR* source, bool sizedFormat);

  D3DXIMAGE_INFO info_{};
  D3DFORMAT format_ = D3DFMT_UNKNOWN;
  UINT textureWidth_ = 0;
  UINT textureHeight_ = 0;
  uint8_t locked_ = 0;
  int surfaceType_ = 3;
  IDirect3DTexture9* main_ = nullptr;
  IDirect3DTexture9* system_ = nullptr;
  D3DPOOL pool_ = D3DPOOL_DEFAULT;

  ID3d9Manager* manager_;
  // What the Direct3D lock handed out, given again to every nested lock.
  int lockCount_ = 0;
  void* lockBits_ = nullptr;
  int lockPitch_ = 0;
  int lockWidth_ = 0;
  int lockHeight_ = 0;
};

}  // namespace d3d9
