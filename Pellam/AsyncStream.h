#pragma once
// The byte stream the movie's source filter reads through: an engine stream
// (which may live in an archive) with a position of its own. Reads are
// serialised by the stream's lock.
#include <cstdint>

#include <dshowbase.h>

#include <velmoria/Stream.h>

namespace pellam {

class AsyncStream final : public CAsyncStream {
 public:
  // Takes ownership of handle (closed with CloseStream by the destructor).
  explicit AsyncStream(StreamHandle* handle);
  ~AsyncStream() override;
  AsyncStream(const AsyncStream&) = delete;
  AsyncStream& operator=(const AsyncStream&) = delete;

  // S_FALSE for a position before 0 or past the end.
  HRESULT SetPointer(LONGLONG pos) override;
  // Reads at most the bytes left; *read is the count the engine stream gave.
  HRESULT Read(BYTE* buffer, DWORD bytes, BOOL align, LPDWORD read) override;
  void Lock() override;
  void Unlock() override;
  LONGLONG Size(LONGLONG* available) override;
  DWORD Alignment() override { return 1; }

 private:
  CRITICAL_SECTION lock_;
  StreamHandle* handle_;
  int64_t length_ = 0;
  int64_t position_ = 0;
};

}  // namespace pellam
