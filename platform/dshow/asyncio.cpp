// The asynchronous reader plumbing: the request queue over a CAsyncStream and
// the output pin that serves IAsyncReader from it. Queued requests are served
// in order by WaitForNext on the caller's thread.
#include <algorithm>

#include "dshowbase.h"

// Serves byte-range reads of a stream, either at once or through a queue. The pin turns a sample's
// times into a byte position and length and hands them with the sample's buffer to CAsyncIo.
// Request only queues; the read happens later inside WaitForNext, which ends in the same SyncRead
// that direct reads use. The queue and the flushing flag share one lock, while the stream has its
// own. A flush refuses new requests and hands queued ones back unread, so a caller drains the
// queue between BeginFlush and EndFlush.
CAsyncIo::CAsyncIo(CAsyncStream* stream) : m_pStream(stream) {}

HRESULT CAsyncIo::SyncRead(LONGLONG llPos, LONG lLength, BYTE* pBuffer, LONG* pcbActual) {
  if (pcbActual != nullptr) *pcbActual = 0;
  if (pBuffer == nullptr && lLength > 0) return E_POINTER;
  if (llPos < 0 || lLength < 0) return E_INVALIDARG;
  // The stream has one position, so setting it and reading must happen under one lock, or another
  // reader could move it in between.
  m_pStream->Lock();
  HRESULT hr = m_pStream->SetPointer(llPos);
  DWORD read = 0;
  if (hr == S_OK) hr = m_pStream->Read(pBuffer, DWORD(lLength), FALSE, &read);
  m_pStream->Unlock();
  if (FAILED(hr)) return hr;
  if (hr != S_OK) return S_FALSE;  // the position is past the end
  read = std::min<DWORD>(read, DWORD(lLength));
  if (pcbActual != nullptr) *pcbActual = LONG(read);
  // A short read is a success with S_FALSE, and the count tells how much arrived: 300 of 512 bytes
  // at the end of the stream gives S_FALSE and 300.
  return read == DWORD(lLength) ? S_OK : S_FALSE;
}

HRESULT CAsyncIo::Length(LONGLONG* pllTotal, LONGLONG* pllAvailable) {
  if (pllTotal == nullptr || pllAvailable == nullptr) return E_POINTER;
  *pllTotal = m_pStream->Size(pllAvailable);
  return S_OK;
}

HRESULT CAsyncIo::Request(LONGLONG llPos, LONG lLength, BOOL, BYTE* pBuffer, LPVOID pContext, DWORD_PTR dwUser) {
  if (pBuffer == nullptr) return E_POINTER;
  if (llPos < 0 || lLength < 0) return E_INVALIDARG;
  std::lock_guard lock(m_lock);
  if (m_bFlushing) return VFW_E_WRONG_STATE;
  m_queue.push_back({llPos, lLength, pBuffer, pContext, dwUser});
  return S_OK;
}

// The timeout is ignored: no other thread fills requests, so waiting would gain nothing and an
// empty queue answers VFW_E_TIMEOUT at once.
HRESULT CAsyncIo::WaitForNext(DWORD, LPVOID* ppContext, DWORD_PTR* pdwUser, LONG* pcbActual) {
  if (ppContext == nullptr || pdwUser == nullptr || pcbActual == nullptr) return E_POINTER;
  *ppContext = nullptr;
  *pdwUser = 0;
  *pcbActual = 0;
  Pending next;
  {
    std::lock_guard lock(m_lock);
    if (m_queue.empty()) return m_bFlushing ? VFW_E_WRONG_STATE : VFW_E_TIMEOUT;
    next = m_queue.front();
    m_queue.pop_front();
    *ppContext = next.context;
    *pdwUser = next.user;
    // Checked after the context and user value are set, so a flushed request still reaches its
    // caller, who can then release what it holds.
    if (m_bFlushing) return VFW_E_WRONG_STATE;
  }
  // Read outside m_lock, so that a slow read does not hold up Request or BeginFlush.
  return SyncRead(next.pos, next.length, next.buffer, pcbActual);
}

HRESULT CAsyncIo::BeginFlush() {
  std::lock_guard lock(m_lock);
  m_bFlushing = true;
  return S_OK;
}

HRESULT CAsyncIo::EndFlush() {
  std::lock_guard lock(m_lock);
  // Nothing is dropped here: a request still in the queue would be read as usual by the next
  // WaitForNext.
  m_bFlushing = false;  // the callers took back every queued request while flushing
  return S_OK;
}

CAsyncOutputPin::CAsyncOutputPin(CBaseFilter* filter, CAsyncIo* io, const CMediaType* mt)
    : CBasePin(u"Output", filter, PINDIR_OUTPUT), m_pIo(io), m_pType(mt) {}

HRESULT CAsyncOutputPin::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IAsyncReader) {
    *ppv = static_cast<IAsyncReader*>(this);
    AddRef();
    return S_OK;
  }
  return CBasePin::QueryInterface(riid, ppv);
}

HRESULT CAsyncOutputPin::CheckMediaType(const CMediaType* pmt) {
  // Only the major type and subtype are compared; the format block plays no part.
  return pmt->majortype == m_pType->majortype && pmt->subtype == m_pType->subtype ? S_OK : S_FALSE;
}

HRESULT CAsyncOutputPin::GetMediaType(int position, CMediaType* pmt) {
  if (position != 0) return S_FALSE;
  *pmt = *m_pType;
  return S_OK;
}

HRESULT CAsyncOutputPin::RequestAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps,
                                          IMemAllocator** ppActual) {
  if (pProps == nullptr || ppActual == nullptr) return E_POINTER;
  *ppActual = nullptr;
  // Works on a copy, so the caller's properties stay as they were, even where the alignment is
  // changed from 0 to 1.
  ALLOCATOR_PROPERTIES request = *pProps;
  if (request.cbAlign == 0) request.cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  if (pPreferred != nullptr && SUCCEEDED(pPreferred->SetProperties(&request, &actual))) {
    pPreferred->AddRef();
    *ppActual = pPreferred;
    return S_OK;
  }
  // No preferred allocator, or it refused the properties: the pin makes its own, and the caller
  // receives the creation reference.
  CMemAllocator* own = CMemAllocator::Create();
  if (own == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = own->SetProperties(&request, &actual);
  if (FAILED(hr)) {
    own->Release();
    return hr;
  }
  *ppActual = own;
  return S_OK;
}

HRESULT CAsyncOutputPin::Request(IMediaSample* pSample, DWORD_PTR dwUser) {
  if (pSample == nullptr) return E_POINTER;
  REFERENCE_TIME start = 0, end = 0;
  if (FAILED(pSample->GetTime(&start, &end))) return VFW_E_SAMPLE_TIME_NOT_SET;
  // Times are byte positions scaled by 10^7, as the reader's callers set them.
  const LONGLONG pos = start / 10000000;
  const LONGLONG stop = end / 10000000;
  if (pos < 0 || stop < pos) return E_INVALIDARG;
  LONGLONG total = 0, available = 0;
  m_pIo->Length(&total, &available);
  // The end is cut to the stream's length. Times of 5120000000 and 10240000000 mean bytes 512 to
  // 1024; in a stream of 800 bytes that leaves 288. A start past the end gives a negative length,
  // which becomes 0.
  LONGLONG length = std::min<LONGLONG>(stop, total) - pos;
  if (length < 0) length = 0;
  if (length > pSample->GetSize()) return E_INVALIDARG;
  BYTE* buffer = nullptr;
  pSample->GetPointer(&buffer);
  pSample->AddRef();  // held while queued
  const HRESULT hr = m_pIo->Request(pos, LONG(length), FALSE, buffer, pSample, dwUser);
  // A refused request never entered the queue, so WaitForNext will not hand the reference over and
  // it is dropped here.
  if (FAILED(hr)) pSample->Release();
  return hr;
}

HRESULT CAsyncOutputPin::WaitForNext(DWORD dwTimeout, IMediaSample** ppSample, DWORD_PTR* pdwUser) {
  if (ppSample == nullptr || pdwUser == nullptr) return E_POINTER;
  LPVOID context = nullptr;
  LONG actual = 0;
  const HRESULT hr = m_pIo->WaitForNext(dwTimeout, &context, pdwUser, &actual);
  auto* sample = static_cast<IMediaSample*>(context);
  *ppSample = sample;  // the queue's reference passes to the caller
  // A sample can come back with a failure too; its length is then 0 unless bytes were read, so old
  // data is not taken for new.
  if (sample != nullptr) sample->SetActualDataLength(actual);
  return hr;
}

// Unlike Request, the length is not cut to the stream's end; a range that runs past it ends as a
// short read. No reference is taken, as the sample is used only during the call.
HRESULT CAsyncOutputPin::SyncReadAligned(IMediaSample* pSample) {
  if (pSample == nullptr) return E_POINTER;
  REFERENCE_TIME start = 0, end = 0;
  if (FAILED(pSample->GetTime(&start, &end))) return VFW_E_SAMPLE_TIME_NOT_SET;
  const LONGLONG pos = start / 10000000;
  const LONGLONG length = end / 10000000 - pos;
  if (pos < 0 || length < 0 || length > pSample->GetSize()) return E_INVALIDARG;
  BYTE* buffer = nullptr;
  pSample->GetPointer(&buffer);
  LONG actual = 0;
  const HRESULT hr = m_pIo->SyncRead(pos, LONG(length), buffer, &actual);
  pSample->SetActualDataLength(actual);
  return hr;
}

HRESULT CAsyncOutputPin::SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) {
  return m_pIo->SyncRead(llPosition, lLength, pBuffer);
}

HRESULT CAsyncOutputPin::Length(LONGLONG* pTotal, LONGLONG* pAvailable) { return m_pIo->Length(pTotal, pAvailable); }

HRESULT CAsyncOutputPin::BeginFlush() { return m_pIo->BeginFlush(); }

HRESULT CAsyncOutputPin::EndFlush() { return m_pIo->EndFlush(); }
