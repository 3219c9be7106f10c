// The base pin: connection by media type (the output pin proposes, the
// input pin accepts), disconnection and the pin's descriptions.
#include <cstring>

#include "dshowbase.h"

CBasePin::CBasePin(const WCHAR* name, CBaseFilter* filter, PIN_DIRECTION dir)
    : m_pFilter(filter), m_dir(dir) {
  size_t i = 0;
  for (; name != nullptr && name[i] != 0 && i + 1 < MAX_PIN_NAME; ++i) m_Name[i] = name[i];
  m_Name[i] = 0;
}

CBasePin::~CBasePin() {
  if (m_Connected != nullptr) m_Connected->Release();
}

HRESULT CBasePin::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IPin) {
    *ppv = static_cast<IPin*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG CBasePin::AddRef() { return m_pFilter->AddRef(); }
ULONG CBasePin::Release() { return m_pFilter->Release(); }

HRESULT CBasePin::CheckConnect(IPin* pPin) {
  PIN_DIRECTION other;
  if (FAILED(pPin->QueryDirection(&other))) return E_FAIL;
  return other == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* pmt) {
  m_mt = *pmt;
  return S_OK;
}

void CBasePin::ClearConnection() {
  if (m_Connected != nullptr) m_Connected->Release();
  m_Connected = nullptr;
  m_mt = CMediaType();
}

HRESULT CBasePin::AttemptConnection(IPin* pReceivePin, const CMediaType& mt) {
  HRESULT hr = CheckConnect(pReceivePin);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  if (CheckMediaType(&mt) != S_OK) {
    BreakConnect();
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  m_Connected = pReceivePin;
  m_Connected->AddRef();
  hr = SetMediaType(&mt);
  if (SUCCEEDED(hr)) hr = pReceivePin->ReceiveConnection(this, &mt);
  if (SUCCEEDED(hr)) {
    hr = CompleteConnect(pReceivePin);
    if (SUCCEEDED(hr)) return S_OK;
    pReceivePin->Disconnect();
  }
  BreakConnect();
  ClearConnection();
  return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CBasePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
  if (pReceivePin == nullptr) return E_POINTER;
  std::lock_guard lock(m_pFilter->FilterLock());
  if (m_Connected != nullptr) return VFW_E_ALREADY_CONNECTED;
  if (m_pFilter->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  if (pmt != nullptr && !(pmt->majortype == GUID_NULL) && !(pmt->subtype == GUID_NULL))
    return AttemptConnection(pReceivePin, CMediaType(*pmt));
  HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
  for (int i = 0;; ++i) {
    CMediaType mt;
    if (GetMediaType(i, &mt) != S_OK) break;
    if (pmt != nullptr && !(pmt->majortype == GUID_NULL) && !(pmt->majortype == mt.majortype)) continue;
    const HRESULT hr = AttemptConnection(pReceivePin, mt);
    if (SUCCEEDED(hr)) return hr;
    last = hr;
  }
  return last == VFW_E_TYPE_NOT_ACCEPTED ? VFW_E_NO_ACCEPTABLE_TYPES : last;
}

HRESULT CBasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
  if (pConnector == nullptr || pmt == nullptr) return E_POINTER;
  std::lock_guard lock(m_pFilter->FilterLock());
  if (m_Connected != nullptr) return VFW_E_ALREADY_CONNECTED;
  if (m_pFilter->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  HRESULT hr = CheckConnect(pConnector);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  const CMediaType mt(*pmt);
  if (CheckMediaType(&mt) != S_OK) {
    BreakConnect();
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  m_Connected = pConnector;
  m_Connected->AddRef();
  hr = SetMediaType(&mt);
  if (SUCCEEDED(hr)) hr = CompleteConnect(pConnector);
  if (SUCCEEDED(hr)) return S_OK;
  BreakConnect();
  ClearConnection();
  return hr;
}

HRESULT CBasePin::Disconnect() {
  std::lock_guard lock(m_pFilter->FilterLock());
  if (m_pFilter->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  if (m_Connected == nullptr) return S_FALSE;
  BreakConnect();
  ClearConnection();
  return S_OK;
}

HRESULT CBasePin::ConnectedTo(IPin** pPin) {
  if (pPin == nullptr) return E_POINTER;
  std::lock_guard lock(m_pFilter->FilterLock());
  *pPin = m_Connected;
  if (m_Connected == nullptr) return VFW_E_NOT_CONNECTED;
  m_Connected->AddRef();
  return S_OK;
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
  if (pmt == nullptr) return E_POINTER;
  std::lock_guard lock(m_pFilter->FilterLock());
  if (m_Connected == nullptr) {
    *pmt = AM_MEDIA_TYPE{};
    return VFW_E_NOT_CONNECTED;
  }
  return CopyMediaType(pmt, &m_mt);
}

HRESULT CBasePin::QueryPinInfo(PIN_INFO* pInfo) {
  if (pInfo == nullptr) return E_POINTER;
  pInfo->pFilter = m_pFilter;
  m_pFilter->AddRef();
  pInfo->dir = m_dir;
  std::memcpy(pInfo->achName, m_Name, sizeof(m_Name));
  return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* pPinDir) {
  if (pPinDir == nullptr) return E_POINTER;
  *pPinDir = m_dir;
  return S_OK;
}

HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
  if (pmt == nullptr) return E_POINTER;
  const CMediaType mt(*pmt);
  return CheckMediaType(&mt) == S_OK ? S_OK : S_FALSE;
}

HRESULT CBasePin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME, double dRate) {
  m_tSegmentStart = tStart;
  m_dRate = dRate;
  return S_OK;
}

// ---- Output pins ----

CBaseOutputPin::CBaseOutputPin(const WCHAR* name, CBaseFilter* filter) : CBasePin(name, filter, PINDIR_OUTPUT) {}

HRESULT CBaseOutputPin::CheckConnect(IPin* pPin) {
  HRESULT hr = CBasePin::CheckConnect(pPin);
  if (FAILED(hr)) return hr;
  IMemInputPin* input = nullptr;
  hr = pPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input));
  if (FAILED(hr)) return hr;
  if (m_pInputPin != nullptr) m_pInputPin->Release();
  m_pInputPin = input;
  return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*) {
  if (m_pInputPin == nullptr) return E_UNEXPECTED;
  IMemAllocator* allocator = nullptr;
  HRESULT hr = m_pInputPin->GetAllocator(&allocator);
  if (FAILED(hr)) return hr;
  ALLOCATOR_PROPERTIES props{};
  hr = DecideBufferSize(allocator, &props);
  if (SUCCEEDED(hr)) hr = m_pInputPin->NotifyAllocator(allocator, FALSE);
  if (FAILED(hr)) {
    allocator->Release();
    return hr;
  }
  if (m_pAllocator != nullptr) m_pAllocator->Release();
  m_pAllocator = allocator;
  return S_OK;
}

HRESULT CBaseOutputPin::BreakConnect() {
  if (m_pAllocator != nullptr) {
    m_pAllocator->Decommit();
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  if (m_pInputPin != nullptr) m_pInputPin->Release();
  m_pInputPin = nullptr;
  return S_OK;
}

HRESULT CBaseOutputPin::Active() { return m_pAllocator != nullptr ? m_pAllocator->Commit() : VFW_E_NO_ALLOCATOR; }

HRESULT CBaseOutputPin::Inactive() { return m_pAllocator != nullptr ? m_pAllocator->Decommit() : S_OK; }

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** ppSample) {
  if (m_pAllocator == nullptr) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->GetBuffer(ppSample, nullptr, nullptr, 0);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* pSample) {
  if (m_pInputPin == nullptr) return VFW_E_NOT_CONNECTED;
  return m_pInputPin->Receive(pSample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
  if (m_Connected == nullptr) return VFW_E_NOT_CONNECTED;
  return m_Connected->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
  if (m_Connected == nullptr) return VFW_E_NOT_CONNECTED;
  return m_Connected->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
  if (m_Connected == nullptr) return VFW_E_NOT_CONNECTED;
  return m_Connected->EndFlush();
}

// ---- Input pins ----

CBaseInputPin::CBaseInputPin(const WCHAR* name, CBaseFilter* filter) : CBasePin(name, filter, PINDIR_INPUT) {}

CBaseInputPin::~CBaseInputPin() {
  if (m_pAllocator != nullptr) m_pAllocator->Release();
}

HRESULT CBaseInputPin::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IMemInputPin) {
    *ppv = static_cast<IMemInputPin*>(this);
    AddRef();
    return S_OK;
  }
  return CBasePin::QueryInterface(riid, ppv);
}

HRESULT CBaseInputPin::GetAllocator(IMemAllocator** ppAllocator) {
  if (ppAllocator == nullptr) return E_POINTER;
  std::lock_guard lock(m_pFilter->FilterLock());
  if (m_pAllocator == nullptr) {
    m_pAllocator = CMemAllocator::Create();
    if (m_pAllocator == nullptr) return E_OUTOFMEMORY;
  }
  m_pAllocator->AddRef();
  *ppAllocator = m_pAllocator;
  return S_OK;
}

HRESULT CBaseInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL) {
  if (pAllocator == nullptr) return E_POINTER;
  std::lock_guard lock(m_pFilter->FilterLock());
  pAllocator->AddRef();
  if (m_pAllocator != nullptr) m_pAllocator->Release();
  m_pAllocator = pAllocator;
  return S_OK;
}

HRESULT CBaseInputPin::Receive(IMediaSample* pSample) {
  if (pSample == nullptr) return E_POINTER;
  if (m_pFilter->State() == State_Stopped) return VFW_E_WRONG_STATE;
  if (m_bFlushing) return S_FALSE;
  return S_OK;
}

HRESULT CBaseInputPin::BeginFlush() {
  m_bFlushing = true;
  return S_OK;
}

HRESULT CBaseInputPin::EndFlush() {
  m_bFlushing = false;
  return S_OK;
}

HRESULT CBaseInputPin::BreakConnect() {
  if (m_pAllocator != nullptr) {
    m_pAllocator->Decommit();
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  return S_OK;
}

HRESULT CBaseInputPin::Inactive() {
  m_bFlushing = false;
  if (m_pAllocator != nullptr) m_pAllocator->Decommit();
  return S_OK;
}
