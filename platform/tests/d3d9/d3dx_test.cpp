// D3DX: the 2D transformation matrix and vector transform, textures fitted
// to the device, and images decoded onto surfaces.
#include <d3dx9.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "d3d9_fixture.h"

namespace d3d9test {
namespace {

D3DXVECTOR4 Apply(const D3DXMATRIX& m, float x, float y) {
  D3DXVECTOR2 v(x, y);
  D3DXVECTOR4 out;
  EXPECT_EQ(D3DXVec2Transform(&out, &v, &m), &out);
  return out;
}

TEST(D3dxMatrix, ScaleThenTranslateIsExact) {
  // The full-screen fit of 800x600 into 1920x1080, and the windowed case.
  struct Case {
    D3DXVECTOR2 scale, translate;
  } cases[] = {{{1.8f, 1.8f}, {239.5f, -0.5f}}, {{1.0f, 1.0f}, {-0.5f, -0.5f}}, {{2.0f, 0.5f}, {0, 10}}};
  for (const Case& c : cases) {
    D3DXMATRIX m;
    ASSERT_EQ(D3DXMatrixTransformation2D(&m, nullptr, 0.0f, &c.scale, nullptr, 0.0f, &c.translate), &m);
    const float want[16] = {c.scale.x, 0, 0, 0, 0, c.scale.y, 0, 0, 0, 0, 1, 0, c.translate.x, c.translate.y, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i / 4][i % 4], want[i]) << i;
  }
  D3DXMATRIX m;
  const D3DXVECTOR2 s(1.8f, 1.8f), t(239.5f, -0.5f);
  D3DXMatrixTransformation2D(&m, nullptr, 0.0f, &s, nullptr, 0.0f, &t);
  const D3DXVECTOR4 corner = Apply(m, 800, 600);
  EXPECT_FLOAT_EQ(corner.x, 1679.5f);
  EXPECT_FLOAT_EQ(corner.y, 1079.5f);
  EXPECT_EQ(corner.z, 0.0f);
  EXPECT_EQ(corner.w, 1.0f);
}

TEST(D3dxMatrix, NullsMeanIdentityParts) {
  D3DXMATRIX m, id;
  D3DXMatrixIdentity(&id);
  ASSERT_EQ(D3DXMatrixTransformation2D(&m, nullptr, 0.0f, nullptr, nullptr, 0.0f, nullptr), &m);
  EXPECT_EQ(std::memcmp(&m, &id, sizeof m), 0);
  EXPECT_EQ(D3DXMatrixTransformation2D(nullptr, nullptr, 0.0f, nullptr, nullptr, 0.0f, nullptr), nullptr);
  D3DXVECTOR4 out(9, 9, 9, 9);
  EXPECT_EQ(D3DXVec2Transform(&out, nullptr, &m), &out);
  EXPECT_EQ(out.x, 9.0f);
}

TEST(D3dxMatrix, CentresAndRotations) {
  struct Case {
    const char* what;
    const D3DXVECTOR2* scalingCentre;
    float scalingRotation;
    const D3DXVECTOR2* scaling;
    const D3DXVECTOR2* rotationCentre;
    float rotation;
    const D3DXVECTOR2* translation;
    float x, y, wantX, wantY;
  };
  const D3DXVECTOR2 centre(2, 2), scale(2, 3), wide(2, 1), pivot(10, 0), move(5, -1);
  const float quarter = float(M_PI / 2);
  const Case cases[] = {
      {"scaling about a centre", &centre, 0, &scale, nullptr, 0, nullptr, 3, 3, 4, 5},
      {"scaling along turned axes", nullptr, quarter, &wide, nullptr, 0, nullptr, 0, 1, 0, 2},
      {"the turned axes leave x", nullptr, quarter, &wide, nullptr, 0, nullptr, 1, 0, 1, 0},
      {"rotation about a pivot", nullptr, 0, nullptr, &pivot, quarter, nullptr, 11, 0, 10, 1},
      {"rotation then translation", nullptr, 0, nullptr, nullptr, quarter, &move, 1, 0, 5, 0},
      {"scaling, rotation, translation", nullptr, 0, &scale, nullptr, quarter, &move, 1, 1, 2, 1},
  };
  for (const Case& c : cases) {
    D3DXMATRIX m;
    D3DXMatrixTransformation2D(&m, c.scalingCentre, c.scalingRotation, c.scaling, c.rotationCentre, c.rotation,
                               c.translation);
    const D3DXVECTOR4 p = Apply(m, c.x, c.y);
    EXPECT_NEAR(p.x, c.wantX, 1e-5) << c.what;
    EXPECT_NEAR(p.y, c.wantY, 1e-5) << c.what;
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using D3dxTexture = D3d9Test;

TEST_F(D3dxTexture, CreateTextureFitsTheRequest) {
  ASSERT_EQ(MakeDevice(), D3D_OK);
  struct Case {
    UINT w, h, levels;
    D3DFORMAT format;
    UINT wantW, wantH, wantLevels;
    D3DFORMAT wantFormat;
  } cases[] = {
      {1024, 1024, 1, D3DFMT_A8R8G8B8, 1024, 1024, 1, D3DFMT_A8R8G8B8},
      {D3DX_DEFAULT, 0, 1, D3DFMT_R5G6B5, 256, 256, 1, D3DFMT_R5G6B5},
      {8192, 16, 1, D3DFMT_A8R8G8B8, 4096, 16, 1, D3DFMT_A8R8G8B8},
      {16, 16, D3DX_DEFAULT, D3DFMT_A8R8G8B8, 16, 16, 5, D3DFMT_A8R8G8B8},
      {16, 16, 1, D3DFMT_DXT5, 16, 16, 1, D3DFMT_A8R8G8B8},
      {16, 16, 1, D3DFMT_R8G8B8, 16, 16, 1, D3DFMT_X8R8G8B8},
  };
  for (const Case& c : cases) {
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(D3DXCreateTexture(device, c.w, c.h, c.levels, 0, c.format, D3DPOOL_MANAGED, &t), D3D_OK) << c.w;
    D3DSURFACE_DESC d{};
    t->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Width, c.wantW);
    EXPECT_EQ(d.Height, c.wantH);
    EXPECT_EQ(d.Format, c.wantFormat);
    EXPECT_EQ(t->GetLevelCount(), c.wantLevels);
    t->Release();
  }
  IDirect3DTexture9* t = nullptr;
  EXPECT_EQ(D3DXCreateTexture(nullptr, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3DERR_INVALIDCALL);
}

TEST_F(D3dxTexture, ImagesDecodeOntoSurfaces) {
  ASSERT_EQ(MakeDevice(), D3D_OK);
  struct Case {
    const char* file;
    D3DFORMAT format;
    D3DXIMAGE_FILEFORMAT fileFormat;
    int tolerance;
    size_t skip = 0;  // bytes left off the start of the file
  } cases[] = {{"alpha.png", D3DFMT_A8R8G8B8, D3DXIFF_PNG, 0},
               {"palette.png", D3DFMT_R8G8B8, D3DXIFF_PNG, 0},
               {"baseline.jpg", D3DFMT_R8G8B8, D3DXIFF_JPG, 3},
               {"rgb24.bmp", D3DFMT_R8G8B8, D3DXIFF_BMP, 0},
               {"rose.tga", D3DFMT_R8G8B8, D3DXIFF_TGA, 0},
               {"alpha_rle.tga", D3DFMT_A8R8G8B8, D3DXIFF_TGA, 0},
               {"transparent.gif", D3DFMT_A8R8G8B8, D3DXIFF_TGA, 0},
               {"grey.png", D3DFMT_R8G8B8, D3DXIFF_PNG, 0},
               {"rgb16.png", D3DFMT_R8G8B8, D3DXIFF_PNG, 0},
               {"progressive.jpg", D3DFMT_R8G8B8, D3DXIFF_JPG, 3},
               {"argb32.bmp", D3DFMT_A8R8G8B8, D3DXIFF_BMP, 0},
               {"palette8.bmp", D3DFMT_R8G8B8, D3DXIFF_BMP, 0},
               {"rose_rle.tga", D3DFMT_R8G8B8, D3DXIFF_TGA, 0},
               // The same BMP files as DIBs: without their 14-byte file header.
               {"rgb24.bmp", D3DFMT_R8G8B8, D3DXIFF_DIB, 0, 14},
               {"argb32.bmp", D3DFMT_A8R8G8B8, D3DXIFF_DIB, 0, 14},
               {"palette8.bmp", D3DFMT_R8G8B8, D3DXIFF_DIB, 0, 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.skip ? " as a DIB" : ""));
    const std::string path = std::string(TEST_IMAGES) + "/" + c.file;
    const std::string file = ReadFile(path).substr(c.skip), rgba = ReadFile(path + ".rgba");
    ASSERT_FALSE(file.empty());
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(file.data(), UINT(file.size()), &info), D3D_OK);
    EXPECT_EQ(info.Width, 70u);
    EXPECT_EQ(info.Height, 46u);
    EXPECT_EQ(info.Format, c.format);
    EXPECT_EQ(info.ImageFileFormat, c.fileFormat);
    EXPECT_EQ(info.ResourceType, D3DRTYPE_TEXTURE);
    // Into the top-left corner of a larger texture, as the texture layers do.
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(D3DXCreateTexture(device, 128, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    IDirect3DSurface9* s = nullptr;
    t->GetSurfaceLevel(0, &s);
    RECT r{0, 0, 70, 46};
    ASSERT_EQ(D3DXLoadSurfaceFromFileInMemory(s, nullptr, &r, file.data(), UINT(file.size()), &r,
                                              D3DX_FILTER_TRIANGLE, 0, nullptr),
              D3D_OK);
    const std::vector<uint32_t> px = Read32(s);
    for (int y = 0; y < 46; ++y)
      for (int x = 0; x < 70; ++x) {
        const uint8_t* e = reinterpret_cast<const uint8_t*>(&rgba[(size_t(y) * 70 + x) * 4]);
        const uint32_t p = px[size_t(y) * 128 + x];
        ASSERT_EQ(p >> 24, e[3]) << x << "," << y;
        if (e[3] == 0) continue;
        ASSERT_NEAR(int(p >> 16 & 255), e[0], c.tolerance) << x << "," << y;
        ASSERT_NEAR(int(p >> 8 & 255), e[1], c.tolerance) << x << "," << y;
        ASSERT_NEAR(int(p & 255), e[2], c.tolerance) << x << "," << y;
      }
    EXPECT_EQ(px[size_t(10) * 128 + 100], 0u);  // outside the image: untouched
    s->Release();
    t->Release();
  }
}

// A 24-bit bottom-up BMP of 0xRRGGBB pixels, rows top down.
std::string MakeBmp(int width, int height, const std::vector<uint32_t>& rgb) {
  const int rowBytes = (width * 3 + 3) & ~3;
  std::string file(54 + size_t(rowBytes) * height, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = char(v >> (8 * i) & 255);
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, uint32_t(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(width));
  put32(22, uint32_t(height));
  file[26] = 1;
  file[28] = 24;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t p = rgb[size_t(y) * width + x];
      const size_t at = 54 + size_t(height - 1 - y) * rowBytes + size_t(x) * 3;
      file[at] = char(p & 255);
      file[at + 1] = char(p >> 8 & 255);
      file[at + 2] = char(p >> 16 & 255);
    }
  return file;
}

TEST_F(D3dxTexture, TheTriangleFilterWeighsEverySourcePixelWhenShrinking) {
  ASSERT_EQ(MakeDevice(), D3D_OK);
  // One white pixel in every 4 x 4 block: shrunk four times, each pixel
  // takes its share of a sixteenth (a bilinear sample between the dark
  // pixels would see none of them).
  std::vector<uint32_t> rgb(32 * 32, 0);
  for (int y = 0; y < 32; y += 4)
    for (int x = 0; x < 32; x += 4) rgb[size_t(y) * 32 + x] = 0xFFFFFF;
  const std::string file = MakeBmp(32, 32, rgb);
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(D3DXCreateTexture(device, 8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
  IDirect3DSurface9* s = nullptr;
  t->GetSurfaceLevel(0, &s);
  ASSERT_EQ(D3DXLoadSurfaceFromFileInMemory(s, nullptr, nullptr, file.data(), UINT(file.size()), nullptr,
                                            D3DX_FILTER_TRIANGLE, 0, nullptr),
            D3D_OK);
  const std::vector<uint32_t> px = Read32(s);
  ASSERT_EQ(px.size(), 64u);
  for (int y = 1; y < 7; ++y)
    for (int x = 1; x < 7; ++x) {
      const uint32_t p = px[size_t(y) * 8 + x];
      EXPECT_EQ(p >> 24, 0xFFu);
      for (int shift : {0, 8, 16}) EXPECT_NEAR(int(p >> shift & 255), 16, 1) << x << "," << y << std::hex << " " << p;
    }
  // Growing, the triangle filter is linear between the source pixels.
  const std::string two = MakeBmp(2, 1, {0x000000, 0xFFFFFF});
  IDirect3DTexture9* wide = nullptr;
  ASSERT_EQ(D3DXCreateTexture(device, 8, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &wide), D3D_OK);
  IDirect3DSurface9* ws = nullptr;
  wide->GetSurfaceLevel(0, &ws);
  ASSERT_EQ(D3DXLoadSurfaceFromFileInMemory(ws, nullptr, nullptr, two.data(), UINT(two.size()), nullptr,
                                            D3DX_FILTER_TRIANGLE, 0, nullptr),
            D3D_OK);
  const std::vector<uint32_t> row = Read32(ws);
  const int want[8] = {0, 0, 32, 96, 159, 223, 255, 255};
  for (int x = 0; x < 8; ++x) EXPECT_NEAR(int(row[size_t(x)] & 255), want[x], 1) << x;
  ws->Release();
  wide->Release();
  s->Release();
  t->Release();
}

TEST_F(D3dxTexture, ColourKeysAndBadData) {
  ASSERT_EQ(MakeDevice(), D3D_OK);
  const std::string file = ReadFile(std::string(TEST_IMAGES) + "/rgb24.bmp");
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(D3DXCreateTexture(device, 70, 46, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
  IDirect3DSurface9* s = nullptr;
  t->GetSurfaceLevel(0, &s);
  ASSERT_EQ(D3DXLoadSurfaceFromFileInMemory(s, nullptr, nullptr, file.data(), UINT(file.size()), nullptr,
                                            D3DX_DEFAULT, 0, nullptr),
            D3D_OK);
  const uint32_t key = Read32(s)[0];
  ASSERT_EQ(key >> 24, 0xFFu);
  D3DXIMAGE_INFO info{};
  ASSERT_EQ(D3DXLoadSurfaceFromFileInMemory(s, nullptr, nullptr, file.data(), UINT(file.size()), nullptr,
                                            D3DX_FILTER_NONE, key, &info),
            D3D_OK);
  EXPECT_EQ(info.Width, 70u);
  const std::vector<uint32_t> px = Read32(s);
  EXPECT_EQ(px[0], 0u);  // keyed out: transparent black
  for (uint32_t p : px) EXPECT_TRUE(p == 0 || p >> 24 == 0xFF);

  const char junk[] = "not an image at all, just words";
  EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(junk, sizeof junk, &info), D3DXERR_INVALIDDATA);
  EXPECT_EQ(D3DXLoadSurfaceFromFileInMemory(s, nullptr, nullptr, junk, sizeof junk, nullptr, D3DX_DEFAULT, 0,
                                            nullptr),
            D3DXERR_INVALIDDATA);
  // A truncated file is refused, not read past its end.
  EXPECT_NE(D3DXGetImageInfoFromFileInMemory(file.data(), 20, &info), D3D_OK);
  EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(nullptr, 10, &info), D3DERR_INVALIDCALL);
  RECT outside{0, 0, 71, 46};
  EXPECT_EQ(D3DXLoadSurfaceFromFileInMemory(s, nullptr, nullptr, file.data(), UINT(file.size()), &outside,
                                            D3DX_DEFAULT, 0, nullptr),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXLoadSurfaceFromFileInMemory(s, nullptr, nullptr, file.data(), UINT(file.size()), nullptr, 0x99, 0,
                                            nullptr),
            D3DERR_INVALIDCALL);
  s->Release();
  t->Release();
}

}  // namespace
}  // namespace d3d9test
