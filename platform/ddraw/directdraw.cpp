// The DirectDraw object: cooperative level, surfaces, clippers and the
// vertical-blank wait.
#include <new>

#include "ddraw/objects.h"
#include "winport/sync.h"
#include "winport/timer.h"
#include "winport/user.h"

namespace winport::ddraw {
namespace {

constexpr int kMaxSurfaceSize = 16384;

// The display refreshes at 60 Hz on the platform clock: blank k begins at
// millisecond k * 1000 / 60.
constexpr DWORD kRefreshRate = 60;

DWORD NextBlankAfter(DWORD now) {
  // Blank starts are whole milliseconds (truncated): the next one is the
  // first strictly after `now`.
  uint64_t k = uint64_t(now) * kRefreshRate / 1000 + 1;
  while (k * 1000 / kRefreshRate <= now) ++k;
  return DWORD(k * 1000 / kRefreshRate);
}

}  // namespace

HRESULT DirectDraw::QueryInterface(REFIID riid, void** object) {
  return AnswerInterface(static_cast<IDirectDraw7*>(this), riid, IID_IDirectDraw7, object);
}

HRESULT DirectDraw::SetCooperativeLevel(HWND window, DWORD flags) {
  const HRESULT injected = CallResult("SetCooperativeLevel");
  if (FAILED(injected)) return injected;
  const bool normal = flags & DDSCL_NORMAL;
  const bool exclusive = flags & DDSCL_EXCLUSIVE;
  const bool fullScreen = flags & DDSCL_FULLSCREEN;
  // Exactly one of the normal and the exclusive level; exclusive goes with
  // full screen and with a window to take the display for.
  if (normal == exclusive || exclusive != fullScreen) return DDERR_INVALIDPARAMS;
  if (exclusive && window == nullptr) return DDERR_NOHWND;
  if (window != nullptr && !IsWindow(window)) return DDERR_INVALIDPARAMS;
  std::lock_guard lock(display_->mutex);
  display_->window = window;
  display_->level = flags;
  return DD_OK;
}

HRESULT DirectDraw::CreateSurface(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE7* surface, IUnknown* outer) {
  const HRESULT injected = CallResult("CreateSurface");
  if (FAILED(injected)) return injected;
  if (!desc || !surface || outer) return DDERR_INVALIDPARAMS;
  *surface = nullptr;
  if (desc->dwSize != sizeof(DDSURFACEDESC2) || !(desc->dwFlags & DDSD_CAPS)) return DDERR_INVALIDPARAMS;
  const DWORD caps = desc->ddsCaps.dwCaps;
  const bool sized = desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT);
  std::lock_guard lock(display_->mutex);
  if (display_->level == 0) return DDERR_NOCOOPERATIVELEVELSET;

  Surface* made = nullptr;
  if (caps & DDSCAPS_PRIMARYSURFACE) {
    // The screen has the display's size; only one primary surface at a time.
    if (sized) return DDERR_INVALIDPARAMS;
    if (display_->primaryAlive) return DDERR_PRIMARYSURFACEALREADYEXISTS;
    made = Surface::Make(display_, true, caps, 0, 0);
    if (made) display_->primaryAlive = true;
  } else if (caps & DDSCAPS_OFFSCREENPLAIN) {
    if ((desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT)) return DDERR_INVALIDPARAMS;
    if (desc->dwWidth == 0 || desc->dwHeight == 0 || desc->dwWidth > kMaxSurfaceSize ||
        desc->dwHeight > kMaxSurfaceSize)
      return DDERR_INVALIDPARAMS;
    made = Surface::Make(display_, false, caps, int(desc->dwWidth), int(desc->dwHeight));
  } else {
    // Flipping chains, textures and overlays are not part of this subset.
    return DDERR_UNSUPPORTED;
  }
  if (!made) return DDERR_OUTOFMEMORY;
  *surface = made;
  return DD_OK;
}

HRESULT DirectDraw::CreateClipper(DWORD flags, LPDIRECTDRAWCLIPPER* clipper, IUnknown* outer) {
  const HRESULT injected = CallResult("CreateClipper");
  if (FAILED(injected)) return injected;
  if (!clipper || outer || flags != 0) return DDERR_INVALIDPARAMS;
  *clipper = new (std::nothrow) Clipper;
  return *clipper ? DD_OK : DDERR_OUTOFMEMORY;
}

// There is no flipping chain: the surface GDI draws on is always the one
// shown.
HRESULT DirectDraw::FlipToGDISurface() { return DD_OK; }

HRESULT DirectDraw::WaitForVerticalBlank(DWORD flags, HANDLE) {
  const HRESULT injected = CallResult("WaitForVerticalBlank");
  if (FAILED(injected)) return injected;
  if (flags == DDWAITVB_BLOCKBEGINEVENT) return DDERR_UNSUPPORTED;
  if (flags != DDWAITVB_BLOCKBEGIN && flags != DDWAITVB_BLOCKEND) return DDERR_INVALIDPARAMS;
  // Sleep follows the platform clock: on the virtual clock the wait moves
  // it to the blank at once.
  const DWORD now = timeGetTime();
  Sleep(NextBlankAfter(now) - now);
  return DD_OK;
}

}  // namespace winport::ddraw

using namespace winport::ddraw;

HRESULT WINAPI DirectDrawCreateEx(GUID* guid, LPVOID* object, REFIID iid, IUnknown* outer) {
  const HRESULT injected = CallResult("DirectDrawCreateEx");
  if (object) *object = nullptr;
  if (FAILED(injected)) return injected;
  if (!object || guid || outer || iid != IID_IDirectDraw7) return DDERR_INVALIDPARAMS;
  auto* made = new (std::nothrow) DirectDraw;
  if (!made) return DDERR_OUTOFMEMORY;
  *object = static_cast<IDirectDraw7*>(made);
  return DD_OK;
}
