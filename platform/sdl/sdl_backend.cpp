// The SDL2 backend: a real window per visible top-level window, events
// turned into window messages, desktop modes, cursor, message boxes and the
// presentation of frames.
//
// SDL's video functions run on one thread, the thread that started SDL (the
// first user of the window manager, normally the main thread): window
// changes, cursor changes and frames requested from other threads are
// queued and carried out by that thread's next event pump (inside
// GetMessageW / PeekMessageW), which a queued request wakes. A request of
// another process to bring a window forward arrives the same way: the
// window is restored (when minimised) and raised by that thread.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "backend/backend.h"
#include "win32/internal.h"

namespace winport {
namespace {

int VirtualKeyOf(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return 'A' + (k - SDLK_a);
  if (k >= SDLK_0 && k <= SDLK_9) return '0' + (k - SDLK_0);
  if (k >= SDLK_F1 && k <= SDLK_F12) return VK_F1 + (k - SDLK_F1);
  switch (k) {
    case SDLK_RETURN: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_PRINTSCREEN: return VK_SNAPSHOT;
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_KP_1: return VK_NUMPAD1;
    case SDLK_KP_2: return VK_NUMPAD2;
    case SDLK_KP_3: return VK_NUMPAD3;
    case SDLK_KP_4: return VK_NUMPAD4;
    case SDLK_KP_5: return VK_NUMPAD5;
    case SDLK_KP_6: return VK_NUMPAD6;
    case SDLK_KP_7: return VK_NUMPAD7;
    case SDLK_KP_8: return VK_NUMPAD8;
    case SDLK_KP_9: return VK_NUMPAD9;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_PERIOD: return VK_DECIMAL;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDLK_SCROLLLOCK: return VK_SCROLL;
    case SDLK_SEMICOLON: return VK_OEM_1;
    case SDLK_EQUALS: return VK_OEM_PLUS;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    case SDLK_SLASH: return VK_OEM_2;
    case SDLK_BACKQUOTE: return VK_OEM_3;
    case SDLK_LEFTBRACKET: return VK_OEM_4;
    case SDLK_BACKSLASH: return VK_OEM_5;
    case SDLK_RIGHTBRACKET: return VK_OEM_6;
    case SDLK_QUOTE: return VK_OEM_7;
    case SDLK_LGUI: return VK_LWIN;
    case SDLK_RGUI: return VK_RWIN;
    case SDLK_APPLICATION: return VK_APPS;
  }
  return 0;
}

int ButtonOf(Uint8 b) {
  switch (b) {
    case SDL_BUTTON_LEFT: return VK_LBUTTON;
    case SDL_BUTTON_RIGHT: return VK_RBUTTON;
    case SDL_BUTTON_MIDDLE: return VK_MBUTTON;
    case SDL_BUTTON_X1: return VK_XBUTTON1;
    case SDL_BUTTON_X2: return VK_XBUTTON2;
  }
  return 0;
}

int NormalisedBpp(Uint32 format) {
  int bpp = SDL_BITSPERPIXEL(format);
  // A 24-bit colour format stored in 32-bit pixels is what Windows reports
  // as 32 bits per pixel.
  if (bpp == 24 && SDL_BYTESPERPIXEL(format) == 4) return 32;
  return bpp;
}

struct SdlWindow {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int textureW = 0, textureH = 0;
  // The last state applied, to skip redundant calls.
  bool shown = false, minimized = false, bordered = true, fullscreen = false, topmost = false;
  int x = INT32_MIN, y = INT32_MIN, w = -1, h = -1;
  std::string title;
  bool hasFrame = false;
};

struct PendingFrame {
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  bool dirty = false;
};

class SdlBackend final : public Backend {
 public:
  bool Start() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    wakeEvent_ = SDL_RegisterEvents(1);
    videoThread_ = GetCurrentThreadId();
    SDL_DisplayMode dm;
    if (SDL_GetDesktopDisplayMode(0, &dm) == 0) {
      desktop_ = DisplayModeInfo{dm.w, dm.h, NormalisedBpp(dm.format)};
    } else {
      desktop_ = DisplayModeInfo{1920, 1080, 32};
    }
    mode_ = desktop_;
    int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; ++i) {
      if (SDL_GetDisplayMode(0, i, &dm) != 0) continue;
      DisplayModeInfo m{dm.w, dm.h, NormalisedBpp(dm.format)};
      bool seen = false;
      for (auto& e : modes_) seen = seen || e == m;
      if (!seen) modes_.push_back(m);
    }
    return true;
  }

  const char* Name() const override { return "sdl"; }

  // The display server the windows are on (the X display or the Wayland
  // socket SDL uses).
  std::string DesktopName() override {
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    std::string d = driver ? driver : "";
    if (d == "wayland") return "wayland:" + std::string(wl && *wl ? wl : "wayland-0");
    if (d == "x11" && x && *x) return "x11:" + std::string(x);
    return d.empty() ? std::string() : "sdl:" + d;
  }
  DisplayModeInfo DesktopMode() override { return desktop_; }
  std::vector<DisplayModeInfo> Modes() override { return modes_; }

  void ApplyDisplayMode(const DisplayModeInfo* mode) override {
    {
      std::lock_guard<std::mutex> lock(lock_);
      mode_ = mode ? *mode : desktop_;
    }
    Run([this] {
      for (auto& [h, w] : windows_) Apply(h);
    });
  }

  void WindowCreated(HWND hwnd) override {
    Run([this, hwnd] { Apply(hwnd); });
  }
  void WindowDestroyed(HWND hwnd) override {
    Run([this, hwnd] {
      auto it = windows_.find(hwnd);
      if (it == windows_.end()) return;
      Destroy(*it->second);
      windows_.erase(it);
      std::lock_guard<std::mutex> lock(lock_);
      frames_.erase(hwnd);
    });
  }
  void WindowChanged(HWND hwnd) override {
    Run([this, hwnd] { Apply(hwnd); });
  }
  void WindowRaised(HWND hwnd) override {
    Run([this, hwnd] {
      auto it = windows_.find(hwnd);
      if (it != windows_.end() && it->second->window) SDL_RaiseWindow(it->second->window);
    });
  }

  bool IsEventThread() override { return GetCurrentThreadId() == videoThread_; }

  void PumpEvents() override {
    if (!IsEventThread()) return;
    wakePending_ = false;
    RunQueued();
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) Handle(ev);
    RunQueued();
    ShowFrames();
  }

  void WaitEvents(int ms) override {
    if (!IsEventThread()) return;
    SDL_WaitEventTimeout(nullptr, ms);
  }

  void Wake() override {
    if (wakePending_.exchange(true)) return;
    SDL_Event ev{};
    ev.type = wakeEvent_;
    SDL_PushEvent(&ev);
  }

  void CursorVisible(bool visible) override {
    Run([visible] { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); });
  }

  void CursorMoved(int x, int y) override {
    Run([this, x, y] {
      POINT p{x, y};
      HWND h = WindowAtPoint(p);
      auto it = h ? windows_.find(h) : windows_.end();
      if (it != windows_.end() && it->second->window) {
        WindowSnapshot s = GetWindowSnapshot(h);
        SDL_WarpMouseInWindow(it->second->window, x - s.client.left, y - s.client.top);
      } else {
        SDL_WarpMouseGlobal(x, y);
      }
    });
  }

  void CursorClipped(const RECT* clip) override {
    std::optional<RECT> r;
    if (clip) r = *clip;
    Run([this, r] {
      for (auto& [h, w] : windows_) {
        if (!w->window) continue;
        if (!r) {
          SDL_SetWindowMouseRect(w->window, nullptr);
          continue;
        }
        WindowSnapshot s = GetWindowSnapshot(h);
        RECT inter;
        if (!IntersectRect(&inter, &*r, &s.client)) {
          SDL_SetWindowMouseRect(w->window, nullptr);
          continue;
        }
        SDL_Rect sr{inter.left - s.client.left, inter.top - s.client.top, inter.right - inter.left,
                    inter.bottom - inter.top};
        SDL_SetWindowMouseRect(w->window, &sr);
      }
    });
  }

  int MessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type) override {
    static const char* const kLabels[] = {"", "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"};
    std::vector<int> ids = MessageBoxButtons(type);
    int def = DefaultMessageBoxAnswer(type);
    std::vector<SDL_MessageBoxButtonData> buttons;
    for (int id : ids) {
      SDL_MessageBoxButtonData b{};
      b.buttonid = id;
      b.text = kLabels[id];
      if (id == def) b.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
      if (id == IDCANCEL || (id == IDNO && ids.size() == 2) || ids.size() == 1)
        b.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
      buttons.push_back(b);
    }
    std::string t = ToUtf8(text), c = ToUtf8(caption);
    SDL_MessageBoxData data{};
    UINT icon = type & MB_ICONMASK;
    data.flags = icon == MB_ICONHAND ? SDL_MESSAGEBOX_ERROR
                 : icon == MB_ICONEXCLAMATION ? SDL_MESSAGEBOX_WARNING
                                              : SDL_MESSAGEBOX_INFORMATION;
    if (IsEventThread() && owner) {
      auto it = windows_.find(owner);
      if (it != windows_.end()) data.window = it->second->window;
    }
    data.title = c.c_str();
    data.message = t.c_str();
    data.numbuttons = static_cast<int>(buttons.size());
    data.buttons = buttons.data();
    int chosen = 0;
    if (SDL_ShowMessageBox(&data, &chosen) != 0 || chosen <= 0) {
      std::string line = "[MessageBox] " + c + ": " + t + "\n";
      std::fwrite(line.data(), 1, line.size(), stderr);
      return chosen > 0 ? chosen : (SDL_GetError()[0] ? def : IDCANCEL);
    }
    return chosen;
  }

  void Present(HWND hwnd, const void* pixels, int width, int height, int pitch) override {
    {
      std::lock_guard<std::mutex> lock(lock_);
      PendingFrame& f = frames_[hwnd];
      f.pixels.resize(static_cast<size_t>(width) * height);
      const auto* src = static_cast<const uint8_t*>(pixels);
      for (int y = 0; y < height; ++y)
        std::memcpy(&f.pixels[static_cast<size_t>(y) * width], src + static_cast<size_t>(y) * pitch,
                    static_cast<size_t>(width) * 4);
      f.width = width;
      f.height = height;
      f.dirty = true;
    }
    if (IsEventThread()) ShowFrames();
    else Wake();
  }

 private:
  void Run(std::function<void()> f) {
    if (IsEventThread()) {
      f();
      return;
    }
    {
      std::lock_guard<std::mutex> lock(lock_);
      ops_.push_back(std::move(f));
    }
    Wake();
  }

  void RunQueued() {
    for (;;) {
      std::deque<std::function<void()>> ops;
      {
        std::lock_guard<std::mutex> lock(lock_);
        ops.swap(ops_);
      }
      if (ops.empty()) return;
      for (auto& f : ops) f();
    }
  }

  HWND FindHwnd(Uint32 windowId) {
    for (auto& [h, w] : windows_)
      if (w->window && SDL_GetWindowID(w->window) == windowId) return h;
    return nullptr;
  }

  void Destroy(SdlWindow& w) {
    if (w.texture) SDL_DestroyTexture(w.texture);
    if (w.renderer) SDL_DestroyRenderer(w.renderer);
    if (w.window) SDL_DestroyWindow(w.window);
    w = SdlWindow{};
  }

  // Brings the SDL window in line with the window manager's state.
  void Apply(HWND hwnd) {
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
        OutputDebugStringA((std::string("SDL_CreateWindow: ") + SDL_GetError() + "\n").c_str());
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

  void ShowFrames() {
    std::vector<HWND> dirty;
    {
      std::lock_guard<std::mutex> lock(lock_);
      for (auto& [h, f] : frames_)
        if (f.dirty) dirty.push_back(h);
    }
    for (HWND h : dirty) ShowFrame(h, true);
  }

  void ShowFrame(HWND hwnd, bool upload) {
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
      }
      if (w.texture) SDL_UpdateTexture(w.texture, nullptr, f.pixels.data(), f.width * 4);
      f.dirty = false;
      w.hasFrame = w.texture != nullptr;
    }
    if (!w.hasFrame) return;
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);
    SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
    SDL_RenderPresent(w.renderer);

  }

  void Handle(const SDL_Event& ev) {
    switch (ev.type) {
      case SDL_WINDOWEVENT: {
        HWND h = FindHwnd(ev.window.windowID);
        if (!h) return;
        switch (ev.window.event) {
          case SDL_WINDOWEVENT_CLOSE: InputClose(h); break;
          case SDL_WINDOWEVENT_FOCUS_GAINED: InputFocus(h, true); break;
          case SDL_WINDOWEVENT_FOCUS_LOST: InputFocus(h, false); break;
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
        break;
      }
      case SDL_MOUSEMOTION: {
        if (HWND h = FindHwnd(ev.motion.windowID)) InputMouseMove(h, ev.motion.x, ev.motion.y);
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        HWND h = FindHwnd(ev.button.windowID);
        int b = ButtonOf(ev.button.button);
        if (h && b) InputMouseButton(h, b, ev.type == SDL_MOUSEBUTTONDOWN, ev.button.x, ev.button.y);
        break;
      }
      case SDL_MOUSEWHEEL: {
        HWND h = FindHwnd(ev.wheel.windowID);
        if (!h) break;
        int notches = ev.wheel.y;
        if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
        if (notches == 0) break;
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        InputMouseWheel(h, notches * WHEEL_DELTA, x, y);
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        HWND h = FindHwnd(ev.key.windowID);
        int vk = VirtualKeyOf(ev.key.keysym.sym);
        if (h && vk) InputKey(h, vk, ev.type == SDL_KEYDOWN, ev.key.repeat != 0);
        break;
      }
      default:
        break;  // SDL_QUIT is not a window message: closing is WM_CLOSE's business
    }
  }

  DWORD videoThread_ = 0;
  Uint32 wakeEvent_ = 0;
  std::atomic<bool> wakePending_{false};
  DisplayModeInfo desktop_;
  DisplayModeInfo mode_;
  std::vector<DisplayModeInfo> modes_;
  std::mutex lock_;  // ops_, frames_, mode_
  std::deque<std::function<void()>> ops_;
  std::map<HWND, PendingFrame> frames_;
  std::map<HWND, std::unique_ptr<SdlWindow>> windows_;  // video thread only
};

}  // namespace

std::unique_ptr<Backend> CreateSdlBackend() {
  auto b = std::make_unique<SdlBackend>();
  if (!b->Start()) return nullptr;
  return b;
}

}  // namespace winport
