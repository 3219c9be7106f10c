// The memory allocator and its samples: a fixed set of buffers handed out
// one sample at a time; GetBuffer waits for a sample to come back and gives
// VFW_E_NOT_COMMITTED once the allocator is decommitted, which is how Stop
// releases a streaming thread waiting for a buffer.
//
// The buffers are one block, each at a multiple of its alignment (at least a
// cache line). Fresh memory is dear: on a virtual machine, mapping and
// touching a movie's pictures for the first time cost more than decoding the
// movie's first second. So a block of a huge page or more (a movie's
// pictures) is mapped on its own and asked for huge pages (a few page faults
// instead of one every 4 KB; refused, it works the same page by page), and
// when its allocator goes it is kept for the next allocator of the same size
// (the movie played again, the next movie of a scene): at most
// kKeptBlocks, the latest, and the system may take their pages back
// whenever memory runs short (MADV_FREE). Sanitizer builds use the heap
// alone, so that the sanitizer sees every buffer.
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <new>
#include <vector>

#include "dshowbase.h"
#include "winport/sanitizer.h"

namespace {

constexpr LONG kMaxBuffers = 64;
constexpr LONG kMaxBufferBytes = 256 << 20;
constexpr size_t kCacheLine = 64;
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kTouchedBytes = size_t(16) << 20;

size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

// The distance between two buffers and the block's size.
size_t Stride(const ALLOCATOR_PROPERTIES& p) {
  return RoundUp(size_t(p.cbBuffer), std::max(kCacheLine, size_t(p.cbAlign)));
}
size_t BlockBytes(const ALLOCATOR_PROPERTIES& p) { return Stride(p) * size_t(p.cBuffers); }

constexpr bool kMapBlocks = !WINPORT_ADDRESS_SANITIZER;

// A block is mapped when it fills a huge page or more and asks no more than
// a huge page's alignment (which its start has).
bool Mapped(size_t bytes, size_t align) { return kMapBlocks && bytes >= kHugePage && align <= kHugePage; }

// Freed mapped blocks kept for reuse, the latest last.
constexpr size_t kKeptBlocks = 2;
struct KeptBlock {
  BYTE* block;
  size_t bytes;  // a multiple of kHugePage
};
struct KeptBlocks {
  std::mutex lock;
  std::vector<KeptBlock> blocks;
};
KeptBlocks& Kept() {
  static auto* kept = new KeptBlocks;  // left for the process's end, which may free blocks late
  return *kept;
}

BYTE* MapBlock(size_t total) {
  // Mapped with a huge page to spare, then cut to huge-page boundaries.
  void* raw = mmap(nullptr, total + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = RoundUp(start, kHugePage);
  if (aligned > start) munmap(raw, aligned - start);
  if (start + kHugePage > aligned) munmap(reinterpret_cast<void*>(aligned + total), start + kHugePage - aligned);
  madvise(reinterpret_cast<void*>(aligned), total, MADV_HUGEPAGE);  // a wish
  return reinterpret_cast<BYTE*>(aligned);
}

// align: a power of two.
BYTE* AllocateBlock(size_t bytes, size_t align) {
  align = std::max(kCacheLine, align);
  if (!Mapped(bytes, align)) {
    void* block = nullptr;
    return posix_memalign(&block, align, bytes) == 0 ? static_cast<BYTE*>(block) : nullptr;
  }
  const size_t total = RoundUp(bytes, kHugePage);
  {
    KeptBlocks& kept = Kept();
    std::lock_guard lock(kept.lock);
    for (auto it = kept.blocks.rbegin(); it != kept.blocks.rend(); ++it) {
      if (it->bytes != total) continue;
      BYTE* block = it->block;
      kept.blocks.erase(std::next(it).base());
      return block;
    }
  }
  return MapBlock(total);
}

void FreeBlock(BYTE* block, size_t bytes, size_t align) {
  if (!Mapped(bytes, std::max(kCacheLine, align))) {
    std::free(block);
    return;
  }
  const size_t total = RoundUp(bytes, kHugePage);
  madvise(block, total, MADV_FREE);
  KeptBlock dropped{nullptr, 0};
  {
    KeptBlocks& kept = Kept();
    std::lock_guard lock(kept.lock);
    if (kept.blocks.size() == kKeptBlocks) {
      dropped = kept.blocks.front();
      kept.blocks.erase(kept.blocks.begin());
    }
    kept.blocks.push_back({block, total});
  }
  if (dropped.block != nullptr) munmap(dropped.block, dropped.bytes);
}

// Makes the block and the samples for `props`. The buffers are made when
// their properties are agreed (a graph's connection), and a block of up to
// kTouchedBytes (a movie's pictures up to 1280x720) is touched page by page
// there, so a movie's first pictures do not wait for fresh memory; a larger
// one gets its memory as it is written. False when memory ran out (the
// caller frees what was made).
bool MakeBuffers(CMemAllocator* owner, const ALLOCATOR_PROPERTIES& props, std::vector<BYTE*>& blocks,
                 std::vector<CMediaSample*>& all, std::vector<CMediaSample*>& free) {
  const size_t bytes = BlockBytes(props);
  BYTE* block = AllocateBlock(bytes, size_t(props.cbAlign));
  if (block == nullptr) return false;
  blocks.push_back(block);
  if (bytes <= kTouchedBytes) {
    volatile BYTE* touch = block;
    for (size_t at = 0; at < bytes; at += 4096) touch[at] = 0;
  }
  for (LONG i = 0; i < props.cBuffers; ++i) {
    auto* sample = new (std::nothrow) CMediaSample(owner, block + size_t(i) * Stride(props), props.cbBuffer);
    if (sample == nullptr) return false;
    all.push_back(sample);
    free.push_back(sample);
  }
  return true;
}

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
  // m_props are those the block was made for (SetProperties frees it first).
  for (BYTE* b : m_buffers) FreeBlock(b, BlockBytes(m_props), size_t(m_props.cbAlign));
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
  // Buffers made for other properties go, and the new ones are made now.
  // The alignment is a power of two (none asked: 1).
  const LONG align = std::max<LONG>(1, pRequest->cbAlign);
  if ((align & (align - 1)) != 0) return VFW_E_BADALIGN;
  if (pRequest->cBuffers != m_props.cBuffers || pRequest->cbBuffer != m_props.cbBuffer || align != m_props.cbAlign)
    FreeBuffersLocked();
  m_props = *pRequest;
  m_props.cbAlign = align;
  m_props.cbPrefix = 0;
  m_bPropsSet = true;
  *pActual = m_props;
  if (m_all.empty() && !MakeBuffers(this, m_props, m_buffers, m_all, m_free)) {
    FreeBuffersLocked();  // the next Commit tries again
    return E_OUTOFMEMORY;
  }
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
  // Made by SetProperties; again here only after it ran out of memory.
  if (m_all.empty() && !MakeBuffers(this, m_props, m_buffers, m_all, m_free)) {
    FreeBuffersLocked();
    return E_OUTOFMEMORY;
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
