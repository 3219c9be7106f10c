#pragma once
// A stream of known samples with injectable faults, and a DirectSound device
// on the platform's manual audio output.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <dsound.h>
#include <winport/test_audio.h>
#include <winport/test_core.h>

#include "DirectSoundBuffer.h"
#include "SoundStream.h"

namespace soundtest {

// The 16-bit sample at index n (interleaved) of every fake stream.
inline int16_t SampleAt(uint32_t n) { return static_cast<int16_t>(static_cast<int32_t>((n * 37u) % 30000u) - 15000); }
// Its bytes for 8-bit streams.
inline uint8_t ByteAt(uint32_t n) { return static_cast<uint8_t>(n * 7u + 1u); }

class FakeStream : public ISoundStream {
 public:
  enum class Fault { None, ZeroEarly, ErrorEarly, Overlong };

  FakeStream(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t bytes)
      : total_(bytes), deliver_(bytes) {
    format_.wFormatTag = WAVE_FORMAT_PCM;
    format_.nChannels = channels;
    format_.nSamplesPerSec = rate;
    format_.wBitsPerSample = bits;
    format_.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    format_.nAvgBytesPerSec = rate * format_.nBlockAlign;
  }

  // The stream announces its size but ends (as `fault` says) after `bytes`.
  void EndEarly(uint32_t bytes, Fault fault) {
    deliver_ = bytes;
    fault_ = fault;
  }
  void SetFault(Fault fault) { fault_ = fault; }

  // The next Read waits until Release.
  void ArmGate() {
    std::lock_guard<std::mutex> hold(mutex_);
    armed_ = true;
  }
  bool WaitBlocked() {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, std::chrono::seconds(30), [this] { return blocked_; });
  }
  void Release() {
    std::lock_guard<std::mutex> hold(mutex_);
    armed_ = false;
    changed_.notify_all();
  }
  // True when a reader kept asking for data the stream said it did not have.
  bool Spun() const { return spun_; }

  bool Open(const WCHAR*) override { return true; }
  bool Close() override { return true; }
  bool SetPosition(uint32_t ms) override {
    if (ms >= GetLength()) return false;
    pos_ = 0;
    return true;
  }
  uint32_t GetPosition() override { return static_cast<uint32_t>(uint64_t(pos_) * 1000 / format_.nAvgBytesPerSec); }
  uint32_t Read(void* buffer, uint32_t bytes) override {
    {
      std::unique_lock<std::mutex> hold(mutex_);
      if (armed_) {
        blocked_ = true;
        changed_.notify_all();
        changed_.wait_for(hold, std::chrono::seconds(30), [this] { return !armed_; });
        blocked_ = false;
      }
    }
    const uint32_t end = deliver_;
    if (pos_ >= end && pos_ < total_) {
      // Data the stream announced but does not have.
      if (++emptyReads_ > 10000) spun_ = true;
      if (spun_) return Produce(buffer, std::min(bytes, total_ - pos_));
      return fault_ == Fault::ErrorEarly ? 0xFFFFFFFFu : 0;
    }
    const uint32_t n = std::min(bytes, end - std::min(pos_, end));
    Produce(buffer, n);
    if (fault_ == Fault::Overlong && n > 0) return n + 64;
    return n;
  }
  uint32_t GetSize() override { return total_; }
  uint32_t GetLength() override { return static_cast<uint32_t>(uint64_t(total_) * 1000 / format_.nAvgBytesPerSec); }
  const WAVEFORMATEX* GetFormat() override { return &format_; }
  const WCHAR* GetName() override { return u"fake"; }

 private:
  uint32_t Produce(void* buffer, uint32_t n) {
    auto* out = static_cast<uint8_t*>(buffer);
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t k = pos_ + i;
      if (format_.wBitsPerSample == 8) {
        out[i] = ByteAt(k);
      } else {
        const uint16_t s = static_cast<uint16_t>(SampleAt(k / 2));
        out[i] = (k % 2 == 0) ? (s & 0xFF) : (s >> 8);
      }
    }
    pos_ += n;
    return n;
  }

  WAVEFORMATEX format_{};
  uint32_t total_;
  uint32_t deliver_;
  uint32_t pos_ = 0;
  Fault fault_ = Fault::None;
  uint32_t emptyReads_ = 0;
  std::atomic<bool> spun_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool armed_ = false;
  bool blocked_ = false;
};

// Waits (in real time, bounded) until `done` holds.
inline bool WaitFor(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(30)) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class ManualDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WinportTestReset();
    WinportTestAudioSetManual(true);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &DefWindowProcW;
    windowClass.lpszClassName = u"CorvaneTestWindow";
    RegisterClassExW(&windowClass);
    window_ = CreateWindowExW(0, u"CorvaneTestWindow", u"sound", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    ASSERT_EQ(DirectSoundCreate8(nullptr, &device_, nullptr), DS_OK);
    ASSERT_EQ(device_->SetCooperativeLevel(window_, DSSCL_PRIORITY), DS_OK);
    WinportTestAudioClearCaptured();
  }
  void TearDown() override {
    if (device_ != nullptr) device_->Release();
    if (window_ != nullptr) DestroyWindow(window_);
    WinportTestAudioSetManual(false);
  }

  // Plays `segments` segments of a 44100 Hz buffer, one at a time, waiting
  // after each until the refill thread has seen it.
  void PlaySegments(DirectSoundBuffer& buffer, uint32_t segments, uint32_t blockAlign = 4) {
    for (uint32_t i = 0; i < segments; ++i) {
      const uint32_t before = buffer.SegmentsAccounted();
      WinportTestAudioAdvance(buffer.SegmentSize() / blockAlign);
      ASSERT_TRUE(WaitFor([&] { return buffer.SegmentsAccounted() > before || buffer.GetStatus() != 2; }))
          << "segment " << i;
    }
  }

  HWND window_ = nullptr;
  IDirectSound8* device_ = nullptr;
};

}  // namespace soundtest
