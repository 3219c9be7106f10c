#pragma once
// What the plug-in's tests share: a window with a CPU device, a manager of
// the tests' own over it (formats, device maximum and screen transform set
// by the test), the log the texture object writes, and image files.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <d3d9.h>
#include <d3dx9.h>
#include <windows.h>
#include <winport/test_core.h>
#include <winport/test_d3d9.h>

#include <velmoria/D3d9Manager.h>
#include <velmoria/DebugInfo.h>

#include "TestManager.h"
#include "TextureLayer.h"
#include "testsupport/ClientWindow.h"
#include "testsupport/Direct3D.h"

namespace prismettest {

struct LogLine {
  std::u16string source;
  std::u16string text;
  bool operator==(const LogLine&) const = default;
};
inline std::vector<LogLine> Log;

inline std::string Utf8(const std::u16string& s);
inline void PrintTo(const LogLine& line, std::ostream* os) { *os << Utf8(line.source) << ": " << Utf8(line.text); }

inline int RecordLog(const WCHAR* source, const WCHAR* text) {
  Log.push_back(LogLine{source ? source : u"", text ? text : u""});
  return 0;
}

inline std::string Utf8(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | c >> 6);
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | c >> 12);
      out += char(0x80 | (c >> 6 & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

inline std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? char(c) : '?';
  return out;
}

// A window of kWidth × kHeight with a device on it, the manager kept by the
// plug-in's state, the log caught.
class PrismetTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 160;
  static constexpr int kHeight = 120;

  void SetUp() override {
    WinportTestReset();
    WinportTestD3d9Reset();
    Log.clear();
    savedCatcher_ = SetErrorCatcher(&RecordLog);
    testsupport::RegisterWindowClass(u"PrismetTestWindow");
    window = testsupport::CreateClientWindow(u"PrismetTestWindow", u"prismet", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                                             0, kWidth, kHeight);
    ASSERT_NE(window, nullptr);
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    params = testsupport::WindowedPresentParameters(kWidth, kHeight);
    ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &params, &device),
              D3D_OK);
    manager.device = device;
    D3DXMatrixIdentity(&manager.transform);
    prismet::ForgetManagerForTests();
    ASSERT_TRUE(prismet::KeepManager(&manager));
  }

  void TearDown() override {
    prismet::ForgetManagerForTests();
    if (device) {
      EXPECT_EQ(device->Release(), 0u) << "a test left references on the device";
    }
    device = nullptr;
    if (d3d) d3d->Release();
    d3d = nullptr;
    DestroyWindow(window);
    SetErrorCatcher(savedCatcher_);
    WinportTestD3d9Reset();
  }

  static std::string ReadImage(const std::string& name) {
    std::ifstream in(std::string(TEST_IMAGES) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The 0xAARRGGBB words of a 32-bit texture's level 0, texture-sized rows.
  static std::vector<uint32_t> Texels(IDirect3DTexture9* texture) {
    D3DSURFACE_DESC d{};
    texture->GetLevelDesc(0, &d);
    D3DLOCKED_RECT lr{};
    if (FAILED(texture->LockRect(0, &lr, nullptr, D3DLOCK_READONLY))) return {};
    std::vector<uint32_t> out(size_t(d.Width) * d.Height);
    for (UINT y = 0; y < d.Height; ++y)
      std::memcpy(&out[size_t(y) * d.Width], static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch, d.Width * 4);
    texture->UnlockRect(0);
    return out;
  }

  static std::vector<uint32_t> BackBuffer(IDirect3DDevice9* device) {
    WinportTestD3d9Image image;
    if (!WinportTestD3d9GetBackBuffer(device, &image)) return {};
    return image.pixels;
  }

  std::vector<std::u16string> LogOf(const std::u16string& source) const {
    std::vector<std::u16string> texts;
    for (const LogLine& line : Log)
      if (line.source == source) texts.push_back(line.text);
    return texts;
  }

  HWND window = nullptr;
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  D3DPRESENT_PARAMETERS params{};
  TestManager manager;

 private:
  ErrorCatcher savedCatcher_ = nullptr;
};

// A texture object destroyed at the end of the scope.
struct TextureHolder {
  explicit TextureHolder(d3d9::ID3d9Manager* manager) : texture(new d3d9::Texture(manager)) {}
  ~TextureHolder() { texture->Destroy(); }
  d3d9::Texture* operator->() const { return texture; }
  d3d9::Texture* texture;
};

}  // namespace prismettest
