#pragma once
// The rasteriser behind our Direct3D 9 device: draws pre-transformed
// (screen-space, RHW) textured and diffuse-lit triangles into memory
// surfaces with the rules of Direct3D 9 (pixel centres at integer
// coordinates, top-left fill rule), and copies, scales and clears surfaces.
//
// It knows nothing of devices, COM or reference counts: the device turns
// its current states and bound resources into a DrawState and its vertices
// into Vertex records, and calls in. All enum values below are the numeric
// values Direct3D 9 gives the same names (D3DBLEND_*, D3DCMP_*, ...), so
// the device passes its state values through unchanged.
//
// Every call is deterministic: the same inputs give the same bytes, on any
// machine and any number of threads.
#include <cstdint>

namespace winport::raster {

// Pixel formats of colour surfaces (textures, render targets, back
// buffers). Values are the D3DFORMAT numbers.
enum class Format : uint32_t {
  Unknown = 0,
  R8G8B8 = 20,
  A8R8G8B8 = 21,
  X8R8G8B8 = 22,
  R5G6B5 = 23,
  X1R5G5B5 = 24,
  A1R5G5B5 = 25,
  A4R4G4B4 = 26,
  A8 = 28,
  X4R4G4B4 = 30,
};
// Bytes per pixel of a format, 0 for one the rasteriser cannot use.
int BytesPerPixel(Format format);

// A view of a colour surface's pixels (not owned). Rows are `pitch` bytes
// apart, top row first.
struct Surface {
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  int32_t width = 0;
  int32_t height = 0;
  Format format = Format::Unknown;
};

// A view of a D24S8 depth-stencil surface, kept as two planes: the depth
// as one 32-bit word per pixel, in the low 24 bits (0 near .. 0xFFFFFF far;
// the top byte is not used), and the stencil as one byte per pixel, so a
// stencil clear or test touches only the stencil's bytes.
struct DepthStencil {
  uint32_t* bits = nullptr;
  int32_t pitch = 0;  // bytes
  int32_t width = 0;
  int32_t height = 0;
  uint8_t* stencil = nullptr;
  int32_t stencilPitch = 0;  // bytes
};

// Half-open pixel rectangle [left, right) x [top, bottom).
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// A transformed vertex: screen position (x, y in pixels, z in 0..1), 1/w,
// the diffuse colour (0xAARRGGBB) and one pair of texture coordinates.
struct Vertex {
  float x = 0, y = 0, z = 0, rhw = 1;
  uint32_t diffuse = 0xFFFFFFFF;
  float u = 0, v = 0;
};

enum class Primitive : uint32_t { TriangleList = 4, TriangleStrip = 5, TriangleFan = 6 };

// D3DCMPFUNC
enum class Compare : uint8_t { Never = 1, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
// D3DBLEND (the subset of factors the rasteriser serves; others draw as ONE/ZERO)
enum class Blend : uint8_t {
  Zero = 1, One, SrcColor, InvSrcColor, SrcAlpha, InvSrcAlpha, DestAlpha, InvDestAlpha,
  DestColor, InvDestColor, SrcAlphaSat, BothSrcAlpha, BothInvSrcAlpha, BlendFactor, InvBlendFactor,
};
// D3DBLENDOP
enum class BlendOp : uint8_t { Add = 1, Subtract, RevSubtract, Min, Max };
// D3DSTENCILOP
enum class StencilOp : uint8_t { Keep = 1, Zero, Replace, IncrSat, DecrSat, Invert, Incr, Decr };
// D3DCULL
enum class Cull : uint8_t { None = 1, Clockwise, CounterClockwise };
// D3DTEXTUREFILTERTYPE (None and Point sample the nearest texel)
enum class Filter : uint8_t { None = 0, Point = 1, Linear = 2 };
// D3DTEXTUREADDRESS
enum class Address : uint8_t { Wrap = 1, Mirror, Clamp, Border, MirrorOnce };
// D3DTEXTUREOP (the subset served: others act as Modulate)
enum class TextureOp : uint8_t { Disable = 1, SelectArg1, SelectArg2, Modulate, Modulate2X, Modulate4X, Add };
// D3DTA_* argument selectors (without modifiers)
enum class TextureArg : uint8_t { Diffuse = 0, Current = 1, Texture = 2, TFactor = 3, Specular = 4 };

struct TextureStage {
  TextureOp colorOp = TextureOp::Modulate;
  TextureArg colorArg1 = TextureArg::Texture;
  TextureArg colorArg2 = TextureArg::Current;
  TextureOp alphaOp = TextureOp::SelectArg1;
  TextureArg alphaArg1 = TextureArg::Texture;
  TextureArg alphaArg2 = TextureArg::Current;
};

struct Sampler {
  Filter minFilter = Filter::Point;
  Filter magFilter = Filter::Point;
  Address addressU = Address::Wrap;
  Address addressV = Address::Wrap;
  uint32_t borderColor = 0;
};

struct BlendState {
  bool enable = false;
  Blend src = Blend::One;
  Blend dest = Blend::Zero;
  BlendOp op = BlendOp::Add;
  // D3DRS_SEPARATEALPHABLENDENABLE: when false the colour factors and
  // operation also blend alpha.
  bool separateAlpha = false;
  Blend srcAlpha = Blend::One;
  Blend destAlpha = Blend::Zero;
  BlendOp opAlpha = BlendOp::Add;
  uint32_t blendFactor = 0xFFFFFFFF;
};

struct AlphaTest {
  bool enable = false;
  Compare func = Compare::Always;
  uint8_t ref = 0;
};

struct DepthState {
  bool enable = false;  // D3DRS_ZENABLE (D3DZB_TRUE)
  bool write = true;    // D3DRS_ZWRITEENABLE
  Compare func = Compare::LessEqual;
};

struct StencilState {
  bool enable = false;
  Compare func = Compare::Always;
  uint8_t ref = 0;
  uint8_t mask = 0xFF;
  uint8_t writeMask = 0xFF;
  StencilOp fail = StencilOp::Keep;
  StencilOp depthFail = StencilOp::Keep;
  StencilOp pass = StencilOp::Keep;
};

// Everything one draw call needs. `clip` is the viewport (and scissor)
// already intersected with the target; the rasteriser also clips to the
// target and to the depth-stencil surface when one is bound.
struct DrawState {
  Surface target;
  DepthStencil* depthStencil = nullptr;  // null: depth and stencil tests pass, nothing written
  Rect clip;
  const Surface* texture = nullptr;      // stage 0; null: the texture argument reads opaque white
  TextureStage stage;
  Sampler sampler;
  uint32_t textureFactor = 0xFFFFFFFF;   // D3DRS_TEXTUREFACTOR
  BlendState blend;
  AlphaTest alphaTest;
  DepthState depth;
  StencilState stencil;
  Cull cull = Cull::CounterClockwise;
  uint8_t colorWriteMask = 0x0F;         // D3DCOLORWRITEENABLE bits: 1 red, 2 green, 4 blue, 8 alpha
  bool flatShade = false;                // D3DSHADE_FLAT: the first vertex's diffuse for the triangle
};

// Draws `primitiveCount` triangles of `vertices` (a list, strip or fan).
void DrawPrimitive(const DrawState& state, Primitive type, const Vertex* vertices, uint32_t primitiveCount);

// Fills `rects` (or the whole surface when count is 0) of the colour
// target with a 0xAARRGGBB colour converted to its format, and/or of the
// depth-stencil surface with depth z (0..1) and a stencil value. Each rect
// is clipped to `clip` and the surface.
enum ClearFlags : uint32_t { kClearTarget = 1, kClearDepth = 2, kClearStencil = 4 };
void Clear(const Surface* target, DepthStencil* depthStencil, const Rect& clip, const Rect* rects, uint32_t count,
           uint32_t flags, uint32_t color, float z, uint32_t stencil);

// Copies src's rectangle onto dst's rectangle, scaling with point or linear
// filtering and converting formats. False when a rectangle lies outside its
// surface or a format is not served.
bool StretchCopy(const Surface& src, const Rect& srcRect, const Surface& dst, const Rect& dstRect, Filter filter);

// Converts a pixel of a format to 0xAARRGGBB (formats without alpha read
// as opaque) and back.
uint32_t ReadPixel(const Surface& surface, int32_t x, int32_t y);
void WritePixel(const Surface& surface, int32_t x, int32_t y, uint32_t argb);

}  // namespace winport::raster
