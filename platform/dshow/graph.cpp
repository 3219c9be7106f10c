// The filter graph manager: the filters it holds, connection (direct, or
// through the platform's decoder), the transport states, the position in
// seconds and the event queue with completion once every renderer reached
// its end.
//
// Locks: lock_ guards the filter list and the states and is held across
// Stop, which joins the streaming threads; those threads only ever take
// completionLock_ (through IMediaEventSink::Notify), so Stop cannot wait
// for a thread that waits for it.
#include "dshow/graph.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "dshow/decoder.h"
#include "dshow/events.h"
#include "dshowbase.h"

namespace winport::dshow {

namespace {

// AddFilter takes the reference and RemoveFilter gives it back; copying an entry does not count.
// The name is the one made unique within the graph.
struct GraphEntry {
  IBaseFilter* filter;  // counted
  std::u16string name;
};

// Calls f for one pin after another until it returns false. The pin is released right after the
// call, so f must take a reference of its own to keep it. Next returns S_OK for a count of 1 only
// when it stored a pin, so S_FALSE ends the walk. If EnumPins fails, f is not called at all.
template <typename F>
void ForEachPin(IBaseFilter* filter, F&& f) {
  IEnumPins* pins = nullptr;
  if (FAILED(filter->EnumPins(&pins))) return;
  IPin* pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    const bool more = f(pin);
    pin->Release();
    if (!more) break;
  }
  pins->Release();
}

PIN_DIRECTION DirectionOf(IPin* pin) {
  PIN_DIRECTION dir = PINDIR_INPUT;
  pin->QueryDirection(&dir);
  return dir;
}

bool IsConnected(IPin* pin) {
  IPin* peer = nullptr;
  if (pin->ConnectedTo(&peer) != S_OK) return false;
  peer->Release();
  return true;
}

// The pointer comes back without a reference of its own: it serves for comparing with the graph's
// entries, and is null when the pin has no owner or the query fails.
IBaseFilter* OwnerOf(IPin* pin) {
  PIN_INFO info{};
  if (FAILED(pin->QueryPinInfo(&info))) return nullptr;
  if (info.pFilter != nullptr) info.pFilter->Release();  // the graph holds it
  return info.pFilter;
}

// A renderer: a filter with inputs and no outputs.
bool IsRenderer(IBaseFilter* filter) {
  bool inputs = false, outputs = false;
  ForEachPin(filter, [&](IPin* pin) {
    (DirectionOf(pin) == PINDIR_OUTPUT ? outputs : inputs) = true;
    return true;
  });
  return inputs && !outputs;
}

bool HasConnectedInput(IBaseFilter* filter) {
  bool connected = false;
  ForEachPin(filter, [&](IPin* pin) {
    connected = DirectionOf(pin) == PINDIR_INPUT && IsConnected(pin);
    return !connected;
  });
  return connected;
}

// One object and one reference count stand behind six interfaces. lock_ is recursive because
// public methods call each other while holding it, as Connect calls ConnectDirect and
// RemoveFilter. A media position is base_ plus the stream time in seconds times rate_; Stop folds
// the time played into base_, and PauseFilters hands base_ and rate_ to the decoders for the next
// start.
class FilterGraph final : public IGraphBuilder,
                          public IMediaControl,
                          public IMediaPosition,
                          public IMediaEvent,
                          public IMediaEventSink,
                          public IBasicAudio {
 public:
  FilterGraph() : clock_(WinportCreateSystemClock()) {}

  // Must hold before the graph is used: Run and StreamTime call clock_ without a check.
  bool Ok() const { return clock_ != nullptr && events_.Handle() != nullptr; }

  // ---- IUnknown ----
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IFilterGraph || riid == IID_IGraphBuilder)
      *ppv = static_cast<IGraphBuilder*>(this);
    else if (riid == IID_IMediaControl)
      *ppv = static_cast<IMediaControl*>(this);
    else if (riid == IID_IMediaPosition)
      *ppv = static_cast<IMediaPosition*>(this);
    else if (riid == IID_IMediaEvent)
      *ppv = static_cast<IMediaEvent*>(this);
    else if (riid == IID_IMediaEventSink)
      *ppv = static_cast<IMediaEventSink*>(this);
    else if (riid == IID_IBasicAudio)
      *ppv = static_cast<IBasicAudio*>(this);
    else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++ref_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --ref_;
    if (left == 0) delete this;
    return left;
  }

  // ---- IFilterGraph ----
  HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter* filter, LPCWSTR name) override {
    if (filter == nullptr) return E_POINTER;
    std::lock_guard lock(lock_);
    for (const GraphEntry& e : filters_)
      if (e.filter == filter) return VFW_E_DUPLICATE_NAME;
    std::u16string unique = name != nullptr ? std::u16string(name) : std::u16string(u"Filter");
    HRESULT result = S_OK;
    if (FindByName(unique) != nullptr) {
      // A number is appended to a name already in use.
      const std::u16string base = unique;
      // Adding "Video" three times gives "Video", "Video 0001" and "Video 0002".
      // VFW_S_DUPLICATE_NAME is a success code, so the renamed filter is in the graph.
      int n = 1;
      do unique = base + u" " + Number(n++);
      while (FindByName(unique) != nullptr);
      result = VFW_S_DUPLICATE_NAME;
    }
    const HRESULT hr = filter->JoinFilterGraph(this, unique.c_str());
    if (FAILED(hr)) return hr;
    filter->AddRef();
    filter->SetSyncSource(clock_);
    filters_.push_back({filter, unique});
    return result;
  }

  HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter* filter) override {
    if (filter == nullptr) return E_POINTER;
    std::lock_guard lock(lock_);
    auto it = std::find_if(filters_.begin(), filters_.end(), [&](const GraphEntry& e) { return e.filter == filter; });
    if (it == filters_.end()) return VFW_E_NOT_FOUND;
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    ForEachPin(filter, [](IPin* pin) {
      IPin* peer = nullptr;
      if (pin->ConnectedTo(&peer) == S_OK) {
        peer->Disconnect();
        peer->Release();
        pin->Disconnect();
      }
      return true;
    });
    filter->SetSyncSource(nullptr);
    filter->JoinFilterGraph(nullptr, nullptr);
    // decoders_ holds no reference, so the entry must go before the Release below, which may
    // destroy the filter. Callers that pass a decoder or renderer must not use it afterwards.
    decoders_.erase(std::remove(decoders_.begin(), decoders_.end(), filter), decoders_.end());
    filters_.erase(it);
    filter->Release();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR name, IBaseFilter** out) override {
    if (name == nullptr || out == nullptr) return E_POINTER;
    std::lock_guard lock(lock_);
    *out = FindByName(name);
    if (*out == nullptr) return VFW_E_NOT_FOUND;
    (*out)->AddRef();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* pmt) override {
    if (out == nullptr || in == nullptr) return E_POINTER;
    std::lock_guard lock(lock_);
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    // OwnerOf gives null for a pin without a filter, and AddFilter refuses null, so such a pin
    // counts as not in the graph.
    if (!InGraph(OwnerOf(out)) || !InGraph(OwnerOf(in))) return VFW_E_NOT_IN_GRAPH;
    if (DirectionOf(out) != PINDIR_OUTPUT || DirectionOf(in) != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
    return out->Connect(in, pmt);
  }

  HRESULT STDMETHODCALLTYPE Disconnect(IPin* pin) override {
    if (pin == nullptr) return E_POINTER;
    std::lock_guard lock(lock_);
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    return pin->Disconnect();
  }

  // ---- IGraphBuilder ----
  HRESULT STDMETHODCALLTYPE Connect(IPin* out, IPin* in) override {
    if (out == nullptr || in == nullptr) return E_POINTER;
    std::lock_guard lock(lock_);
    HRESULT hr = ConnectDirect(out, in, nullptr);
    // These failures would be the same with a decoder in between, so only the others, such as no
    // common format, lead on to InsertDecoder.
    if (SUCCEEDED(hr) || hr == VFW_E_NOT_STOPPED || hr == VFW_E_NOT_IN_GRAPH || hr == VFW_E_ALREADY_CONNECTED ||
        hr == VFW_E_INVALID_DIRECTION)
      return hr;
    // Through a decoder: the stream's pictures or sound to the given pin.
    MediaDecoder* decoder = nullptr;
    hr = InsertDecoder(out, &decoder);
    if (FAILED(hr)) return VFW_E_CANNOT_CONNECT;
    for (CBasePin* pin : {decoder->VideoPin(), decoder->AudioPin()}) {
      if (pin != nullptr && SUCCEEDED(pin->Connect(in, nullptr))) return S_OK;
    }
    // RemoveFilter also breaks the link from out to the decoder, leaving out free for another try.
    RemoveFilter(decoder);
    return VFW_E_CANNOT_CONNECT;
  }

  HRESULT STDMETHODCALLTYPE Render(IPin* out) override {
    if (out == nullptr) return E_POINTER;
    std::lock_guard lock(lock_);
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    if (DirectionOf(out) != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
    if (IsConnected(out)) return VFW_E_ALREADY_CONNECTED;
    // A free input already in the graph is tried first, with the stream as it is. Failing that, a
    // decoder is put behind out and its pins look for free inputs; only the sound pin may bring in
    // a new audio renderer. With pictures and sound but only sound connected, streams is 2 and
    // rendered 1, which gives VFW_S_PARTIAL_RENDER, still a success.
    if (ConnectToFreeRenderer(out)) return S_OK;
    MediaDecoder* decoder = nullptr;
    if (FAILED(InsertDecoder(out, &decoder))) return VFW_E_CANNOT_RENDER;
    int streams = 0, rendered = 0;
    for (CBasePin* pin : {decoder->VideoPin(), decoder->AudioPin()}) {
      if (pin == nullptr) continue;
      ++streams;
      if (ConnectToFreeRenderer(pin) || (pin == decoder->AudioPin() && ConnectToNewAudioRenderer(pin))) ++rendered;
    }
    if (rendered == 0) {
      RemoveFilter(decoder);
      return VFW_E_CANNOT_RENDER;
    }
    return rendered == streams ? S_OK : VFW_S_PARTIAL_RENDER;
  }

  HRESULT STDMETHODCALLTYPE RenderFile(LPCWSTR file, LPCWSTR playList) override {
    if (file == nullptr) return E_POINTER;
    std::lock_guard lock(lock_);
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    HRESULT hr = S_OK;
    IBaseFilter* source = CreateFileSource(file, &hr);
    if (source == nullptr) return hr;
    hr = AddFilter(source, file);
    // From here the graph's reference alone keeps source alive; if AddFilter failed, this destroys
    // it.
    source->Release();
    if (FAILED(hr)) return hr;
    IPin* out = nullptr;
    hr = source->FindPin(u"Output", &out);
    if (SUCCEEDED(hr)) {
      hr = Render(out);
      out->Release();
    }
    if (FAILED(hr)) RemoveFilter(source);
    return hr;
  }

  // ---- IMediaControl ----
  HRESULT STDMETHODCALLTYPE Run() override {
    std::lock_guard lock(lock_);
    if (state_ == State_Running) return S_OK;
    if (state_ == State_Stopped) {
      const HRESULT hr = PauseFilters();
      if (FAILED(hr)) return hr;
    }
    REFERENCE_TIME now = 0;
    clock_->GetTime(&now);
    // Shifts the start back by the time already played: paused at stream time 2 s with the clock
    // now at 50 s, runStart_ becomes 48 s and the stream goes on at 2 s. Coming from Stopped,
    // pausedStream_ is 0, so the start is now.
    runStart_ = now - pausedStream_;
    for (IBaseFilter* f : Ordered()) f->Run(runStart_);
    state_ = State_Running;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Pause() override {
    std::lock_guard lock(lock_);
    if (state_ == State_Paused) return S_OK;
    if (state_ == State_Running) {
      // Read while state_ is still Running; afterwards StreamTime would return the old
      // pausedStream_.
      pausedStream_ = StreamTime();
      for (IBaseFilter* f : Ordered()) f->Pause();
      state_ = State_Paused;
      return S_OK;
    }
    return PauseFilters();
  }

  HRESULT STDMETHODCALLTYPE Stop() override {
    std::lock_guard lock(lock_);
    if (state_ == State_Stopped) return S_OK;
    // The next start goes on from where this one stopped.
    base_ = CurrentPosition();
    // Must follow the line above: StopFilters sets the stream time to 0, and CurrentPosition would
    // then give the old base_.
    StopFilters();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetState(LONG, OAFilterState* pfs) override {
    if (pfs == nullptr) return E_POINTER;
    *pfs = state_;
    return S_OK;
  }

  // ---- IMediaPosition ----
  HRESULT STDMETHODCALLTYPE get_Duration(REFTIME* length) override {
    if (length == nullptr) return E_POINTER;
    std::lock_guard lock(lock_);
    if (decoders_.empty()) return E_NOTIMPL;
    *length = Duration();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_CurrentPosition(REFTIME time) override {
    std::lock_guard lock(lock_);
    if (decoders_.empty()) return E_NOTIMPL;
    return Restart(time, rate_);
  }
  HRESULT STDMETHODCALLTYPE get_CurrentPosition(REFTIME* time) override {
    if (time == nullptr) return E_POINTER;
    std::lock_guard lock(lock_);
    if (decoders_.empty()) return E_NOTIMPL;
    *time = CurrentPosition();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_StopTime(REFTIME* time) override {
    if (time == nullptr) return E_POINTER;
    std::lock_guard lock(lock_);
    if (decoders_.empty()) return E_NOTIMPL;
    *time = Duration();  // playback always runs to the end
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Rate(double rate) override {
    // The negated test also turns away NaN.
    if (!(rate > 0) || rate > 64) return E_INVALIDARG;
    std::lock_guard lock(lock_);
    if (decoders_.empty()) return E_NOTIMPL;
    // CurrentPosition is worked out with the old rate_ before Restart sets the new one, so the
    // position does not jump.
    return Restart(CurrentPosition(), rate);
  }
  HRESULT STDMETHODCALLTYPE get_Rate(double* rate) override {
    if (rate == nullptr) return E_POINTER;
    std::lock_guard lock(lock_);
    if (decoders_.empty()) return E_NOTIMPL;
    *rate = rate_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CanSeekForward(LONG* can) override {
    if (can == nullptr) return E_POINTER;
    std::lock_guard lock(lock_);
    *can = decoders_.empty() ? 0 : -1;  // OATRUE
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CanSeekBackward(LONG* can) override { return CanSeekForward(can); }

  // ---- IMediaEvent ----
  HRESULT STDMETHODCALLTYPE GetEventHandle(OAEVENT* handle) override {
    if (handle == nullptr) return E_POINTER;
    *handle = reinterpret_cast<OAEVENT>(events_.Handle());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetEvent(long* code, LONG_PTR* p1, LONG_PTR* p2, long timeout) override {
    return events_.Get(code, p1, p2, timeout);
  }
  HRESULT STDMETHODCALLTYPE WaitForCompletion(long timeout, long* code) override {
    if (code == nullptr) return E_POINTER;
    *code = 0;
    const DWORD begin = timeGetTime();
    for (;;) {
      // The unsigned subtraction stays right when timeGetTime wraps around between the two calls.
      // With a timeout of 1000 ms and 300 ms gone, the next Get is given 700; a negative timeout
      // is passed on as -1 in each round.
      const long elapsed = long(timeGetTime() - begin);
      const long left = timeout < 0 ? -1 : std::max(0L, timeout - elapsed);
      long c = 0;
      LONG_PTR p1 = 0, p2 = 0;
      // Events other than the three tested below are consumed here and dropped, so GetEvent will
      // not see them afterwards.
      if (FAILED(events_.Get(&c, &p1, &p2, left))) return E_ABORT;
      if (c == EC_COMPLETE || c == EC_USERABORT || c == EC_ERRORABORT) {
        *code = c;
        return S_OK;
      }
    }
  }
  HRESULT STDMETHODCALLTYPE FreeEventParams(long, LONG_PTR, LONG_PTR) override { return S_OK; }

  // ---- IMediaEventSink ----
  HRESULT STDMETHODCALLTYPE Notify(long code, LONG_PTR p1, LONG_PTR p2) override {
    if (code != EC_COMPLETE) {
      events_.Post(code, p1, p2);
      return S_OK;
    }
    std::lock_guard lock(completionLock_);
    // p2 tells the renderers apart, and the set counts one that reports its end twice only once.
    // With two connected renderers the first report just grows the set; the second brings it to 2
    // and posts a single EC_COMPLETE. completionSent_ holds back further ones until PauseFilters
    // resets it.
    completed_.insert(p2);
    if (!completionSent_ && int(completed_.size()) >= renderers_) {
      completionSent_ = true;
      events_.Post(EC_COMPLETE, S_OK, 0);
    }
    return S_OK;
  }

  // ---- IBasicAudio ----
  HRESULT STDMETHODCALLTYPE put_Volume(long volume) override {
    if (volume < -10000 || volume > 0) return E_INVALIDARG;
    std::lock_guard lock(lock_);
    HRESULT result = E_NOTIMPL;
    for (const GraphEntry& e : filters_) {
      IBasicAudio* audio = nullptr;
      if (FAILED(e.filter->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio)))) continue;
      const HRESULT hr = audio->put_Volume(volume);
      audio->Release();
      // The first audio filter's result replaces E_NOTIMPL; after that only a failure does, so a
      // later success cannot hide it. E_NOTIMPL left at the end means that no filter offers
      // IBasicAudio.
      if (result == E_NOTIMPL || FAILED(hr)) result = hr;
    }
    return result;
  }
  HRESULT STDMETHODCALLTYPE get_Volume(long* volume) override {
    if (volume == nullptr) return E_POINTER;
    std::lock_guard lock(lock_);
    for (const GraphEntry& e : filters_) {
      IBasicAudio* audio = nullptr;
      if (FAILED(e.filter->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio)))) continue;
      const HRESULT hr = audio->get_Volume(volume);
      audio->Release();
      return hr;
    }
    return E_NOTIMPL;
  }

 private:
  ~FilterGraph() {
    std::lock_guard lock(lock_);
    // Must come first: RemoveFilter refuses while the graph is not stopped, and the loop below
    // would never empty the list.
    StopFilters();
    while (!filters_.empty()) RemoveFilter(filters_.back().filter);
    if (clock_ != nullptr) clock_->Release();
  }

  static std::u16string Number(int n) {
    std::u16string s;
    char text[8];
    std::snprintf(text, sizeof text, "%04d", n % 10000);
    for (const char* c = text; *c; ++c) s += char16_t(*c);
    return s;
  }

  IBaseFilter* FindByName(const std::u16string& name) {
    for (const GraphEntry& e : filters_)
      if (e.name == name) return e.filter;
    return nullptr;
  }

  bool InGraph(IBaseFilter* filter) {
    return std::any_of(filters_.begin(), filters_.end(), [&](const GraphEntry& e) { return e.filter == filter; });
  }

  // Renderers first, so that Stop releases their waits before the
  // streaming threads upstream are joined.
  std::vector<IBaseFilter*> Ordered() {
    // Two passes over the list keep the order of adding within each group. The pointers are not
    // counted, so the result is good only while lock_ is held.
    std::vector<IBaseFilter*> out;
    for (const GraphEntry& e : filters_)
      if (IsRenderer(e.filter)) out.push_back(e.filter);
    for (const GraphEntry& e : filters_)
      if (!IsRenderer(e.filter)) out.push_back(e.filter);
    return out;
  }

  HRESULT PauseFilters() {
    {
      // Reset before any filter is paused, so an EC_COMPLETE sent from then on counts toward the
      // new run. A renderer without a connected input gets no stream whose end it could report, so
      // it is left out of the count. completionLock_ is taken inside lock_ here; Notify takes it
      // without lock_, so the two cannot block each other.
      std::lock_guard lock(completionLock_);
      completed_.clear();
      completionSent_ = false;
      renderers_ = 0;
      for (const GraphEntry& e : filters_)
        if (IsRenderer(e.filter) && HasConnectedInput(e.filter)) ++renderers_;
    }
    // Must precede the Pause calls below, which may set the decoders going.
    for (MediaDecoder* d : decoders_) d->SetSegment(base_, rate_);
    pausedStream_ = 0;
    for (IBaseFilter* f : Ordered()) {
      const HRESULT hr = f->Pause();
      if (FAILED(hr)) {
        StopFilters();
        return hr;
      }
    }
    state_ = State_Paused;
    return S_OK;
  }

  void StopFilters() {
    for (IBaseFilter* f : Ordered()) f->Stop();
    state_ = State_Stopped;
    pausedStream_ = 0;
  }

  REFERENCE_TIME StreamTime() {
    if (state_ == State_Running) {
      REFERENCE_TIME now = 0;
      clock_->GetTime(&now);
      return now - runStart_;
    }
    return pausedStream_;
  }

  double Duration() {
    double d = 0;
    for (MediaDecoder* decoder : decoders_) d = std::max(d, decoder->Duration());
    return d;
  }

  double CurrentPosition() {
    // Stream time is in units of 100 ns. With base_ 10, a stream time of 30000000 (3 s) and rate_
    // 2, the position is 10 + 3 * 2 = 16 seconds.
    const double p = base_ + double(StreamTime()) / 10000000.0 * rate_;
    // The upper bound includes base_, so a Duration() below it cannot pull the position back
    // before the start of the run.
    return std::clamp(p, 0.0, std::max(Duration(), base_));
  }

  // A seek or a change of rate: the graph stops, the decoders start from
  // the new place, and the graph returns to the state it was in.
  HRESULT Restart(double position, double rate) {
    // Kept because StopFilters sets state_ to Stopped. From Paused, PauseFilters alone restores
    // the state; from Running, Run follows and, finding Paused, does not pause the filters a
    // second time.
    const FILTER_STATE was = state_;
    if (was != State_Stopped) StopFilters();
    base_ = std::clamp(position, 0.0, Duration());
    rate_ = rate;
    if (was == State_Stopped) return S_OK;
    HRESULT hr = PauseFilters();
    if (SUCCEEDED(hr) && was == State_Running) {
      state_ = State_Paused;
      hr = Run();
    }
    return hr;
  }

  HRESULT InsertDecoder(IPin* out, MediaDecoder** made) {
    MediaDecoder* decoder = MediaDecoder::Create();
    if (decoder == nullptr) return E_OUTOFMEMORY;
    HRESULT hr = AddFilter(decoder, u"Decoder");
    decoder->Release();  // the graph's reference keeps it
    if (FAILED(hr)) return hr;
    // Listed before connecting, so that RemoveFilter on the failure path clears this entry too.
    decoders_.push_back(decoder);
    IPin* input = nullptr;
    decoder->FindPin(u"Input", &input);
    hr = out->Connect(input, nullptr);
    input->Release();
    if (FAILED(hr)) {
      RemoveFilter(decoder);
      return hr;
    }
    *made = decoder;
    return S_OK;
  }

  // Tries every free input pin of the graph's other filters.
  bool ConnectToFreeRenderer(IPin* out) {
    IBaseFilter* owner = OwnerOf(out);
    for (const GraphEntry& e : std::vector<GraphEntry>(filters_)) {
      if (e.filter == owner) continue;
      bool done = false;
      ForEachPin(e.filter, [&](IPin* pin) {
        // A pin that refuses the stream leaves done false, and the walk goes on to the next free
        // one.
        if (DirectionOf(pin) == PINDIR_INPUT && !IsConnected(pin)) done = SUCCEEDED(out->Connect(pin, nullptr));
        return !done;
      });
      if (done) return true;
    }
    return false;
  }

  bool ConnectToNewAudioRenderer(IPin* out);

  std::recursive_mutex lock_;
  std::vector<GraphEntry> filters_;
  std::vector<MediaDecoder*> decoders_;  // also in filters_
  IReferenceClock* clock_;
  EventQueue events_;
  FILTER_STATE state_ = State_Stopped;
  REFERENCE_TIME runStart_ = 0;      // clock time of stream time 0
  REFERENCE_TIME pausedStream_ = 0;  // stream time reached when paused
  double base_ = 0;                  // media position of stream time 0, seconds
  double rate_ = 1.0;
  std::mutex completionLock_;
  std::set<LONG_PTR> completed_;
  int renderers_ = 0;
  bool completionSent_ = false;
  std::atomic<ULONG> ref_{1};
};

// The renderer is made with one reference, which is given back once the graph holds its own. If
// its pin "In" is not found or will not connect, the renderer is removed again, so a failed try
// does not leave an idle renderer in the graph.
bool FilterGraph::ConnectToNewAudioRenderer(IPin* out) {
  IBaseFilter* renderer = CreateAudioRenderer();
  if (renderer == nullptr) return false;
  const HRESULT hr = AddFilter(renderer, u"Audio Renderer");
  renderer->Release();
  if (FAILED(hr)) return false;
  IPin* in = nullptr;
  bool connected = false;
  if (SUCCEEDED(renderer->FindPin(u"In", &in))) {
    connected = SUCCEEDED(out->Connect(in, nullptr));
    in->Release();
  }
  if (!connected) RemoveFilter(renderer);
  return connected;
}

}  // namespace

HRESULT CreateFilterGraph(REFIID riid, void** ppv) {
  auto* graph = new (std::nothrow) FilterGraph;
  if (graph == nullptr) return E_OUTOFMEMORY;
  if (!graph->Ok()) {
    graph->Release();
    return E_OUTOFMEMORY;
  }
  // QueryInterface adds the caller's reference and Release gives back the one from construction;
  // for an unknown riid that was the last one, and the graph is destroyed.
  const HRESULT hr = graph->QueryInterface(riid, ppv);
  graph->Release();
  return hr;
}

}  // namespace winport::dshow
