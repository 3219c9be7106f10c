// Sound module benchmarks.
//
// EightOggStreams: eight Ogg Vorbis sounds playing at once through their
// streaming buffers on the platform's manual audio device (refill threads,
// decoding, mixing), against decoding the same files with vorbisfile alone
// in the same run. Counters:
//   ratio_vs_vorbisfile  process CPU time per second of playback, ours over
//                        vorbisfile's (goal <= 1.3)
//   kib_per_sound        heap held per playing sound (ring, file, decoder)
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <dsound.h>
#include <vorbis/vorbisfile.h>
#include <winport/test_audio.h>
#include <winport/test_core.h>

#include "DirectSoundBuffer.h"
#include "SoundData.h"
#include "VorbisStream.h"

namespace {

constexpr int kSounds = 8;
constexpr uint32_t kSeconds = 6;

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

const std::vector<soundtest::Bytes>& Files() {
  static const std::vector<soundtest::Bytes> files = [] {
    std::vector<soundtest::Bytes> out;
    for (int i = 0; i < kSounds; ++i) {
      out.push_back(soundtest::EncodeVorbis(soundtest::Sine(2, 44100, 44100 * kSeconds, 220.0 + 55 * i), 2, 44100));
    }
    return out;
  }();
  return files;
}

// The same files decoded by vorbisfile alone, looping as the sounds do.
struct Reference {
  struct Decoder {
    bool open = true;
    MemoryFile reader;
    OggVorbis_File vf;
  };
  std::vector<std::unique_ptr<Decoder>> decoders;
  std::vector<char> pcm = std::vector<char>(4096);

  bool Start() {
    for (const soundtest::Bytes& file : Files()) {
      auto d = std::make_unique<Decoder>();
      d->reader = MemoryFile{file.data(), static_cast<uint32_t>(file.size()), 0, &d->open};
      const ov_callbacks callbacks{MemoryRead, MemorySeek, MemoryClose, MemoryTell};
      if (ov_open_callbacks(&d->reader, &d->vf, nullptr, 0, callbacks) < 0) return false;
      decoders.push_back(std::move(d));
    }
    return true;
  }
  // Decodes `steps` pieces of `bytes` of PCM from every file, one piece of
  // each file in turn, as eight sounds playing at once are decoded.
  void Decode(uint32_t steps, uint64_t bytes) {
    for (uint32_t step = 0; step < steps; ++step) {
      for (auto& d : decoders) {
        uint64_t wanted = bytes;
        int link = 0;
        while (wanted > 0) {
          const long got =
              ov_read(&d->vf, pcm.data(), static_cast<int>(std::min<uint64_t>(wanted, pcm.size())), 0, 2, 1, &link);
          if (got == 0) ov_pcm_seek(&d->vf, 0);
          if (got <= 0) continue;
          wanted -= static_cast<uint64_t>(got);
        }
        benchmark::DoNotOptimize(pcm.data());
      }
    }
  }
  ~Reference() {
    for (auto& d : decoders) ov_clear(&d->vf);
  }
};

struct Playback {
  HWND window = nullptr;
  IDirectSound8* device = nullptr;
  std::vector<std::unique_ptr<VorbisStream>> streams;
  std::vector<std::unique_ptr<DirectSoundBuffer>> buffers;
  // Frames the device had played when each sound started, and since.
  std::vector<uint64_t> startFrame;
  uint64_t frames = 0;
  uint32_t segmentFrames = 0;

  // The sounds start an eighth of a segment apart, as sounds of a game do,
  // so that their refills do not all fall at the same moment.
  bool Start() {
    WinportTestAudioSetManual(true);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &DefWindowProcW;
    windowClass.lpszClassName = u"SoundBenchmark";
    RegisterClassExW(&windowClass);
    window = CreateWindowExW(0, u"SoundBenchmark", u"", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                             nullptr, nullptr);
    if (window == nullptr || FAILED(DirectSoundCreate8(nullptr, &device, nullptr)) ||
        FAILED(device->SetCooperativeLevel(window, DSSCL_PRIORITY))) {
      return false;
    }
    for (const soundtest::Bytes& file : Files()) {
      auto stream = std::make_unique<VorbisStream>();
      if (!stream->OpenData(u"bench.ogg", file)) return false;
      auto buffer = std::make_unique<DirectSoundBuffer>(device, stream.get());
      if (buffer->Create(stream->GetFormat(), stream->GetSize(), false, 0) != 0) return false;
      streams.push_back(std::move(stream));
      buffers.push_back(std::move(buffer));
    }
    segmentFrames = buffers[0]->SegmentSize() / 4;
    for (auto& buffer : buffers) {
      if (buffer->Play(true) != 0) return false;
      startFrame.push_back(frames);
      Advance(segmentFrames / kSounds);
    }
    return true;
  }

  // Plays `frames` more, then waits until every refill thread has seen the
  // segment boundaries its sound passed.
  void Advance(uint32_t count) {
    WinportTestAudioAdvance(count);
    frames += count;
    WinportTestAudioClearCaptured();
    for (size_t k = 0; k < startFrame.size(); ++k) {
      const uint64_t expected = (frames - startFrame[k]) / segmentFrames;
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (buffers[k]->SegmentsAccounted() < expected && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }

  // Plays `segments` segments in steps of an eighth of one.
  void Play(uint32_t segments) {
    for (uint32_t i = 0; i < segments * kSounds; ++i) Advance(segmentFrames / kSounds);
  }

  ~Playback() {
    buffers.clear();
    streams.clear();
    if (device != nullptr) device->Release();
    if (window != nullptr) DestroyWindow(window);
    WinportTestAudioSetManual(false);
  }
};

void EightOggStreams(benchmark::State& state) {
  Files();
  const size_t heapBefore = mallinfo2().uordblks;
  auto playback = std::make_unique<Playback>();
  if (!playback->Start()) {
    state.SkipWithError("no audio device");
    return;
  }
  const size_t heapPlaying = mallinfo2().uordblks;
  Reference vorbisfile;
  if (!vorbisfile.Start()) {
    state.SkipWithError("vorbisfile refused the files");
    return;
  }
  // Each iteration: eleven segments (about two seconds) of playback, and
  // the same PCM decoded by vorbisfile alone, segment by segment.
  constexpr uint32_t kSteps = 11;
  const uint64_t segmentBytes = static_cast<uint64_t>(playback->segmentFrames / kSounds * kSounds) * 4;
  double ours = 0;
  double reference = 0;
  for (auto _ : state) {
    const double t0 = ProcessCpuSeconds();
    vorbisfile.Decode(kSteps, segmentBytes);
    const double t1 = ProcessCpuSeconds();
    playback->Play(kSteps);
    const double t2 = ProcessCpuSeconds();
    reference += t1 - t0;
    ours += t2 - t1;
  }
  state.counters["ratio_vs_vorbisfile"] = reference > 0 ? ours / reference : 0;
  state.counters["kib_per_sound"] = static_cast<double>(heapPlaying - heapBefore) / kSounds / 1024.0;
}
BENCHMARK(EightOggStreams)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
