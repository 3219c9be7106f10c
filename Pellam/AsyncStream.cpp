// The movie source's byte stream over an engine stream.
#include "AsyncStream.h"

#include <algorithm>

namespace pellam {

AsyncStream::AsyncStream(StreamHandle* handle) : handle_(handle) {
  InitializeCriticalSection(&lock_);
  // The size is kept to 32 bits, as the engine's stream offsets are; a
  // stream that cannot tell its size is empty.
  const int64_t size = handle_ != nullptr ? handle_->GetSize(handle_) : 0;
  length_ = size > 0 ? int64_t(uint32_t(size)) : 0;
  length_ = std::min<int64_t>(length_, INT32_MAX);  // Seek takes a 32-bit offset
}

AsyncStream::~AsyncStream() {
  if (handle_ != nullptr) CloseStream(handle_);
  DeleteCriticalSection(&lock_);
}

HRESULT AsyncStream::SetPointer(LONGLONG pos) {
  if (pos < 0 || pos > length_) return S_FALSE;
  position_ = pos;
  return S_OK;
}

HRESULT AsyncStream::Read(BYTE* buffer, DWORD bytes, BOOL, LPDWORD read) {
  if (read == nullptr) return E_POINTER;
  *read = 0;
  EnterCriticalSection(&lock_);
  const DWORD wanted = DWORD(std::min<int64_t>(bytes, std::max<int64_t>(0, length_ - position_)));
  DWORD got = 0;
  if (wanted > 0 && handle_ != nullptr && buffer != nullptr) {
    handle_->Seek(handle_, int32_t(position_), 0);
    got = std::min(handle_->Read(handle_, buffer, wanted), wanted);
  }
  position_ += got;
  *read = got;
  LeaveCriticalSection(&lock_);
  return S_OK;
}

void AsyncStream::Lock() { EnterCriticalSection(&lock_); }

void AsyncStream::Unlock() { LeaveCriticalSection(&lock_); }

LONGLONG AsyncStream::Size(LONGLONG* available) {
  if (available != nullptr) *available = length_;
  return length_;
}

}  // namespace pellam
