#pragma once
// The streaming output buffer: a three-second ring of sixteen segments in a
// DirectSound secondary buffer that always plays looping. A refill thread,
// woken at every segment boundary, decodes the next segment while the
// others play, loops the stream for repeating sounds, pads with silence
// after the end and stops the buffer once the last sound data has played.
#include <atomic>

#include <dsound.h>

#include "SoundBuffer.h"
#include "SoundStream.h"
#include "velmoria/Services.h"

class DirectSoundBuffer : public ISoundBuffer {
 public:
  static constexpr uint32_t kSegments = 16;
  // Played segments refilled together.
  static constexpr uint32_t kRefillBatch = 4;

  DirectSoundBuffer(IDirectSound8* device, ISoundStream* stream) : device_(device), stream_(stream) {}
  ~DirectSoundBuffer() override;
  DirectSoundBuffer(const DirectSoundBuffer&) = delete;
  DirectSoundBuffer& operator=(const DirectSoundBuffer&) = delete;

  int Create(const WAVEFORMATEX* format, uint32_t size, bool clear, int reserved) override;
  int SetFormat(const WAVEFORMATEX* format) override;
  int GetFormat(WAVEFORMATEX* out) override;
  int SetFrequency(uint32_t frequency) override;
  int GetFrequency(uint32_t* out) override;
  int Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* size1, void** part2, uint32_t* size2) override;
  int Unlock(void* part1, uint32_t size1, void* part2, uint32_t size2) override;
  int Play(bool loop) override;
  int Stop() override;
  int Restore() override;
  int GetStatus() override;
  int SetCurrentPosition(uint32_t position) override;
  int GetCurrentPosition(uint32_t* play, uint32_t* write) override;
  int SetVolume(int percent) override;
  int GetVolume(int* percent) override;
  int SetPan(int pan) override;
  int GetPan(int* out) override;

  uint32_t RingSize() const { return ringSize_; }
  uint32_t SegmentSize() const { return segmentSize_; }
  IDirectSoundBuffer* DirectBuffer() const { return dsBuffer_; }
  // Segments the refill thread has seen played since the last Play (for
  // diagnostics and tests that wait for the thread).
  uint32_t SegmentsAccounted() const { return segmentsAccounted_.load(); }

 private:
  static DWORD WINAPI RefillThreadProc(LPVOID self);
  void RefillLoop();
  // One notification's work: every segment the play cursor has left since
  // the last one is accounted for and refilled.
  void OnSegmentsPlayed();
  bool FillSegment();
  void SignalRefillQuit();
  // 0 joined, 1 the wait failed or ran out, 2 called on the refill thread.
  int StopRefillThread();
  // Releases what Create made (thread, events, notify interface, buffer).
  void Teardown();
  // The segment the play cursor is in, a cursor on the ring's last byte
  // counting as having left it.
  uint32_t CursorSegment(uint32_t play) const;

  IDirectSoundBuffer* dsBuffer_ = nullptr;
  IDirectSound8* device_;
  RecursiveLock lock_;
  uint32_t ringSize_ = 0;
  uint32_t segmentSize_ = 0;
  HANDLE notifyEvent_ = nullptr;
  HANDLE quitEvent_ = nullptr;
  std::atomic<DWORD> threadId_{static_cast<DWORD>(-1)};
  HANDLE threadHandle_ = nullptr;
  ISoundStream* stream_;
  uint32_t writeOffset_ = 0;
  uint32_t streamPos_ = 0;
  uint32_t loopStart_ = 0;
  uint32_t loopEnd_ = 0;
  uint32_t totalSize_ = 0;
  int32_t loopCount_ = 0;
  int32_t pendingSegments_ = 0;
  uint8_t silence_ = 0;
  // The segment the play cursor was in when the ring was last accounted.
  uint32_t cursorSegment_ = 0;
  // Segments played since they were last filled.
  uint32_t unfilledSegments_ = 0;
  // A volume set before the DirectSound buffer exists, applied by Create.
  std::atomic<uint32_t> segmentsAccounted_{0};
  bool volumeKept_ = false;
  int32_t keptMillibels_ = 0;
};
