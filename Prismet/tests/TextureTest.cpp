// d3d9::Texture on the CPU device: sizing, creation kinds, fills by format,
// locks, loads from memory, StretchRect, and the lines it logs.
#include <cstdint>
#include <cstring>

#include "PrismetFixture.h"

namespace prismettest {
namespace {

using d3d9::Texture;

class TextureTest : public PrismetTest {};

TEST_F(TextureTest, SizesArePowersOfTwoCutToTheDeviceMaximum) {
  struct Case {
    unsigned width, height;
    uint32_t maxTexture;
    UINT textureWidth, textureHeight;
  } cases[] = {
      {800, 600, 2048, 1024, 1024}, {1, 1, 2048, 1, 1},      {256, 257, 2048, 256, 512},
      {3000, 20, 2048, 2048, 32},   {70, 46, 64, 64, 64},    {2049, 4096, 4096, 4096, 4096},
  };
  for (const Case& c : cases) {
    manager.maxTexture = c.maxTexture;
    TextureHolder t(&manager);
    EXPECT_TRUE(t->Create(c.width, c.height, d3d9::kFormatBestTexture)) << c.width << "x" << c.height;
    EXPECT_EQ(t->GetTextureWidth(), c.textureWidth) << c.width << "x" << c.height;
    EXPECT_EQ(t->GetTextureHeight(), c.textureHeight) << c.width << "x" << c.height;
    EXPECT_EQ(t->GetImageWidth(), c.width);
    EXPECT_EQ(t->GetImageHeight(), c.height);
    EXPECT_EQ(t->GetSurfaceType(), SurfaceTexture);
    EXPECT_EQ(t->Pool(), D3DPOOL_MANAGED);
  }
}

TEST_F(TextureTest, SizesNoTextureCanHoldAreRefusedAndLogged) {
  // Negative sizes arrive as huge unsigned values; without the bound the
  // power-of-two loop never ends.
  const unsigned cases[][2] = {{0, 0}, {0, 10}, {unsigned(-5), 10}, {10, unsigned(-1)}, {0x80000001u, 4},
                               {Texture::kMaxImageSize + 1, 1}};
  for (const auto& c : cases) {
    Log.clear();
    TextureHolder t(&manager);
    EXPECT_FALSE(t->Create(c[0], c[1], d3d9::kFormatBestTexture)) << c[0] << "x" << c[1];
    EXPECT_EQ(t->MainTexture(), nullptr);
    ASSERT_EQ(LogOf(u"Texture::Create").size(), 1u);
    EXPECT_EQ(LogOf(u"Texture::Create")[0].rfind(u"テクスチャの生成に失敗しました", 0), 0u);
    EXPECT_FALSE(t->LockRect(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  }
}

TEST_F(TextureTest, WithoutAManagerCreationFailsInsteadOfCrashing) {
  TextureHolder t(nullptr);
  EXPECT_FALSE(t->Create(64, 64, d3d9::kFormatBestTexture));
  EXPECT_FALSE(t->CreateRenderTarget(64, 64, d3d9::kFormatBestTexture));
  EXPECT_FALSE(t->CreateFromBackBuffer());
  const std::string png = ReadImage("alpha.png");
  EXPECT_FALSE(t->CreateFromMemory(png.data(), unsigned(png.size()), 0, 0));
  EXPECT_FALSE(t->SetRenderTarget());
  EXPECT_FALSE(t->StretchRect(nullptr, t.texture, nullptr, false));
  t->Fill(0xFFFFFFFF, false);
}

TEST_F(TextureTest, TheLogTracesEveryTextureMade) {
  TextureHolder plain(&manager), target(&manager), copy(&manager), image(&manager);
  ASSERT_TRUE(plain->Create(800, 600, d3d9::kFormatBestTexture));
  ASSERT_TRUE(target->CreateRenderTarget(100, 100, d3d9::kFormatBestTexture));
  ASSERT_TRUE(copy->CreateFromBackBuffer());
  const std::string png = ReadImage("alpha.png");
  ASSERT_TRUE(image->CreateFromMemory(png.data(), unsigned(png.size()), 0, 0));
  const std::vector<LogLine> expected = {
      {u"Texture::Create", u"SIZE [ 1024 x 1024 ] FORMAT [ A8R8G8B8 ] : Success!\n"},
      {u"Texture::CreateRenderTarget", u"SIZE [ 128 x 128 ] FORMAT [ A8R8G8B8 ] : Success!\n"},
      {u"Texture::CreateFromBackBuffer", u"SIZE [ 256 x 128 ] FORMAT [ X8R8G8B8 ] : Success!\n"},
      {u"Texture::CreateFromMemory", u""},
      {u"Texture::CreateTextureFromImageInfo", u"SIZE [ 128 x 64 ] FORMAT [ A8R8G8B8 ] : Success!\n"},
  };
  EXPECT_EQ(Log, expected);

  Log.clear();
  // Failures are logged with the result: no device for the plain texture,
  // no format for the render target.
  TextureHolder refusedPlain(&manager), refusedTarget(&manager);
  manager.device = nullptr;
  EXPECT_FALSE(refusedPlain->Create(16, 16, d3d9::kFormatBestTexture));
  manager.device = device;
  manager.textureFormat = D3DFMT_UNKNOWN;
  EXPECT_FALSE(refusedTarget->CreateRenderTarget(16, 16, d3d9::kFormatBestTexture));
  const std::vector<LogLine> failures = {
      {u"Texture::Create", u"テクスチャの生成に失敗しました [ 16 x 16 ] [ 8876086c ]\n"},
      {u"Texture::CreateRenderTarget",
       u"ベーステクスチャの生成に失敗しました [ 16 x 16 ] FORMAT [ 8876086c ] : Success!\n"},
  };
  EXPECT_EQ(Log, failures);
}

TEST_F(TextureTest, FillWritesWholeWordsByFormat) {
  struct Case {
    D3DFORMAT format;
    D3DCOLOR color;
    bool alphaOnly;
    uint32_t before;  // every word before the fill
    uint32_t after;
  } cases[] = {
      {D3DFMT_R5G6B5, 0xFF8040C0, false, 0, 0x82188218},
      {D3DFMT_A1R5G5B5, 0xFF8040C0, false, 0, 0xC118C118},
      {D3DFMT_A1R5G5B5, 0x7F8040C0, false, 0, 0x41184118},
      {D3DFMT_A4R4G4B4, 0x8F8040C0, false, 0, 0x884C884C},
      {D3DFMT_A8R8G8B8, 0x80000000, true, 0x12345678, 0x80345678},
      {D3DFMT_R5G6B5, 0x80000000, true, 0x12345678, 0x12345678},
      {D3DFMT_A1R5G5B5, 0x80000000, true, 0x12345678, 0x9234D678},
      {D3DFMT_A4R4G4B4, 0x80000000, true, 0x12345678, 0x82348678},
  };
  for (const Case& c : cases) {
    manager.textureFormat = c.format;
    TextureHolder t(&manager);
    ASSERT_TRUE(t->Create(6, 3, d3d9::kFormatBestTexture));
    void* bits = nullptr;
    int pitch = 0, height = 0;
    ASSERT_TRUE(t->LockRect(nullptr, &bits, &pitch, nullptr, &height, nullptr));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < pitch / 4; ++x)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(bits) + y * pitch)[x] = c.before;
    t->UnlockRect();
    t->Fill(c.color, c.alphaOnly);
    ASSERT_TRUE(t->LockRect(nullptr, &bits, &pitch, nullptr, &height, nullptr));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < pitch / 4; ++x)
        ASSERT_EQ(reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(bits) + y * pitch)[x], c.after)
            << std::hex << c.format << " " << c.color << " alphaOnly " << c.alphaOnly;
    t->UnlockRect();
  }
}

TEST_F(TextureTest, FillsFollowTheFormatTheTextureWasMadeIn) {
  // A format the device has no textures for is fitted by D3DX to one it
  // has; the fill must write that format's pixels.
  manager.textureFormat = D3DFMT_R8G8B8;
  TextureHolder t(&manager);
  ASSERT_TRUE(t->Create(4, 4, d3d9::kFormatBestTexture));
  EXPECT_EQ(t->GetFormat(), D3DFMT_X8R8G8B8);
  t->Fill(0xFF8040C0, false);
  EXPECT_EQ(Texels(t->MainTexture())[5] & 0xFFFFFF, 0x8040C0u);
}

TEST_F(TextureTest, ANestedLockGetsTheSameLockAndTheFirstUnlockKeepsIt) {
  TextureHolder t(&manager);
  ASSERT_TRUE(t->Create(100, 50, d3d9::kFormatBestTexture));
  void* bits = nullptr;
  int pitch = 0, width = 0, height = 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  ASSERT_TRUE(t->LockRect(nullptr, &bits, &pitch, &width, &height, &format));
  EXPECT_EQ(width, 128);
  EXPECT_EQ(height, 64);
  EXPECT_EQ(format, D3DFMT_A8R8G8B8);
  Log.clear();
  // A second holder with variables that were never set.
  void* bits2 = reinterpret_cast<void*>(0x1);
  int pitch2 = -7, width2 = -7, height2 = -7;
  D3DFORMAT format2 = D3DFORMAT(-7);
  ASSERT_TRUE(t->LockRect(nullptr, &bits2, &pitch2, &width2, &height2, &format2));
  EXPECT_EQ(LogOf(u"Texture::LockRect"), std::vector<std::u16string>{u"テクスチャは既にロックされています\n"});
  EXPECT_EQ(bits2, bits);
  EXPECT_EQ(pitch2, pitch);
  EXPECT_EQ(width2, width);
  EXPECT_EQ(height2, height);
  EXPECT_EQ(format2, format);
  // The first unlock ends only its own hold: the memory stays locked.
  t->UnlockRect();
  EXPECT_EQ(t->LockCount(), 1);
  D3DLOCKED_RECT lr{};
  EXPECT_EQ(t->MainTexture()->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL) << "still locked";
  t->UnlockRect();
  EXPECT_EQ(t->LockCount(), 0);
  ASSERT_EQ(t->MainTexture()->LockRect(0, &lr, nullptr, 0), D3D_OK);
  t->MainTexture()->UnlockRect(0);
  t->UnlockRect();  // without a lock: nothing
  EXPECT_EQ(t->LockCount(), 0);
}

TEST_F(TextureTest, ARenderTargetLocksItsSystemCopyAndUploadsOnUpdate) {
  TextureHolder t(&manager);
  ASSERT_TRUE(t->CreateRenderTarget(8, 8, d3d9::kFormatBestTexture));
  ASSERT_NE(t->SystemCopy(), nullptr);
  EXPECT_EQ(t->Pool(), D3DPOOL_DEFAULT);
  EXPECT_EQ(t->GetSurfaceType(), SurfaceRenderTarget);
  t->Fill(0xFF102030, false);
  EXPECT_EQ(Texels(t->SystemCopy())[0], 0xFF102030u);
  EXPECT_NE(Texels(t->SystemCopy())[1], 0u);
}

TEST_F(TextureTest, ResetDropsDefaultPoolTexturesAndRestoreRefillsThem) {
  TextureHolder target(&manager), managed(&manager);
  ASSERT_TRUE(target->CreateRenderTarget(8, 8, d3d9::kFormatBestTexture));
  ASSERT_TRUE(managed->Create(8, 8, d3d9::kFormatBestTexture));
  target->Fill(0xFF00FF00, false);
  IDirect3DTexture9* managedBefore = managed->MainTexture();
  target->Reset();
  managed->Reset();
  EXPECT_EQ(target->MainTexture(), nullptr);
  EXPECT_EQ(managed->MainTexture(), managedBefore);
  ASSERT_EQ(device->Reset(&params), D3D_OK) << "no default-pool texture may be alive";
  target->Restore();
  managed->Restore();
  ASSERT_NE(target->MainTexture(), nullptr);
  EXPECT_EQ(managed->MainTexture(), managedBefore);
  EXPECT_EQ(Texels(target->SystemCopy())[63], 0xFF00FF00u);
}

TEST_F(TextureTest, AnImageBeyondTheDeviceMaximumIsCutAndItsTexelsLoaded) {
  manager.maxTexture = 64;  // 70 × 46 picture: texture 64 × 64
  const std::string png = ReadImage("alpha.png"), rgba = ReadImage("alpha.png.rgba");
  TextureHolder t(&manager);
  ASSERT_TRUE(t->CreateFromMemory(png.data(), unsigned(png.size()), 0, 0));
  EXPECT_EQ(t->GetImageWidth(), 70u);
  EXPECT_EQ(t->GetTextureWidth(), 64u);
  EXPECT_EQ(t->GetTextureHeight(), 64u);
  const std::vector<uint32_t> texels = Texels(t->MainTexture());
  ASSERT_EQ(texels.size(), 64u * 64u);
  for (int y = 0; y < 46; ++y)
    for (int x = 0; x < 64; ++x) {
      const auto* e = reinterpret_cast<const uint8_t*>(&rgba[(size_t(y) * 70 + x) * 4]);
      ASSERT_EQ(texels[size_t(y) * 64 + x] >> 24, e[3]) << x << "," << y;
    }
}

TEST_F(TextureTest, ImagesLoadWithTheirFormatAndColourKey) {
  const std::string bmp = ReadImage("rgb24.bmp"), rgba = ReadImage("rgb24.bmp.rgba");
  const auto* first = reinterpret_cast<const uint8_t*>(rgba.data());
  const D3DCOLOR key = 0xFF000000u | uint32_t(first[0]) << 16 | uint32_t(first[1]) << 8 | first[2];
  TextureHolder keyed(&manager), plain(&manager);
  ASSERT_TRUE(keyed->CreateFromMemory(bmp.data(), unsigned(bmp.size()), 0, key));
  ASSERT_TRUE(plain->CreateFromMemory(bmp.data(), unsigned(bmp.size()), 0, 0));
  EXPECT_EQ(keyed->GetFormat(), D3DFMT_A8R8G8B8) << "R8G8B8 pictures get an A8R8G8B8 texture";
  EXPECT_EQ(Texels(keyed->MainTexture())[0], 0u) << "keyed out: transparent black";
  EXPECT_EQ(Texels(plain->MainTexture())[0], key);

  TextureHolder broken(&manager);
  EXPECT_FALSE(broken->CreateFromMemory(bmp.data(), 20, 0, 0));
  EXPECT_EQ(broken->MainTexture(), nullptr);
}

TEST_F(TextureTest, StretchRectCopiesBetweenTexturesAndFailsWithoutOne) {
  TextureHolder from(&manager), to(&manager), empty(&manager);
  ASSERT_TRUE(from->CreateRenderTarget(8, 8, d3d9::kFormatBestTexture));
  ASSERT_TRUE(to->CreateRenderTarget(8, 8, d3d9::kFormatBestTexture));
  from->Fill(0xFF336699, false);
  EXPECT_FALSE(to->StretchRect(nullptr, nullptr, nullptr, false)) << "no source";
  EXPECT_FALSE(to->StretchRect(nullptr, empty.texture, nullptr, false)) << "a source without a texture";
  EXPECT_FALSE(empty->StretchRect(nullptr, from.texture, nullptr, false)) << "a destination without a texture";
  from->Reset();
  EXPECT_FALSE(to->StretchRect(nullptr, from.texture, nullptr, false)) << "a source dropped by Reset";
  from->Restore();
  const RECT r{0, 0, 8, 8};
  EXPECT_TRUE(to->StretchRect(&r, from.texture, &r, true));
}

TEST_F(TextureTest, StretchRectFallsBackToGdiAndLogsAContextItCannotHave) {
  // Managed textures are no StretchRect targets: the copy goes through DCs.
  TextureHolder from(&manager), to(&manager);
  ASSERT_TRUE(from->Create(8, 8, d3d9::kFormatBestTexture));
  ASSERT_TRUE(to->Create(16, 16, d3d9::kFormatBestTexture));
  from->Fill(0xFF336699, false);
  to->Fill(0xFF000000, false);
  const RECT source{0, 0, 8, 8}, same{4, 4, 12, 12}, larger{0, 0, 16, 16};
  Log.clear();
  EXPECT_TRUE(to->StretchRect(&same, from.texture, &source, false));
  std::vector<uint32_t> texels = Texels(to->MainTexture());
  EXPECT_EQ(texels[4 * 16 + 4] & 0xFFFFFF, 0x336699u);
  EXPECT_EQ(texels[3 * 16 + 3], 0xFF000000u);
  EXPECT_TRUE(to->StretchRect(&larger, from.texture, &source, false));
  EXPECT_EQ(Texels(to->MainTexture())[15 * 16 + 15] & 0xFFFFFF, 0x336699u);
  EXPECT_TRUE(Log.empty());

  // A locked source has no DC: logged, and the copy fails.
  ASSERT_TRUE(from->LockRect(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(to->StretchRect(&same, from.texture, &source, false));
  from->UnlockRect();
  ASSERT_TRUE(to->LockRect(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(to->StretchRect(&same, from.texture, &source, false));
  to->UnlockRect();
  const std::vector<LogLine> expected = {
      {u"Texture::StretchRect", u"ソースデバイスコンテキストの取得に失敗しました  [ 8876086c ] : Failed!\n"},
      {u"Texture::StretchRect", u"デストデバイスコンテキストの取得に失敗しました  [ 8876086c ] : Failed!\n"},
  };
  EXPECT_EQ(Log, expected);
}

TEST_F(TextureTest, ALockRefusedByTheDeviceIsLoggedAndFails) {
  TextureHolder t(&manager);
  ASSERT_TRUE(t->Create(8, 8, d3d9::kFormatBestTexture));
  HDC dc = nullptr;
  ASSERT_TRUE(t->GetDC(&dc));
  Log.clear();
  void* bits = nullptr;
  EXPECT_FALSE(t->LockRect(nullptr, &bits, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(Log, (std::vector<LogLine>{{u"Texture::LockRect", u"テクスチャのロックに失敗しました [ 8876086c ]\n"}}));
  EXPECT_EQ(t->LockCount(), 0);
  t->ReleaseDC(dc);
  EXPECT_TRUE(t->LockRect(nullptr, &bits, nullptr, nullptr, nullptr, nullptr));
  t->UnlockRect();
}

}  // namespace
}  // namespace prismettest
