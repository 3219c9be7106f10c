#pragma once
// The objects of our DirectDraw 7: the DirectDraw object, surfaces and
// clippers. Off-screen surfaces keep 32-bit pixels in memory; the primary
// surface has none of its own: it is the screen, and the screen of this
// platform is the windows on it, so what is drawn on the primary surface
// lands in the pixels GDI keeps for the window it shows through (the
// clipper's window, else the cooperative-level window) and is presented
// from there, the same way as a window's device context is.
#include <ddraw.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace winport::ddraw {

// Counts a call of `method` and gives the failure injected for it by the
// test API, or DD_OK (test_api.cpp).
HRESULT CallResult(const char* method);
// Live objects, for the test API.
void ObjectMade();
void ObjectGone();

// What a DirectDraw object's surfaces share with it: the cooperative level
// and its window, and whether a primary surface is alive. Kept by the
// surfaces, so they stay sound when the DirectDraw object goes first.
struct DisplayState {
  std::mutex mutex;
  HWND window = nullptr;
  DWORD level = 0;
  bool primaryAlive = false;
};

// Reference counting shared by the three kinds.
template <typename Interface>
class Counted : public Interface {
 public:
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = refs_.load();
    do {
      if (left == 0) return 0;  // more releases than references: ignored
    } while (!refs_.compare_exchange_weak(left, left - 1));
    if (left == 1) delete this;
    return left - 1;
  }

 protected:
  Counted() { ObjectMade(); }
  virtual ~Counted() { ObjectGone(); }

 private:
  std::atomic<ULONG> refs_{1};
};

class Clipper final : public Counted<IDirectDrawClipper> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  HRESULT STDMETHODCALLTYPE GetHWnd(HWND* window) override;
  HRESULT STDMETHODCALLTYPE SetHWnd(DWORD flags, HWND window) override;

  HWND Window() const { return window_.load(); }

 private:
  std::atomic<HWND> window_{nullptr};
};

class Surface final : public Counted<IDirectDrawSurface7> {
 public:
  // A primary surface (no pixels) or an off-screen one of width x height.
  // Null when the pixels cannot be had.
  static Surface* Make(std::shared_ptr<DisplayState> display, bool primary, DWORD caps, int width, int height);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  HRESULT STDMETHODCALLTYPE Blt(LPRECT destRect, LPDIRECTDRAWSURFACE7 source, LPRECT sourceRect, DWORD flags,
                                LPDDBLTFX effects) override;
  HRESULT STDMETHODCALLTYPE GetDC(HDC* dc) override;
  HRESULT STDMETHODCALLTYPE GetSurfaceDesc(LPDDSURFACEDESC2 desc) override;
  HRESULT STDMETHODCALLTYPE IsLost() override;
  HRESULT STDMETHODCALLTYPE ReleaseDC(HDC dc) override;
  HRESULT STDMETHODCALLTYPE Restore() override;
  HRESULT STDMETHODCALLTYPE SetClipper(LPDIRECTDRAWCLIPPER clipper) override;

  // The test API: the surface is lost, or no longer.
  void Lose() { lost_.store(true); }
  void Found() { lost_.store(false); }

 private:
  Surface(std::shared_ptr<DisplayState> display, bool primary, DWORD caps, int width, int height);
  ~Surface() override;

  // The window the primary surface shows through (the clipper's, else the
  // cooperative-level window); null when there is none.
  HWND ShownWindow();
  // A memory device context over the pixels of an off-screen surface, with
  // the bitmap to delete after it.
  bool MakeMemoryDc(HDC* dc, HBITMAP* bitmap);

  std::shared_ptr<DisplayState> display_;
  const bool primary_;
  const DWORD caps_;
  const int width_;
  const int height_;
  std::vector<uint32_t> pixels_;
  std::atomic<bool> lost_{false};
  std::mutex mutex_;  // guards what follows
  Clipper* clipper_ = nullptr;
  HDC dc_ = nullptr;           // the device context handed out, if any
  HBITMAP dcBitmap_ = nullptr;  // off-screen: the bitmap behind it
  HWND dcWindow_ = nullptr;     // primary: the window it draws into
};

class DirectDraw final : public Counted<IDirectDraw7> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  HRESULT STDMETHODCALLTYPE CreateClipper(DWORD flags, LPDIRECTDRAWCLIPPER* clipper, IUnknown* outer) override;
  HRESULT STDMETHODCALLTYPE CreateSurface(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE7* surface,
                                          IUnknown* outer) override;
  HRESULT STDMETHODCALLTYPE FlipToGDISurface() override;
  HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE WaitForVerticalBlank(DWORD flags, HANDLE event) override;

 private:
  std::shared_ptr<DisplayState> display_ = std::make_shared<DisplayState>();
};

// Every live surface, for the test API's surface loss.
void RegisterSurface(Surface* surface);
void UnregisterSurface(Surface* surface);
void LoseEverySurface();

// QueryInterface of an object that answers IUnknown and one interface.
template <typename Interface>
HRESULT AnswerInterface(Interface* self, REFIID riid, const IID& own, void** object) {
  if (!object) return E_POINTER;
  if (riid != IID_IUnknown && riid != own) {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  self->AddRef();
  *object = self;
  return S_OK;
}

}  // namespace winport::ddraw
