// Multimedia file I/O on memory: a read position over the caller's bytes and
// RIFF chunk walking. Every size read from the data is checked against the
// parent chunk and the buffer with 64-bit arithmetic before it moves the
// position.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

#include <mmsystem.h>

namespace {

struct MemoryFile {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  uint32_t pos = 0;
};

std::mutex g_lock;
std::set<MemoryFile*> g_files;

// The file behind a handle, or null. Each handle is used by one thread at a
// time, so only the lookup is locked.
MemoryFile* Find(HMMIO h) {
  std::lock_guard<std::mutex> lock(g_lock);
  auto* f = reinterpret_cast<MemoryFile*>(h);
  return g_files.count(f) ? f : nullptr;
}

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

bool IsContainer(FOURCC id) { return id == FOURCC_RIFF || id == FOURCC_LIST; }

}  // namespace

HMMIO WINAPI mmioOpenW(LPWSTR, LPMMIOINFO info, DWORD flags) {
  if (!info) return nullptr;  // files by name are not served
  info->hmmio = nullptr;
  if (info->fccIOProc != FOURCC_MEM || info->pIOProc || (flags & (MMIO_WRITE | MMIO_READWRITE))) {
    info->wErrorRet = MMIOERR_CANNOTOPEN;
    return nullptr;
  }
  if (!info->pchBuffer || info->cchBuffer < 0) {
    info->wErrorRet = MMSYSERR_INVALPARAM;
    return nullptr;
  }
  auto file = std::make_unique<MemoryFile>();
  file->data = reinterpret_cast<const uint8_t*>(info->pchBuffer);
  file->size = static_cast<uint32_t>(info->cchBuffer);
  HMMIO h = reinterpret_cast<HMMIO>(file.get());
  {
    std::lock_guard<std::mutex> lock(g_lock);
    g_files.insert(file.release());
  }
  info->wErrorRet = MMSYSERR_NOERROR;
  info->hmmio = h;
  return h;
}

MMRESULT WINAPI mmioClose(HMMIO h, UINT) {
  std::unique_ptr<MemoryFile> doomed;
  std::lock_guard<std::mutex> lock(g_lock);
  auto* f = reinterpret_cast<MemoryFile*>(h);
  if (!g_files.erase(f)) return MMSYSERR_INVALHANDLE;
  doomed.reset(f);
  return MMSYSERR_NOERROR;
}

LONG WINAPI mmioRead(HMMIO h, HPSTR pch, LONG cch) {
  MemoryFile* f = Find(h);
  if (!f || cch < 0 || (!pch && cch > 0)) return -1;
  uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(cch), f->size - f->pos);
  if (n > 0) std::memcpy(pch, f->data + f->pos, n);
  f->pos += n;
  return static_cast<LONG>(n);
}

LONG WINAPI mmioSeek(HMMIO h, LONG offset, int origin) {
  MemoryFile* f = Find(h);
  if (!f) return -1;
  int64_t base;
  switch (origin) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = f->pos; break;
    case SEEK_END: base = f->size; break;
    default: return -1;
  }
  int64_t target = base + offset;
  if (target < 0 || target > f->size || target > INT32_MAX) return -1;
  f->pos = static_cast<uint32_t>(target);
  return static_cast<LONG>(target);
}

MMRESULT WINAPI mmioDescend(HMMIO h, LPMMCKINFO ck, const MMCKINFO* parent, UINT flags) {
  MemoryFile* f = Find(h);
  if (!f) return MMSYSERR_INVALHANDLE;
  if (!ck) return MMSYSERR_INVALPARAM;
  UINT find = flags & (MMIO_FINDCHUNK | MMIO_FINDRIFF | MMIO_FINDLIST);
  if (find != 0 && find != MMIO_FINDCHUNK && find != MMIO_FINDRIFF && find != MMIO_FINDLIST) {
    return MMSYSERR_INVALFLAG;
  }
  uint64_t end = f->size;
  if (parent) end = std::min<uint64_t>(end, static_cast<uint64_t>(parent->dwDataOffset) + parent->cksize);
  uint64_t pos = f->pos;
  for (;;) {
    if (pos + 8 > end) return MMIOERR_CHUNKNOTFOUND;
    const uint8_t* p = f->data + pos;
    FOURCC id = ReadU32(p);
    DWORD size = ReadU32(p + 4);
    uint64_t dataOffset = pos + 8;
    FOURCC type = 0;
    bool container = IsContainer(id);
    if (container) {
      if (dataOffset + 4 > end) return MMIOERR_CHUNKNOTFOUND;
      type = ReadU32(p + 8);
    }
    bool match;
    switch (find) {
      case MMIO_FINDCHUNK: match = id == ck->ckid; break;
      case MMIO_FINDRIFF: match = id == FOURCC_RIFF && type == ck->fccType; break;
      case MMIO_FINDLIST: match = id == FOURCC_LIST && type == ck->fccType; break;
      default: match = true; break;
    }
    if (match) {
      ck->ckid = id;
      ck->cksize = size;
      if (container) ck->fccType = type;
      ck->dwDataOffset = static_cast<DWORD>(dataOffset);
      ck->dwFlags = 0;
      f->pos = static_cast<uint32_t>(dataOffset + (container ? 4 : 0));
      return MMSYSERR_NOERROR;
    }
    // Past this chunk (and its pad byte); a chunk claiming more than its
    // parent holds ends the search.
    pos = dataOffset + size + (size & 1);
  }
}

MMRESULT WINAPI mmioAscend(HMMIO h, LPMMCKINFO ck, UINT) {
  MemoryFile* f = Find(h);
  if (!f) return MMSYSERR_INVALHANDLE;
  if (!ck) return MMSYSERR_INVALPARAM;
  uint64_t end = static_cast<uint64_t>(ck->dwDataOffset) + ck->cksize;
  if (end > f->size) return MMIOERR_CANNOTSEEK;
  // The pad byte of an odd chunk may be missing at the very end.
  f->pos = static_cast<uint32_t>(std::min<uint64_t>(end + (ck->cksize & 1), f->size));
  return MMSYSERR_NOERROR;
}
