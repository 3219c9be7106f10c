// The texture layer: exports, template, commands and their results, locks
// and the row table, "SetImage" through the engine's streams,
// "SetSurfaceType", and drawing through GDI.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <velmoria/Layers.h>
#include <velmoria/Modules.h>
#include <velmoria/Stream.h>

#include "PrismetFixture.h"
#include "testsupport/TempFolder.h"
#include "testsupport/Text.h"

namespace prismettest {
namespace {

namespace fs = std::filesystem;

// A texture layer made by the plug-in's factory, released at scope end.
struct LayerHolder {
  LayerHolder(int x, int y, int w, int h) : layer(prismet::Instantiate(x, y, w, h)) {}
  ~LayerHolder() {
    if (layer) {
      EXPECT_EQ(layer->Release(layer), 1);
    }
  }
  intptr_t operator()(const WCHAR* command, intptr_t p1 = 0, intptr_t p2 = 0) const {
    return layer->Invoke(layer, command, p1, p2);
  }
  Layer* operator->() const { return layer; }
  prismet::TextureLayerData* data() const { return prismet::DataOf(layer); }
  Layer* layer;
};

class TextureLayerTest : public PrismetTest {};

TEST_F(TextureLayerTest, TheExportsKeepOneManagerAndFillTheTemplate) {
  HMODULE module = LoadLibraryExW(testsupport::W(PRISMET_MODULE).c_str(), nullptr, 0);
  ASSERT_NE(module, nullptr);
  auto initialize = reinterpret_cast<LayerModuleInitializeProc>(reinterpret_cast<void*>(GetProcAddress(module, "Initialize")));
  auto size = reinterpret_cast<LayerModuleGetTemplateSizeProc>(reinterpret_cast<void*>(GetProcAddress(module, "GetTemplateSize")));
  auto init = reinterpret_cast<LayerModuleInitTemplateProc>(reinterpret_cast<void*>(GetProcAddress(module, "InitTemplate")));
  auto make = reinterpret_cast<LayerModuleInstantiationProc>(reinterpret_cast<void*>(GetProcAddress(module, "InstantiationLayer")));
  ASSERT_NE(GetProcAddress(module, "Terminate"), nullptr);
  ASSERT_TRUE(initialize && size && init && make);
  EXPECT_EQ(initialize(nullptr, 0), 0);
  EXPECT_EQ(initialize(&manager, 0), 1);
  TestManager other;
  EXPECT_EQ(initialize(&other, 0), 0) << "a second manager is refused";
  EXPECT_EQ(size(), int(sizeof(prismet::TextureLayerRecord)));
  EXPECT_EQ(init(nullptr), nullptr);

  std::vector<uint8_t> buffer(size_t(size()), 0);
  auto* layer = reinterpret_cast<Layer*>(buffer.data());
  ASSERT_EQ(init(layer), layer);
  EXPECT_EQ(std::u16string(layer->GetClassId()), u"Obrenta.Quellwater.Prismet");
  EXPECT_EQ(layer->Reserved5, nullptr);
  EXPECT_EQ(layer->Reserved6, nullptr);
  EXPECT_EQ(layer->head.refCount, 1);
  EXPECT_EQ(layer->head.alpha, 255);
  EXPECT_EQ(layer->head.blendMode, BlendAlpha);
  EXPECT_EQ(layer->GetWidth(layer), 0) << "a null texture has no size";
  EXPECT_EQ(layer->Invoke(layer, u"Lock", 0, 0), 0);
  EXPECT_EQ(layer->Release(layer), 1) << "the template version keeps the record";

  Layer* made = make(10, 20, 800, 600);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetX(made), 10);
  EXPECT_EQ(made->GetY(made), 20);
  EXPECT_EQ(made->GetWidth(made), 800);
  EXPECT_EQ(made->GetHeight(made), 600);
  EXPECT_EQ(made->Invoke(made, u"GetSurfaceType", 0, 0), SurfaceTexture);
  EXPECT_EQ(made->Release(made), 1);
  FreeLibrary(module);
}

TEST_F(TextureLayerTest, CommandResults) {
  LayerHolder layer(10, 20, 800, 600);
  LayerHolder empty(0, 0, 8, 8);
  prismet::DataOf(empty.layer)->texture->Destroy();
  prismet::DataOf(empty.layer)->texture = nullptr;
  int pitch = -1, format = -1;
  struct Case {
    const WCHAR* command;
    intptr_t withTexture;  // -1: nonzero
    intptr_t without;
  } cases[] = {
      {u"FillRect", 1, 0},      {u"FillAlphaRect", 1, 0},    {u"GetDC", -1, 0},
      {u"DeleteDC", 1, 1},      {u"GetLineBuffer", 0, 0},    {u"Unlock", 1, 0},
      {u"GetLockSize", 1, 1},   {u"Reset", 1, 0},            {u"Restore", 1, 0},
      {u"GetSurfaceType", 3, 0}, {u"SetRenderTarget", 0, 0}, {u"NoSuchCommand", 0, 0},
      {u"setimage", 0, 0},
  };
  for (const Case& c : cases) {
    intptr_t got = layer(c.command);
    if (IsLayerCommand(c.command, u"GetDC")) layer(u"DeleteDC", got);
    if (c.withTexture == -1) EXPECT_NE(got, 0) << Narrow(c.command);
    else EXPECT_EQ(got, c.withTexture) << Narrow(c.command);
    EXPECT_EQ(empty(c.command), c.without) << Narrow(c.command) << " without a texture";
  }
  EXPECT_EQ(empty(u"Lock", intptr_t(&pitch), intptr_t(&format)), 0);
  EXPECT_EQ(empty(u"SetSurfaceType", SurfaceTexture), 0);
  EXPECT_EQ(empty->GetWidth(empty.layer), 0);
}

TEST_F(TextureLayerTest, LockHandsOutBitsAndOneRowPointerPerLayerRow) {
  LayerHolder layer(10, 20, 800, 600);
  int pitch = 0, format = 0, width = 0, height = 0;
  EXPECT_EQ(layer(u"Unlock"), 1) << "without a lock: nothing changes";
  const intptr_t bits = layer(u"Lock", intptr_t(&pitch), intptr_t(&format));
  ASSERT_NE(bits, 0);
  EXPECT_EQ(pitch, 1024 * 4);
  EXPECT_EQ(format, D3DFMT_A8R8G8B8);
  EXPECT_EQ(layer(u"GetLockSize", intptr_t(&width), intptr_t(&height)), 1);
  EXPECT_EQ(width, 1024);
  EXPECT_EQ(height, 1024);
  int pitch2 = 0, format2 = 0;
  auto** rows = reinterpret_cast<uint8_t**>(layer(u"GetLineBuffer", intptr_t(&pitch2), intptr_t(&format2)));
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(pitch2, pitch);
  EXPECT_EQ(format2, format);
  for (int i = 0; i < 600; ++i) ASSERT_EQ(rows[i], reinterpret_cast<uint8_t*>(bits) + i * pitch) << i;
  EXPECT_EQ(layer(u"Lock"), bits) << "a second lock gives the same bits";
  EXPECT_EQ(layer(u"Unlock"), 1);
  EXPECT_EQ(layer(u"GetLineBuffer"), 0);
  EXPECT_EQ(layer(u"GetLockSize", intptr_t(&width), intptr_t(&height)), 1);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);

  // Width first, height second, for layers wider and taller than square.
  const struct {
    int width, height, lockWidth, lockHeight;
  } kSizes[] = {{300, 100, 512, 128}, {100, 300, 128, 512}, {64, 2, 64, 2}};
  for (const auto& c : kSizes) {
    LayerHolder oblong(0, 0, c.width, c.height);
    ASSERT_NE(oblong(u"Lock"), 0) << c.width << "x" << c.height;
    width = height = -1;
    EXPECT_EQ(oblong(u"GetLockSize", intptr_t(&width), intptr_t(&height)), 1);
    EXPECT_EQ(width, c.lockWidth) << c.width << "x" << c.height;
    EXPECT_EQ(height, c.lockHeight) << c.width << "x" << c.height;
    oblong(u"Unlock");
  }
}

TEST_F(TextureLayerTest, TheRowTableNeverReachesPastTheLockedRows) {
  manager.maxTexture = 256;  // a layer of 600 rows gets a 256-row texture
  LayerHolder layer(0, 0, 300, 600);
  int pitch = 0, height = 0;
  const intptr_t bits = layer(u"Lock", intptr_t(&pitch), 0);
  ASSERT_NE(bits, 0);
  layer(u"GetLockSize", 0, intptr_t(&height));
  ASSERT_EQ(height, 256);
  auto** rows = reinterpret_cast<uint8_t**>(layer(u"GetLineBuffer"));
  ASSERT_NE(rows, nullptr);
  const auto* end = reinterpret_cast<uint8_t*>(bits) + size_t(pitch) * size_t(height);
  int count = 0;
  for (; count < 600 && rows[count] != nullptr; ++count)
    ASSERT_LT(rows[count], end) << "row " << count << " lies past the lock";
  EXPECT_EQ(count, 256);
  layer(u"Unlock");
}

TEST_F(TextureLayerTest, SetSurfaceTypeReplacesTheTexture) {
  struct Case {
    intptr_t type;
    intptr_t result;
    int width, height;
    D3DFORMAT format;
  } cases[] = {
      {SurfaceRenderTarget, 1, 2048, 2048, D3DFMT_A8R8G8B8},
      {SurfaceTexture, 3, 100, 50, D3DFMT_A8R8G8B8},
      {SurfaceBackBufferCopy, 1, kWidth, kHeight, D3DFMT_X8R8G8B8},
      {SurfaceBackBufferFormat, 3, 100, 50, D3DFMT_X8R8G8B8},
      {2, 3, 0, 0, D3DFMT_UNKNOWN},
  };
  for (const Case& c : cases) {
    LayerHolder layer(0, 0, 100, 50);
    EXPECT_EQ(layer(u"SetSurfaceType", c.type), c.result) << c.type;
    EXPECT_EQ(layer->GetWidth(layer.layer), c.width) << c.type;
    EXPECT_EQ(layer->GetHeight(layer.layer), c.height) << c.type;
    EXPECT_EQ(layer->head.width, c.width) << c.type;
    EXPECT_EQ(layer.data()->texture->GetFormat(), c.format) << c.type;
    EXPECT_EQ(layer(u"GetSurfaceType"), c.result) << c.type;
  }
}

TEST_F(TextureLayerTest, ABackBufferCopyIsOpaqueAndA16BitCopyKeepsItsPixels) {
  // The back buffer holds a colour with alpha 0 in its top byte.
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00204080, 1.0f, 0), D3D_OK);
  {
    LayerHolder layer(0, 0, 10, 10);
    ASSERT_EQ(layer(u"SetSurfaceType", SurfaceBackBufferCopy), 1);
    const std::vector<uint32_t> texels = Texels(layer.data()->texture->SystemCopy());
    EXPECT_EQ(texels[0], 0xFF204080u);
    EXPECT_EQ(texels[size_t(kHeight - 1) * 256 + kWidth - 1], 0xFF204080u);
  }
  // In a 16-bit copy there is no alpha byte to force: the pixels are left
  // as the copy made them (and no write goes past the locked memory).
  manager.displayFormat = D3DFMT_R5G6B5;
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
  LayerHolder layer(0, 0, 10, 10);
  ASSERT_EQ(layer(u"SetSurfaceType", SurfaceBackBufferCopy), 1);
  d3d9::Texture* texture = layer.data()->texture;
  ASSERT_EQ(texture->GetFormat(), D3DFMT_R5G6B5);
  void* bits = nullptr;
  int pitch = 0, height = 0;
  ASSERT_TRUE(texture->LockRect(nullptr, &bits, &pitch, nullptr, &height, nullptr));
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      ASSERT_EQ(reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(bits) + y * pitch)[x], 0) << x << "," << y;
  texture->UnlockRect();
}

// A game folder in a temporary directory, the engine's streams mounted on it.
class StreamFolder {
 public:
  StreamFolder() : folder_("prismet-stream") {
    saved_ = fs::current_path();
    fs::current_path(folder_.path());
    InitializeStream();
  }
  ~StreamFolder() {
    TerminateStream();
    fs::current_path(saved_);
  }
  void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(fs::path(folder_.path()) / name, std::ios::binary) << bytes;
  }

 private:
  testsupport::TempFolder folder_;
  fs::path saved_;
};

TEST_F(TextureLayerTest, SetImageLoadsThroughStreamsAndKeepsTheOldPictureOnFailure) {
  StreamFolder folder;
  folder.Put("alpha.png", ReadImage("alpha.png"));
  folder.Put("broken.png", ReadImage("alpha.png").substr(0, 60));
  LayerHolder layer(0, 0, 32, 16);
  ASSERT_EQ(layer(u"FillRect", 0, 0xFF112233), 1);
  d3d9::Texture* before = layer.data()->texture;
  for (const WCHAR* path : {u"missing.png", u"broken.png"}) {
    Log.clear();
    EXPECT_EQ(layer(u"SetImage", intptr_t(path), 1), 0) << Narrow(path);
    EXPECT_EQ(layer.data()->texture, before) << Narrow(path);
    EXPECT_EQ(layer->GetWidth(layer.layer), 32);
    EXPECT_EQ(layer->head.width, 32);
    EXPECT_EQ(Texels(before->MainTexture())[0], 0xFF112233u) << "the old picture stays";
    EXPECT_EQ(LogOf(u"Texture::CreateFromFile"), std::vector<std::u16string>{u"(" + std::u16string(path) + u")\n"});
  }
  EXPECT_EQ(layer(u"SetImage", intptr_t(u"alpha.png"), 1), 1);
  EXPECT_EQ(layer->GetWidth(layer.layer), 70);
  EXPECT_EQ(layer->GetHeight(layer.layer), 46);
  EXPECT_EQ(layer->head.height, 46);
  EXPECT_EQ(layer.data()->texture->GetTextureWidth(), 128u);
}

TEST_F(TextureLayerTest, DrawingOntoAGdiLayerFollowsTheBlendMode) {
  LayerHolder src(0, 0, 4, 4), dst(0, 0, 4, 4);
  ASSERT_EQ(src(u"FillRect", 0, 0xFF00FF00), 1);
  ASSERT_EQ(dst(u"FillRect", 0, 0xFF0000FF), 1);
  auto pixel = [&](LayerHolder& l) { return Texels(l.data()->texture->MainTexture())[0]; };
  src->SetBlendMode(src.layer, BlendMasked);
  EXPECT_EQ(src->Draw(src.layer, dst.layer, 0, 0, 4, 4, 0, 0, 4, 4), 0);
  EXPECT_EQ(pixel(dst), 0xFF0000FFu);
  src->SetVisible(src.layer, 0);
  EXPECT_EQ(src->Draw(src.layer, dst.layer, 0, 0, 4, 4, 0, 0, 4, 4), 1) << "nothing to draw";
  src->SetVisible(src.layer, 1);
  src->SetBlendMode(src.layer, BlendCopy);
  EXPECT_EQ(src->Draw(src.layer, dst.layer, 0, 0, 4, 4, 0, 0, 4, 4), 1);
  EXPECT_EQ(pixel(dst), 0xFF00FF00u);
  ASSERT_EQ(src(u"FillRect", 0, 0x80FF0000), 1);
  ASSERT_EQ(dst(u"FillRect", 0, 0xFF0000FF), 1);
  src->SetBlendMode(src.layer, BlendAlpha);
  EXPECT_EQ(src->Draw(src.layer, dst.layer, 0, 0, 4, 4, 0, 0, 4, 4), 1);
  const uint32_t blended = pixel(dst);
  EXPECT_GT(int(blended >> 16 & 255), 0) << std::hex << blended;
  EXPECT_LT(int(blended & 255), 255) << std::hex << blended;
  EXPECT_EQ(src->Draw(src.layer, nullptr, 0, 0, 4, 4, 0, 0, 4, 4), 0);

  // The layer's own alpha weighs an opaque source over the destination.
  for (const uint8_t alpha : {uint8_t(255), uint8_t(128), uint8_t(64)}) {
    ASSERT_EQ(src(u"FillRect", 0, 0xFF00FF00), 1);
    ASSERT_EQ(dst(u"FillRect", 0, 0xFF0000FF), 1);
    src->SetAlpha(src.layer, alpha);
    EXPECT_EQ(src->Draw(src.layer, dst.layer, 0, 0, 4, 4, 0, 0, 4, 4), 1);
    const uint32_t p = pixel(dst);
    EXPECT_NEAR(int(p >> 8 & 255), alpha, 2) << "alpha " << int(alpha) << std::hex << " " << p;
    EXPECT_NEAR(int(p & 255), 255 - alpha, 2) << "alpha " << int(alpha) << std::hex << " " << p;
  }
  src->SetAlpha(src.layer, 255);

  // A destination without a DC: 0, and the source's DC is given back (its
  // texture can be locked again).
  LayerHolder noPixels(0, 0, 4, 4);
  noPixels(u"SetSurfaceType", 2);
  EXPECT_EQ(src->Draw(src.layer, noPixels.layer, 0, 0, 4, 4, 0, 0, 4, 4), 0);
  EXPECT_NE(src(u"Lock"), 0) << "the source's DC was not given back";
  src(u"Unlock");
}

}  // namespace
}  // namespace prismettest
