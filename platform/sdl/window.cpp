// The SDL backend's windows: one SDL window per visible top-level window,
// brought in line with the window manager's state, the frames shown in
// them, and the window manager's side of SDL's window events.
#include "sdl/sdl_backend.h"
#include "win32/internal.h"

#include <algorithm>

namespace winport {

HWND SdlBackend::FindHwnd(Uint32 windowId) {
  for (auto& [h, w] : windows_)
    if (w->window && SDL_GetWindowID(w->window) == windowId) return h;
  return nullptr;
}

void SdlBackend::Destroy(SdlWindow& w) {
  if (w.texture) SDL_DestroyTexture(w.texture);
  if (w.renderer) SDL_DestroyRenderer(w.renderer);
  if (w.window) SDL_DestroyWindow(w.window);
  w = SdlWindow{};
}

// Brings the SDL window in line with the window manager's state.
void SdlBackend::Apply(HWND hwnd) {
  WindowSnapshot s = GetWindowSnapshot(hwnd);
  auto it = windows_.find(hwnd);
  if (!s.exists) {
    if (it != windows_.end()) {
      Destroy(*it->second);
      windows_.erase(it);
    }
    return;
  }
  if (it == windows_.end()) it = windows_.emplace(hwnd, std::make_unique<SdlWindow>()).first;
  SdlWindow& w = *it->second;
  const int cw = std::max<int>(1, s.client.right - s.client.left);
  const int ch = std::max<int>(1, s.client.bottom - s.client.top);
  const bool caption = (s.style & WS_CAPTION) == WS_CAPTION;
  DisplayModeInfo mode;
  {
    std::lock_guard<std::mutex> lock(lock_);
    mode = mode_;
  }
  const bool fullscreen = !caption && s.client.left <= 0 && s.client.top <= 0 && s.client.right >= mode.width &&
                          s.client.bottom >= mode.height;
  if (!w.window) {
    if (!s.visible) return;  // made when first shown
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
    if (!caption) flags |= SDL_WINDOW_BORDERLESS;
    w.window = SDL_CreateWindow(ToUtf8(s.title).c_str(), s.client.left, s.client.top, cw, ch, flags);
    if (!w.window) {
      TellPlayer(std::string("SDL_CreateWindow: ") + SDL_GetError() + "\n");
      return;
    }
    w.bordered = caption;
    w.x = s.client.left;
    w.y = s.client.top;
    w.w = cw;
    w.h = ch;
    w.title = ToUtf8(s.title);
  }
  std::string title = ToUtf8(s.title);
  if (title != w.title) {
    SDL_SetWindowTitle(w.window, title.c_str());
    w.title = title;
  }
  if (fullscreen != w.fullscreen) {
    Uint32 flag = 0;
    if (fullscreen) {
      // Placed on the primary display first: without a window manager
      // the window keeps its place and size when it turns full screen.
      SDL_SetWindowBordered(w.window, SDL_FALSE);
      w.bordered = false;
      SDL_SetWindowPosition(w.window, 0, 0);
      SDL_SetWindowSize(w.window, mode.width, mode.height);
      if (mode == desktop_) {
        flag = SDL_WINDOW_FULLSCREEN_DESKTOP;
      } else {
        SDL_DisplayMode dm{};
        dm.w = mode.width;
        dm.h = mode.height;
        SDL_DisplayMode closest;
        if (SDL_GetClosestDisplayMode(0, &dm, &closest)) SDL_SetWindowDisplayMode(w.window, &closest);
        flag = SDL_WINDOW_FULLSCREEN;
      }
    }
    SDL_SetWindowFullscreen(w.window, flag);
    w.fullscreen = fullscreen;
    w.x = w.y = INT32_MIN;
    w.w = w.h = -1;
  }
  if (!fullscreen) {
    if (caption != w.bordered) {
      SDL_SetWindowBordered(w.window, caption ? SDL_TRUE : SDL_FALSE);
      w.bordered = caption;
    }
    if (cw != w.w || ch != w.h) {
      SDL_SetWindowSize(w.window, cw, ch);
      w.w = cw;
      w.h = ch;
    }
    if (s.client.left != w.x || s.client.top != w.y) {
      SDL_SetWindowPosition(w.window, s.client.left, s.client.top);
      w.x = s.client.left;
      w.y = s.client.top;
    }
  }
  if (s.topmost != w.topmost) {
    SDL_SetWindowAlwaysOnTop(w.window, s.topmost ? SDL_TRUE : SDL_FALSE);
    w.topmost = s.topmost;
  }
  if (s.visible != w.shown) {
    if (s.visible) SDL_ShowWindow(w.window);
    else SDL_HideWindow(w.window);
    w.shown = s.visible;
  }
  if (s.visible && s.minimized != w.minimized) {
    if (s.minimized) SDL_MinimizeWindow(w.window);
    else SDL_RestoreWindow(w.window);
    w.minimized = s.minimized;
  }
}

void SdlBackend::ShowFrames() {
  std::vector<HWND> dirty;
  {
    std::lock_guard<std::mutex> lock(lock_);
    for (auto& [h, f] : frames_)
      if (f.dirty) dirty.push_back(h);
  }
  for (HWND h : dirty) ShowFrame(h, true);
}

void SdlBackend::ShowFrame(HWND hwnd, bool upload) {
  auto it = windows_.find(hwnd);
  if (it == windows_.end() || !it->second->window) return;
  SdlWindow& w = *it->second;
  if (!w.renderer) {
    w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_ACCELERATED);
    if (!w.renderer) w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
    if (!w.renderer) return;
  }
  if (upload) {
    std::lock_guard<std::mutex> lock(lock_);
    PendingFrame& f = frames_[hwnd];
    if (!w.texture || w.textureW != f.width || w.textureH != f.height) {
      if (w.texture) SDL_DestroyTexture(w.texture);
      w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, f.width,
                                    f.height);
      w.textureW = f.width;
      w.textureH = f.height;
      // A new texture takes the whole frame.
      f.dirtyTop = 0;
      f.dirtyBottom = f.height;
    }
    // Only the rows that changed since the last upload go up.
    const int top = std::clamp(f.dirtyTop, 0, f.height), bottom = std::clamp(f.dirtyBottom, top, f.height);
    if (w.texture && top < bottom) {
      const SDL_Rect rows{0, top, f.width, bottom - top};
      SDL_UpdateTexture(w.texture, &rows, f.pixels.data() + static_cast<size_t>(top) * f.width, f.width * 4);
    }
    f.dirty = false;
    w.hasFrame = w.texture != nullptr;
  }
  if (!w.hasFrame) return;
  SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
  SDL_RenderClear(w.renderer);
  SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
  SDL_RenderPresent(w.renderer);
}

void SdlBackend::HandleWindowEvent(const SDL_WindowEvent& ev) {
  HWND h = FindHwnd(ev.windowID);
  if (!h) return;
  switch (ev.event) {
    case SDL_WINDOWEVENT_CLOSE: InputClose(h); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: InputFocus(h, true); break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      keyboard_.Forget();
      InputFocus(h, false);
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      windows_[h]->minimized = true;
      InputMinimized(h, true);
      break;
    case SDL_WINDOWEVENT_RESTORED:
      windows_[h]->minimized = false;
      InputMinimized(h, false);
      break;
    case SDL_WINDOWEVENT_EXPOSED: ShowFrame(h, false); break;
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
      SdlWindow& w = *windows_[h];
      if (w.fullscreen) break;
      int x, y, cw, ch;
      SDL_GetWindowPosition(w.window, &x, &y);
      SDL_GetWindowSize(w.window, &cw, &ch);
      w.x = x;
      w.y = y;
      w.w = cw;
      w.h = ch;
      InputClientMoved(h, x, y, cw, ch);
      ShowFrame(h, false);
      break;
    }
  }
}

}  // namespace winport
