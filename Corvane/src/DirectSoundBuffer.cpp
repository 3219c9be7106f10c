#include "DirectSoundBuffer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// How long the destructor waits for the refill thread, in real time on
// either clock. The thread ends as soon as it sees the quit event (set
// before the join), and nothing it does from then on needs the clock; the
// bound only keeps a thread that cannot end from hanging the caller.
constexpr auto kJoinBound = std::chrono::seconds(10);

// What bounds the join. Real clock: the thread's end, or 10 s of real time.
// A test's virtual clock: the same; the join polls instead of blocking in a
// platform wait, so a caller that takes part in the run counts as running
// throughout and the clock stands still: the join ends at the virtual time
// it began, however fast the machine, and a thread that cannot end never
// makes the clock jump. Only a thread that has not ended 10 s of real time
// after being told to quit, one that cannot end, is given up; its buffer
// is then left open, not freed under it.

bool JoinThread(HANDLE thread) {
  const auto until = std::chrono::steady_clock::now() + kJoinBound;
  for (;;) {
    const DWORD result = WaitForSingleObject(thread, 0);
    if (result == WAIT_OBJECT_0) return true;
    if (result != WAIT_TIMEOUT || std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

int ResultOf(HRESULT hr) { return FAILED(hr) ? 1 : 0; }

}  // namespace

// The destructor must not run on the refill thread (the manager destroys
// buffers on the scripter thread only).
DirectSoundBuffer::~DirectSoundBuffer() { Teardown(); }

void DirectSoundBuffer::Teardown() {
  IDirectSoundBuffer* buffer;
  {
    // From here a refill thread that wakes ends at once.
    ScopedRecursiveLock guard(&lock_);
    buffer = dsBuffer_;
    dsBuffer_ = nullptr;
  }
  const int joined = StopRefillThread();
  if (joined == 1) {
    // The thread did not end in time: what it may still use is left in
    // place rather than freed under it.
    OutputDebugStringW(u"Sound: the refill thread did not end; its buffer is left open\n");
    return;
  }
  if (quitEvent_ != nullptr) CloseHandle(quitEvent_);
  if (notifyEvent_ != nullptr) CloseHandle(notifyEvent_);
  quitEvent_ = notifyEvent_ = nullptr;
  if (buffer != nullptr) {
    buffer->Stop();
    buffer->Release();
  }
  ringSize_ = segmentSize_ = 0;
}

void DirectSoundBuffer::SignalRefillQuit() {
  ScopedRecursiveLock guard(&lock_);
  if (quitEvent_ != nullptr) SetEvent(quitEvent_);
}

int DirectSoundBuffer::StopRefillThread() {
  if (threadHandle_ == nullptr) return 0;
  SignalRefillQuit();
  if (threadId_.load() == GetCurrentThreadId()) return 2;
  HANDLE thread = threadHandle_;
  threadHandle_ = nullptr;
  threadId_.store(static_cast<DWORD>(-1));
  if (!JoinThread(thread)) {
    threadHandle_ = thread;
    return 1;
  }
  CloseHandle(thread);
  return 0;
}

uint32_t DirectSoundBuffer::CursorSegment(uint32_t play) const {
  if (segmentSize_ == 0) return 0;
  return ((play + 1) / segmentSize_) % kSegments;
}

int DirectSoundBuffer::Create(const WAVEFORMATEX* format, uint32_t size, bool clear, int reserved) {
  if (device_ == nullptr || format == nullptr) return 1;
  if (dsBuffer_ != nullptr) return 0;
  WAVEFORMATEXTENSIBLE output{};
  output.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  output.Format.nChannels = format->nChannels;
  output.Format.nSamplesPerSec = format->nSamplesPerSec;
  output.Format.nAvgBytesPerSec = format->nAvgBytesPerSec;
  output.Format.nBlockAlign = format->nBlockAlign;
  output.Format.wBitsPerSample = format->wBitsPerSample;
  output.Format.cbSize = 22;
  output.Samples.wValidBitsPerSample = format->wBitsPerSample;
  output.dwChannelMask = 3;
  output.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
  if (format->nBlockAlign == 0) return 1;
  silence_ = format->wBitsPerSample == 8 ? 0x80 : 0;

  const uint32_t align = format->nBlockAlign;
  uint32_t segment = static_cast<uint32_t>(static_cast<uint64_t>(format->nSamplesPerSec) * 3 * align / 16);
  segment = (segment + align - 1) / align * align;
  if (segment == 0) return 1;
  const uint32_t ring = kSegments * segment;

  DSBUFFERDESC desc{};
  desc.dwSize = sizeof(DSBUFFERDESC);
  desc.dwFlags = DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_CTRLVOLUME | DSBCAPS_LOCSOFTWARE;
  desc.dwBufferBytes = ring;
  desc.lpwfxFormat = &output.Format;
  IDirectSoundBuffer* buffer = nullptr;
  if (FAILED(device_->CreateSoundBuffer(&desc, &buffer, nullptr)) || buffer == nullptr) return 1;
  dsBuffer_ = buffer;
  ringSize_ = ring;
  segmentSize_ = segment;

  // Every failure from here gives back what was made, so a later play can
  // try again from a clean state.
  auto fail = [this](int result) {
    Teardown();
    return result;
  };
  IDirectSoundNotify* notify = nullptr;
  if (FAILED(buffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify))) || notify == nullptr) {
    return fail(1);
  }
  notifyEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  quitEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (notifyEvent_ == nullptr || quitEvent_ == nullptr) {
    notify->Release();
    return fail(1);
  }
  DSBPOSITIONNOTIFY positions[kSegments];
  for (uint32_t i = 0; i < kSegments; ++i) {
    positions[i].dwOffset = i + 1 < kSegments ? (i + 1) * segment : kSegments * segment - 1;
    positions[i].hEventNotify = notifyEvent_;
  }
  const HRESULT hr = notify->SetNotificationPositions(kSegments, positions);
  notify->Release();
  if (FAILED(hr)) return fail(1);

  if (clear) {
    void* part1 = nullptr;
    void* part2 = nullptr;
    DWORD size1 = 0;
    DWORD size2 = 0;
    if (FAILED(buffer->Lock(0, ring, &part1, &size1, &part2, &size2, 0))) return fail(4);
    std::memset(part1, 0, size1);
    if (part2 != nullptr) std::memset(part2, 0, size2);
    if (FAILED(buffer->Unlock(part1, size1, part2, size2))) return fail(5);
  }

  DWORD id = 0;
  threadHandle_ = CreateThread(nullptr, 0, &DirectSoundBuffer::RefillThreadProc, this, 0, &id);
  if (threadHandle_ == nullptr) return fail(1);
  threadId_.store(id);

  if (stream_ != nullptr) {
    ScopedRecursiveLock guard(&lock_);
    void* part1 = nullptr;
    void* part2 = nullptr;
    DWORD size1 = 0;
    DWORD size2 = 0;
    if (FAILED(buffer->Lock(0, ring, &part1, &size1, &part2, &size2, 0))) {
      guard.Release();
      return fail(4);
    }
    const uint32_t got = stream_->Read(part1, size1);
    // A short read leaves silence, not stale memory, behind it.
    const uint32_t kept = got == 0xFFFFFFFFu ? 0 : std::min(got, static_cast<uint32_t>(size1));
    std::memset(static_cast<uint8_t*>(part1) + kept, silence_, size1 - kept);
    if (FAILED(buffer->Unlock(part1, size1, part2, size2))) {
      guard.Release();
      return fail(5);
    }
  }
  // A volume set before the buffer existed.
  if (volumeKept_) buffer->SetVolume(keptMillibels_);
  return 0;
}

int DirectSoundBuffer::Play(bool loop) {
  if (dsBuffer_ == nullptr) return 2;
  dsBuffer_->Stop();
  ScopedRecursiveLock guard(&lock_);
  if (dsBuffer_ == nullptr) return 2;
  // A boundary passed before the stop must not count against the new start.
  if (notifyEvent_ != nullptr) ResetEvent(notifyEvent_);
  dsBuffer_->SetCurrentPosition(0);
  if (stream_ != nullptr) stream_->SetPosition(0);
  writeOffset_ = 0;
  streamPos_ = 0;
  totalSize_ = stream_ != nullptr ? stream_->GetSize() : 0;
  loopStart_ = 0;
  loopEnd_ = totalSize_;
  loopCount_ = loop ? -1 : 0;
  pendingSegments_ = 0;
  cursorSegment_ = 0;
  unfilledSegments_ = 0;
  segmentsAccounted_ = 0;
  for (uint32_t i = 0; i + 1 < kSegments; ++i) FillSegment();
  const HRESULT hr = dsBuffer_->Play(0, 0, DSBPLAY_LOOPING);
  if (hr == DSERR_BUFFERLOST) return 3;
  return ResultOf(hr);
}

DWORD WINAPI DirectSoundBuffer::RefillThreadProc(LPVOID self) {
  auto* buffer = static_cast<DirectSoundBuffer*>(self);
  buffer->threadId_.store(GetCurrentThreadId());
  buffer->RefillLoop();
  return 0;
}

void DirectSoundBuffer::RefillLoop() {
  const HANDLE events[2] = {notifyEvent_, quitEvent_};
  for (;;) {
    // No time-out: on either clock the wait ends at the next segment
    // boundary or at the quit event, set before every join. On the real
    // clock the output plays the boundaries as real time passes; on a
    // test's virtual clock this thread (made by CreateThread) takes part in
    // the run and counts as blocked here, and the null output sets the
    // boundaries' events at the move of the clock that plays them, before
    // any wait the move makes due is let go.
    const DWORD woke = WaitForMultipleObjects(2, events, FALSE, INFINITE);
    if (woke != WAIT_OBJECT_0) return;
    ScopedRecursiveLock guard(&lock_);
    if (dsBuffer_ == nullptr) return;
    OnSegmentsPlayed();
  }
}

void DirectSoundBuffer::OnSegmentsPlayed() {
  DWORD play = 0;
  if (FAILED(dsBuffer_->GetCurrentPosition(&play, nullptr))) return;
  // One wake-up may stand for several boundaries (the event keeps no count),
  // or for none (a boundary of a play that was restarted since): the cursor
  // says how many segments have finished.
  const uint32_t now = CursorSegment(play);
  const uint32_t passed = (now + kSegments - cursorSegment_) % kSegments;
  cursorSegment_ = now;
  for (uint32_t i = 0; i < passed; ++i) {
    if (pendingSegments_ > 0) --pendingSegments_;
    if (pendingSegments_ == 0 && loopCount_ == 0 && streamPos_ >= totalSize_) {
      // The last segment with sound has played.
      dsBuffer_->Stop();
      segmentsAccounted_ += passed - i;
      return;
    }
    if (unfilledSegments_ < kSegments - 1) ++unfilledSegments_;
    ++segmentsAccounted_;
  }
  // Played segments are refilled a few at a time: decoding in longer runs
  // costs less than waking the decoder for every segment, and more than two
  // seconds of sound stay queued.
  if (unfilledSegments_ < kRefillBatch) return;
  for (; unfilledSegments_ > 0; --unfilledSegments_) {
    if (pendingSegments_ < static_cast<int32_t>(kSegments - 1)) FillSegment();
  }
}

bool DirectSoundBuffer::FillSegment() {
  void* part1 = nullptr;
  void* part2 = nullptr;
  DWORD size1 = 0;
  DWORD size2 = 0;
  if (FAILED(dsBuffer_->Lock(writeOffset_, segmentSize_, &part1, &size1, &part2, &size2, 0))) return false;
  if (size1 + size2 != segmentSize_) {
    dsBuffer_->Unlock(part1, size1, part2, size2);
    return false;
  }
  // A segment never wraps (the ring is whole segments), but the two parts
  // are served all the same.
  auto at = [&](uint32_t offset) -> uint8_t* {
    return offset < size1 ? static_cast<uint8_t*>(part1) + offset : static_cast<uint8_t*>(part2) + (offset - size1);
  };
  auto contiguous = [&](uint32_t offset) -> uint32_t { return offset < size1 ? size1 - offset : segmentSize_ - offset; };

  uint32_t filled = 0;
  while (filled < segmentSize_) {
    if (loopCount_ != 0 && (streamPos_ == loopEnd_ || streamPos_ == totalSize_)) {
      if (loopStart_ >= loopEnd_) {
        if (loopCount_ > 0) loopCount_ = 0;
        else break;
      }
      if (!stream_->SetPosition(0)) break;
      streamPos_ = loopStart_;
      if (loopCount_ > 0) --loopCount_;
    }
    const uint32_t end = loopCount_ != 0 ? loopEnd_ : totalSize_;
    if (streamPos_ >= end) break;
    const uint32_t chunk = std::min({end - streamPos_, segmentSize_ - filled, contiguous(filled)});
    if (chunk == 0) break;
    const uint32_t got = stream_->Read(at(filled), chunk);
    if (got == 0 || got == 0xFFFFFFFFu) {
      // The decoder has nothing more (or failed) before the size it
      // announced: its data ends here, for this play and every loop.
      totalSize_ = loopEnd_ = streamPos_;
      if (loopCount_ == 0 || streamPos_ == loopStart_) break;
      continue;
    }
    const uint32_t taken = std::min(got, chunk);
    filled += taken;
    streamPos_ += taken;
  }
  if (filled > 0) ++pendingSegments_;
  for (uint32_t offset = filled; offset < segmentSize_;) {
    const uint32_t n = contiguous(offset);
    std::memset(at(offset), silence_, n);
    offset += n;
  }
  writeOffset_ += segmentSize_;
  if (writeOffset_ >= ringSize_) writeOffset_ -= ringSize_;
  return SUCCEEDED(dsBuffer_->Unlock(part1, size1, part2, size2));
}

int DirectSoundBuffer::SetFormat(const WAVEFORMATEX* format) {
  if (dsBuffer_ == nullptr) return 2;
  return ResultOf(dsBuffer_->SetFormat(format));
}

int DirectSoundBuffer::GetFormat(WAVEFORMATEX* out) {
  if (dsBuffer_ == nullptr) return 2;
  return ResultOf(dsBuffer_->GetFormat(out, sizeof(WAVEFORMATEX), nullptr));
}

int DirectSoundBuffer::SetFrequency(uint32_t frequency) {
  if (dsBuffer_ == nullptr) return 2;
  return ResultOf(dsBuffer_->SetFrequency(frequency));
}

int DirectSoundBuffer::GetFrequency(uint32_t* out) {
  if (dsBuffer_ == nullptr) return 2;
  return ResultOf(dsBuffer_->GetFrequency(out));
}

int DirectSoundBuffer::Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* size1, void** part2,
                            uint32_t* size2) {
  if (dsBuffer_ == nullptr) return 2;
  HRESULT hr = dsBuffer_->Lock(offset, bytes, part1, size1, part2, size2, 0);
  if (hr == DSERR_BUFFERLOST) {
    dsBuffer_->Restore();
    hr = dsBuffer_->Lock(offset, bytes, part1, size1, part2, size2, 0);
  }
  return ResultOf(hr);
}

int DirectSoundBuffer::Unlock(void* part1, uint32_t size1, void* part2, uint32_t size2) {
  if (dsBuffer_ == nullptr) return 2;
  return ResultOf(dsBuffer_->Unlock(part1, size1, part2, size2));
}

int DirectSoundBuffer::Stop() {
  ScopedRecursiveLock guard(&lock_);
  if (dsBuffer_ == nullptr) return 2;
  return ResultOf(dsBuffer_->Stop());
}

int DirectSoundBuffer::Restore() {
  if (dsBuffer_ == nullptr) return 2;
  return ResultOf(dsBuffer_->Restore());
}

int DirectSoundBuffer::GetStatus() {
  ScopedRecursiveLock guard(&lock_);
  if (dsBuffer_ == nullptr) return -1;
  DWORD status = 0;
  if (FAILED(dsBuffer_->GetStatus(&status))) return 1;
  if (status & DSBSTATUS_BUFFERLOST) return 0;
  if (status & DSBSTATUS_PLAYING) return 2;
  return 1;
}

int DirectSoundBuffer::SetCurrentPosition(uint32_t position) {
  if (dsBuffer_ == nullptr) return 2;
  return ResultOf(dsBuffer_->SetCurrentPosition(position));
}

int DirectSoundBuffer::GetCurrentPosition(uint32_t* play, uint32_t* write) {
  if (dsBuffer_ == nullptr) return 2;
  return ResultOf(dsBuffer_->GetCurrentPosition(play, write));
}

int DirectSoundBuffer::SetVolume(int percent) {
  const int32_t millibels = PercentToMillibels(percent);
  ScopedRecursiveLock guard(&lock_);
  // Kept for a buffer made later (the first play).
  volumeKept_ = true;
  keptMillibels_ = millibels;
  if (dsBuffer_ == nullptr) return 2;
  return ResultOf(dsBuffer_->SetVolume(millibels));
}

int DirectSoundBuffer::GetVolume(int* percent) {
  LONG millibels = 0;
  {
    ScopedRecursiveLock guard(&lock_);
    if (dsBuffer_ == nullptr) {
      if (!volumeKept_) return 2;
      millibels = keptMillibels_;
    } else if (FAILED(dsBuffer_->GetVolume(&millibels))) {
      return 1;
    }
  }
  *percent = MillibelsToPercent(millibels);
  return 0;
}

int DirectSoundBuffer::SetPan(int pan) {
  if (dsBuffer_ == nullptr) return 2;
  return ResultOf(dsBuffer_->SetPan(pan));
}

int DirectSoundBuffer::GetPan(int* out) {
  if (dsBuffer_ == nullptr) return 2;
  LONG pan = 0;
  const int result = ResultOf(dsBuffer_->GetPan(&pan));
  if (result == 0) *out = pan;
  return result;
}
