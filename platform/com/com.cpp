// Global memory blocks, memory streams over them and per-thread COM
// initialisation.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "winport/com.h"
#include "winport/errors.h"

// ERROR_NOT_LOCKED: GlobalUnlock of a block that is not locked.
constexpr DWORD kErrorNotLocked = 158;

namespace {

// A global memory block. GMEM_FIXED blocks are known by their data pointer,
// movable ones by the address of this record; the registry tells them apart
// and refuses handles it never gave out.
struct GlobalBlock {
  // Owned storage from malloc, calloc or realloc; GlobalFree releases it.
  void* data = nullptr;
  // The size asked for, which may be 0 although data then still holds one byte.
  SIZE_T size = 0;
  // Counts locks of movable blocks; it stays 0 for fixed ones.
  UINT lockCount = 0;
  bool moveable = false;
};

// A block's size may be 0 (movable blocks only on Windows; we allow both).
// The storage always holds at least one byte so that a fixed block has a
// unique address.
constexpr SIZE_T kMaxGlobalSize = SIZE_T(1) << 40;

std::mutex& GlobalMutex() {
  static std::mutex m;
  return m;
}
// The table is never destroyed, so Global calls made by static destructors at exit still find it
// alive. Callers must hold GlobalMutex.
std::unordered_map<HGLOBAL, GlobalBlock*>& GlobalTable() {
  static auto* table = new std::unordered_map<HGLOBAL, GlobalBlock*>();
  return *table;
}

// The caller holds GlobalMutex. The last error is left alone, unlike in FindBlockOrFail.
GlobalBlock* FindBlock(HGLOBAL h) {
  auto& t = GlobalTable();
  auto it = t.find(h);
  return it == t.end() ? nullptr : it->second;
}

// FindBlock for the Global functions: a handle never given out sets
// ERROR_INVALID_HANDLE.
GlobalBlock* FindBlockOrFail(HGLOBAL h) {
  GlobalBlock* block = FindBlock(h);
  if (!block) SetLastError(ERROR_INVALID_HANDLE);
  return block;
}

}  // namespace

HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
  if (dwBytes > kMaxGlobalSize) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* data = (uFlags & GMEM_ZEROINIT) ? std::calloc(dwBytes ? dwBytes : 1, 1)
                                        : std::malloc(dwBytes ? dwBytes : 1);
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // A failed allocation is reported through the last error instead of an exception, after the data
  // already obtained is freed.
  auto* block = new (std::nothrow) GlobalBlock;
  if (!block) {
    std::free(data);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  block->data = data;
  block->size = dwBytes;
  block->moveable = (uFlags & GMEM_MOVEABLE) != 0;
  // A movable handle is the record's address and so survives a move of the data; a fixed handle is
  // the data pointer itself.
  HGLOBAL handle = block->moveable ? static_cast<HGLOBAL>(block) : static_cast<HGLOBAL>(data);
  // The lock covers only the table, since no other thread can know the new block yet.
  std::lock_guard lock(GlobalMutex());
  GlobalTable()[handle] = block;
  return handle;
}

HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
  std::lock_guard lock(GlobalMutex());
  GlobalBlock* block = FindBlockOrFail(hMem);
  if (!block) return nullptr;
  if (dwBytes > kMaxGlobalSize) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // A fixed block cannot move unless GMEM_MOVEABLE allows it; a locked
  // movable block cannot move either.
  bool mayMove = block->moveable ? block->lockCount == 0 : (uFlags & GMEM_MOVEABLE) != 0;
  // A pinned block can shrink but not grow: with 100 bytes, a request for 200 fails and one for 60
  // succeeds in place.
  if (!mayMove && dwBytes > block->size) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Only the recorded size drops; the storage is untouched, so pointers already handed out stay
  // valid.
  if (dwBytes <= block->size && !mayMove) {
    block->size = dwBytes;
    return hMem;
  }
  // If realloc fails, the old storage and record are unchanged and the caller's handle remains
  // usable.
  void* data = std::realloc(block->data, dwBytes ? dwBytes : 1);
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // This must run before size is updated, because the old size marks where the new bytes start:
  // growing from 16 to 24 clears bytes 16 to 23.
  if ((uFlags & GMEM_ZEROINIT) && dwBytes > block->size)
    std::memset(static_cast<char*>(data) + block->size, 0, dwBytes - block->size);
  block->size = dwBytes;
  if (block->moveable) {
    block->data = data;
    return hMem;
  }
  // A fixed block is keyed by its address, so it is entered again under the new one; the caller
  // must go on with the returned handle.
  GlobalTable().erase(hMem);
  block->data = data;
  GlobalTable()[data] = block;
  return data;
}

LPVOID WINAPI GlobalLock(HGLOBAL hMem) {
  std::lock_guard lock(GlobalMutex());
  GlobalBlock* block = FindBlockOrFail(hMem);
  if (!block) return nullptr;
  // The count stops at 255; further locks still return the pointer but are not counted.
  if (block->moveable && block->lockCount < 0xFF) ++block->lockCount;
  return block->data;
}

BOOL WINAPI GlobalUnlock(HGLOBAL hMem) {
  std::lock_guard lock(GlobalMutex());
  GlobalBlock* block = FindBlockOrFail(hMem);
  if (!block) return FALSE;
  if (!block->moveable) return TRUE;  // fixed blocks are never locked
  if (block->lockCount == 0) {
    SetLastError(kErrorNotLocked);
    return FALSE;
  }
  --block->lockCount;
  // The last unlock also answers FALSE, and last error 0 tells it from a failure. After two locks,
  // the unlocks give TRUE, then FALSE with 0, then FALSE with ERROR_NOT_LOCKED.
  if (block->lockCount == 0) {
    SetLastError(0);
    return FALSE;
  }
  return TRUE;
}

// Null means success; an unknown handle is handed back to the caller.
HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) {
  if (!hMem) return nullptr;
  GlobalBlock* block;
  {
    // Once erased under the mutex, the block cannot be found by another call, so the memory can be
    // freed outside it.
    std::lock_guard lock(GlobalMutex());
    block = FindBlockOrFail(hMem);
    if (!block) return hMem;
    GlobalTable().erase(hMem);
  }
  std::free(block->data);
  delete block;
  return nullptr;
}

// 0 stands for an empty block as well as an unknown handle; only the latter sets the last error.
SIZE_T WINAPI GlobalSize(HGLOBAL hMem) {
  std::lock_guard lock(GlobalMutex());
  GlobalBlock* block = FindBlockOrFail(hMem);
  if (!block) return 0;
  return block->size;
}

// ---------------------------------------------------------------------------
// IStream over a global memory block. The stream's size is the block's size;
// writes past the end grow the block (GlobalReAlloc), so a block given by the
// caller must be movable to grow.

namespace {

// The stream keeps just a handle and a position and asks the Global functions for size and data on
// each operation. Only the reference count is atomic, so callers sharing a stream must serialise
// the operations that use its position.
class HGlobalStream final : public IStream {
 public:
  HGlobalStream(HGLOBAL block, bool deleteOnRelease)
      : block_(block), deleteOnRelease_(deleteOnRelease) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
      *ppv = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The decrement's own result is kept, because after the delete no member may be read.
    ULONG left = --refs_;
    if (left == 0) {
      if (deleteOnRelease_) GlobalFree(block_);
      delete this;
    }
    return left;
  }

  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (pcbRead) *pcbRead = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    SIZE_T size = GlobalSize(block_);
    ULONG n = 0;
    // Seek may have left the position past the end; without this test the unsigned subtraction
    // would wrap. Such a read yields 0 bytes and S_OK.
    if (position_ < size) {
      ULONGLONG left = size - position_;
      // Short reads succeed: size 10, position 8 and cb 5 copy 2 bytes.
      n = static_cast<ULONG>(left < cb ? left : cb);
      void* data = GlobalLock(block_);
      if (!data) return E_FAIL;
      std::memcpy(pv, static_cast<char*>(data) + position_, n);
      GlobalUnlock(block_);
      position_ += n;
    }
    if (pcbRead) *pcbRead = n;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    // An empty write returns before the growth step, so it never extends the block, even with the
    // position past the end.
    if (cb == 0) return S_OK;
    ULONGLONG end = position_ + cb;
    if (end > GlobalSize(block_)) {
      // Growing has to come before GlobalLock, since a locked movable block cannot grow.
      HRESULT hr = Resize(end);
      if (FAILED(hr)) return hr;
    }
    void* data = GlobalLock(block_);
    if (!data) return E_FAIL;
    std::memcpy(static_cast<char*>(data) + position_, pv, cb);
    GlobalUnlock(block_);
    position_ = end;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin,
                                 ULARGE_INTEGER* newPosition) override {
    LONGLONG base;
    switch (origin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(position_); break;
      case STREAM_SEEK_END: base = static_cast<LONGLONG>(GlobalSize(block_)); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    LONGLONG target;
    // Overflow and negative targets are refused with the position unchanged: from 10, a move of
    // -12 would give -2.
    if (__builtin_add_overflow(base, move.QuadPart, &target) || target < 0)
      return STG_E_INVALIDFUNCTION;
    position_ = static_cast<ULONGLONG>(target);  // beyond the end is allowed
    if (newPosition) newPosition->QuadPart = position_;
    return S_OK;
  }

  // The position is not adjusted and may lie past the new end.
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override { return Resize(size.QuadPart); }

  HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                   ULARGE_INTEGER* pcbWritten) override {
    if (pcbRead) pcbRead->QuadPart = 0;
    if (pcbWritten) pcbWritten->QuadPart = 0;
    if (!target) return STG_E_INVALIDPOINTER;
    SIZE_T size = GlobalSize(block_);
    ULONGLONG left = position_ < size ? size - position_ : 0;
    ULONGLONG n = left < cb.QuadPart ? left : cb.QuadPart;
    // Write takes a 32-bit count, so one call copies at most 4 GiB - 1 bytes.
    if (n > 0xFFFFFFFFull) n = 0xFFFFFFFFull;
    void* data = GlobalLock(block_);
    if (!data) return E_FAIL;
    ULONG written = 0;
    // The block stays locked while the target writes, so a target over this same movable block
    // cannot grow it during the call.
    HRESULT hr = target->Write(static_cast<char*>(data) + position_, static_cast<ULONG>(n), &written);
    GlobalUnlock(block_);
    position_ += n;
    if (pcbRead) pcbRead->QuadPart = n;
    if (pcbWritten) pcbWritten->QuadPart = written;
    return hr;
  }

  // Writes go straight into the block, so nothing waits to be committed.
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }

  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    // Zeroing also leaves the name pointer null and the times at 0.
    std::memset(stat, 0, sizeof(*stat));
    stat->type = STGTY_STREAM;  // memory streams have no name
    stat->cbSize.QuadPart = GlobalSize(block_);
    stat->grfMode = STGM_READWRITE;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Clone(IStream** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }

  HGLOBAL block() const { return block_; }

 private:
  // Private, so that outside code can end the stream's life only through Release.
  ~HGlobalStream() = default;

  HRESULT Resize(ULONGLONG size) {
    // Compared in 64 bits, before the cast to SIZE_T could cut the value short.
    if (size > kMaxGlobalSize) return STG_E_MEDIUMFULL;
    if (!GlobalReAlloc(block_, static_cast<SIZE_T>(size), GMEM_MOVEABLE))
      return E_OUTOFMEMORY;
    return S_OK;
  }

  // Starts at 1, the reference CreateStreamOnHGlobal hands to its caller.
  std::atomic<ULONG> refs_{1};
  HGLOBAL block_;
  bool deleteOnRelease_;
  ULONGLONG position_ = 0;
};

}  // namespace

HRESULT WINAPI CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, IStream** ppstm) {
  if (!ppstm) return E_INVALIDARG;
  *ppstm = nullptr;
  if (hGlobal) {
    // Held for the check alone: GlobalAlloc in the other branch takes the same mutex, which is not
    // recursive.
    std::lock_guard lock(GlobalMutex());
    if (!FindBlock(hGlobal)) return E_INVALIDARG;
  } else {
    // Movable, so that writes can grow the block from 0 bytes.
    hGlobal = GlobalAlloc(GMEM_MOVEABLE, 0);
    if (!hGlobal) return E_OUTOFMEMORY;
  }
  auto* stream = new (std::nothrow) HGlobalStream(hGlobal, fDeleteOnRelease != FALSE);
  if (!stream) return E_OUTOFMEMORY;
  *ppstm = stream;
  return S_OK;
}

HRESULT WINAPI GetHGlobalFromStream(IStream* pstm, HGLOBAL* phglobal) {
  if (!pstm || !phglobal) return E_INVALIDARG;
  // The cast recognises this file's own stream class; another IStream implementation gives null
  // and is refused.
  auto* own = dynamic_cast<HGlobalStream*>(static_cast<ISequentialStream*>(pstm));
  if (!own) return E_INVALIDARG;
  *phglobal = own->block();
  return S_OK;
}

// ---------------------------------------------------------------------------
// COM initialisation is per thread: the first call fixes the thread's
// concurrency model; further calls with the same model count and answer
// S_FALSE, a call with the other model is refused without counting.

namespace {
struct ThreadCom {
  int model = -1;  // -1 not initialised, else COINIT_MULTITHREADED or COINIT_APARTMENTTHREADED
  // Successful initialisations not yet undone by CoUninitialize.
  unsigned count = 0;
};
thread_local ThreadCom t_com;
}  // namespace

HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
  constexpr DWORD kKnown = COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE |
                           COINIT_SPEED_OVER_MEMORY;
  if (pvReserved || (dwCoInit & ~kKnown)) return E_INVALIDARG;
  // Multithreaded is simply the absence of the apartment flag; the other known flags do not affect
  // the model.
  int model = (dwCoInit & COINIT_APARTMENTTHREADED) ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED;
  // Also true once a thread has undone all its calls, so it may then choose the other model.
  // Apartment, apartment, multithreaded answer S_OK, S_FALSE, RPC_E_CHANGED_MODE and leave the
  // count at 2.
  if (t_com.count == 0) {
    t_com.model = model;
    t_com.count = 1;
    return S_OK;
  }
  if (t_com.model != model) return RPC_E_CHANGED_MODE;
  ++t_com.count;
  return S_FALSE;
}

HRESULT WINAPI CoInitialize(LPVOID pvReserved) {
  return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

void WINAPI CoUninitialize(void) {
  // Surplus calls are ignored; otherwise the unsigned count would wrap.
  if (t_com.count == 0) return;
  if (--t_com.count == 0) t_com.model = -1;
}

// At least one byte is requested, because malloc(0) may return null, which callers would take for
// failure.
LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb ? cb : 1); }
void WINAPI CoTaskMemFree(LPVOID pv) { std::free(pv); }
