// The manager's capability digest: the caps read into the plug-ins' record
// field by field, the log line by line, and a failed read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ManagerFixture.h"

namespace {

using d3d9::D3d9Manager;
using d3d9::DeviceInfo;
using d3d9::ID3d9Manager;
using namespace managertest;

// ---------------------------------------------------------------------------
// GetDeviceInfo

D3DCAPS9 SampleCaps() {
  D3DCAPS9 caps{};
  caps.DeviceType = D3DDEVTYPE_HAL;
  caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION;
  caps.TextureFilterCaps = D3DPTFILTERCAPS_MAGFANISOTROPIC;
  caps.RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_WBUFFER;
  caps.Caps2 = D3DCAPS2_CANAUTOGENMIPMAP;
  caps.ZCmpCaps = D3DPCMPCAPS_ALWAYS | D3DPCMPCAPS_GREATEREQUAL | D3DPCMPCAPS_NEVER;
  caps.SrcBlendCaps = D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCALPHA | D3DPBLENDCAPS_ZERO;
  caps.DestBlendCaps = D3DPBLENDCAPS_INVSRCALPHA | D3DPBLENDCAPS_BLENDFACTOR;
  caps.TextureCaps = D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_POW2;
  caps.TextureAddressCaps = D3DPTADDRESSCAPS_CLAMP | D3DPTADDRESSCAPS_MIRRORONCE;
  caps.StencilCaps = D3DSTENCILCAPS_REPLACE | D3DSTENCILCAPS_TWOSIDED;
  caps.MaxTextureWidth = 4096;
  caps.MaxTextureHeight = 2048;
  caps.MaxTextureRepeat = 8192;
  caps.MaxTextureAspectRatio = 4096;
  caps.MaxAnisotropy = 16;
  caps.MaxVertexW = 1e10f;
  caps.GuardBandLeft = -32768.0f;
  caps.GuardBandTop = -16384.5f;
  caps.GuardBandRight = 32767.0f;
  caps.GuardBandBottom = 16383.25f;
  caps.MaxPointSize = 64.0f;
  caps.MaxPrimitiveCount = 0xFFFFF;
  caps.MaxVertexIndex = 0xFFFFFE;
  caps.MaxTextureBlendStages = 8;
  caps.MaxSimultaneousTextures = 4;
  caps.MaxActiveLights = 10;
  caps.MaxVertexBlendMatrices = 3;
  caps.MaxVertexBlendMatrixIndex = 2;
  caps.MaxVertexShaderConst = 256;
  caps.VertexShaderVersion = 0xFFFE0300;
  caps.PixelShaderVersion = 0xFFFF0201;
  caps.VS20Caps.DynamicFlowControlDepth = 24;
  caps.VS20Caps.StaticFlowControlDepth = 4;
  return caps;
}

TEST_F(Manager, DeviceInfoDigestsTheCapsInItsFieldOrder) {
  direct3D_.caps = SampleCaps();
  ASSERT_TRUE(manager_.GetDeviceInfo());
  EXPECT_EQ(direct3D_.capsTypeAsked, D3DDEVTYPE_HAL);

  DeviceInfo info;
  ASSERT_TRUE(manager_.CopyDeviceInfo(&info));
  // Byte by byte where the plug-in reads it.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&info);
  const uint8_t flags[] = {
      1, 0, 1, 1,                    // valid, pure, TnL, rasterisation
  };
  EXPECT_EQ(std::memcmp(bytes, flags, sizeof(flags)), 0);
  EXPECT_EQ(info.deviceType, D3DDEVTYPE_HAL);
  const uint8_t fromEight[] = {
      0, 1, 1, 0, 1, 1,              // min/mag anisotropic, dither, depth bias, W buffer, autogen
      1, 0, 0, 1, 0, 0, 1, 0,        // depth tests
      0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1,  // source blends
      1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0,  // destination blends
      0, 1, 0, 1, 0,                 // cube, mip, perspective, pow2, square
      0, 1, 0, 0, 1, 0,              // border, clamp, independent, mirror, mirror once, wrap
  };
  EXPECT_EQ(std::memcmp(bytes + 8, fromEight, sizeof(fromEight)), 0);
  EXPECT_EQ(info.maxAnisotropy, 16u);
  EXPECT_EQ(info.maxTextureWidth, 4096u);
  EXPECT_EQ(info.maxTextureHeight, 2048u);
  EXPECT_EQ(info.maxTextureRepeat, 8192u);
  EXPECT_EQ(info.maxTextureAspectRatio, 4096u);
  const uint8_t stencil[] = {0, 0, 1, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(bytes + 84, stencil, sizeof(stencil)), 0);
  EXPECT_EQ(info.maxVertexW, 1e10f);
  EXPECT_EQ(info.guardBandTop, -16384.5f);
  EXPECT_EQ(info.guardBandBottom, 16383.25f);
  EXPECT_EQ(info.maxPointSize, 64.0f);
  EXPECT_EQ(info.maxVertexIndex, 0xFFFFFEu);
  EXPECT_EQ(info.maxVertexBlendMatrixIndex, 2u);
  EXPECT_EQ(static_cast<uint32_t>(info.vertexShaderVersion), 0xFFFE0300u);
  EXPECT_EQ(static_cast<uint32_t>(info.pixelShaderVersion), 0xFFFF0201u);
  EXPECT_EQ(info.maxVertexShaderConst, 256u);
  EXPECT_EQ(info.vsDynamicFlowControlDepth, 24u);
  EXPECT_EQ(info.vsStaticFlowControlDepth, 4u);
}

TEST_F(Manager, DeviceInfoIsLoggedLineByLine) {
  direct3D_.caps = SampleCaps();
  ASSERT_TRUE(manager_.GetDeviceInfo());
  const std::vector<std::u16string> expected = {
      u"デバイス能力\n",
      u"    [ × ] ピュアデバイス\n",
      u"    [ ○ ] ハードウェアＴｎＬ\n",
      u"    [ ○ ] ハードウェアラスタライズ\n",
      u"    [ × ] 縮小異方性フィルタリング\n",
      u"    [ ○ ] 拡大異方性フィルタリング\n",
      u"    [ ○ ] ディザリング\n",
      u"    [ × ] 深度バイアス\n",
      u"    [ ○ ] Ｗバッファ\n",
      u"    [ ○ ] ミップマップ自動生成\n",
      u"深度テスト能力\n",
      u"    [ ○ ] 深度テスト ALWAYS\n",
      u"    [ × ] 深度テスト EQUAL\n",
      u"    [ × ] 深度テスト GREATER\n",
      u"    [ ○ ] 深度テスト GREATER EQUA\n",
      u"    [ × ] 深度テスト LESS\n",
      u"    [ × ] 深度テスト LESS EQUAL\n",
      u"    [ ○ ] 深度テスト NEVER\n",
      u"    [ × ] 深度テスト NOT EQUAL\n",
      u"ソースブレンド能力\n",
      u"    [ × ] ソースブレンド BLEND FACTOR\n",
      u"    [ × ] ソースブレンド BOTH INVSRC\n",
      u"    [ × ] ソースブレンド BOTH SRC\n",
      u"    [ × ] ソースブレンド DEST ALPHA\n",
      u"    [ × ] ソースブレンド DEST COLOR\n",
      u"    [ × ] ソースブレンド INV DEST ALPHA\n",
      u"    [ × ] ソースブレンド INV DEST COLOR\n",
      u"    [ × ] ソースブレンド INV SRC ALPHA\n",
      u"    [ × ] ソースブレンド INV SRC COLOR\n",
      u"    [ ○ ] ソースブレンド ONE\n",
      u"    [ ○ ] ソースブレンド SRC ALPHA\n",
      u"    [ × ] ソースブレンド SRC ALPHA SAT\n",
      u"    [ × ] ソースブレンド SRC COLOR\n",
      u"    [ ○ ] ソースブレンド ZERO\n",
      u"デストブレンド能力\n",
      u"    [ ○ ] デストブレンド BLEND FACTOR\n",
      u"    [ × ] デストブレンド BOTH INVSRC\n",
      u"    [ × ] デストブレンド BOTH SRC\n",
      u"    [ × ] デストブレンド DEST ALPHA\n",
      u"    [ × ] デストブレンド DEST COLOR\n",
      u"    [ × ] デストブレンド INV DEST ALPHA\n",
      u"    [ × ] デストブレンド INV DEST COLOR\n",
      u"    [ ○ ] デストブレンド INV SRC ALPHA\n",
      u"    [ × ] デストブレンド INV SRC COLOR\n",
      u"    [ × ] デストブレンド ONE\n",
      u"    [ × ] デストブレンド SRC ALPHA\n",
      u"    [ × ] デストブレンド SRC ALPHA SAT\n",
      u"    [ × ] デストブレンド SRC COLOR\n",
      u"    [ × ] デストブレンド ZERO\n",
      u"テクスチャ能力\n",
      u"    [ × ] キューブマップ\n",
      u"    [ ○ ] ミップマップ\n",
      u"    [ × ] パースペクティブコレクト\n",
      u"    [ × ] ２のべき乗以外のテクスチャ\n",
      u"    [ ○ ] 正方形以外のテクスチャ\n",
      u"    [ × ] テクスチャ BORDER\n",
      u"    [ ○ ] テクスチャ CLAMP\n",
      u"    [ × ] テクスチャ INDEPENDENT\n",
      u"    [ × ] テクスチャ MIRROR\n",
      u"    [ ○ ] テクスチャ MIRROR RONCE\n",
      u"    [ × ] テクスチャ WRAP\n",
      u"    テクスチャ最大横幅 [ 4096 ]\n",
      u"    テクスチャ最大縦幅 [ 2048 ]\n",
      u"    テクスチャ最大リピート数 [ 8192 ]\n",
      u"    テクスチャ最大アスペクト [ 4096 ]\n",
      u"    テクスチャ異方性の次数 [ 16 ]\n",
      u"ステンシル能力\n",
      u"    [ × ] ステンシル KEEP\n",
      u"    [ × ] ステンシル ZERO\n",
      u"    [ ○ ] ステンシル REPLACE\n",
      u"    [ × ] ステンシル INCRSAT\n",
      u"    [ × ] ステンシル DECRSAT\n",
      u"    [ × ] ステンシル INVERT\n",
      u"    [ × ] ステンシル INCR\n",
      u"    [ × ] ステンシル DECR\n",
      u"    [ ○ ] ステンシル TWO SIDED\n",
      u"その他\n",
      u"    最大ｗ値 [ 10000000000.000000 ]\n",
      u"    ガードバンド  左 [ -32768.000 ]\n",
      u"    ガードバンド  上 [ -16384.500 ]\n",
      u"    ガードバンド  右 [ 32767.000 ]\n",
      u"    ガードバンド  下 [ 16383.250 ]\n",
      u"    ポイントサイズ [ 64.000 ]\n",
      u"    最大プリミティブ数 [ 1048575 ]\n",
      u"    最大インデックス数 [ 16777214 ]\n",
      u"    最大テクスチャステージ数 [ 8 ]\n",
      u"    最大マルチテクスチャ数 [ 4 ]\n",
      u"    最大ハードウェアライト数 [ 10 ]\n",
      u"    最大ブレンドマトリックス数 [ 3 ]\n",
      u"    最大ブレンドインデックス数 [ 2 ]\n",
      u"    最大頂点シェーダー定数数 [ 256 ]\n",
      u"    頂点シェーダーバージョン [ 3.0 ]\n",
      u"    ピクセルシェーダーバージョン[ 2.1 ]\n",
      u"    動的フロー制御命令のネスティング [ 24 ]\n",
      u"    静的フロー制御命令のネスティング [ 4 ]\n",
  };
  const std::vector<std::u16string> texts = Texts();
  ASSERT_EQ(texts.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(texts[i], expected[i]) << "line " << i;
  for (const Report& report : Reports) EXPECT_EQ(report.source, u"");
}

TEST_F(Manager, DeviceInfoFailureIsReportedAndLeavesTheDigestInvalid) {
  const struct {
    const char* what;
    bool withDirect3D;
  } cases[] = {{"no Direct3D object", false}, {"caps cannot be read", true}};
  for (const auto& c : cases) {
    Reports.clear();
    direct3D_.failCaps = true;
    manager_.direct3D = c.withDirect3D ? &direct3D_ : nullptr;
    EXPECT_FALSE(manager_.GetDeviceInfo()) << c.what;
    ASSERT_EQ(Reports.size(), 1u) << c.what;
    EXPECT_EQ(Reports[0].source, u"D3d9Manager::GetDeviceInfo");
    EXPECT_EQ(Reports[0].text, u"デバイス能力の取得に失敗しました");
    DeviceInfo info;
    EXPECT_FALSE(manager_.CopyDeviceInfo(&info)) << c.what;
  }
}

}  // namespace
