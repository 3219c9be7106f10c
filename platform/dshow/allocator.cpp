// The memory allocator and its samples: a fixed set of buffers handed out
// one sample at a time; GetBuffer waits for a sample to come back and gives
// VFW_E_NOT_COMMITTED once the allocator is decommitted, which is how Stop
// releases a streaming thread waiting for a buffer.
#include <algorithm>
#include <cstdlib>
#include <new>

#include "dshowbase.h"

namespace {
constexpr LONG kMaxBuffers = 64;
constexpr LONG kMaxBufferBytes = 256 << 20;
}  // namespace

CMediaSample::CMediaSample(CMemAllocator* allocator, BYTE* buffer, long size)
    : m_pAllocator(allocator), m_pBuffer(buffer), m_cbBuffer(size) {}

HRESULT CMediaSample::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IMediaSample) {
    *ppv = static_cast<IMediaSample*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG CMediaSample::AddRef() { return ++m_cRef; }

ULONG CMediaSample::Release() {
  const ULONG left = --m_cRef;
  if (left == 0) m_pAllocator->ReleaseBuffer(this);
  return left;
}

HRESULT CMediaSample::GetPointer(BYTE** ppBuffer) {
  if (ppBuffer == nullptr) return E_POINTER;
  *ppBuffer = m_pBuffer;
  return S_OK;
}

HRESULT CMediaSample::GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
  if (pTimeStart == nullptr || pTimeEnd == nullptr) return E_POINTER;
  if (!m_bTimeValid) return VFW_E_SAMPLE_TIME_NOT_SET;
  *pTimeStart = m_tStart;
  *pTimeEnd = m_bStopValid ? m_tEnd : m_tStart + 1;
  return m_bStopValid ? S_OK : VFW_S_NO_STOP_TIME;
}

HRESULT CMediaSample::SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
  m_bTimeValid = pTimeStart != nullptr;
  m_bStopValid = pTimeStart != nullptr && pTimeEnd != nullptr;
  if (pTimeStart != nullptr) m_tStart = *pTimeStart;
  if (pTimeEnd != nullptr) m_tEnd = *pTimeEnd;
  return S_OK;
}

HRESULT CMediaSample::SetSyncPoint(BOOL b) {
  m_bSync = b != FALSE;
  return S_OK;
}

HRESULT CMediaSample::SetDiscontinuity(BOOL b) {
  m_bDiscontinuity = b != FALSE;
  return S_OK;
}

HRESULT CMediaSample::SetActualDataLength(long length) {
  if (length < 0 || length > m_cbBuffer) return VFW_E_BUFFER_OVERFLOW;
  m_lActual = length;
  return S_OK;
}

void CMediaSample::ResetProperties() {
  m_lActual = 0;
  m_bTimeValid = m_bStopValid = m_bSync = m_bDiscontinuity = false;
}

CMemAllocator* CMemAllocator::Create() { return new (std::nothrow) CMemAllocator; }

CMemAllocator::~CMemAllocator() {
  std::lock_guard lock(m_lock);
  FreeBuffersLocked();
}

void CMemAllocator::FreeBuffersLocked() {
  for (CMediaSample* s : m_all) delete s;
  for (BYTE* b : m_buffers) std::free(b);
  m_all.clear();
  m_free.clear();
  m_buffers.clear();
}

HRESULT CMemAllocator::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IMemAllocator) {
    *ppv = static_cast<IMemAllocator*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG CMemAllocator::AddRef() { return ++m_cRef; }

ULONG CMemAllocator::Release() {
  const ULONG left = --m_cRef;
  if (left == 0) delete this;
  return left;
}

HRESULT CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) {
  if (pRequest == nullptr || pActual == nullptr) return E_POINTER;
  std::lock_guard lock(m_lock);
  if (m_bCommitted) return VFW_E_ALREADY_COMMITTED;
  if (m_cOutstanding != 0) return VFW_E_BUFFERS_OUTSTANDING;
  if (pRequest->cBuffers <= 0 || pRequest->cBuffers > kMaxBuffers || pRequest->cbBuffer <= 0 ||
      pRequest->cbBuffer > kMaxBufferBytes || pRequest->cbPrefix < 0 || pRequest->cbAlign < 0)
    return E_INVALIDARG;
  // Buffers made for other properties go; the next Commit makes them anew.
  if (pRequest->cBuffers != m_props.cBuffers || pRequest->cbBuffer != m_props.cbBuffer) FreeBuffersLocked();
  m_props = *pRequest;
  m_props.cbAlign = std::max<LONG>(1, pRequest->cbAlign);
  m_props.cbPrefix = 0;
  m_bPropsSet = true;
  *pActual = m_props;
  return S_OK;
}

HRESULT CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps) {
  if (pProps == nullptr) return E_POINTER;
  std::lock_guard lock(m_lock);
  *pProps = m_props;
  return S_OK;
}

HRESULT CMemAllocator::Commit() {
  std::lock_guard lock(m_lock);
  if (!m_bPropsSet) return VFW_E_SIZENOTSET;
  if (m_bCommitted) return S_OK;
  if (m_all.empty()) {
    for (LONG i = 0; i < m_props.cBuffers; ++i) {
      auto* buffer = static_cast<BYTE*>(std::malloc(size_t(m_props.cbBuffer)));
      auto* sample = buffer != nullptr ? new (std::nothrow) CMediaSample(this, buffer, m_props.cbBuffer) : nullptr;
      if (sample == nullptr) {
        std::free(buffer);
        FreeBuffersLocked();
        return E_OUTOFMEMORY;
      }
      m_buffers.push_back(buffer);
      m_all.push_back(sample);
      m_free.push_back(sample);
    }
  }
  m_bCommitted = true;
  return S_OK;
}

HRESULT CMemAllocator::Decommit() {
  std::lock_guard lock(m_lock);
  m_bCommitted = false;
  m_freed.NotifyAll();
  return S_OK;
}

HRESULT CMemAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) {
  if (ppBuffer == nullptr) return E_POINTER;
  *ppBuffer = nullptr;
  std::unique_lock lock(m_lock);
  m_freed.Wait(lock, [&] { return !m_bCommitted || !m_free.empty(); });
  if (!m_bCommitted) return VFW_E_NOT_COMMITTED;
  CMediaSample* sample = m_free.back();
  m_free.pop_back();
  ++m_cOutstanding;
  sample->ResetProperties();
  sample->m_cRef = 1;
  AddRef();  // a sample out keeps its allocator
  *ppBuffer = sample;
  return S_OK;
}

HRESULT CMemAllocator::ReleaseBuffer(IMediaSample* pBuffer) {
  if (pBuffer == nullptr) return E_POINTER;
  {
    std::lock_guard lock(m_lock);
    m_free.push_back(static_cast<CMediaSample*>(pBuffer));
    --m_cOutstanding;
    m_freed.NotifyAll();
  }
  Release();
  return S_OK;
}
