#pragma once
// The engine's Direct3D 9 manager as the layer plug-ins see it: the
// interface the engine hands to every plug-in's Initialize, and the
// capability digest it copies out. The texture and font plug-ins call the
// interface by slot, so the order of its operations and the layout of the
// digest are part of the contract between the engine and the plug-ins.
#include <cstddef>
#include <cstdint>

#include <d3d9.h>
#include <d3dx9.h>

#include "velmoria/Layer.h"

namespace d3d9 {

// What the engine learned of the device's capabilities, copied whole to the
// texture plug-in (168 bytes, natural alignment, this field order).
struct DeviceInfo {
  uint8_t valid;  // 1 once filled
  uint8_t pureDevice;
  uint8_t hardwareTnL;
  uint8_t hardwareRasterization;
  int32_t deviceType;
  uint8_t minAnisotropic;
  uint8_t magAnisotropic;
  uint8_t dither;
  uint8_t depthBias;
  uint8_t wBuffer;
  uint8_t autoGenMipmap;
  // ALWAYS, EQUAL, GREATER, GREATEREQUAL, LESS, LESSEQUAL, NEVER, NOTEQUAL.
  uint8_t depthTest[8];
  // BLENDFACTOR, BOTHINVSRCALPHA, BOTHSRCALPHA, DESTALPHA, DESTCOLOR,
  // INVDESTALPHA, INVDESTCOLOR, INVSRCALPHA, INVSRCCOLOR, ONE, SRCALPHA,
  // SRCALPHASAT, SRCCOLOR, ZERO: for the source, then for the destination.
  uint8_t sourceBlend[14];
  uint8_t destBlend[14];
  uint8_t cubeMap;
  uint8_t mipMap;
  uint8_t perspective;
  uint8_t pow2Only;
  uint8_t squareOnly;
  uint8_t addressBorder;
  uint8_t addressClamp;
  uint8_t addressIndependentUV;
  uint8_t addressMirror;
  uint8_t addressMirrorOnce;
  uint8_t addressWrap;
  uint32_t maxAnisotropy;
  uint32_t maxTextureWidth;
  uint32_t maxTextureHeight;
  uint32_t maxTextureRepeat;
  uint32_t maxTextureAspectRatio;
  // KEEP, ZERO, REPLACE, INCRSAT, DECRSAT, INVERT, INCR, DECR, TWOSIDED.
  uint8_t stencil[9];
  float maxVertexW;
  float guardBandLeft;
  float guardBandTop;
  float guardBandRight;
  float guardBandBottom;
  float maxPointSize;
  uint32_t maxPrimitiveCount;
  uint32_t maxVertexIndex;
  uint32_t maxTextureBlendStages;
  uint32_t maxSimultaneousTextures;
  uint32_t maxActiveLights;
  uint32_t maxVertexBlendMatrices;
  uint32_t maxVertexBlendMatrixIndex;
  int32_t vertexShaderVersion;
  int32_t pixelShaderVersion;
  uint32_t maxVertexShaderConst;
  uint32_t vsDynamicFlowControlDepth;
  uint32_t vsStaticFlowControlDepth;
};

static_assert(offsetof(DeviceInfo, valid) == 0);
static_assert(offsetof(DeviceInfo, pureDevice) == 1);
static_assert(offsetof(DeviceInfo, hardwareTnL) == 2);
static_assert(offsetof(DeviceInfo, hardwareRasterization) == 3);
static_assert(offsetof(DeviceInfo, deviceType) == 4);
static_assert(offsetof(DeviceInfo, minAnisotropic) == 8);
static_assert(offsetof(DeviceInfo, magAnisotropic) == 9);
static_assert(offsetof(DeviceInfo, dither) == 10);
static_assert(offsetof(DeviceInfo, depthBias) == 11);
static_assert(offsetof(DeviceInfo, wBuffer) == 12);
static_assert(offsetof(DeviceInfo, autoGenMipmap) == 13);
static_assert(offsetof(DeviceInfo, depthTest) == 14);
static_assert(offsetof(DeviceInfo, sourceBlend) == 22);
static_assert(offsetof(DeviceInfo, destBlend) == 36);
static_assert(offsetof(DeviceInfo, cubeMap) == 50);
static_assert(offsetof(DeviceInfo, mipMap) == 51);
static_assert(offsetof(DeviceInfo, perspective) == 52);
static_assert(offsetof(DeviceInfo, pow2Only) == 53);
static_assert(offsetof(DeviceInfo, squareOnly) == 54);
static_assert(offsetof(DeviceInfo, addressBorder) == 55);
static_assert(offsetof(DeviceInfo, addressClamp) == 56);
static_assert(offsetof(DeviceInfo, addressIndependentUV) == 57);
static_assert(offsetof(DeviceInfo, addressMirror) == 58);
static_assert(offsetof(DeviceInfo, addressMirrorOnce) == 59);
static_assert(offsetof(DeviceInfo, addressWrap) == 60);
static_assert(offsetof(DeviceInfo, maxAnisotropy) == 64);
static_assert(offsetof(DeviceInfo, maxTextureWidth) == 68);
static_assert(offsetof(DeviceInfo, maxTextureHeight) == 72);
static_assert(offsetof(DeviceInfo, maxTextureRepeat) == 76);
static_assert(offsetof(DeviceInfo, maxTextureAspectRatio) == 80);
static_assert(offsetof(DeviceInfo, stencil) == 84);
static_assert(offsetof(DeviceInfo, maxVertexW) == 96);
static_assert(offsetof(DeviceInfo, guardBandLeft) == 100);
static_assert(offsetof(DeviceInfo, guardBandTop) == 104);
static_assert(offsetof(DeviceInfo, guardBandRight) == 108);
static_assert(offsetof(DeviceInfo, guardBandBottom) == 112);
static_assert(offsetof(DeviceInfo, maxPointSize) == 116);
static_assert(offsetof(DeviceInfo, maxPrimitiveCount) == 120);
static_assert(offsetof(DeviceInfo, maxVertexIndex) == 124);
static_assert(offsetof(DeviceInfo, maxTextureBlendStages) == 128);
static_assert(offsetof(DeviceInfo, maxSimultaneousTextures) == 132);
static_assert(offsetof(DeviceInfo, maxActiveLights) == 136);
static_assert(offsetof(DeviceInfo, maxVertexBlendMatrices) == 140);
static_assert(offsetof(DeviceInfo, maxVertexBlendMatrixIndex) == 144);
static_assert(offsetof(DeviceInfo, vertexShaderVersion) == 148);
static_assert(offsetof(DeviceInfo, pixelShaderVersion) == 152);
static_assert(offsetof(DeviceInfo, maxVertexShaderConst) == 156);
static_assert(offsetof(DeviceInfo, vsDynamicFlowControlDepth) == 160);
static_assert(offsetof(DeviceInfo, vsStaticFlowControlDepth) == 164);
static_assert(sizeof(DeviceInfo) == 168);

// Format classes of ChooseFormat.
enum FormatClass : int {
  kFormatForHint = 0,          // the hint itself (R8G8B8 becomes A8R8G8B8)
  kFormatDepth16 = 1,          // depth-stencil, 16 bit
  kFormatDepth32 = 2,          // depth-stencil, 32 bit
  kFormatDepthStencil = 3,     // depth-stencil with stencil bits
  kFormatCompressed = 4,       // compressed, no alpha
  kFormatCompressedSharp = 5,  // compressed, 1-bit or sharp alpha
  kFormatCompressedSmooth = 6, // compressed, smooth alpha
  kFormatDisplay = 7,          // the display format
  kFormatTarget16 = 8,         // 16-bit render target
  kFormatTarget32 = 9,         // 32-bit render target
  kFormatTargetFloat = 10,     // floating-point render target
  kFormatAlphaTexture = 11,    // alpha texture
  kFormatTexture32 = 12,       // 32-bit texture
  kFormatTexture16Alpha = 13,  // 16-bit alpha texture
  kFormatBestTexture = 14,     // best texture, uncompressed first
  kFormatBestCompressed = 15,  // best texture, compressed first
};

// The operations a plug-in reaches the engine's Direct3D state through, in
// slot order. Every slot takes the manager as its receiver. The interface
// has no virtual destructor (which would add slots): the engine owns the
// object and the plug-ins never delete it.
class ID3d9Manager {
 public:
  // Slot 0: the first supported format of a class, D3DFMT_UNKNOWN if none.
  virtual D3DFORMAT ChooseFormat(int formatClass, D3DFORMAT hint) = 0;
  // Slot 1: the format's name without its D3DFMT_ prefix ("" if unknown).
  virtual const WCHAR* GetFormatName(D3DFORMAT format) = 0;
  // Slot 2: a one-line description of a Direct3D result code.
  virtual const WCHAR* GetErrorText(HRESULT result) = 0;
  // Slot 3: copies the capability digest into out; its valid flag.
  virtual bool CopyDeviceInfo(DeviceInfo* out) = 0;
  // Slot 4: the device (no reference added), null before it exists.
  virtual IDirect3DDevice9* GetDevice() = 0;
  // Slot 5: copies the current screen transform into out; out.
  virtual D3DXMATRIX* GetScreenTransform(D3DXMATRIX* out) = 0;
  // Slot 6: the frame buffer's screen layer.
  virtual Layer* GetScreenLayer() = 0;

 protected:
  ID3d9Manager() = default;
  ~ID3d9Manager() = default;
  ID3d9Manager(const ID3d9Manager&) = default;
  ID3d9Manager& operator=(const ID3d9Manager&) = default;
};

}  // namespace d3d9
