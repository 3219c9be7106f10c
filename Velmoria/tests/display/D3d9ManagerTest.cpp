// The Direct3D 9 manager on its own: slot order, format classes, names,
// result texts, its state before the device, and the mode and format
// enumeration with its log, read from a Direct3D object of the test's making.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "ManagerFixture.h"

namespace {

using d3d9::D3d9Manager;
using d3d9::DeviceInfo;
using d3d9::ID3d9Manager;
using namespace managertest;

// ---------------------------------------------------------------------------
// Slots

// Offset of a virtual operation in the vtable, from the Itanium C++ ABI's
// pointer to a virtual member function (1 + the offset in bytes).
template <typename Method>
ptrdiff_t SlotOf(Method method) {
  struct {
    uintptr_t pointer;
    ptrdiff_t adjust;
  } raw;
  static_assert(sizeof(raw) == sizeof(method));
  std::memcpy(&raw, &method, sizeof(raw));
  return static_cast<ptrdiff_t>((raw.pointer - 1) / sizeof(void*));
}

TEST(ManagerSlots, ThePluginsCallTheInterfaceBySlot) {
  EXPECT_EQ(SlotOf(&ID3d9Manager::ChooseFormat), 0);
  EXPECT_EQ(SlotOf(&ID3d9Manager::GetFormatName), 1);
  EXPECT_EQ(SlotOf(&ID3d9Manager::GetErrorText), 2);
  EXPECT_EQ(SlotOf(&ID3d9Manager::CopyDeviceInfo), 3);
  EXPECT_EQ(SlotOf(&ID3d9Manager::GetDevice), 4);
  EXPECT_EQ(SlotOf(&ID3d9Manager::GetScreenTransform), 5);
  EXPECT_EQ(SlotOf(&ID3d9Manager::GetScreenLayer), 6);
}

// ---------------------------------------------------------------------------
// ChooseFormat

struct ChooseCase {
  const char* what;
  std::initializer_list<D3DFORMAT> textures;
  std::initializer_list<D3DFORMAT> targets;
  std::initializer_list<D3DFORMAT> depths;
  int formatClass;
  D3DFORMAT hint;
  D3DFORMAT expected;
};

TEST_F(Manager, ChooseFormatTakesTheFirstCandidateTheListHolds) {
  const ChooseCase cases[] = {
      {"R8G8B8 hint becomes A8R8G8B8", {}, {}, {}, 0, D3DFMT_R8G8B8, D3DFMT_A8R8G8B8},
      {"any other hint is kept, supported or not", {}, {}, {}, 0, D3DFMT_X1R5G5B5, D3DFMT_X1R5G5B5},
      {"16-bit depth", {}, {}, {D3DFMT_D15S1, D3DFMT_D16}, 1, D3DFMT_UNKNOWN, D3DFMT_D16},
      {"32-bit depth in candidate order", {}, {}, {D3DFMT_D24X8, D3DFMT_D24S8}, 2, D3DFMT_UNKNOWN, D3DFMT_D24S8},
      {"depth with stencil", {}, {}, {D3DFMT_D16, D3DFMT_D15S1}, 3, D3DFMT_UNKNOWN, D3DFMT_D15S1},
      {"depth needs the depth list", {D3DFMT_D24S8}, {D3DFMT_D24S8}, {}, 3, D3DFMT_UNKNOWN, D3DFMT_UNKNOWN},
      {"DXT1 only, no alpha", {D3DFMT_DXT1}, {}, {}, 4, D3DFMT_UNKNOWN, D3DFMT_DXT1},
      {"sharp alpha falls back to DXT1", {D3DFMT_DXT1}, {}, {}, 5, D3DFMT_UNKNOWN, D3DFMT_DXT1},
      {"smooth alpha on a DXT1-only device", {D3DFMT_DXT1}, {}, {}, 6, D3DFMT_UNKNOWN, D3DFMT_DXT1},
      {"smooth alpha without any DXT", {D3DFMT_A8R8G8B8}, {}, {}, 6, D3DFMT_UNKNOWN, D3DFMT_UNKNOWN},
      {"smooth alpha prefers DXT5", {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5}, {}, {}, 6, D3DFMT_UNKNOWN,
       D3DFMT_DXT5},
      {"16-bit target", {}, {D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5}, {}, 8, D3DFMT_UNKNOWN, D3DFMT_A1R5G5B5},
      {"32-bit target", {D3DFMT_A8R8G8B8}, {D3DFMT_X8R8G8B8}, {}, 9, D3DFMT_UNKNOWN, D3DFMT_X8R8G8B8},
      {"float target", {}, {D3DFMT_A16B16G16R16F}, {}, 10, D3DFMT_UNKNOWN, D3DFMT_A16B16G16R16F},
      {"alpha texture", {D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8}, {}, {}, 11, D3DFMT_UNKNOWN, D3DFMT_A8R8G8B8},
      {"32-bit texture", {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8}, {}, {}, 12, D3DFMT_UNKNOWN, D3DFMT_A8R8G8B8},
      {"32-bit texture needs the texture list", {}, {D3DFMT_A8R8G8B8}, {}, 12, D3DFMT_UNKNOWN, D3DFMT_UNKNOWN},
      {"16-bit alpha texture", {D3DFMT_A8R3G3B2, D3DFMT_A1R5G5B5}, {}, {}, 13, D3DFMT_UNKNOWN,
       D3DFMT_A1R5G5B5},
      {"best texture: A8R8G8B8", {D3DFMT_DXT5, D3DFMT_A8R8G8B8}, {}, {}, 14, D3DFMT_UNKNOWN, D3DFMT_A8R8G8B8},
      {"best texture: 16-bit next", {D3DFMT_DXT5, D3DFMT_A4R4G4B4}, {}, {}, 14, D3DFMT_UNKNOWN,
       D3DFMT_A4R4G4B4},
      {"best texture: none of 12, 13, 6, 5", {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}, {}, {}, 14, D3DFMT_UNKNOWN,
       D3DFMT_UNKNOWN},
      {"best compressed: DXT5 before A8R8G8B8", {D3DFMT_A8R8G8B8, D3DFMT_DXT5}, {}, {}, 15, D3DFMT_UNKNOWN,
       D3DFMT_DXT5},
      {"best compressed: uncompressed last", {D3DFMT_A8R8G8B8}, {}, {}, 15, D3DFMT_UNKNOWN, D3DFMT_A8R8G8B8},
      {"class 16", {D3DFMT_A8R8G8B8}, {D3DFMT_A8R8G8B8}, {D3DFMT_D24S8}, 16, D3DFMT_A8R8G8B8, D3DFMT_UNKNOWN},
      {"class -1", {D3DFMT_A8R8G8B8}, {D3DFMT_A8R8G8B8}, {D3DFMT_D24S8}, -1, D3DFMT_A8R8G8B8, D3DFMT_UNKNOWN},
  };
  for (const ChooseCase& c : cases) {
    manager_.SetTextures(c.textures);
    manager_.SetTargets(c.targets);
    manager_.SetDepths(c.depths);
    EXPECT_EQ(manager_.ChooseFormat(c.formatClass, c.hint), c.expected) << c.what;
  }
}

TEST_F(Manager, ChooseFormatOfTheDisplayFormatIsTheOneTheDeviceWasMadeWith) {
  manager_.SetTextures({D3DFMT_A8R8G8B8});
  EXPECT_EQ(manager_.ChooseFormat(7, D3DFMT_A8R8G8B8), D3DFMT_UNKNOWN) << "before the device";
  manager_.displayFormat = D3DFMT_X8R8G8B8;
  EXPECT_EQ(manager_.ChooseFormat(7, D3DFMT_R5G6B5), D3DFMT_X8R8G8B8);
}

TEST_F(Manager, BestTextureClassesAskTheirFourClassesThroughTheInterface) {
  manager_.SetTextures({});
  ID3d9Manager* plugInView = &manager_;
  EXPECT_EQ(plugInView->ChooseFormat(14, D3DFMT_A8R8G8B8), D3DFMT_UNKNOWN);
  EXPECT_EQ(manager_.asked, (std::vector<int>{14, 12, 13, 6, 5}));
  manager_.asked.clear();
  EXPECT_EQ(plugInView->ChooseFormat(15, D3DFMT_UNKNOWN), D3DFMT_UNKNOWN);
  EXPECT_EQ(manager_.asked, (std::vector<int>{15, 6, 5, 12, 13}));
  manager_.asked.clear();
  manager_.SetTextures({D3DFMT_A8R8G8B8});
  EXPECT_EQ(plugInView->ChooseFormat(15, D3DFMT_UNKNOWN), D3DFMT_A8R8G8B8);
  EXPECT_EQ(manager_.asked, (std::vector<int>{15, 6, 5, 12})) << "stops at the first found";
}

// ---------------------------------------------------------------------------
// Names and texts

TEST_F(Manager, FormatNamesDropThePrefix) {
  const struct {
    D3DFORMAT format;
    const char16_t* name;
  } cases[] = {
      {D3DFMT_UNKNOWN, u"UNKNOWN"},     {D3DFMT_A8R8G8B8, u"A8R8G8B8"},   {D3DFMT_D24S8, u"D24S8"},
      {D3DFMT_D16_LOCKABLE, u"D16_LOCKABLE"}, {D3DFMT_CxV8U8, u"CxV8U8"}, {D3DFMT_DXT1, u"DXT1"},
      {D3DFMT_DXT5, u"DXT5"},           {D3DFMT_G8R8_G8B8, u"G8R8_G8B8"}, {D3DFMT_R8G8_B8G8, u"R8G8_B8G8"},
      {D3DFMT_A32B32G32R32F, u"A32B32G32R32F"}, {D3DFMT_INDEX32, u"INDEX32"},
      {static_cast<D3DFORMAT>(99), u""}, {D3DFMT_FORCE_DWORD, u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::u16string(manager_.GetFormatName(c.format)), c.name) << static_cast<uint32_t>(c.format);
  }
}

TEST_F(Manager, ErrorTextsNameEachKnownCodeAndOneTextForTheRest) {
  EXPECT_EQ(std::u16string(manager_.GetErrorText(D3D_OK)), u"エラーは発生していない。");
  EXPECT_EQ(std::u16string(manager_.GetErrorText(D3DERR_DRIVERINTERNALERROR)), u"内部ドライバ エラー。");
  EXPECT_EQ(std::u16string(manager_.GetErrorText(D3DERR_DEVICELOST)),
            u"デバイスが失われていて、現時点では復元できないため、レンダリングは不可能である。");
  EXPECT_EQ(std::u16string(manager_.GetErrorText(D3DERR_DEVICENOTRESET)), u"デバイスはリセットできない。");
  EXPECT_EQ(std::u16string(manager_.GetErrorText(1)), u"未知のエラー。");
  EXPECT_EQ(std::u16string(manager_.GetErrorText(D3DERR_WASSTILLDRAWING)), u"未知のエラー。");

  const HRESULT known[] = {
      D3D_OK, E_FAIL, E_OUTOFMEMORY, E_INVALIDARG, D3DERR_OUTOFVIDEOMEMORY, D3DERR_WRONGTEXTUREFORMAT,
      D3DERR_UNSUPPORTEDCOLOROPERATION, D3DERR_UNSUPPORTEDCOLORARG, D3DERR_UNSUPPORTEDALPHAOPERATION,
      D3DERR_UNSUPPORTEDALPHAARG, D3DERR_TOOMANYOPERATIONS, D3DERR_CONFLICTINGTEXTUREFILTER,
      D3DERR_UNSUPPORTEDFACTORVALUE, D3DERR_CONFLICTINGRENDERSTATE, D3DERR_UNSUPPORTEDTEXTUREFILTER,
      D3DERR_CONFLICTINGTEXTUREPALETTE, D3DERR_DRIVERINTERNALERROR, D3DERR_NOTFOUND, D3DERR_MOREDATA,
      D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET, D3DERR_NOTAVAILABLE, D3DERR_INVALIDDEVICE, D3DERR_INVALIDCALL,
      D3DXERR_CANNOTMODIFYINDEXBUFFER, D3DXERR_INVALIDMESH, D3DXERR_CANNOTATTRSORT,
      D3DXERR_SKINNINGNOTSUPPORTED, D3DXERR_TOOMANYINFLUENCES, D3DXERR_INVALIDDATA,
  };
  static_assert(sizeof(known) / sizeof(known[0]) == 30);
  std::set<std::u16string> texts;
  for (HRESULT code : known) {
    const std::u16string text = manager_.GetErrorText(code);
    EXPECT_NE(text, u"未知のエラー。") << std::hex << code;
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), u'。') << std::hex << code;
    texts.insert(text);
  }
  EXPECT_EQ(texts.size(), 30u) << "one sentence per code";
}

// ---------------------------------------------------------------------------
// Screen transform and digest before the device

TEST(ManagerState, ScreenTransformIsIdentityBeforeTheFirstFrame) {
  // Made over memory full of garbage, as a frame buffer on a used heap is.
  alignas(TestManager) unsigned char storage[sizeof(TestManager)];
  std::memset(storage, 0xCD, sizeof(storage));
  auto* manager = new (storage) TestManager();
  D3DXMATRIX transform;
  std::memset(&transform, 0x5A, sizeof(transform));
  EXPECT_EQ(manager->GetScreenTransform(&transform), &transform);
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      EXPECT_EQ(transform(row, column), row == column ? 1.0f : 0.0f) << row << "," << column;
    }
  }
  EXPECT_EQ(manager->GetDevice(), nullptr);
  EXPECT_EQ(manager->deviceType, D3DDEVTYPE_NULLREF);
  manager->~TestManager();
}

TEST_F(Manager, CopyDeviceInfoBeforeTheDeviceGivesZeros) {
  DeviceInfo info;
  std::memset(&info, 0xAB, sizeof(info));
  EXPECT_FALSE(manager_.CopyDeviceInfo(&info));
  const uint8_t zero[sizeof(info)] = {};  // padding included
  EXPECT_EQ(std::memcmp(&info, zero, sizeof(info)), 0);
}

// ---------------------------------------------------------------------------
// EnumerateDisplayFormats

D3DDISPLAYMODE Mode(UINT width, UINT height, UINT rate) { return D3DDISPLAYMODE{width, height, rate, D3DFMT_X8R8G8B8}; }

TEST_F(Manager, EnumerationListsEachModeOnceAndEveryUsableFormat) {
  direct3D_.modes = {Mode(640, 480, 60), Mode(800, 600, 60), Mode(800, 600, 75), Mode(1024, 768, 70),
                     Mode(1024, 768, 60), Mode(1280, 720, 60), Mode(1920, 1080, 60)};
  direct3D_.failingModes = {5};  // 1280x720 cannot be read: left out
  direct3D_.textures = {D3DFMT_DXT1, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A4R4G4B4};
  direct3D_.targets = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8};
  direct3D_.depths = {D3DFMT_D16, D3DFMT_D24S8};

  EXPECT_TRUE(manager_.EnumerateDisplayFormats());

  const std::vector<std::u16string> expected = {
      u"BackBuffer Format [ X8R8G8B8 ]\n",
      u"  [ 640 x 480 ] [ 60Hz ]\n",
      u"  [ 800 x 600 ] [ 60Hz ]\n",
      u"  [ 1024 x 768 ] [ 70Hz ]\n",
      u"  [ 1920 x 1080 ] [ 60Hz ]\n",
      u"使用可能なテクスチャフォーマットを列挙\n",
      u"  [ R5G6B5 ]\n",
      u"  [ A4R4G4B4 ]\n",
      u"  [ A8R8G8B8 ]\n",
      u"  [ DXT1 ]\n",
      u"使用可能なターゲットフォーマットを列挙\n",
      u"  [ A8R8G8B8 ]\n",
      u"  [ X8R8G8B8 ]\n",
      u"使用可能な深度バッファフォーマットを列挙\n",
      u"  [ D24S8 ]\n",
      u"  [ D16 ]\n",
  };
  EXPECT_EQ(Texts(), expected);
  for (const Report& report : Reports) EXPECT_EQ(report.source, u"");

  EXPECT_EQ(manager_.adapterModeCount, 7u);
  ASSERT_EQ(manager_.modeCount, 4u);
  EXPECT_EQ(manager_.modes[1].Width, 800u);
  EXPECT_EQ(manager_.modes[1].RefreshRate, 75u) << "the higher rate is kept";
  EXPECT_EQ(manager_.modes[2].RefreshRate, 70u);
  EXPECT_EQ(direct3D_.modeFormatsAsked, (std::vector<D3DFORMAT>{D3DFMT_X8R8G8B8}));

  EXPECT_EQ(std::vector<D3DFORMAT>(manager_.textureFormats, manager_.textureFormats + manager_.textureFormatCount),
            (std::vector<D3DFORMAT>{D3DFMT_R5G6B5, D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8, D3DFMT_DXT1}));
  EXPECT_EQ(std::vector<D3DFORMAT>(manager_.targetFormats, manager_.targetFormats + manager_.targetFormatCount),
            (std::vector<D3DFORMAT>{D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}));
  EXPECT_EQ(std::vector<D3DFORMAT>(manager_.depthFormats, manager_.depthFormats + manager_.depthFormatCount),
            (std::vector<D3DFORMAT>{D3DFMT_D24S8, D3DFMT_D16}));

  // 56 candidates for each of the three lists, against the display format
  // and the device type, as texture, target texture and depth surface.
  ASSERT_EQ(direct3D_.checks.size(), 3u * 56u);
  for (size_t i = 0; i < direct3D_.checks.size(); ++i) {
    const FakeDirect3D::Check& check = direct3D_.checks[i];
    EXPECT_EQ(check.type, D3DDEVTYPE_HAL);
    EXPECT_EQ(check.adapterFormat, D3DFMT_X8R8G8B8);
    const DWORD usage = i < 56 ? 0 : (i < 112 ? D3DUSAGE_RENDERTARGET : D3DUSAGE_DEPTHSTENCIL);
    EXPECT_EQ(check.usage, usage) << i;
    EXPECT_EQ(check.resourceType, i < 112 ? D3DRTYPE_TEXTURE : D3DRTYPE_SURFACE) << i;
  }

  // Filled for good: the format classes read them.
  EXPECT_EQ(manager_.ChooseFormat(14, D3DFMT_UNKNOWN), D3DFMT_A8R8G8B8);
  EXPECT_EQ(manager_.ChooseFormat(3, D3DFMT_UNKNOWN), D3DFMT_D24S8);
}

TEST_F(Manager, AnAdapterWithoutModesLogsNoModeSection) {
  direct3D_.textures = {D3DFMT_A8R8G8B8};
  EXPECT_TRUE(manager_.EnumerateDisplayFormats());
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"使用可能なテクスチャフォーマットを列挙\n", u"  [ A8R8G8B8 ]\n",
                                                   u"使用可能なターゲットフォーマットを列挙\n",
                                                   u"使用可能な深度バッファフォーマットを列挙\n"}));
  EXPECT_EQ(manager_.modeCount, 0u);
}

TEST_F(Manager, TheModeListKeepsItsFirst256DistinctModes) {
  for (UINT i = 0; i < 300; ++i) direct3D_.modes.push_back(Mode(640 + i, 480, 60));
  direct3D_.modes.push_back(Mode(640, 480, 85));  // an old mode again: still raised
  direct3D_.depths = {D3DFMT_D24S8};
  // The fields after the mode list must come through whole.
  EXPECT_TRUE(manager_.EnumerateDisplayFormats());
  EXPECT_EQ(manager_.adapterModeCount, 301u);
  ASSERT_EQ(manager_.modeCount, 256u);
  EXPECT_EQ(manager_.modes[0].RefreshRate, 85u);
  EXPECT_EQ(manager_.modes[255].Width, 640u + 255u);
  EXPECT_EQ(manager_.depthFormatCount, 1u);
  EXPECT_EQ(manager_.depthFormats[0], D3DFMT_D24S8);
  EXPECT_EQ(manager_.textureFormatCount, 0u);
  size_t modeLines = 0;
  for (const std::u16string& text : Texts()) modeLines += text.find(u" x ") != std::u16string::npos;
  EXPECT_EQ(modeLines, 256u) << "only the modes kept are logged";
}

}  // namespace
