/*
 * Declares the part of COM that stream code needs: result codes, the IUnknown, ISequentialStream
 * and IStream chain, global-memory functions and per-thread COM start-up. A caller gets a block
 * from GlobalAlloc, wraps it with CreateStreamOnHGlobal, works through the IStream pointer and
 * ends with Release; GetHGlobalFromStream leads back from the stream to the block. Results travel
 * as HRESULTs whose sign separates failure from success. The interfaces, and the functions that
 * name them, are declared for C++ alone.
 */
#pragma once
// COM subset: HRESULT values, IUnknown, IStream over global memory,
// the global-memory functions and per-thread COM initialisation.
#include "winport/types.h"
#include "winport/errors.h"

#ifndef SUCCEEDED
// Tests the sign, not equality with zero, so S_FALSE (1) counts as success. The guards matter
// because errors.h, included above, already defines this pair.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#endif
#ifndef FAILED
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#endif
// The step through DWORD cuts the value to 32 bits before it becomes signed: 0x80004005 turns into
// -2147467259, which FAILED recognises.
#define WINPORT_HRESULT(v) ((HRESULT)(DWORD)(v))

#ifndef S_OK
#define S_OK ((HRESULT)0)
#endif
#ifndef S_FALSE
// Passes SUCCEEDED just as S_OK does; code that must tell the two apart has to compare with S_OK.
#define S_FALSE ((HRESULT)1)
#endif
#ifndef E_NOTIMPL
#define E_NOTIMPL WINPORT_HRESULT(0x80004001)
#endif
#ifndef E_NOINTERFACE
#define E_NOINTERFACE WINPORT_HRESULT(0x80004002)
#endif
#ifndef E_POINTER
#define E_POINTER WINPORT_HRESULT(0x80004003)
#endif
#ifndef E_FAIL
#define E_FAIL WINPORT_HRESULT(0x80004005)
#endif
#ifndef E_UNEXPECTED
#define E_UNEXPECTED WINPORT_HRESULT(0x8000FFFF)
#endif
#ifndef E_OUTOFMEMORY
// Equals HRESULT_FROM_WIN32(ERROR_OUTOFMEMORY): code 14 (0xE), facility 7 shifted left by 16, and
// the top bit.
#define E_OUTOFMEMORY WINPORT_HRESULT(0x8007000E)
#endif
#ifndef E_INVALIDARG
#define E_INVALIDARG WINPORT_HRESULT(0x80070057)
#endif
#ifndef RPC_E_CHANGED_MODE
#define RPC_E_CHANGED_MODE WINPORT_HRESULT(0x80010106)
#endif
#ifndef CO_E_NOTINITIALIZED
#define CO_E_NOTINITIALIZED WINPORT_HRESULT(0x800401F0)
#endif
#ifndef STG_E_INVALIDFUNCTION
#define STG_E_INVALIDFUNCTION WINPORT_HRESULT(0x80030001)
#endif
#ifndef STG_E_ACCESSDENIED
#define STG_E_ACCESSDENIED WINPORT_HRESULT(0x80030005)
#endif
#ifndef STG_E_INSUFFICIENTMEMORY
#define STG_E_INSUFFICIENTMEMORY WINPORT_HRESULT(0x80030008)
#endif
#ifndef STG_E_INVALIDPOINTER
#define STG_E_INVALIDPOINTER WINPORT_HRESULT(0x80030009)
#endif
#ifndef STG_E_INVALIDPARAMETER
#define STG_E_INVALIDPARAMETER WINPORT_HRESULT(0x80030057)
#endif
#ifndef STG_E_MEDIUMFULL
#define STG_E_MEDIUMFULL WINPORT_HRESULT(0x80030070)
#endif

// CoInitializeEx modes.
#define COINIT_MULTITHREADED 0x0
// The multithreaded mode is 0 and cannot be found with a bit test; it is the absence of this bit.
#define COINIT_APARTMENTTHREADED 0x2
#define COINIT_DISABLE_OLE1DDE 0x4
#define COINIT_SPEED_OVER_MEMORY 0x8

// GlobalAlloc flags.
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
// GMEM_FIXED is 0, so GHND is 0x42 and GPTR is 0x40; a block is fixed when the GMEM_MOVEABLE bit
// is clear.
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// IStream.
#define STREAM_SEEK_SET 0
#define STREAM_SEEK_CUR 1
#define STREAM_SEEK_END 2
#define STATFLAG_DEFAULT 0
#define STATFLAG_NONAME 1
#define STGTY_STREAM 2
#define STGM_READWRITE 0x00000002L

// The two halves overlay QuadPart, low half first as on a little-endian machine: 0x100000002 reads
// as HighPart 1 and LowPart 2. The halves are reached through u.
typedef union _ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
} ULARGE_INTEGER;

typedef struct tagSTATSTG {
  // By COM's rules a name returned here belongs to the caller, who frees it with CoTaskMemFree;
  // STATFLAG_NONAME asks Stat to leave it out.
  WCHAR* pwcsName;
  DWORD type;
  ULARGE_INTEGER cbSize;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
} STATSTG;

#ifdef __cplusplus
// C++ gives a plain struct no == of its own, so the fields are compared one by one. QueryInterface
// code can then test riid directly.
inline bool operator==(const GUID& a, const GUID& b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         a.Data4[0] == b.Data4[0] && a.Data4[1] == b.Data4[1] && a.Data4[2] == b.Data4[2] &&
         a.Data4[3] == b.Data4[3] && a.Data4[4] == b.Data4[4] && a.Data4[5] == b.Data4[5] &&
         a.Data4[6] == b.Data4[6] && a.Data4[7] == b.Data4[7];
}
inline bool IsEqualGUID(const GUID& a, const GUID& b) { return a == b; }
#define IsEqualIID(a, b) IsEqualGUID(a, b)

// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000,
                                     {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {0c733a30-2a1c-11ce-ade5-00aa0044773d}
inline constexpr IID IID_ISequentialStream = {0x0c733a30, 0x2a1c, 0x11ce,
                                              {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};
// {0000000c-0000-0000-C000-000000000046}
inline constexpr IID IID_IStream = {0x0000000c, 0x0000, 0x0000,
                                    {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

#define STDMETHODCALLTYPE
// STDMETHOD(Revert)() PURE expands to virtual HRESULT Revert() = 0.
#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define PURE = 0

// Declaration order fixes the vtable order, so methods must not be moved or inserted, here or in
// the derived interfaces.
struct IUnknown {
  STDMETHOD(QueryInterface)(REFIID riid, void** ppvObject) PURE;
  STDMETHOD_(ULONG, AddRef)() PURE;
  STDMETHOD_(ULONG, Release)() PURE;

 protected:
  // Protected and not virtual: delete through an interface pointer does not compile, which leaves
  // Release as the way to end an object's life, and the vtable gains no destructor entry.
  ~IUnknown() = default;
};

struct ISequentialStream : IUnknown {
  STDMETHOD(Read)(void* pv, ULONG cb, ULONG* pcbRead) PURE;
  STDMETHOD(Write)(const void* pv, ULONG cb, ULONG* pcbWritten) PURE;

 protected:
  ~ISequentialStream() = default;
};

struct IStream : ISequentialStream {
  // The move is signed so that it can go backwards from the current position or the end; the
  // resulting position is unsigned.
  STDMETHOD(Seek)(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) PURE;
  STDMETHOD(SetSize)(ULARGE_INTEGER libNewSize) PURE;
  STDMETHOD(CopyTo)(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                    ULARGE_INTEGER* pcbWritten) PURE;
  STDMETHOD(Commit)(DWORD grfCommitFlags) PURE;
  STDMETHOD(Revert)() PURE;
  STDMETHOD(LockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) PURE;
  STDMETHOD(UnlockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) PURE;
  STDMETHOD(Stat)(STATSTG* pstatstg, DWORD grfStatFlag) PURE;
  STDMETHOD(Clone)(IStream** ppstm) PURE;

 protected:
  ~IStream() = default;
};
typedef IStream* LPSTREAM;
#endif

// Global memory.
WINBASEAPI HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
WINBASEAPI HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
// Pair each successful lock with GlobalUnlock, and use the pointer only between the two.
WINBASEAPI LPVOID WINAPI GlobalLock(HGLOBAL hMem);
WINBASEAPI BOOL WINAPI GlobalUnlock(HGLOBAL hMem);
WINBASEAPI HGLOBAL WINAPI GlobalFree(HGLOBAL hMem);
WINBASEAPI SIZE_T WINAPI GlobalSize(HGLOBAL hMem);

// COM.
WINBASEAPI HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
WINBASEAPI HRESULT WINAPI CoInitialize(LPVOID pvReserved);
// Balances one successful CoInitializeEx or CoInitialize on the same thread; S_FALSE counts as a
// success here, RPC_E_CHANGED_MODE does not.
WINBASEAPI void WINAPI CoUninitialize(void);
WINBASEAPI LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb);
// Classes: CLSID_FilterGraph (dshow.h). Aggregation is not supported.
#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#ifndef REGDB_E_CLASSNOTREG
#define REGDB_E_CLASSNOTREG WINPORT_HRESULT(0x80040154)
#endif
#ifndef CLASS_E_NOAGGREGATION
#define CLASS_E_NOAGGREGATION WINPORT_HRESULT(0x80040110)
#endif
#ifdef __cplusplus
WINBASEAPI HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                                           LPVOID* ppv);
#endif
WINBASEAPI void WINAPI CoTaskMemFree(LPVOID pv);
#ifdef __cplusplus
// fDeleteOnRelease settles who owns the block: when true the stream's last Release frees it,
// otherwise the caller still has to call GlobalFree.
WINBASEAPI HRESULT WINAPI CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease,
                                                IStream** ppstm);
WINBASEAPI HRESULT WINAPI GetHGlobalFromStream(IStream* pstm, HGLOBAL* phglobal);
#endif
