// The base renderer: one input pin "In", samples scheduled by their time
// stamps on the reference clock, late samples dropped, EC_COMPLETE at the
// end of the stream once the last sample's time has come.
//
// Waits are timed waits on an event, so that on the platform's virtual clock
// they follow it; the time-out counts from the clock reading it was computed
// from, so a clock that moves meanwhile cannot push the deadline later. The event is set on every state change and flush; a waiter
// resets it under m_waitLock before it looks at the state, so no wake-up is
// lost.
#include <algorithm>

#include "dshowbase.h"
#include "win32/kernel/handles.h"

class CRendererInputPin final : public CBaseInputPin {
 public:
  explicit CRendererInputPin(CBaseRenderer* renderer) : CBaseInputPin(u"In", renderer), renderer_(renderer) {}
  HRESULT CheckMediaType(const CMediaType* pmt) override { return renderer_->CheckMediaType(pmt); }
  HRESULT SetMediaType(const CMediaType* pmt) override {
    HRESULT hr = CBasePin::SetMediaType(pmt);
    return SUCCEEDED(hr) ? renderer_->SetMediaType(pmt) : hr;
  }
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample* pSample) override {
    const HRESULT hr = CBaseInputPin::Receive(pSample);
    return hr != S_OK ? hr : renderer_->Receive(pSample);
  }
  HRESULT STDMETHODCALLTYPE EndOfStream() override {
    if (m_pFilter->State() == State_Stopped) return VFW_E_WRONG_STATE;
    if (IsFlushing()) return S_FALSE;
    return renderer_->EndOfStream();
  }
  HRESULT STDMETHODCALLTYPE BeginFlush() override {
    CBaseInputPin::BeginFlush();
    return renderer_->BeginFlush();
  }
  HRESULT STDMETHODCALLTYPE EndFlush() override {
    renderer_->EndFlush();
    return CBaseInputPin::EndFlush();
  }

 private:
  CBaseRenderer* renderer_;
};

CBaseRenderer::CBaseRenderer(REFCLSID clsid, const WCHAR* name, IUnknown*, HRESULT* phr)
    : CBaseFilter(name, clsid) {
  m_hWake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_pInputPin = new (std::nothrow) CRendererInputPin(this);
  if (phr != nullptr) *phr = (m_hWake != nullptr && m_pInputPin != nullptr) ? S_OK : E_OUTOFMEMORY;
}

CBaseRenderer::~CBaseRenderer() {
  delete m_pInputPin;
  if (m_hWake != nullptr) CloseHandle(m_hWake);
}

CBasePin* CBaseRenderer::GetPin(int n) { return n == 0 ? m_pInputPin : nullptr; }

void CBaseRenderer::WakeWaiters() {
  std::lock_guard lock(m_waitLock);
  if (m_hWake != nullptr) SetEvent(m_hWake);
}

HRESULT CBaseRenderer::Stop() {
  {
    std::lock_guard lock(m_waitLock);
    m_State = State_Stopped;  // seen by waiters before the filter lock is taken
    if (m_hWake != nullptr) SetEvent(m_hWake);
  }
  const HRESULT hr = CBaseFilter::Stop();
  std::lock_guard lock(m_waitLock);
  m_bPrerolled = false;
  m_bEOS = false;
  return hr;
}

HRESULT CBaseRenderer::Pause() {
  std::lock_guard filterLock(m_Lock);
  if (m_State == State_Stopped) {
    std::lock_guard lock(m_waitLock);
    m_bPrerolled = false;
    m_bEOS = false;
  }
  const HRESULT hr = CBaseFilter::Pause();
  WakeWaiters();
  return hr;
}

HRESULT CBaseRenderer::Run(REFERENCE_TIME tStart) {
  std::lock_guard filterLock(m_Lock);
  const HRESULT hr = CBaseFilter::Run(tStart);
  WakeWaiters();
  return hr;
}

bool CBaseRenderer::WaitUntil(REFERENCE_TIME due, bool mayWaitWhilePaused) {
  for (;;) {
    DWORD waitMs;
    DWORD since = 0;
    {
      std::lock_guard lock(m_waitLock);
      ResetEvent(m_hWake);
      const FILTER_STATE state = m_State;
      if (state == State_Stopped || m_pInputPin->IsFlushing()) return false;
      if (state == State_Paused) {
        if (!mayWaitWhilePaused) return true;
        waitMs = INFINITE;
      } else {
        since = timeGetTime();
        const REFERENCE_TIME now = ClockTime() - m_tStart;
        if (now >= due) return true;
        waitMs = DWORD(std::min<REFERENCE_TIME>((due - now + 9999) / 10000, 60000));
      }
    }
    if (waitMs == INFINITE)
      WaitForSingleObject(m_hWake, INFINITE);
    else
      winport::WaitForSingleObjectSince(m_hWake, since, waitMs);
  }
}

HRESULT CBaseRenderer::Receive(IMediaSample* pSample) {
  REFERENCE_TIME start = 0, end = 0;
  const bool timed = SUCCEEDED(pSample->GetTime(&start, &end));
  bool first;
  {
    std::lock_guard lock(m_waitLock);
    first = !m_bPrerolled;
    if (timed) m_tLastEnd = end;
  }
  // Paused: the first sample is shown at once, the next waits for Run.
  if (!first || State() == State_Running) {
    if (!WaitUntil(timed ? start : 0, true)) return S_FALSE;
    if (timed && !first && ClockTime() - m_tStart > end) {
      ++m_cFramesDropped;
      return S_OK;
    }
  } else if (State() == State_Stopped || m_pInputPin->IsFlushing()) {
    return S_FALSE;
  }
  {
    std::lock_guard lock(m_waitLock);
    m_bPrerolled = true;
  }
  const HRESULT hr = DoRenderSample(pSample);
  ++m_cFramesDrawn;
  return hr;
}

HRESULT CBaseRenderer::EndOfStream() {
  REFERENCE_TIME lastEnd;
  {
    std::lock_guard lock(m_waitLock);
    m_bEOS = true;
    lastEnd = m_tLastEnd;
  }
  // Completion is sent once the last sample's time has come while running.
  for (;;) {
    if (!WaitUntil(lastEnd, true)) return S_OK;
    if (State() == State_Running) break;
  }
  NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
  return S_OK;
}

HRESULT CBaseRenderer::BeginFlush() {
  WakeWaiters();
  return S_OK;
}

HRESULT CBaseRenderer::EndFlush() {
  std::lock_guard lock(m_waitLock);
  m_bPrerolled = false;
  m_bEOS = false;
  m_tLastEnd = 0;
  return S_OK;
}
