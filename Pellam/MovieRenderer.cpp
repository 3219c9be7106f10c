// The movie's video renderer.
#include "MovieRenderer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace pellam {

MovieRenderer::MovieRenderer(HRESULT* hr) : CBaseVideoRenderer(CLSID_MovieRenderer, u"MovieRenderer", nullptr, hr) {}

void MovieRenderer::SetLayer(Layer* layer, FrameMailbox* mailbox) {
  layer_ = layer;
  mailbox_ = mailbox;
}

HRESULT MovieRenderer::CheckMediaType(const CMediaType* pmt) {
  if (pmt == nullptr) return E_POINTER;
  if (!(pmt->formattype == FORMAT_VideoInfo)) return E_INVALIDARG;
  // A format block too short for the header it claims to be is refused.
  if (pmt->pbFormat == nullptr || pmt->cbFormat < sizeof(VIDEOINFOHEADER)) return E_INVALIDARG;
  if (!(pmt->majortype == MEDIATYPE_Video) || !(pmt->subtype == MEDIASUBTYPE_RGB32)) return E_FAIL;
  VIDEOINFOHEADER info;
  std::memcpy(&info, pmt->pbFormat, sizeof info);
  const BITMAPINFOHEADER& bmi = info.bmiHeader;
  if (bmi.biBitCount != 32 || bmi.biWidth <= 0 || bmi.biWidth > kMaxFrameSide || bmi.biHeight == 0 ||
      bmi.biHeight < -kMaxFrameSide || bmi.biHeight > kMaxFrameSide)
    return E_FAIL;
  return S_OK;
}

HRESULT MovieRenderer::SetMediaType(const CMediaType* pmt) {
  std::memcpy(&videoInfo_, pmt->pbFormat, sizeof videoInfo_);
  frameWidth_ = videoInfo_.bmiHeader.biWidth;
  frameHeight_ = std::abs(videoInfo_.bmiHeader.biHeight);
  rowBytes_ = (frameWidth_ * 4 + 3) & ~3;
  keep_ = Keep::Unknown;  // the allocator is agreed after the media type
  // The layer itself is resized by its own thread (FrameMailbox::Deliver).
  if (mailbox_ != nullptr) mailbox_->SetFrameSize(frameWidth_, frameHeight_);
  return S_OK;
}

HRESULT MovieRenderer::DoRenderSample(IMediaSample* sample) {
  const long length = sample->GetActualDataLength();
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  if (layer_ == nullptr || mailbox_ == nullptr) return S_OK;  // the frame is dropped
  if (data == nullptr || length <= 0 || rowBytes_ <= 0 || videoInfo_.bmiHeader.biHeight == 0) return S_OK;
  // Only the rows the sample really holds are handed over.
  const int rows = int(std::min<long>(frameHeight_, length / rowBytes_));
  mailbox_->Post(sample, data, rowBytes_, rows, videoInfo_.bmiHeader.biHeight > 0, MayKeepSamples());
  return S_OK;
}

bool MovieRenderer::MayKeepSamples() {
  if (keep_ != Keep::Unknown) return keep_ == Keep::Yes;
  keep_ = Keep::No;
  IMemInputPin* pin = nullptr;
  if (SUCCEEDED(GetPin(0)->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&pin)))) {
    IMemAllocator* allocator = nullptr;
    if (SUCCEEDED(pin->GetAllocator(&allocator))) {
      ALLOCATOR_PROPERTIES props{};
      if (SUCCEEDED(allocator->GetProperties(&props)) && props.cBuffers >= 2) keep_ = Keep::Yes;
      allocator->Release();
    }
    pin->Release();
  }
  return keep_ == Keep::Yes;
}

}  // namespace pellam
