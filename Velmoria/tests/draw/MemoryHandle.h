#pragma once
// A StreamHandle over bytes in memory for tests, behaving like a file of the
// game folder (GetSize leaves the position at the start) unless told to keep
// its position like a memory stream; it can be told to deliver fewer bytes
// than it reports or to accept fewer than it is given.
#include <algorithm>
#include <cstring>
#include <vector>

#include <velmoria/Stream.h>

struct MemoryHandle : StreamHandle {
  std::vector<uint8_t> bytes;
  size_t position = 0;
  bool rewindOnGetSize = true;
  int64_t reportedSize = -1;       // GetSize answer when >= 0
  uint32_t writeLimit = UINT32_MAX;  // total bytes Write accepts

  MemoryHandle() {
    Release = [](StreamHandle*) { return 1; };
    Seek = [](StreamHandle* h, int32_t offset, int origin) {
      auto* m = static_cast<MemoryHandle*>(h);
      int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(m->position) : int64_t(m->bytes.size());
      if (origin < 0 || origin > 2 || base + offset < 0) return 0;
      m->position = size_t(base + offset);
      return 1;
    };
    Tell = [](StreamHandle* h) { return int64_t(static_cast<MemoryHandle*>(h)->position); };
    Read = [](StreamHandle* h, void* buffer, uint32_t n) {
      auto* m = static_cast<MemoryHandle*>(h);
      size_t k = m->position < m->bytes.size() ? std::min<size_t>(n, m->bytes.size() - m->position) : 0;
      if (k) std::memcpy(buffer, m->bytes.data() + m->position, k);
      m->position += k;
      return uint32_t(k);
    };
    Write = [](StreamHandle* h, const void* buffer, uint32_t n) {
      auto* m = static_cast<MemoryHandle*>(h);
      uint32_t k = std::min(n, m->writeLimit);
      m->writeLimit -= k;
      if (m->bytes.size() < m->position + k) m->bytes.resize(m->position + k);
      if (k) std::memcpy(m->bytes.data() + m->position, buffer, k);
      m->position += k;
      return k;
    };
    GetSize = [](StreamHandle* h) {
      auto* m = static_cast<MemoryHandle*>(h);
      if (m->rewindOnGetSize) m->position = 0;
      return m->reportedSize >= 0 ? m->reportedSize : int64_t(m->bytes.size());
    };
    GetName = [](StreamHandle*) -> const WCHAR* { return nullptr; };
  }
};
