#pragma once
// The movie's video renderer: accepts RGB32 video only and hands every frame
// to the movie layer's mailbox, which the layer copies into its texture when
// it is drawn. The sample itself goes into the mailbox when its allocator
// has buffers to spare, so the picture the decoder wrote is not copied on
// the way.
#include <cstdint>

#include <dshowbase.h>

#include <velmoria/Layer.h>

#include "FrameMailbox.h"

namespace pellam {

// {71771540-2017-11CF-AE26-0020AFD79767}
inline constexpr CLSID CLSID_MovieRenderer = {0x71771540, 0x2017, 0x11cf, {0xae, 0x26, 0x00, 0x20, 0xaf, 0xd7, 0x97, 0x67}};

// The largest frame side accepted.
constexpr int kMaxFrameSide = 4096;

class MovieRenderer final : public CBaseVideoRenderer {
 public:
  // Made with one reference; *hr tells whether it is usable.
  explicit MovieRenderer(HRESULT* hr);

  // Points the renderer at the layer and the mailbox that carries its frames
  // (set by the graph builder right after construction; neither is owned).
  void SetLayer(Layer* layer, FrameMailbox* mailbox);

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT DoRenderSample(IMediaSample* sample) override;

  const VIDEOINFOHEADER& VideoInfo() const { return videoInfo_; }

 private:
  ~MovieRenderer() override = default;
  // Whether the mailbox may keep a sample: its allocator has a buffer
  // besides the one kept, so the decoder never waits for the layer to be
  // drawn (at most for a copy into it already under way).
  bool MayKeepSamples();

  VIDEOINFOHEADER videoInfo_{};
  int32_t frameWidth_ = 0;
  int32_t frameHeight_ = 0;
  int32_t rowBytes_ = 0;
  Layer* layer_ = nullptr;
  FrameMailbox* mailbox_ = nullptr;
  // Asked of the connection's allocator at the first sample after SetMediaType.
  enum class Keep { Unknown, Yes, No } keep_ = Keep::Unknown;
};

}  // namespace pellam
