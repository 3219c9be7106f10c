#pragma once
// Base classes that filters derive from: media types that own their format
// block, a filter with its pins, output and input pins with the memory
// allocator and its samples, the video renderer that schedules samples by
// their time stamps on the graph's reference clock and drops late ones, and
// the asynchronous reader plumbing (a byte stream, its request queue and the
// output pin serving IAsyncReader).
//
// Pins take their reference count from their filter. Every filter has one
// lock (a recursive mutex) that guards its state and connections; the
// streaming paths take their own locks so that Stop never waits for a lock a
// streaming thread holds while it is blocked.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "dshow.h"
#include "winport/clock_condition.h"
#include "winport/export.h"

// A media type that owns its format block.
class WINAPI_EXPORT CMediaType : public AM_MEDIA_TYPE {
 public:
  CMediaType();
  CMediaType(const AM_MEDIA_TYPE& other);
  CMediaType(const CMediaType& other);
  CMediaType& operator=(const AM_MEDIA_TYPE& other);
  CMediaType& operator=(const CMediaType& other);
  ~CMediaType();
  // Replaces the format block with `length` zero bytes; null when memory ran out.
  BYTE* AllocFormatBuffer(ULONG length);
  bool IsValid() const { return !(majortype == GUID_NULL); }
};

class CBasePin;

class WINAPI_EXPORT CBaseFilter : public IBaseFilter {
 public:
  CBaseFilter(const WCHAR* name, REFCLSID clsid);
  virtual ~CBaseFilter();
  CBaseFilter(const CBaseFilter&) = delete;
  CBaseFilter& operator=(const CBaseFilter&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClassID) override;
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE Pause() override;
  HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME tStart) override;
  HRESULT STDMETHODCALLTYPE GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) override;
  HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* pClock) override;
  HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** pClock) override;
  HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** ppEnum) override;
  HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR Id, IPin** ppPin) override;
  HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;

  virtual int GetPinCount() = 0;
  virtual CBasePin* GetPin(int n) = 0;

  // Posts an event to the graph the filter is in (E_NOTIMPL outside a graph).
  HRESULT NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2);
  // The reference clock's time (0 without a clock).
  REFERENCE_TIME ClockTime();
  FILTER_STATE State() const { return m_State.load(); }
  REFERENCE_TIME StartTime() const { return m_tStart.load(); }
  IFilterGraph* Graph() const { return m_pGraph; }
  std::recursive_mutex& FilterLock() { return m_Lock; }

 protected:
  std::recursive_mutex m_Lock;
  std::atomic<FILTER_STATE> m_State{State_Stopped};
  std::atomic<REFERENCE_TIME> m_tStart{0};
  std::mutex m_ClockLock;  // guards m_pClock only, so streaming threads never wait for m_Lock
  IReferenceClock* m_pClock = nullptr;
  IFilterGraph* m_pGraph = nullptr;     // not counted: the graph owns the filter
  IMediaEventSink* m_pSink = nullptr;   // not counted either
  WCHAR m_Name[MAX_FILTER_NAME] = {};

 private:
  CLSID m_clsid;
  std::atomic<ULONG> m_cRef{1};
};

class WINAPI_EXPORT CBasePin : public IPin {
 public:
  CBasePin(const WCHAR* name, CBaseFilter* filter, PIN_DIRECTION dir);
  virtual ~CBasePin();
  CBasePin(const CBasePin&) = delete;
  CBasePin& operator=(const CBasePin&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
  HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
  HRESULT STDMETHODCALLTYPE Disconnect() override;
  HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pPin) override;
  HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
  HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* pInfo) override;
  HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* pPinDir) override;
  HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* pmt) override;
  HRESULT STDMETHODCALLTYPE EndOfStream() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE BeginFlush() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EndFlush() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

  // S_OK when the pin accepts the type; anything else refuses it.
  virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
  // The types the pin proposes when it connects; S_FALSE past the last one.
  virtual HRESULT GetMediaType(int position, CMediaType* pmt) { return S_FALSE; }
  virtual HRESULT SetMediaType(const CMediaType* pmt);
  virtual HRESULT CheckConnect(IPin* pPin);
  virtual HRESULT CompleteConnect(IPin* pReceivePin) { return S_OK; }
  virtual HRESULT BreakConnect() { return S_OK; }
  // Going from stopped to paused, and back to stopped.
  virtual HRESULT Active() { return S_OK; }
  virtual HRESULT Inactive() { return S_OK; }

  bool IsConnected() const { return m_Connected != nullptr; }
  IPin* GetConnected() const { return m_Connected; }
  const CMediaType& CurrentMediaType() const { return m_mt; }
  const WCHAR* Name() const { return m_Name; }
  PIN_DIRECTION Direction() const { return m_dir; }

 protected:
  HRESULT AttemptConnection(IPin* pReceivePin, const CMediaType& mt);
  void ClearConnection();

  CBaseFilter* m_pFilter;
  IPin* m_Connected = nullptr;  // counted
  CMediaType m_mt;
  PIN_DIRECTION m_dir;
  WCHAR m_Name[MAX_PIN_NAME] = {};
  REFERENCE_TIME m_tSegmentStart = 0;
  double m_dRate = 1.0;
};

class WINAPI_EXPORT CMemAllocator;

// A sample of a CMemAllocator: it goes back to the allocator's free list
// when its last reference is released.
class WINAPI_EXPORT CMediaSample : public IMediaSample {
 public:
  CMediaSample(CMemAllocator* allocator, BYTE* buffer, long size);
  virtual ~CMediaSample() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetPointer(BYTE** ppBuffer) override;
  long STDMETHODCALLTYPE GetSize() override { return m_cbBuffer; }
  HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
  HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
  HRESULT STDMETHODCALLTYPE IsSyncPoint() override { return m_bSync ? S_OK : S_FALSE; }
  HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL b) override;
  HRESULT STDMETHODCALLTYPE IsDiscontinuity() override { return m_bDiscontinuity ? S_OK : S_FALSE; }
  HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL b) override;
  long STDMETHODCALLTYPE GetActualDataLength() override { return m_lActual; }
  HRESULT STDMETHODCALLTYPE SetActualDataLength(long length) override;

  // Clears the time stamps and flags when the allocator hands it out.
  void ResetProperties();

 private:
  friend class CMemAllocator;
  CMemAllocator* m_pAllocator;
  BYTE* m_pBuffer;
  long m_cbBuffer;
  long m_lActual = 0;
  REFERENCE_TIME m_tStart = 0, m_tEnd = 0;
  bool m_bTimeValid = false, m_bStopValid = false;
  bool m_bSync = false, m_bDiscontinuity = false;
  std::atomic<ULONG> m_cRef{0};
};

class WINAPI_EXPORT CMemAllocator : public IMemAllocator {
 public:
  // Made with one reference.
  static CMemAllocator* Create();
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;
  HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
  HRESULT STDMETHODCALLTYPE Commit() override;
  HRESULT STDMETHODCALLTYPE Decommit() override;
  HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime,
                                      REFERENCE_TIME* pEndTime, DWORD dwFlags) override;
  HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample* pBuffer) override;

 private:
  CMemAllocator() = default;
  virtual ~CMemAllocator();
  void FreeBuffersLocked();

  std::mutex m_lock;
  winport::ClockCondition m_freed;  // a platform thread waits on it for a buffer
  ALLOCATOR_PROPERTIES m_props{};
  bool m_bPropsSet = false;
  bool m_bCommitted = false;
  long m_cOutstanding = 0;  // samples handed out and not yet back
  std::vector<CMediaSample*> m_all;
  std::vector<CMediaSample*> m_free;
  std::vector<BYTE*> m_buffers;
  std::atomic<ULONG> m_cRef{1};
};

class WINAPI_EXPORT CBaseOutputPin : public CBasePin {
 public:
  CBaseOutputPin(const WCHAR* name, CBaseFilter* filter);
  HRESULT CheckConnect(IPin* pPin) override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT BreakConnect() override;
  HRESULT Active() override;
  HRESULT Inactive() override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override { return E_UNEXPECTED; }
  HRESULT STDMETHODCALLTYPE EndFlush() override { return E_UNEXPECTED; }
  HRESULT STDMETHODCALLTYPE EndOfStream() override { return E_UNEXPECTED; }

  virtual HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) = 0;
  HRESULT GetDeliveryBuffer(IMediaSample** ppSample);
  HRESULT Deliver(IMediaSample* pSample);
  HRESULT DeliverEndOfStream();
  HRESULT DeliverBeginFlush();
  HRESULT DeliverEndFlush();

 protected:
  IMemInputPin* m_pInputPin = nullptr;  // counted
  IMemAllocator* m_pAllocator = nullptr;  // counted
};

class WINAPI_EXPORT CBaseInputPin : public CBasePin, public IMemInputPin {
 public:
  CBaseInputPin(const WCHAR* name, CBaseFilter* filter);
  ~CBaseInputPin() override;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return CBasePin::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return CBasePin::Release(); }
  HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** ppAllocator) override;
  HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
  // Checks the state: VFW_E_WRONG_STATE when stopped, S_FALSE while flushing.
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample* pSample) override;
  HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;
  HRESULT BreakConnect() override;
  HRESULT Inactive() override;
  bool IsFlushing() const { return m_bFlushing.load(); }

 protected:
  IMemAllocator* m_pAllocator = nullptr;  // counted
  std::atomic<bool> m_bFlushing{false};
};

class CRendererInputPin;

// A renderer with one input pin "In". Samples wait for their presentation
// time (filter start time + sample start time on the reference clock); a
// sample whose end time has already passed is dropped, except the first
// after a start or a seek. Paused, the first sample is shown and the next
// waits for Run. At the end of the stream the renderer waits for the last
// sample's end and sends EC_COMPLETE to the graph. Stop and flushing release
// every wait at once.
class WINAPI_EXPORT CBaseRenderer : public CBaseFilter {
 public:
  CBaseRenderer(REFCLSID clsid, const WCHAR* name, IUnknown* pUnk, HRESULT* phr);
  ~CBaseRenderer() override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE Pause() override;
  HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME tStart) override;

  virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
  virtual HRESULT SetMediaType(const CMediaType* pmt) { return S_OK; }
  virtual HRESULT DoRenderSample(IMediaSample* pMediaSample) = 0;

  // Called by the input pin on its streaming thread.
  HRESULT Receive(IMediaSample* pSample);
  HRESULT EndOfStream();
  HRESULT BeginFlush();
  HRESULT EndFlush();

  long FramesDrawn() const { return m_cFramesDrawn.load(); }
  long FramesDropped() const { return m_cFramesDropped.load(); }

 protected:
  void WakeWaiters();
  CRendererInputPin* m_pInputPin;

 private:
  // Waits until the stream time `due` (relative to the start time) is
  // reached while running. False when stopped or flushing meanwhile.
  bool WaitUntil(REFERENCE_TIME due, bool mayWaitWhilePaused);

  std::mutex m_waitLock;
  HANDLE m_hWake;  // manual reset, set on every state change and flush
  bool m_bPrerolled = false;  // a sample was shown since the last start or flush
  bool m_bEOS = false;
  REFERENCE_TIME m_tLastEnd = 0;
  std::atomic<long> m_cFramesDrawn{0};
  std::atomic<long> m_cFramesDropped{0};
};

typedef CBaseRenderer CBaseVideoRenderer;

// ---- The asynchronous reader plumbing ----

// The byte stream an asynchronous reader reads through.
class WINAPI_EXPORT CAsyncStream {
 public:
  virtual ~CAsyncStream() = default;
  virtual HRESULT SetPointer(LONGLONG llPos) = 0;
  virtual HRESULT Read(BYTE* pbBuffer, DWORD dwBytesToRead, BOOL bAlign, LPDWORD pdwBytesRead) = 0;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  virtual LONGLONG Size(LONGLONG* pSizeAvailable = nullptr) = 0;
  virtual DWORD Alignment() = 0;
};

// The request queue over a stream. Requests are queued by Request and
// served, in order, by WaitForNext on the caller's thread; flushing answers
// the queued ones with VFW_E_WRONG_STATE.
class WINAPI_EXPORT CAsyncIo {
 public:
  explicit CAsyncIo(CAsyncStream* stream);  // the stream is not owned
  HRESULT Request(LONGLONG llPos, LONG lLength, BOOL bAligned, BYTE* pBuffer, LPVOID pContext,
                  DWORD_PTR dwUser);
  HRESULT WaitForNext(DWORD dwTimeout, LPVOID* ppContext, DWORD_PTR* pdwUser, LONG* pcbActual);
  // S_FALSE when fewer bytes than asked were left.
  HRESULT SyncRead(LONGLONG llPos, LONG lLength, BYTE* pBuffer, LONG* pcbActual = nullptr);
  HRESULT Length(LONGLONG* pllTotal, LONGLONG* pllAvailable);
  HRESULT BeginFlush();
  HRESULT EndFlush();
  LONG Alignment() { return LONG(m_pStream->Alignment()); }

 private:
  struct Pending {
    LONGLONG pos;
    LONG length;
    BYTE* buffer;
    LPVOID context;
    DWORD_PTR user;
  };
  std::mutex m_lock;
  std::deque<Pending> m_queue;
  bool m_bFlushing = false;
  CAsyncStream* m_pStream;
};

// The output pin of an asynchronous reader: offers the filter's one media
// type and serves IAsyncReader over the filter's CAsyncIo. It does not use
// IMemInputPin: the downstream pin pulls.
class WINAPI_EXPORT CAsyncOutputPin : public CBasePin, public IAsyncReader {
 public:
  CAsyncOutputPin(CBaseFilter* filter, CAsyncIo* io, const CMediaType* mt);
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return CBasePin::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return CBasePin::Release(); }
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int position, CMediaType* pmt) override;

  HRESULT STDMETHODCALLTYPE RequestAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps,
                                             IMemAllocator** ppActual) override;
  HRESULT STDMETHODCALLTYPE Request(IMediaSample* pSample, DWORD_PTR dwUser) override;
  HRESULT STDMETHODCALLTYPE WaitForNext(DWORD dwTimeout, IMediaSample** ppSample, DWORD_PTR* pdwUser) override;
  HRESULT STDMETHODCALLTYPE SyncReadAligned(IMediaSample* pSample) override;
  HRESULT STDMETHODCALLTYPE SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) override;
  HRESULT STDMETHODCALLTYPE Length(LONGLONG* pTotal, LONGLONG* pAvailable) override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;

 private:
  CAsyncIo* m_pIo;
  const CMediaType* m_pType;
};

// A reference clock on the platform clock (timeGetTime, the virtual clock in
// tests), in 100 ns units. Made with one reference.
WINBASEAPI IReferenceClock* WINAPI WinportCreateSystemClock();
