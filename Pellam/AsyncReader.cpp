// The movie's source filter.
#include "AsyncReader.h"

namespace pellam {

AsyncReader::AsyncReader(AsyncStream* stream, const AM_MEDIA_TYPE& type, HRESULT* hr)
    : CBaseFilter(u"AsyncReader", CLSID_AsyncReader),
      stream_(stream),
      type_(type),
      io_(stream),
      pin_(this, &io_, &type_) {
  if (hr != nullptr) *hr = stream_ != nullptr && type_.IsValid() ? S_OK : E_FAIL;
}

AsyncReader::~AsyncReader() = default;

CBasePin* AsyncReader::GetPin(int n) { return n == 0 ? &pin_ : nullptr; }

}  // namespace pellam
