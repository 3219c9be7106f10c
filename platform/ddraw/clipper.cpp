// Clippers: the window a surface's blits are cut to.
#include "ddraw/objects.h"
#include "winport/user.h"

namespace winport::ddraw {

HRESULT Clipper::QueryInterface(REFIID riid, void** object) {
  return AnswerInterface(static_cast<IDirectDrawClipper*>(this), riid, IID_IDirectDrawClipper, object);
}

HRESULT Clipper::GetHWnd(HWND* window) {
  if (!window) return DDERR_INVALIDPARAMS;
  *window = window_.load();
  return DD_OK;
}

HRESULT Clipper::SetHWnd(DWORD flags, HWND window) {
  if (flags != 0 || (window != nullptr && !IsWindow(window))) return DDERR_INVALIDPARAMS;
  window_.store(window);
  return DD_OK;
}

}  // namespace winport::ddraw
