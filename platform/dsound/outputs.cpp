// The process's audio output: SDL2 audio, the null device or the test API's
// manual device (winport/test_audio.h). One output is open while at least
// one DirectSound device exists.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <string>
#include <thread>

#include "backend/backend.h"
#include "dsound/internal.h"
#include "win32/internal.h"
#include "win32/kernel/clock_schedule.h"
#include "winport/test_audio.h"

namespace winport::dsound {
namespace {

class Output {
 public:
  virtual ~Output() = default;
  virtual const char* Name() const = 0;
  // Brings the output up to date with the clock (null device).
  virtual void Sync() {}
};

// SDL2 audio: the device's callback pulls the mix.
class SdlOutput final : public Output {
 public:
  // Null (with the reason) when SDL audio cannot start.
  static std::unique_ptr<SdlOutput> Open(std::string* why) {
    if (ShouldFail("SDL_OpenAudioDevice")) {
      *why = "the audio device could not be opened";
      return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      *why = SDL_GetError();
      return nullptr;
    }
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(kOutputRate);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SdlOutput::Callback;
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (id == 0) {
      *why = SDL_GetError();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return nullptr;
    }
    auto out = std::unique_ptr<SdlOutput>(new SdlOutput(id));
    SDL_PauseAudioDevice(id, 0);
    return out;
  }
  ~SdlOutput() override {
    // Waits for a running callback (which takes only the mixer lock).
    SDL_CloseAudioDevice(id_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  const char* Name() const override { return "sdl"; }

 private:
  explicit SdlOutput(SDL_AudioDeviceID id) : id_(id) {}
  static void Callback(void*, Uint8* stream, int length) {
    MixerRender(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(length / 4));
  }
  SDL_AudioDeviceID id_;
};

// No sound card: consumes 44100 frames per second of the platform clock,
// from every DirectSound call (OutputSync) and, on the real clock, from its
// own thread (every few ms). On the virtual clock it catches up at every
// move of the clock instead (a clock listener), before any wait the move
// makes due is let go: where a sound ends on the virtual clock is then
// fixed. More than a second behind (a jump of the virtual clock), the rest
// is skipped without mixing: cursors and notifications still move. A
// switch between the real and the virtual clock counts as no time: the
// real clock counts from the host's start and the virtual one from where a
// test set it, so their difference means nothing (taken as time, it would
// make where sounds end depend on how long the host has been up).
class NullOutput final : public Output {
 public:
  NullOutput() : virtual_(ClockIsVirtual()), lastMs_(ClockNow()), thread_([this] { Run(); }) {}
  ~NullOutput() override {
    {
      std::lock_guard<std::mutex> lock(stopLock_);
      stop_ = true;
    }
    stopCv_.notify_all();
    thread_.join();
  }
  const char* Name() const override { return "null"; }
  void Sync() override {
    std::lock_guard<std::mutex> lock(syncLock_);
    const bool isVirtual = ClockIsVirtual();
    const DWORD now = ClockNow();
    // A switch between these two reads leaves `now` on either clock: the
    // next call, which sees the switch, counts from there.
    if (ClockIsVirtual() != isVirtual) return;
    if (isVirtual != virtual_) {
      // The clock was switched: counting starts again at the new time.
      virtual_ = isVirtual;
      lastMs_ = now;
      return;
    }
    DWORD elapsed = now - lastMs_;
    lastMs_ = now;
    if (elapsed >= 0x80000000u) elapsed = 0;  // the clock was set back
    totalMs_ += elapsed;
    uint64_t target = totalMs_ * kOutputRate / 1000;
    uint64_t due = target - framesDone_;
    framesDone_ = target;
    while (due > kOutputRate) {
      uint64_t skip = std::min<uint64_t>(due - kOutputRate, 0x40000000u);
      MixerRender(nullptr, static_cast<uint32_t>(skip));
      due -= skip;
    }
    scratch_.resize(static_cast<size_t>(due) * 2);
    if (due > 0) MixerRender(scratch_.data(), static_cast<uint32_t>(due));
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(stopLock_);
    while (!stop_) {
      if (!ClockIsVirtual()) {
        lock.unlock();
        Sync();
        lock.lock();
      }
      stopCv_.wait_for(lock, std::chrono::milliseconds(5), [this] { return stop_; });
    }
  }
  std::mutex syncLock_;
  bool virtual_;   // the clock lastMs_ was read on
  DWORD lastMs_;
  uint64_t totalMs_ = 0;
  uint64_t framesDone_ = 0;
  std::vector<int16_t> scratch_;
  std::mutex stopLock_;
  std::condition_variable stopCv_;
  bool stop_ = false;
  std::thread thread_;
};

class ManualOutput final : public Output {
 public:
  const char* Name() const override { return "manual"; }
};

std::mutex g_outputLock;
std::unique_ptr<Output> g_output;
int g_devices = 0;
bool g_manual = false;
std::vector<int16_t> g_captured;
std::atomic<bool> g_toldSilent{false};

void TellSilentOnce(const std::string& why) {
  if (g_toldSilent.exchange(true)) return;
  std::string text = "Sound: no audio device (" + why + "); the game runs silently.\n";
  TellPlayer(text);
}

// Opens the output for the current choice (g_outputLock held).
void OpenOutput() {
  if (g_manual) {
    g_output = std::make_unique<ManualOutput>();
    return;
  }
  std::string why;
  if (std::string(GetBackend().Name()) == "headless") {
    why = "headless backend";
  } else if (auto sdl = SdlOutput::Open(&why)) {
    g_output = std::move(sdl);
    return;
  }
  TellSilentOnce(why);
  g_output = std::make_unique<NullOutput>();
}

}  // namespace

void OutputAddDevice() {
  std::lock_guard<std::mutex> lock(g_outputLock);
  if (g_devices++ == 0) OpenOutput();
  ClockSetChangeListener(kClockListenerAudio, &OutputSync);
}

void OutputRemoveDevice() {
  std::unique_ptr<Output> closing;
  {
    std::lock_guard<std::mutex> lock(g_outputLock);
    if (--g_devices == 0) closing = std::move(g_output);
  }
  // Closed outside the lock: its thread or callback may be rendering.
}

void OutputSync() {
  DWORD lastError = GetLastError();  // rendering sets events; the caller's error stays
  {
    std::lock_guard<std::mutex> lock(g_outputLock);
    if (g_output) g_output->Sync();
  }
  SetLastError(lastError);
}

}  // namespace winport::dsound

using namespace winport::dsound;

void WinportTestAudioSetManual(bool manual) {
  std::unique_ptr<Output> closing;
  std::lock_guard<std::mutex> lock(g_outputLock);
  g_captured.clear();
  if (g_manual == manual) return;
  g_manual = manual;
  if (g_devices > 0) {
    closing = std::move(g_output);
    OpenOutput();
  }
}

const char* WinportTestAudioDeviceName() {
  std::lock_guard<std::mutex> lock(g_outputLock);
  return g_output ? g_output->Name() : "none";
}

void WinportTestAudioAdvance(DWORD frames) {
  DWORD lastError = GetLastError();
  std::lock_guard<std::mutex> lock(g_outputLock);
  if (!g_output || !g_manual) return;
  size_t at = g_captured.size();
  g_captured.resize(at + static_cast<size_t>(frames) * 2);
  MixerRender(g_captured.data() + at, frames);
  SetLastError(lastError);
}

std::vector<int16_t> WinportTestAudioCaptured() {
  std::lock_guard<std::mutex> lock(g_outputLock);
  return g_captured;
}

void WinportTestAudioClearCaptured() {
  std::lock_guard<std::mutex> lock(g_outputLock);
  g_captured.clear();
}
