// The SDL2 backend: a real window per visible top-level window, events
// turned into window messages, desktop modes, cursor, message boxes and the
// presentation of frames (see sdl_backend.h for its parts and threads). A
// request of another process to bring a window forward arrives as a queued
// request too: the window is restored (when minimised) and raised by the
// video thread.
#include "sdl/sdl_backend.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "win32/internal.h"

namespace winport {
namespace {

int NormalisedBpp(Uint32 format) {
  int bpp = SDL_BITSPERPIXEL(format);
  // A 24-bit colour format stored in 32-bit pixels is what Windows reports
  // as 32 bits per pixel.
  if (bpp == 24 && SDL_BYTESPERPIXEL(format) == 4) return 32;
  return bpp;
}

}  // namespace

bool SdlBackend::Start(std::string* error) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  // A drag that leaves the window keeps the mouse (Windows' capture).
  SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error) *error = SDL_GetError();
    return false;
  }
  // When no display server answers, SDL falls back on its own to a video
  // driver that shows nothing ("offscreen", "dummy"): a game would then run
  // unseen and never end. Such a driver serves only when asked for by name.
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!(asked && *asked) && driver &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    if (error) {
      *error = std::string("no display server answered (SDL could only start its \"") + driver +
               "\" video driver, which shows nothing)";
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  // SDL starts with text input on: an input method would then take keys
  // for its composition, and the game reads keys, never SDL's text.
  SDL_StopTextInput();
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

// The display server the windows are on (the X display or the Wayland
// socket SDL uses).
std::string SdlBackend::DesktopName() {
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  std::string d = driver ? driver : "";
  if (d == "wayland") return "wayland:" + std::string(wl && *wl ? wl : "wayland-0");
  if (d == "x11" && x && *x) return "x11:" + std::string(x);
  return d.empty() ? std::string() : "sdl:" + d;
}

void SdlBackend::ApplyDisplayMode(const DisplayModeInfo* mode) {
  {
    std::lock_guard<std::mutex> lock(lock_);
    mode_ = mode ? *mode : desktop_;
  }
  Run([this] {
    for (auto& [h, w] : windows_) Apply(h);
  });
}

void SdlBackend::WindowCreated(HWND hwnd) {
  Run([this, hwnd] { Apply(hwnd); });
}
void SdlBackend::WindowDestroyed(HWND hwnd) {
  Run([this, hwnd] {
    auto it = windows_.find(hwnd);
    if (it == windows_.end()) return;
    Destroy(*it->second);
    windows_.erase(it);
    std::lock_guard<std::mutex> lock(lock_);
    frames_.erase(hwnd);
  });
}
void SdlBackend::WindowChanged(HWND hwnd) {
  Run([this, hwnd] { Apply(hwnd); });
}
void SdlBackend::WindowRaised(HWND hwnd) {
  Run([this, hwnd] {
    auto it = windows_.find(hwnd);
    if (it != windows_.end() && it->second->window) SDL_RaiseWindow(it->second->window);
  });
}

void SdlBackend::PumpEvents() {
  if (!IsEventThread()) return;
  wakePending_ = false;
  RunQueued();
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) Handle(ev);
  RunQueued();
  ShowFrames();
}

void SdlBackend::WaitEvents(int ms) {
  if (!IsEventThread()) return;
  SDL_WaitEventTimeout(nullptr, ms);
}

void SdlBackend::Wake() {
  if (wakePending_.exchange(true)) return;
  SDL_Event ev{};
  ev.type = wakeEvent_;
  SDL_PushEvent(&ev);
}

void SdlBackend::ForgetInput() {
  Run([this] { keyboard_.Forget(); });
}

void SdlBackend::CursorVisible(bool visible) {
  Run([visible] { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); });
}

void SdlBackend::CursorMoved(int x, int y) {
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

void SdlBackend::CursorClipped(const RECT* clip) {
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

int SdlBackend::MessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type) {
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

void SdlBackend::Present(HWND hwnd, const void* pixels, int width, int height, int pitch) {
  PresentRows(hwnd, pixels, width, height, pitch, 0, height);
}

void SdlBackend::PresentRows(HWND hwnd, const void* pixels, int width, int height, int pitch, int top, int bottom) {
  {
    std::lock_guard<std::mutex> lock(lock_);
    PendingFrame& f = frames_[hwnd];
    // A frame of another size is taken whole.
    if (f.width != width || f.height != height || f.pixels.size() != static_cast<size_t>(width) * height) {
      f.pixels.resize(static_cast<size_t>(width) * height);
      f.width = width;
      f.height = height;
      f.dirty = false;
      top = 0;
      bottom = height;
    }
    const auto* src = static_cast<const uint8_t*>(pixels);
    for (int y = top; y < bottom; ++y)
      std::memcpy(&f.pixels[static_cast<size_t>(y) * width], src + static_cast<size_t>(y) * pitch,
                  static_cast<size_t>(width) * 4);
    f.dirtyTop = f.dirty ? std::min(f.dirtyTop, top) : top;
    f.dirtyBottom = f.dirty ? std::max(f.dirtyBottom, bottom) : bottom;
    f.dirty = true;
  }
  if (IsEventThread()) ShowFrames();
  else Wake();
}

void SdlBackend::Run(std::function<void()> f) {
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

void SdlBackend::RunQueued() {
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

std::unique_ptr<Backend> CreateSdlBackend(std::string* error) {
  auto b = std::make_unique<SdlBackend>();
  if (!b->Start(error)) return nullptr;
  return b;
}

}  // namespace winport
