// The base filter: reference count, state, clock, the graph it joined, its
// pins by name and an enumerator over them.
#include <new>

#include "dshowbase.h"

namespace {

// capacity counts characters including the terminator, so a longer name is cut: with capacity 4,
// "Video" becomes "Vid". A null name gives an empty string. capacity must be at least 1, since the
// terminator is written in every case.
void CopyName(WCHAR* out, size_t capacity, const WCHAR* name) {
  size_t i = 0;
  for (; name != nullptr && name[i] != 0 && i + 1 < capacity; ++i) out[i] = name[i];
  out[i] = 0;
}

// Compares exactly, case included. Both strings must be non-null; when one is a prefix of the
// other, its terminator differs from the other's next character and ends the loop.
bool SameName(const WCHAR* a, const WCHAR* b) {
  for (size_t i = 0;; ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == 0) return true;
  }
}

// Walks the filter's pins by index. It takes no snapshot: the count and the pins are asked for
// again at each step. Its counted reference keeps the filter alive for as long as the enumerator
// exists.
class PinEnumerator final : public IEnumPins {
 public:
  explicit PinEnumerator(CBaseFilter* filter) : filter_(filter) { filter_->AddRef(); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IEnumPins) {
      *ppv = static_cast<IEnumPins*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++ref_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --ref_;
    if (left == 0) {
      filter_->Release();
      delete this;
    }
    return left;
  }
  // Each pin handed out carries a reference the caller must release, also when the result is
  // S_FALSE. With two pins left, Next(3) stores two, sets *fetched to 2 and returns S_FALSE. A
  // null pin is passed over without being counted.
  HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** pins, ULONG* fetched) override {
    if (pins == nullptr) return E_POINTER;
    if (count > 1 && fetched == nullptr) return E_INVALIDARG;
    ULONG n = 0;
    while (n < count && next_ < filter_->GetPinCount()) {
      CBasePin* pin = filter_->GetPin(next_++);
      if (pin == nullptr) continue;
      pin->AddRef();
      pins[n++] = pin;
    }
    if (fetched != nullptr) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    const int total = filter_->GetPinCount();
    if (next_ + int(count) > total) {
      next_ = total;
      return S_FALSE;
    }
    next_ += int(count);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    next_ = 0;
    return S_OK;
  }

 private:
  ~PinEnumerator() = default;
  CBaseFilter* filter_;
  int next_ = 0;
  std::atomic<ULONG> ref_{1};
};

}  // namespace

CBaseFilter::CBaseFilter(const WCHAR* name, REFCLSID clsid) : m_clsid(clsid) {
  CopyName(m_Name, MAX_FILTER_NAME, name);
}

CBaseFilter::~CBaseFilter() {
  if (m_pClock != nullptr) m_pClock->Release();
}

HRESULT CBaseFilter::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IMediaFilter || riid == IID_IBaseFilter) {
    *ppv = static_cast<IBaseFilter*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG CBaseFilter::AddRef() { return ++m_cRef; }

ULONG CBaseFilter::Release() {
  const ULONG left = --m_cRef;
  if (left == 0) delete this;
  return left;
}

HRESULT CBaseFilter::GetClassID(CLSID* pClassID) {
  if (pClassID == nullptr) return E_POINTER;
  *pClassID = m_clsid;
  return S_OK;
}

// A pin that fails to go inactive does not end the loop: the others still get their turn, the
// first failure is returned, and the filter counts as stopped either way.
HRESULT CBaseFilter::Stop() {
  std::lock_guard lock(m_Lock);
  HRESULT result = S_OK;
  if (m_State != State_Stopped) {
    for (int i = 0; i < GetPinCount(); ++i) {
      CBasePin* pin = GetPin(i);
      if (pin != nullptr && pin->IsConnected()) {
        const HRESULT hr = pin->Inactive();
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
      }
    }
  }
  m_State = State_Stopped;
  return result;
}

// Pins are activated only on the way out of Stopped; coming from Running, just m_State changes.
HRESULT CBaseFilter::Pause() {
  std::lock_guard lock(m_Lock);
  if (m_State == State_Stopped) {
    for (int i = 0; i < GetPinCount(); ++i) {
      CBasePin* pin = GetPin(i);
      if (pin != nullptr && pin->IsConnected()) {
        const HRESULT hr = pin->Active();
        if (FAILED(hr)) return hr;
      }
    }
  }
  m_State = State_Paused;
  return S_OK;
}

HRESULT CBaseFilter::Run(REFERENCE_TIME tStart) {
  std::lock_guard lock(m_Lock);
  // Stored before Pause, so that pins activated there already find the new start time. Pause locks
  // m_Lock again, so the mutex has to be recursive.
  m_tStart = tStart;
  if (m_State == State_Stopped) {
    const HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  m_State = State_Running;
  return S_OK;
}

HRESULT CBaseFilter::GetState(DWORD, FILTER_STATE* State) {
  if (State == nullptr) return E_POINTER;
  *State = m_State;
  return S_OK;
}

HRESULT CBaseFilter::SetSyncSource(IReferenceClock* pClock) {
  std::lock_guard lock(m_ClockLock);
  // The new clock is counted before the old one is released: given the same clock again, the
  // reverse order could destroy it in between.
  if (pClock != nullptr) pClock->AddRef();
  if (m_pClock != nullptr) m_pClock->Release();
  m_pClock = pClock;
  return S_OK;
}

HRESULT CBaseFilter::GetSyncSource(IReferenceClock** pClock) {
  if (pClock == nullptr) return E_POINTER;
  std::lock_guard lock(m_ClockLock);
  *pClock = m_pClock;
  if (m_pClock != nullptr) m_pClock->AddRef();
  return S_OK;
}

HRESULT CBaseFilter::EnumPins(IEnumPins** ppEnum) {
  if (ppEnum == nullptr) return E_POINTER;
  *ppEnum = new (std::nothrow) PinEnumerator(this);
  return *ppEnum != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CBaseFilter::FindPin(LPCWSTR Id, IPin** ppPin) {
  if (Id == nullptr || ppPin == nullptr) return E_POINTER;
  std::lock_guard lock(m_Lock);
  for (int i = 0; i < GetPinCount(); ++i) {
    CBasePin* pin = GetPin(i);
    if (pin != nullptr && SameName(pin->Name(), Id)) {
      pin->AddRef();
      *ppPin = pin;
      return S_OK;
    }
  }
  *ppPin = nullptr;
  return VFW_E_NOT_FOUND;
}

HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) {
  std::lock_guard lock(m_Lock);
  m_pGraph = pGraph;
  // Cleared first, so a filter that leaves the graph, or joins one without an event sink, gets
  // E_NOTIMPL from NotifyEvent.
  m_pSink = nullptr;
  if (pGraph != nullptr) {
    // The sink is the graph itself: no reference is kept (the graph owns us).
    IMediaEventSink* sink = nullptr;
    if (SUCCEEDED(pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)))) {
      m_pSink = sink;
      sink->Release();
    }
    if (pName != nullptr) CopyName(m_Name, MAX_FILTER_NAME, pName);
  }
  return S_OK;
}

// Does not take m_Lock, which Stop holds while pins go inactive, so a thread reporting an event
// does not wait for Stop here.
HRESULT CBaseFilter::NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2) {
  IMediaEventSink* sink = m_pSink;
  if (sink == nullptr) return E_NOTIMPL;
  return sink->Notify(code, param1, param2);
}

// Holding m_ClockLock through GetTime keeps SetSyncSource from releasing the clock during the
// call. Without a clock the time is 0.
REFERENCE_TIME CBaseFilter::ClockTime() {
  std::lock_guard lock(m_ClockLock);
  REFERENCE_TIME now = 0;
  if (m_pClock != nullptr) m_pClock->GetTime(&now);
  return now;
}
