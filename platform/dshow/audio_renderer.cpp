// The default audio renderer: 16-bit PCM written into a looping DirectSound
// buffer of about a second. Each sample is written when its time comes (the
// base renderer schedules it), continuing where the previous one ended, so
// the sound runs a constant short way behind the play cursor. The device
// plays for the application's foreground window, as the system's own
// renderer does; without one there is no sound and the pin refuses to connect.
#include <algorithm>
#include <cstring>
#include <new>

#include <dsound.h>

#include "dshow/graph.h"
#include "dshowbase.h"

namespace winport::dshow {

namespace {

// {79376820-07D0-11CF-A24D-0020AFD79767}
constexpr GUID kAudioRendererClassId = {0x79376820, 0x07d0, 0x11cf, {0xa2, 0x4d, 0x00, 0x20, 0xaf, 0xd7, 0x97, 0x67}};

// Plays PCM samples by copying them into a ring buffer that the sound device loops over.
// SetMediaType builds the device and buffer for an accepted format, and DoRenderSample then
// appends each sample at writeAt_ and starts playback if the graph is running. The first sample
// after a stop takes its place from the device's write cursor; later ones follow on from the last.
// Pause keeps that place, while Stop clears the buffer and forgets it. The volume is held apart
// from the buffer, so it outlives a change of format.
class AudioRenderer final : public CBaseRenderer, public IBasicAudio {
 public:
  explicit AudioRenderer(HRESULT* hr) : CBaseRenderer(kAudioRendererClassId, u"Audio Renderer", nullptr, hr) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IBasicAudio) {
      *ppv = static_cast<IBasicAudio*>(this);
      AddRef();
      return S_OK;
    }
    return CBaseRenderer::QueryInterface(riid, ppv);
  }
  // IBasicAudio brings a second IUnknown; these overrides make both interfaces share the base
  // renderer's one reference count.
  ULONG STDMETHODCALLTYPE AddRef() override { return CBaseRenderer::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return CBaseRenderer::Release(); }

  HRESULT CheckMediaType(const CMediaType* pmt) override {
    if (!(pmt->majortype == MEDIATYPE_Audio) || !(pmt->subtype == MEDIASUBTYPE_PCM) ||
        !(pmt->formattype == FORMAT_WaveFormatEx) || pmt->cbFormat < sizeof(WAVEFORMATEX) || pmt->pbFormat == nullptr)
      return E_FAIL;
    WAVEFORMATEX wave;
    // Copied out rather than cast, since the format block is plain bytes; the size check above
    // must come first.
    std::memcpy(&wave, pmt->pbFormat, sizeof wave);
    if (wave.wFormatTag != WAVE_FORMAT_PCM || wave.wBitsPerSample != 16 || wave.nChannels < 1 || wave.nChannels > 2)
      return E_FAIL;
    return S_OK;
  }

  HRESULT SetMediaType(const CMediaType* pmt) override {
    // A pin may be given a new type, so the old device and buffer go before their pointers are
    // overwritten.
    ReleaseSound();
    std::memcpy(&format_, pmt->pbFormat, sizeof format_);
    HWND window = GetForegroundWindow();
    if (window == nullptr) return VFW_E_NO_AUDIO_HARDWARE;
    if (FAILED(DirectSoundCreate8(nullptr, &device_, nullptr))) return VFW_E_NO_AUDIO_HARDWARE;
    HRESULT hr = device_->SetCooperativeLevel(window, DSSCL_PRIORITY);
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;
    // A second of sound, but at least 4096 frames, cut to whole frames. At 44100 Hz in 16-bit
    // stereo, that is the larger of 176400 and 16384, so 176400 bytes.
    desc.dwBufferBytes = std::max<DWORD>(format_.nAvgBytesPerSec, format_.nBlockAlign * 4096);
    desc.dwBufferBytes -= desc.dwBufferBytes % format_.nBlockAlign;
    desc.lpwfxFormat = &format_;
    if (SUCCEEDED(hr)) hr = device_->CreateSoundBuffer(&desc, &buffer_, nullptr);
    if (FAILED(hr)) {
      ReleaseSound();
      return VFW_E_NO_AUDIO_HARDWARE;
    }
    bytes_ = desc.dwBufferBytes;
    // A volume set before the buffer existed takes effect here.
    buffer_->SetVolume(volume_);
    return S_OK;
  }

  HRESULT DoRenderSample(IMediaSample* sample) override {
    // Without a buffer, or when it cannot be locked, the sample is dropped and reported as
    // rendered, so sound trouble does not stop the graph.
    if (buffer_ == nullptr) return S_OK;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    DWORD length = DWORD(std::max(0L, sample->GetActualDataLength()));
    length -= length % format_.nBlockAlign;
    length = std::min(length, bytes_ / 2);  // never laps the play cursor
    if (!started_) {
      DWORD play = 0, write = 0;
      buffer_->GetCurrentPosition(&play, &write);
      writeAt_ = write;
      started_ = true;
    }
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (length == 0 || FAILED(buffer_->Lock(writeAt_, length, &p1, &n1, &p2, &n2, 0))) return S_OK;
    std::memcpy(p1, data, n1);
    // The locked range comes in two parts when it wraps. In a buffer of 176400 bytes, 16384 bytes
    // at 170000 split into 6400 at the end and 9984 at the start, and writeAt_ becomes 9984.
    if (p2 != nullptr) std::memcpy(p2, data + n1, n2);
    buffer_->Unlock(p1, n1, p2, n2);
    writeAt_ = (writeAt_ + length) % bytes_;
    // While paused the data only waits in the buffer. Play on a buffer that is already playing
    // does not restart it, so it can be called for each sample.
    if (State() == State_Running) buffer_->Play(0, 0, DSBPLAY_LOOPING);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Stop() override {
    const HRESULT hr = CBaseRenderer::Stop();
    if (buffer_ != nullptr) {
      buffer_->Stop();
      // The buffer loops, so sound left in it would be heard again at the next start.
      Silence();
    }
    started_ = false;
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Pause() override {
    // started_ stays set, so after the pause writing goes on where it ended and the sound not yet
    // played is kept.
    if (buffer_ != nullptr) buffer_->Stop();
    return CBaseRenderer::Pause();
  }

  HRESULT STDMETHODCALLTYPE put_Volume(long volume) override {
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return E_INVALIDARG;
    volume_ = volume;
    return buffer_ != nullptr ? buffer_->SetVolume(volume) : S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Volume(long* volume) override {
    if (volume == nullptr) return E_POINTER;
    *volume = volume_;
    return S_OK;
  }

 private:
  ~AudioRenderer() override { ReleaseSound(); }

  void Silence() {
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // Locking the whole buffer from offset 0 cannot wrap, so the first part covers it all. Zero is
    // silence in 16-bit PCM.
    if (FAILED(buffer_->Lock(0, bytes_, &p1, &n1, &p2, &n2, 0))) return;
    std::memset(p1, 0, n1);
    buffer_->Unlock(p1, n1, p2, n2);
    buffer_->SetCurrentPosition(0);
  }

  void ReleaseSound() {
    // The buffer goes before the device that made it, and the cleared pointers make a second call
    // do nothing.
    if (buffer_ != nullptr) buffer_->Release();
    if (device_ != nullptr) device_->Release();
    buffer_ = nullptr;
    device_ = nullptr;
  }

  WAVEFORMATEX format_{};
  IDirectSound8* device_ = nullptr;
  IDirectSoundBuffer* buffer_ = nullptr;
  DWORD bytes_ = 0;
  DWORD writeAt_ = 0;
  bool started_ = false;
  long volume_ = 0;
};

}  // namespace

IBaseFilter* CreateAudioRenderer() {
  HRESULT hr = S_OK;
  auto* renderer = new (std::nothrow) AudioRenderer(&hr);
  if (renderer != nullptr && FAILED(hr)) {
    // The constructor reports failure through hr; the destructor is private, so the object is
    // given up through its reference count. The caller gets null both then and when memory runs
    // out.
    renderer->Release();
    renderer = nullptr;
  }
  return renderer;
}

}  // namespace winport::dshow
