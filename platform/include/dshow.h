/*
 * Declares the contract between an application, the filter graph and its filters: result codes,
 * media-type identifiers, plain structs and pure COM interfaces. Two pins first agree on an
 * AM_MEDIA_TYPE and, for pushed data, on an IMemAllocator. Once the allocator is committed, the
 * upstream side takes samples from it and hands them to IMemInputPin::Receive, while a reader's
 * output pin is instead pulled through IAsyncReader. An application drives the graph through the
 * control, position, event and audio interfaces. A C translation unit gets only the typedefs,
 * codes and enums, since the rest sits under __cplusplus.
 */
#pragma once
// Filter-graph subset: media types, the pin, filter, sample and allocator
// interfaces, the graph builder with its control, position, event and audio
// interfaces. Only what the system calls; the graph demuxes and decodes with
// FFmpeg's libraries (platform/dshow).
//
// - CoCreateInstance(CLSID_FilterGraph, ..., IID_IGraphBuilder) makes a graph.
// - IGraphBuilder: AddFilter, RemoveFilter, FindFilterByName, ConnectDirect,
//   Connect (direct first, else through the platform's demuxer/decoder),
//   Render (every stream of an output pin: video to a renderer already in
//   the graph that accepts it, audio to the DirectSound renderer),
//   RenderFile (a file of the platform's file system).
// - IMediaControl: Run, Pause, Stop (returns once streaming has stopped),
//   GetState. IMediaPosition: seconds; IMediaEvent: GetEvent gives E_ABORT
//   on an empty queue; EC_COMPLETE once every renderer reached its end.
// - Time stamps are REFERENCE_TIME (100 ns); the graph's reference clock
//   follows timeGetTime (the virtual clock in tests).
#include <windows.h>

#include "winport/com.h"
#include "winport/waveformat.h"

// Signed 64-bit count, so one second is 10,000,000 and differences may be negative. REFTIME below
// is in seconds instead: 1.5 there equals 15,000,000 here.
typedef LONGLONG REFERENCE_TIME;
typedef double REFTIME;
// An event handle carried as a pointer-sized integer; cast it back to HANDLE before waiting on it.
typedef LONG_PTR OAEVENT;
typedef LONG OAFilterState;

#define VFW_E_INVALIDMEDIATYPE WINPORT_HRESULT(0x80040200)
#define VFW_E_NEED_OWNER WINPORT_HRESULT(0x80040202)
#define VFW_E_ALREADY_CONNECTED WINPORT_HRESULT(0x80040204)
#define VFW_E_NO_ACCEPTABLE_TYPES WINPORT_HRESULT(0x80040207)
#define VFW_E_INVALID_DIRECTION WINPORT_HRESULT(0x80040208)
#define VFW_E_NOT_CONNECTED WINPORT_HRESULT(0x80040209)
#define VFW_E_NO_ALLOCATOR WINPORT_HRESULT(0x8004020A)
#define VFW_E_ALREADY_COMMITTED WINPORT_HRESULT(0x8004020F)
#define VFW_E_BUFFERS_OUTSTANDING WINPORT_HRESULT(0x80040210)
#define VFW_E_NOT_COMMITTED WINPORT_HRESULT(0x80040211)
#define VFW_E_SIZENOTSET WINPORT_HRESULT(0x80040212)
#define VFW_E_BUFFER_OVERFLOW WINPORT_HRESULT(0x8004020D)
#define VFW_E_BADALIGN WINPORT_HRESULT(0x8004020E)
#define VFW_E_SAMPLE_TIME_NOT_SET WINPORT_HRESULT(0x80040249)
#define VFW_E_NOT_FOUND WINPORT_HRESULT(0x80040216)
#define VFW_E_CANNOT_CONNECT WINPORT_HRESULT(0x80040217)
#define VFW_E_CANNOT_RENDER WINPORT_HRESULT(0x80040218)
#define VFW_E_NOT_STOPPED WINPORT_HRESULT(0x80040224)
#define VFW_E_WRONG_STATE WINPORT_HRESULT(0x80040227)
#define VFW_E_TYPE_NOT_ACCEPTED WINPORT_HRESULT(0x8004022A)
#define VFW_E_TIMEOUT WINPORT_HRESULT(0x8004022E)
#define VFW_E_INVALID_FILE_FORMAT WINPORT_HRESULT(0x8004022F)
#define VFW_E_DUPLICATE_NAME WINPORT_HRESULT(0x8004022D)
#define VFW_E_NO_AUDIO_HARDWARE WINPORT_HRESULT(0x80040256)
#define VFW_E_NOT_IN_GRAPH WINPORT_HRESULT(0x8004025F)
#define VFW_E_UNSUPPORTED_STREAM WINPORT_HRESULT(0x80040265)
// The VFW_S_ codes have the top bit clear, so SUCCEEDED() is true for them and only a comparison
// by value reveals them. VFW_S_DUPLICATE_NAME (0x0004022D) and VFW_E_DUPLICATE_NAME (0x8004022D)
// differ in that bit alone: the first is a success with a remark, the second a failure.
#define VFW_S_NO_STOP_TIME ((HRESULT)0x00040270)
#define VFW_S_DUPLICATE_NAME ((HRESULT)0x0004022D)
#define VFW_S_PARTIAL_RENDER ((HRESULT)0x00040242)
#define VFW_S_STATE_INTERMEDIATE ((HRESULT)0x00040237)
#ifndef E_ABORT
// Defined only when windows.h has not already done so, because a second definition with different
// tokens would conflict.
#define E_ABORT WINPORT_HRESULT(0x80004004)
#endif

// Event codes.
#define EC_COMPLETE 0x01
#define EC_USERABORT 0x02
#define EC_ERRORABORT 0x03

// The numbers matter: IMediaControl::GetState passes the state out as a plain LONG
// (OAFilterState), which callers compare with these enumerators.
typedef enum _FilterState { State_Stopped = 0, State_Paused = 1, State_Running = 2 } FILTER_STATE;
typedef enum _PinDirection { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 } PIN_DIRECTION;

// Counts WCHARs including the terminating null, so a name holds at most 127 characters. The arrays
// sit inside structs and classes, so a change here alters their layout.
#define MAX_PIN_NAME 128
#define MAX_FILTER_NAME 128

#ifdef __cplusplus
// An inline constexpr variable has one definition shared by the translation units that include
// this header, so no source file has to define the GUIDs separately. The last eight arguments fill
// the nested byte array of GUID.
#define WINPORT_DSHOW_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}

WINPORT_DSHOW_GUID(CLSID_FilterGraph, 0xe436ebb3, 0x524f, 0x11ce, 0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
WINPORT_DSHOW_GUID(IID_IPin, 0x56a86891, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
WINPORT_DSHOW_GUID(IID_IEnumPins, 0x56a86892, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
WINPORT_DSHOW_GUID(IID_IBaseFilter, 0x56a86895, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
WINPORT_DSHOW_GUID(IID_IReferenceClock, 0x56a86897, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
WINPORT_DSHOW_GUID(IID_IMediaFilter, 0x56a86899, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
WINPORT_DSHOW_GUID(IID_IMediaSample, 0x56a8689a, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
WINPORT_DSHOW_GUID(IID_IMemAllocator, 0x56a8689c, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
WINPORT_DSHOW_GUID(IID_IMemInputPin, 0x56a8689d, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
WINPORT_DSHOW_GUID(IID_IFilterGraph, 0x56a8689f, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
WINPORT_DSHOW_GUID(IID_IMediaEventSink, 0x56a868a2, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
WINPORT_DSHOW_GUID(IID_IGraphBuilder, 0x56a868a9, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
WINPORT_DSHOW_GUID(IID_IAsyncReader, 0x56a868aa, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
WINPORT_DSHOW_GUID(IID_IMediaControl, 0x56a868b1, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
WINPORT_DSHOW_GUID(IID_IMediaPosition, 0x56a868b2, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
WINPORT_DSHOW_GUID(IID_IBasicAudio, 0x56a868b3, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
WINPORT_DSHOW_GUID(IID_IMediaEvent, 0x56a868b6, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);

// MEDIATYPE_Video, MEDIATYPE_Audio, MEDIASUBTYPE_YUY2 and MEDIASUBTYPE_PCM share the same tail and
// differ only in the first field, so a comparison has to include that field.
WINPORT_DSHOW_GUID(MEDIATYPE_Video, 0x73646976, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71);
WINPORT_DSHOW_GUID(MEDIATYPE_Audio, 0x73647561, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71);
WINPORT_DSHOW_GUID(MEDIATYPE_Stream, 0xe436eb83, 0x524f, 0x11ce, 0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
WINPORT_DSHOW_GUID(MEDIASUBTYPE_RGB24, 0xe436eb7d, 0x524f, 0x11ce, 0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
WINPORT_DSHOW_GUID(MEDIASUBTYPE_RGB32, 0xe436eb7e, 0x524f, 0x11ce, 0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
WINPORT_DSHOW_GUID(MEDIASUBTYPE_YUY2, 0x32595559, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71);
WINPORT_DSHOW_GUID(MEDIASUBTYPE_PCM, 0x00000001, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71);
WINPORT_DSHOW_GUID(MEDIASUBTYPE_MPEG1System, 0xe436eb84, 0x524f, 0x11ce, 0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
WINPORT_DSHOW_GUID(MEDIASUBTYPE_MPEG1VideoCD, 0xe436eb85, 0x524f, 0x11ce, 0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
WINPORT_DSHOW_GUID(MEDIASUBTYPE_MPEG1Video, 0xe436eb86, 0x524f, 0x11ce, 0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
WINPORT_DSHOW_GUID(MEDIASUBTYPE_MPEG1Audio, 0xe436eb87, 0x524f, 0x11ce, 0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
WINPORT_DSHOW_GUID(MEDIASUBTYPE_Avi, 0xe436eb88, 0x524f, 0x11ce, 0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
WINPORT_DSHOW_GUID(MEDIASUBTYPE_QTMovie, 0xe436eb89, 0x524f, 0x11ce, 0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
WINPORT_DSHOW_GUID(MEDIASUBTYPE_WAVE, 0xe436eb8b, 0x524f, 0x11ce, 0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
WINPORT_DSHOW_GUID(FORMAT_VideoInfo, 0x05589f80, 0xc356, 0x11ce, 0xbf, 0x01, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a);
WINPORT_DSHOW_GUID(FORMAT_WaveFormatEx, 0x05589f81, 0xc356, 0x11ce, 0xbf, 0x01, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a);
// Stands for "no type set"; CMediaType::IsValid tests majortype against it.
WINPORT_DSHOW_GUID(GUID_NULL, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);

// formattype says which struct pbFormat points to, so check it and cbFormat before casting the
// block. A plain struct assignment copies only the pointer and leaves two owners of one block; use
// CopyMediaType for an independent copy.
typedef struct _AMMediaType {
  GUID majortype;
  GUID subtype;
  BOOL bFixedSizeSamples;
  BOOL bTemporalCompression;
  // Meaningful only when bFixedSizeSamples is set.
  ULONG lSampleSize;
  GUID formattype;
  IUnknown* pUnk;
  ULONG cbFormat;
  BYTE* pbFormat;  // CoTaskMemAlloc'd, cbFormat bytes
} AM_MEDIA_TYPE;

typedef struct tagVIDEOINFOHEADER {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  // Duration of one frame in 100 ns units: 25 frames per second gives 10,000,000 / 25 = 400,000.
  REFERENCE_TIME AvgTimePerFrame;
  BITMAPINFOHEADER bmiHeader;
} VIDEOINFOHEADER;
// The struct is passed as raw bytes in pbFormat, so its layout must not drift: two RECTs (32) +
// two DWORDs (8) + the frame time (8) + BITMAPINFOHEADER (40) = 88, with no padding.
static_assert(sizeof(VIDEOINFOHEADER) == 88, "VIDEOINFOHEADER is 88 bytes");

typedef struct _AllocatorProperties {
  LONG cBuffers;
  LONG cbBuffer;
  LONG cbAlign;
  LONG cbPrefix;
} ALLOCATOR_PROPERTIES;

// Needed because the declarations refer to each other in a circle: IPin uses PIN_INFO, which
// points to IBaseFilter, whose FindPin returns an IPin.
struct IBaseFilter;
struct IFilterGraph;
struct IMediaSample;
struct IMemAllocator;

// Filling this in hands the caller a reference on pFilter. The caller has to release it, or the
// filter outlives its graph.
typedef struct _PinInfo {
  IBaseFilter* pFilter;  // AddRef'd
  PIN_DIRECTION dir;
  WCHAR achName[MAX_PIN_NAME];
} PIN_INFO;

struct IReferenceClock : IUnknown {
  STDMETHOD(GetTime)(REFERENCE_TIME* pTime) PURE;

 protected:
  // Protected and non-virtual, as in the other interfaces here: delete through an interface
  // pointer does not compile, so lifetime goes through Release. A virtual destructor would also
  // add entries to the vtable, whose slots follow declaration order.
  ~IReferenceClock() = default;
};

struct IPin : IUnknown {
  // Called on the output pin, which then offers the type to its peer through ReceiveConnection;
  // applications go through the graph instead of calling either one.
  STDMETHOD(Connect)(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) PURE;
  STDMETHOD(ReceiveConnection)(IPin* pConnector, const AM_MEDIA_TYPE* pmt) PURE;
  // Ends this pin's side only. Each pin holds its own counted pointer to the peer, so a connection
  // is fully broken once both pins have been disconnected.
  STDMETHOD(Disconnect)() PURE;
  STDMETHOD(ConnectedTo)(IPin** pPin) PURE;
  STDMETHOD(ConnectionMediaType)(AM_MEDIA_TYPE* pmt) PURE;
  STDMETHOD(QueryPinInfo)(PIN_INFO* pInfo) PURE;
  STDMETHOD(QueryDirection)(PIN_DIRECTION* pPinDir) PURE;
  // A refusal may be S_FALSE, which SUCCEEDED() lets through; compare the result with S_OK.
  STDMETHOD(QueryAccept)(const AM_MEDIA_TYPE* pmt) PURE;
  // This and the two flush calls travel downstream, so they are made on input pins; CBaseOutputPin
  // answers them with E_UNEXPECTED. BeginFlush must come before EndFlush, since samples are
  // refused between the two.
  STDMETHOD(EndOfStream)() PURE;
  STDMETHOD(BeginFlush)() PURE;
  STDMETHOD(EndFlush)() PURE;
  STDMETHOD(NewSegment)(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) PURE;

 protected:
  ~IPin() = default;
};

struct IEnumPins : IUnknown {
  // Returns S_FALSE when fewer than cPins were left, so loop while the result is S_OK. Each
  // returned pin carries a reference for the caller to release.
  STDMETHOD(Next)(ULONG cPins, IPin** ppPins, ULONG* pcFetched) PURE;
  STDMETHOD(Skip)(ULONG cPins) PURE;
  STDMETHOD(Reset)() PURE;

 protected:
  ~IEnumPins() = default;
};

struct IMediaFilter : IUnknown {
  STDMETHOD(GetClassID)(CLSID* pClassID) PURE;
  STDMETHOD(Stop)() PURE;
  STDMETHOD(Pause)() PURE;
  // tStart is the reference clock time at which stream time zero falls. With tStart 50,000,000, a
  // sample stamped 400,000 is due at 50,400,000.
  STDMETHOD(Run)(REFERENCE_TIME tStart) PURE;
  STDMETHOD(GetState)(DWORD dwMilliSecsTimeout, FILTER_STATE* State) PURE;
  STDMETHOD(SetSyncSource)(IReferenceClock* pClock) PURE;
  STDMETHOD(GetSyncSource)(IReferenceClock** pClock) PURE;

 protected:
  ~IMediaFilter() = default;
};

struct IBaseFilter : IMediaFilter {
  STDMETHOD(EnumPins)(IEnumPins** ppEnum) PURE;
  STDMETHOD(FindPin)(LPCWSTR Id, IPin** ppPin) PURE;
  // CBaseFilter stores the graph without counting it, because the graph already owns the filter
  // and a counted pointer back would keep both alive forever.
  STDMETHOD(JoinFilterGraph)(IFilterGraph* pGraph, LPCWSTR pName) PURE;

 protected:
  ~IBaseFilter() = default;
};

struct IMediaSample : IUnknown {
  STDMETHOD(GetPointer)(BYTE** ppBuffer) PURE;
  STDMETHOD_(long, GetSize)() PURE;
  // A sample may have a start but no end. VFW_S_NO_STOP_TIME reports that as a success, so a
  // FAILED() check alone would let a meaningless end time through.
  STDMETHOD(GetTime)(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) PURE;
  STDMETHOD(SetTime)(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) PURE;
  // The answer is the code itself, S_OK for yes and S_FALSE for no, so SUCCEEDED() is true either
  // way. IsDiscontinuity works the same.
  STDMETHOD(IsSyncPoint)() PURE;
  STDMETHOD(SetSyncPoint)(BOOL bIsSyncPoint) PURE;
  STDMETHOD(IsDiscontinuity)() PURE;
  STDMETHOD(SetDiscontinuity)(BOOL bDiscontinuity) PURE;
  // Bytes of valid data, as opposed to GetSize, which is the capacity of the buffer. Consumers
  // should read only this many.
  STDMETHOD_(long, GetActualDataLength)() PURE;
  STDMETHOD(SetActualDataLength)(long length) PURE;

 protected:
  ~IMediaSample() = default;
};

struct IMemAllocator : IUnknown {
  // Belongs before Commit, while no samples are outstanding. pActual may differ from the request,
  // so size later work by pActual.
  STDMETHOD(SetProperties)(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) PURE;
  STDMETHOD(GetProperties)(ALLOCATOR_PROPERTIES* pProps) PURE;
  STDMETHOD(Commit)() PURE;
  // Also wakes a thread blocked in GetBuffer, which is how a streaming thread gets free when the
  // filter stops. Samples still held elsewhere come back later, as their last reference goes.
  STDMETHOD(Decommit)() PURE;
  // Waits for a free sample; VFW_E_NOT_COMMITTED once decommitted.
  STDMETHOD(GetBuffer)(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                       DWORD dwFlags) PURE;
  STDMETHOD(ReleaseBuffer)(IMediaSample* pBuffer) PURE;

 protected:
  ~IMemAllocator() = default;
};

struct IMemInputPin : IUnknown {
  STDMETHOD(GetAllocator)(IMemAllocator** ppAllocator) PURE;
  STDMETHOD(NotifyAllocator)(IMemAllocator* pAllocator, BOOL bReadOnly) PURE;
  // The push path. Only S_OK means keep sending: CBaseInputPin gives S_FALSE while flushing and
  // VFW_E_WRONG_STATE when stopped. The caller keeps its own reference, so a receiver that holds
  // the sample after returning must AddRef it.
  STDMETHOD(Receive)(IMediaSample* pSample) PURE;
  STDMETHOD(ReceiveCanBlock)() PURE;

 protected:
  ~IMemInputPin() = default;
};

struct IAsyncReader : IUnknown {
  STDMETHOD(RequestAllocator)(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps,
                              IMemAllocator** ppActual) PURE;
  // By DirectShow convention the sample's time stamps carry the byte range, scaled by 10,000,000:
  // bytes 2048 to 4096 are stamped 20,480,000,000 and 40,960,000,000. dwUser comes back from
  // WaitForNext to identify the request.
  STDMETHOD(Request)(IMediaSample* pSample, DWORD_PTR dwUser) PURE;
  STDMETHOD(WaitForNext)(DWORD dwTimeout, IMediaSample** ppSample, DWORD_PTR* pdwUser) PURE;
  STDMETHOD(SyncReadAligned)(IMediaSample* pSample) PURE;
  // S_FALSE when fewer than cbRead bytes were left to read.
  STDMETHOD(SyncRead)(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) PURE;
  STDMETHOD(Length)(LONGLONG* pTotal, LONGLONG* pAvailable) PURE;
  STDMETHOD(BeginFlush)() PURE;
  STDMETHOD(EndFlush)() PURE;

 protected:
  ~IAsyncReader() = default;
};

struct IFilterGraph : IUnknown {
  STDMETHOD(AddFilter)(IBaseFilter* pFilter, LPCWSTR pName) PURE;
  STDMETHOD(RemoveFilter)(IBaseFilter* pFilter) PURE;
  STDMETHOD(FindFilterByName)(LPCWSTR pName, IBaseFilter** ppFilter) PURE;
  STDMETHOD(ConnectDirect)(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) PURE;
  STDMETHOD(Disconnect)(IPin* ppin) PURE;

 protected:
  ~IFilterGraph() = default;
};

struct IGraphBuilder : IFilterGraph {
  STDMETHOD(Connect)(IPin* ppinOut, IPin* ppinIn) PURE;
  STDMETHOD(Render)(IPin* ppinOut) PURE;
  STDMETHOD(RenderFile)(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) PURE;

 protected:
  ~IGraphBuilder() = default;
};

struct IMediaEventSink : IUnknown {
  STDMETHOD(Notify)(long EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) PURE;

 protected:
  ~IMediaEventSink() = default;
};

struct IMediaControl : IUnknown {
  // Takes no start time, unlike IMediaFilter::Run: the graph picks one and passes it to its
  // filters.
  STDMETHOD(Run)() PURE;
  STDMETHOD(Pause)() PURE;
  STDMETHOD(Stop)() PURE;
  STDMETHOD(GetState)(LONG msTimeout, OAFilterState* pfs) PURE;

 protected:
  ~IMediaControl() = default;
};

struct IMediaPosition : IUnknown {
  STDMETHOD(get_Duration)(REFTIME* plength) PURE;
  STDMETHOD(put_CurrentPosition)(REFTIME llTime) PURE;
  STDMETHOD(get_CurrentPosition)(REFTIME* pllTime) PURE;
  STDMETHOD(get_StopTime)(REFTIME* pllTime) PURE;
  STDMETHOD(put_Rate)(double dRate) PURE;
  STDMETHOD(get_Rate)(double* pdRate) PURE;
  STDMETHOD(CanSeekForward)(LONG* pCanSeekForward) PURE;
  STDMETHOD(CanSeekBackward)(LONG* pCanSeekBackward) PURE;

 protected:
  ~IMediaPosition() = default;
};

struct IMediaEvent : IUnknown {
  STDMETHOD(GetEventHandle)(OAEVENT* hEvent) PURE;
  // Takes the next event; E_ABORT when none arrives within msTimeout.
  STDMETHOD(GetEvent)(long* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, long msTimeout) PURE;
  STDMETHOD(WaitForCompletion)(long msTimeout, long* pEvCode) PURE;
  // Call once for each event taken with GetEvent, since some event codes carry allocated
  // parameters that would otherwise leak.
  STDMETHOD(FreeEventParams)(long lEvCode, LONG_PTR lParam1, LONG_PTR lParam2) PURE;

 protected:
  ~IMediaEvent() = default;
};

// The scale is logarithmic, so a linear slider must be converted: half amplitude is 2000 *
// log10(0.5), about -602.
struct IBasicAudio : IUnknown {
  // Hundredths of a decibel, -10000 (silent) to 0 (full).
  STDMETHOD(put_Volume)(long lVolume) PURE;
  STDMETHOD(get_Volume)(long* plVolume) PURE;

 protected:
  ~IBasicAudio() = default;
};

// Media type helpers: the format block is owned by the media type.
WINBASEAPI void WINAPI FreeMediaType(AM_MEDIA_TYPE* pmt);
WINBASEAPI HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* pmtTarget, const AM_MEDIA_TYPE* pmtSource);
// Frees the struct itself as well as the format block, so use it only on a CoTaskMemAlloc'd
// AM_MEDIA_TYPE. For one on the stack or inside another object use FreeMediaType.
WINBASEAPI void WINAPI DeleteMediaType(AM_MEDIA_TYPE* pmt);
#endif
