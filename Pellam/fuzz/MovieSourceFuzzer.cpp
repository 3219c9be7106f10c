// Feeds arbitrary bytes, as a movie file of every kind the plug-in names, to
// the movie's source filter and the platform's demultiplexer and decoder,
// with sinks that read every sample to the end of the stream. Garbage and
// truncated files must end cleanly: no crash, no read out of bounds, no hang.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include <dshowbase.h>

#include "AsyncReader.h"
#include "AsyncStream.h"
#include "dshow/decoder.h"

namespace {

// Runs one fuzz input through a whole playback graph that lives in memory. The bytes after the
// first become a MemoryStream, AsyncReader serves it to the platform's MediaDecoder, and a video
// and an audio Sink read what comes out. Data moves while the filters are paused, and each Sink's
// EndOfStream sets a flag under its pin's lock that the entry point waits for. Only then are the
// filters stopped, the pins disconnected and the references released, all before the memory the
// source reads from goes out of scope.
constexpr size_t kMaxInput = 4 << 20;

struct MemoryStream {
  StreamHandle handle;
  const uint8_t* data;
  int64_t size;
  int64_t position = 0;
};

// The cast holds only while handle is the first member of MemoryStream.
MemoryStream* Of(StreamHandle* h) { return reinterpret_cast<MemoryStream*>(h); }

void InitStream(MemoryStream& m) {
  // The struct sits on the entry point's stack, so closing the stream must not free it.
  m.handle.Release = [](StreamHandle*) { return 0; };
  // Any offset is taken as it comes, and Read checks the range.
  m.handle.Seek = [](StreamHandle* h, int32_t offset, int) {
    Of(h)->position = offset;
    return 1;
  };
  m.handle.Tell = [](StreamHandle* h) { return Of(h)->position; };
  m.handle.Read = [](StreamHandle* h, void* buffer, uint32_t bytes) -> uint32_t {
    MemoryStream* m = Of(h);
    // Outside the data nothing is read, which keeps the subtraction below positive: size 10,
    // position 8, 5 bytes asked gives 2.
    if (m->position < 0 || m->position >= m->size) return 0;
    const uint32_t n = uint32_t(std::min<int64_t>(bytes, m->size - m->position));
    std::memcpy(buffer, m->data + m->position, n);
    m->position += n;
    return n;
  };
  m.handle.Write = [](StreamHandle*, const void*, uint32_t) -> uint32_t { return 0; };
  m.handle.GetSize = [](StreamHandle* h) { return Of(h)->size; };
  m.handle.GetName = [](StreamHandle*) -> const WCHAR* { return u"fuzz"; };
}

// A filter with one input pin of a major type that reads every sample.
class Sink final : public CBaseFilter {
 public:
  explicit Sink(const GUID& major) : CBaseFilter(u"Sink", GUID_NULL), pin_(this, major) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }
  bool Connected() { return pin_.IsConnected(); }
  // Waits (bounded) for the end of the stream.
  void WaitForEnd() {
    std::unique_lock lock(pin_.lock);
    // The predicate covers an end that came before the wait began. A timeout is not reported; the
    // caller goes on to stop the graph.
    pin_.ended.wait_for(lock, std::chrono::seconds(20), [&] { return pin_.done; });
  }

 private:
  struct Pin final : CBaseInputPin {
    Pin(Sink* sink, const GUID& major) : CBaseInputPin(u"In", sink), major(major) {}
    HRESULT CheckMediaType(const CMediaType* pmt) override { return pmt->majortype == major ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override {
      const HRESULT hr = CBaseInputPin::Receive(sample);
      if (hr != S_OK) return hr;
      BYTE* data = nullptr;
      sample->GetPointer(&data);
      // volatile keeps the compiler from dropping the reads, so a wrong pointer or length is
      // really touched.
      volatile uint8_t sum = 0;
      for (long i = 0; i < sample->GetActualDataLength(); ++i) sum = uint8_t(sum + data[i]);
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EndOfStream() override {
      std::lock_guard guard(lock);
      done = true;
      ended.notify_all();
      return S_OK;
    }
    GUID major;
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
  };
  Pin pin_;
};

const GUID* const kSubtypes[] = {&MEDIASUBTYPE_MPEG1VideoCD, &MEDIASUBTYPE_MPEG1Audio, &MEDIASUBTYPE_MPEG1Video,
                                 &MEDIASUBTYPE_Avi,          &MEDIASUBTYPE_QTMovie,     &MEDIASUBTYPE_WAVE};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One byte is needed to choose the subtype; an input of just that byte plays an empty stream.
  if (size < 1 || size > kMaxInput) return 0;
  // The first byte picks the kind of file the name would claim.
  const GUID& subtype = *kSubtypes[data[0] % (sizeof kSubtypes / sizeof kSubtypes[0])];
  MemoryStream memory{{}, data + 1, int64_t(size - 1)};
  InitStream(memory);
  AM_MEDIA_TYPE type{};
  type.majortype = MEDIATYPE_Stream;
  type.subtype = subtype;
  HRESULT hr = S_OK;
  auto* source = new pellam::AsyncReader(new pellam::AsyncStream(&memory.handle), type, &hr);
  auto* decoder = winport::dshow::MediaDecoder::Create();
  auto* video = new Sink(MEDIATYPE_Video);
  auto* audio = new Sink(MEDIATYPE_Audio);
  IPin* input = nullptr;
  if (SUCCEEDED(hr) && decoder->FindPin(u"Input", &input) == S_OK) {
    if (SUCCEEDED(source->GetPin(0)->Connect(input, nullptr))) {
      for (CBasePin* out : {decoder->VideoPin(), decoder->AudioPin()})
        if (out != nullptr) out->Connect(out == decoder->VideoPin() ? video->GetPin(0) : audio->GetPin(0), nullptr);
      // The sinks are made ready before the decoder that feeds them.
      for (CBaseFilter* f : std::initializer_list<CBaseFilter*>{video, audio, decoder, source}) f->Pause();
      // An unconnected sink gets no end of stream, so waiting for it would cost the full 20
      // seconds.
      if (video->Connected()) video->WaitForEnd();
      if (audio->Connected()) audio->WaitForEnd();
      for (CBaseFilter* f : std::initializer_list<CBaseFilter*>{video, audio, decoder, source}) f->Stop();
      for (CBasePin* out : {decoder->VideoPin(), decoder->AudioPin()}) {
        if (out == nullptr || !out->IsConnected()) continue;
        // The peer is reached through this pin's connection, so it is disconnected before the pin
        // itself.
        out->GetConnected()->Disconnect();
        out->Disconnect();
      }
      input->Disconnect();
      source->GetPin(0)->Disconnect();
    }
    input->Release();
  }
  audio->Release();
  video->Release();
  decoder->Release();
  source->Release();
  return 0;
}
