// The Direct3D object: versions, the adapter's modes, format checks,
// capabilities, and device creation with its arguments and injected
// failures.
#include "d3d9_fixture.h"

namespace d3d9test {
namespace {

TEST(Direct3DCreate, OnlyTheSdkVersionOfDirect3D9) {
  for (UINT version : {0u, 31u, 33u, 0x80000000u | 32u}) EXPECT_EQ(Direct3DCreate9(version), nullptr) << version;
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  IUnknown* unknown = nullptr;
  EXPECT_EQ(d3d->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  EXPECT_EQ(unknown, static_cast<IUnknown*>(d3d));
  IDirect3DDevice9* notDevice = reinterpret_cast<IDirect3DDevice9*>(1);
  EXPECT_EQ(d3d->QueryInterface(IID_IDirect3DDevice9, reinterpret_cast<void**>(&notDevice)), E_NOINTERFACE);
  EXPECT_EQ(notDevice, nullptr);
  EXPECT_EQ(unknown->Release(), 1u);
  EXPECT_EQ(d3d->Release(), 0u);
}

using Direct3DObject = D3d9Test;

TEST_F(Direct3DObject, AdapterModesFollowTheDesktop) {
  WinportTestSetDesktop(1280, 720, 32);
  WinportTestSetDisplayModes({{640, 480, 32}, {800, 600, 16}, {1024, 768, 32}, {1280, 720, 32}});
  EXPECT_EQ(d3d->GetAdapterCount(), 1u);
  D3DDISPLAYMODE mode{};
  ASSERT_EQ(d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode), D3D_OK);
  EXPECT_EQ(mode.Width, 1280u);
  EXPECT_EQ(mode.Height, 720u);
  EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
  EXPECT_EQ(mode.RefreshRate, 60u);
  EXPECT_EQ(d3d->GetAdapterDisplayMode(1, &mode), D3DERR_INVALIDCALL);
  EXPECT_EQ(d3d->GetAdapterDisplayMode(0, nullptr), D3DERR_INVALIDCALL);

  // Reading the mode list leaves the thread's last error alone.
  SetLastError(0xdeadbeef);
  ASSERT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 3u);
  EXPECT_EQ(GetLastError(), 0xdeadbeefu);
  const UINT expected[3][2] = {{640, 480}, {1024, 768}, {1280, 720}};
  for (UINT i = 0; i < 3; ++i) {
    ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, expected[i][0]);
    EXPECT_EQ(mode.Height, expected[i][1]);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
  }
  EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 3, &mode), D3DERR_INVALIDCALL);
  EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_R5G6B5), 1u);
  EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_A8R8G8B8), 0u);
  EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_A8R8G8B8, 0, &mode), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d->GetAdapterModeCount(1, D3DFMT_X8R8G8B8), 0u);

  // A 16-bit desktop is an R5G6B5 adapter.
  WinportTestSetDesktop(800, 600, 16);
  ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
  EXPECT_EQ(mode.Format, D3DFMT_R5G6B5);
}

TEST_F(Direct3DObject, CheckDeviceFormatServesTheDocumentedSet) {
  struct Case {
    DWORD usage;
    D3DRESOURCETYPE type;
    D3DFORMAT format;
    HRESULT expected;
  } cases[] = {
      {0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
      {0, D3DRTYPE_TEXTURE, D3DFMT_X8R8G8B8, D3D_OK},
      {0, D3DRTYPE_TEXTURE, D3DFMT_R5G6B5, D3D_OK},
      {0, D3DRTYPE_TEXTURE, D3DFMT_X1R5G5B5, D3D_OK},
      {0, D3DRTYPE_TEXTURE, D3DFMT_A1R5G5B5, D3D_OK},
      {0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4, D3D_OK},
      {0, D3DRTYPE_TEXTURE, D3DFMT_A8, D3D_OK},
      {0, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3DERR_NOTAVAILABLE},
      {0, D3DRTYPE_TEXTURE, D3DFMT_DXT5, D3DERR_NOTAVAILABLE},
      {0, D3DRTYPE_TEXTURE, D3DFMT_R8G8B8, D3DERR_NOTAVAILABLE},
      {0, D3DRTYPE_TEXTURE, D3DFMT_P8, D3DERR_NOTAVAILABLE},
      {0, D3DRTYPE_TEXTURE, D3DFMT_D24S8, D3DERR_NOTAVAILABLE},
      {0, D3DRTYPE_CUBETEXTURE, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
      {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
      {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_X8R8G8B8, D3D_OK},
      {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_R5G6B5, D3D_OK},
      {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A1R5G5B5, D3D_OK},
      {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4, D3D_OK},
      {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A32B32G32R32F, D3DERR_NOTAVAILABLE},
      {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, D3D_OK},
      {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16, D3DERR_NOTAVAILABLE},
      {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D32, D3DERR_NOTAVAILABLE},
      {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_D24S8, D3DERR_NOTAVAILABLE},
      {D3DUSAGE_AUTOGENMIPMAP, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3DOK_NOAUTOGEN},
  };
  for (const Case& c : cases)
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, c.type, c.format), c.expected)
        << "usage " << c.usage << " type " << c.type << " format " << c.format;
  // The device type and adapter are checked first.
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8), D3D_OK);
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_SW, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(d3d->CheckDeviceFormat(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8),
            D3DERR_NOTAVAILABLE);

  EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE), D3D_OK);
  EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, FALSE), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, TRUE), D3D_OK);
  EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_D24S8), D3D_OK);
}

TEST_F(Direct3DObject, CapabilitiesAreTheFixedSet) {
  D3DCAPS9 caps{};
  ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3D_OK);
  EXPECT_EQ(caps.DeviceType, D3DDEVTYPE_REF);
  EXPECT_GE(caps.MaxTextureWidth, 2048u);
  EXPECT_GE(caps.MaxTextureHeight, 2048u);
  EXPECT_EQ(caps.TextureCaps & (D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY), 0u);
  const DWORD stencilOps = D3DSTENCILCAPS_KEEP | D3DSTENCILCAPS_ZERO | D3DSTENCILCAPS_REPLACE |
                           D3DSTENCILCAPS_INCRSAT | D3DSTENCILCAPS_DECRSAT | D3DSTENCILCAPS_INVERT |
                           D3DSTENCILCAPS_INCR | D3DSTENCILCAPS_DECR;
  EXPECT_EQ(caps.StencilCaps & stencilOps, stencilOps);
  EXPECT_TRUE(caps.SrcBlendCaps & D3DPBLENDCAPS_SRCALPHA);
  EXPECT_TRUE(caps.DestBlendCaps & D3DPBLENDCAPS_INVSRCALPHA);
  EXPECT_TRUE(caps.ZCmpCaps & D3DPCMPCAPS_NEVER);
  EXPECT_EQ(caps.DevCaps & (D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE), 0u);
  EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_NULLREF, &caps), D3DERR_INVALIDCALL);
  EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, nullptr), D3DERR_INVALIDCALL);
}

using DeviceCreation = D3d9Test;

TEST_F(DeviceCreation, EveryKindAndVertexProcessingIsAccepted) {
  for (D3DDEVTYPE type : {D3DDEVTYPE_HAL, D3DDEVTYPE_REF})
    for (DWORD vp : {D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                     D3DCREATE_MIXED_VERTEXPROCESSING}) {
      D3DPRESENT_PARAMETERS p = WindowedParams();
      IDirect3DDevice9* made = nullptr;
      ASSERT_EQ(d3d->CreateDevice(0, type, window, vp | D3DCREATE_MULTITHREADED, &p, &made), D3D_OK);
      D3DDEVICE_CREATION_PARAMETERS cp{};
      ASSERT_EQ(made->GetCreationParameters(&cp), D3D_OK);
      EXPECT_EQ(cp.DeviceType, type);
      EXPECT_EQ(cp.BehaviorFlags, vp | D3DCREATE_MULTITHREADED);
      EXPECT_EQ(cp.hFocusWindow, window);
      EXPECT_EQ(cp.AdapterOrdinal, 0u);
      // Direct3D completes the parameters: a windowed 0 x 0 back buffer is
      // the client area.
      EXPECT_EQ(p.BackBufferWidth, UINT(kWidth));
      EXPECT_EQ(p.BackBufferHeight, UINT(kHeight));
      EXPECT_EQ(made->Release(), 0u);
    }
}

TEST_F(DeviceCreation, BadArgumentsAreRefused) {
  auto params = [&] { return WindowedParams(); };
  struct Case {
    const char* what;
    UINT adapter;
    D3DDEVTYPE type;
    bool focus;
    DWORD behavior;
    void (*change)(D3DPRESENT_PARAMETERS*);
  } cases[] = {
      {"second adapter", 1, D3DDEVTYPE_HAL, true, D3DCREATE_HARDWARE_VERTEXPROCESSING, nullptr},
      {"software device", 0, D3DDEVTYPE_SW, true, D3DCREATE_HARDWARE_VERTEXPROCESSING, nullptr},
      {"no vertex processing", 0, D3DDEVTYPE_HAL, true, D3DCREATE_MULTITHREADED, nullptr},
      {"two vertex processings", 0, D3DDEVTYPE_HAL, true,
       D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_SOFTWARE_VERTEXPROCESSING, nullptr},
      {"no window", 0, D3DDEVTYPE_HAL, false, D3DCREATE_HARDWARE_VERTEXPROCESSING, nullptr},
      {"two back buffers", 0, D3DDEVTYPE_HAL, true, D3DCREATE_HARDWARE_VERTEXPROCESSING,
       [](D3DPRESENT_PARAMETERS* p) { p->BackBufferCount = 2; }},
      {"bad swap effect", 0, D3DDEVTYPE_HAL, true, D3DCREATE_HARDWARE_VERTEXPROCESSING,
       [](D3DPRESENT_PARAMETERS* p) { p->SwapEffect = D3DSWAPEFFECT(9); }},
      {"multisampling", 0, D3DDEVTYPE_HAL, true, D3DCREATE_HARDWARE_VERTEXPROCESSING,
       [](D3DPRESENT_PARAMETERS* p) { p->MultiSampleType = D3DMULTISAMPLE_4_SAMPLES; }},
      {"DXT back buffer", 0, D3DDEVTYPE_HAL, true, D3DCREATE_HARDWARE_VERTEXPROCESSING,
       [](D3DPRESENT_PARAMETERS* p) { p->BackBufferFormat = D3DFMT_DXT1; }},
      {"D16 depth", 0, D3DDEVTYPE_HAL, true, D3DCREATE_HARDWARE_VERTEXPROCESSING,
       [](D3DPRESENT_PARAMETERS* p) { p->AutoDepthStencilFormat = D3DFMT_D16; }},
      {"full screen 0 x 0", 0, D3DDEVTYPE_HAL, true, D3DCREATE_HARDWARE_VERTEXPROCESSING,
       [](D3DPRESENT_PARAMETERS* p) { p->Windowed = FALSE; }},
  };
  for (const Case& c : cases) {
    D3DPRESENT_PARAMETERS p = params();
    if (c.change) c.change(&p);
    IDirect3DDevice9* made = reinterpret_cast<IDirect3DDevice9*>(1);
    EXPECT_EQ(d3d->CreateDevice(c.adapter, c.type, c.focus ? window : nullptr, c.behavior, &p, &made),
              D3DERR_INVALIDCALL)
        << c.what;
    EXPECT_EQ(made, nullptr) << c.what;
  }
  D3DPRESENT_PARAMETERS p = params();
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, nullptr),
            D3DERR_INVALIDCALL);
  IDirect3DDevice9* made = nullptr;
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, nullptr, &made),
            D3DERR_INVALIDCALL);
  EXPECT_TRUE(WinportTestD3d9Devices().empty());
}

TEST_F(DeviceCreation, InjectedFailuresHitOnlyTheirPair) {
  WinportTestD3d9FailCreateDevice(D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING, true);
  D3DPRESENT_PARAMETERS p = WindowedParams();
  EXPECT_EQ(MakeDevice(&p, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(device, nullptr);
  ASSERT_EQ(MakeDevice(&p, D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED), D3D_OK);
  ASSERT_EQ(device->Release(), 0u);
  device = nullptr;
  WinportTestD3d9FailCreateDevice(D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING, false);
  EXPECT_EQ(MakeDevice(&p), D3D_OK);
}

TEST_F(DeviceCreation, TheDeviceAnswersForItsParts) {
  ASSERT_EQ(MakeDevice(), D3D_OK);
  IDirect3D9* parent = nullptr;
  ASSERT_EQ(device->GetDirect3D(&parent), D3D_OK);
  EXPECT_EQ(parent, d3d);
  EXPECT_EQ(parent->Release(), 2u);  // ours and the device's
  D3DCAPS9 caps{};
  ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
  EXPECT_EQ(caps.DeviceType, D3DDEVTYPE_HAL);
  D3DDISPLAYMODE mode{};
  ASSERT_EQ(device->GetDisplayMode(0, &mode), D3D_OK);
  EXPECT_EQ(mode.Width, 1920u);  // the test desktop
  EXPECT_EQ(device->GetDisplayMode(1, &mode), D3DERR_INVALIDCALL);
  IDirect3DDevice9* same = nullptr;
  ASSERT_EQ(device->QueryInterface(IID_IDirect3DDevice9, reinterpret_cast<void**>(&same)), S_OK);
  EXPECT_EQ(same, device);
  EXPECT_EQ(same->Release(), 1u);
  D3DVIEWPORT9 vp{};
  ASSERT_EQ(device->GetViewport(&vp), D3D_OK);
  EXPECT_EQ(vp.Width, UINT(kWidth));
  EXPECT_EQ(vp.Height, UINT(kHeight));
  DWORD value = 0;
  ASSERT_EQ(device->GetRenderState(D3DRS_ZENABLE, &value), D3D_OK);
  EXPECT_EQ(value, DWORD(D3DZB_TRUE));  // an automatic depth surface turns z on
  ASSERT_EQ(device->GetRenderState(D3DRS_CULLMODE, &value), D3D_OK);
  EXPECT_EQ(value, DWORD(D3DCULL_CCW));
  ASSERT_EQ(device->GetTextureStageState(0, D3DTSS_COLOROP, &value), D3D_OK);
  EXPECT_EQ(value, DWORD(D3DTOP_MODULATE));
  ASSERT_EQ(device->GetTextureStageState(1, D3DTSS_COLOROP, &value), D3D_OK);
  EXPECT_EQ(value, DWORD(D3DTOP_DISABLE));
  ASSERT_EQ(device->GetSamplerState(0, D3DSAMP_MINFILTER, &value), D3D_OK);
  EXPECT_EQ(value, DWORD(D3DTEXF_POINT));
}

}  // namespace
}  // namespace d3d9test
