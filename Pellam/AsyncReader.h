#pragma once
// The movie's source filter: one output pin "Output" that serves
// IAsyncReader over an AsyncStream, offering the media type it was made with.
#include <memory>

#include <dshowbase.h>

#include "AsyncStream.h"

namespace pellam {

// {E2A42792-5848-4149-B0D1-4DBB8BC35762}
inline constexpr CLSID CLSID_AsyncReader = {0xe2a42792, 0x5848, 0x4149, {0xb0, 0xd1, 0x4d, 0xbb, 0x8b, 0xc3, 0x57, 0x62}};

class AsyncReader final : public CBaseFilter {
 public:
  // Takes ownership of stream. Made with one reference; *hr tells whether
  // it is usable.
  AsyncReader(AsyncStream* stream, const AM_MEDIA_TYPE& type, HRESULT* hr);
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;

 private:
  ~AsyncReader() override;
  std::unique_ptr<AsyncStream> stream_;
  CMediaType type_;
  CAsyncIo io_;
  CAsyncOutputPin pin_;
};

}  // namespace pellam
