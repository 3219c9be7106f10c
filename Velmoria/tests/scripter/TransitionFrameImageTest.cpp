// GetFrameImage on the Direct3D frame buffer: the frame just shown is copied
// into the root layer's own pixels at frame size, in a window and scaled
// back from full screen.
#include <cstdint>

#include "TransitionFixture.h"

namespace transitiontest {
namespace {

constexpr uint32_t kBefore = 0xFF00FF00u;

// Paints the root layer's own pixels, so that a copy that did not happen
// shows.
void PaintRoot(uint32_t color) {
  Layer* root = GetRootLayerInternal();
  ASSERT_NE(root->Invoke(root, u"Lock", 0, 0), 0);
  for (int y = 0; y < kFrameHeight; ++y) {
    uint32_t* row = testsupport::LayerRow(root, y);
    for (int x = 0; x < kFrameWidth; ++x) row[x] = color;
  }
  root->Invoke(root, u"Unlock", 0, 0);
}

// The root layer's pixel, as 0xRRGGBB.
uint32_t RootPixel(int x, int y) {
  Layer* root = GetRootLayerInternal();
  if (root->Invoke(root, u"Lock", 0, 0) == 0) return 0xDEAD;
  const uint32_t p = testsupport::LayerRow(root, y)[x] & 0xFFFFFFu;
  root->Invoke(root, u"Unlock", 0, 0);
  return p;
}

class FrameImageTest : public TransitionTest, public ::testing::WithParamInterface<bool> {};

// The frame: red on the left half, blue on the right.
TEST_P(FrameImageTest, TheShownFrameIsCopiedIntoTheRootLayerAtFrameSize) {
  const bool fullScreen = GetParam();
  StartDirect3D(fullScreen);
  PaintRoot(kBefore);
  const auto halves = [this] {
    DrawScene(old_.get());
    DrawLayerXYWH(GetRootLayerInternal(), new_.get(), 400, 0, 400, 600, 0, 0, 400, 600);
  };
  FrameAt(kStartTime, halves);
  EXPECT_EQ(RootPixel(0, 0), kBefore & 0xFFFFFFu) << "nothing is copied before it is asked for";

  FrameAt(kStartTime + 33, [&] {
    halves();
    GetFrameImage();
  });
  // Scaled back from full screen, the colours meet within a pixel or two of
  // the middle; in a window the copy is exact.
  const int margin = fullScreen ? 2 : 0;
  for (int y : {0, 1, 300, 598, 599}) {
    for (int x = 0; x < kFrameWidth; ++x) {
      if (x >= 400 - margin && x < 400 + margin) continue;
      ASSERT_EQ(RootPixel(x, y), x < 400 ? 0xFF0000u : 0x0000FFu) << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(WindowAndFullScreen, FrameImageTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "FullScreen" : "Windowed";
                         });

}  // namespace
}  // namespace transitiontest
