// Transitions and the frame image on a frame buffer without Direct3D (a
// GDI-like test frame buffer whose layers record their draws), and a frame
// image copied between layers whose rows differ from the frame's.
#include <filesystem>
#include <string>

#include "TestFrameBuffer.h"
#include "TransitionFixture.h"
#include "TransitionTestLayer.h"

namespace transitiontest {
namespace {

constexpr const WCHAR* kModule = u"TransitionTestLayer";

FrameBuffer* MakeGdiFrameBuffer(int bufferingMode) {
  auto* frameBuffer = new TestFrameBuffer(bufferingMode);
  frameBuffer->screenModule = kModule;
  return frameBuffer;
}

class GdiTransitionTest : public TransitionTest {
 protected:
  void SetUp() override {
    TransitionTest::SetUp();
    std::filesystem::copy_file(TRANSITION_TEST_LAYER_MODULE, plugins_.Path("TransitionTestLayer.dll"));
    module_ = LoadLibraryExW(testsupport::W(plugins_.Path("TransitionTestLayer.dll")).c_str(), nullptr, 0);
    ASSERT_NE(module_, nullptr);
    auto get = EntryPointCast<GetTransitionTestLayerControlProc>(GetProcAddress(module_, "GetTransitionTestLayerControl"));
    ASSERT_NE(get, nullptr);
    control_ = get();
    *control_ = TransitionTestLayerControl{0xFF000000u, 0, 0, {}};
  }

  void TearDown() override {
    TransitionTest::TearDown();
    if (module_ != nullptr) FreeLibrary(module_);
  }

  void StartGdi() {
    SetFrameBufferFactory(&MakeGdiFrameBuffer);
    ASSERT_EQ(InitializeDesplay(window_, kBufferingGDI), 1);
    ASSERT_EQ(SetLayerModule(kModule), 0);
    ASSERT_EQ(CreateFrameBuffer(), 1);
    ASSERT_NE(GetRootLayerInternal(), nullptr);
    MakeScenes();
  }

  HMODULE module_ = nullptr;
  TransitionTestLayerControl* control_ = nullptr;
};

// Without a stencil buffer every effect is drawn as the fade: the snapshot
// over the whole frame at the fade's alpha, and never a mask.
TEST_F(GdiTransitionTest, EveryEffectIsDrawnAsTheFade) {
  StartGdi();
  DWORD time = kStartTime;
  for (int type = 0; type <= 8; ++type) {
    SCOPED_TRACE(type);
    BeginAt(time, type, 256);
    control_->drawCount = 0;
    NewFrameAt(time + 128);
    ASSERT_EQ(control_->drawCount, 2) << "the new scene, then the snapshot";
    const TransitionTestDraw& d = control_->draws[1];
    EXPECT_EQ(d.sourceWidth, kFrameWidth);
    EXPECT_EQ(d.sourceHeight, kFrameHeight);
    EXPECT_EQ(d.alpha, 128);
    EXPECT_TRUE(d.dx == 0 && d.dy == 0 && d.dw == kFrameWidth && d.dh == kFrameHeight) << d.dx << "," << d.dy;
    EXPECT_TRUE(d.sx == 0 && d.sy == 0 && d.sw == kFrameWidth && d.sh == kFrameHeight) << d.sx << "," << d.sy;
    // It still runs its time.
    NewFrameAt(time + 257);
    EXPECT_EQ(WaitTransition(), 1);
    time += 1000;
  }
}

// The frame image is copied only between layers that were locked, and only
// the rows and pixels both hold.
TEST_F(GdiTransitionTest, TheFrameImageCopiesOnlyRowsBothLockedLayersHold) {
  StartGdi();
  constexpr uint32_t kImage = 0xFF00FF00u;  // what the image layer holds
  constexpr uint32_t kBefore = 0xFF123456u;
  const struct {
    const char* what;
    int rootWidth, rootHeight;
    bool rootLockFails, imageLockFails;
    int copiedRows, copiedPixels;
  } cases[] = {
      {"a root layer as large as the frame", 800, 600, false, false, 600, 800},
      {"a root layer of fewer rows", 800, 300, false, false, 300, 800},
      {"a root layer of narrower rows", 400, 600, false, false, 600, 400},
      {"a root layer larger than the frame", 1000, 700, false, false, 600, 800},
      {"a root layer that cannot be locked", 800, 600, true, false, 0, 0},
      {"an image that cannot be locked", 800, 600, false, true, 0, 0},
  };
  Layer* root = GetRootLayerInternal();
  DWORD time = kStartTime;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    control_->newPixels = kBefore;
    root->SetSize(root, c.rootWidth, c.rootHeight);
    root->Invoke(root, u"FailLock", c.rootLockFails ? 1 : 0, 0);
    control_->newPixels = kImage;
    control_->failLock = c.imageLockFails ? 1 : 0;
    NewFrameAt(time, [] { GetFrameImage(); });
    control_->failLock = 0;
    root->Invoke(root, u"FailLock", 0, 0);
    for (int y = 0; y < c.rootHeight; ++y) {
      const uint32_t* row = testsupport::LayerRow(root, y);
      ASSERT_NE(row, nullptr);
      for (int x = 0; x < c.rootWidth; ++x) {
        const bool copied = y < c.copiedRows && x < c.copiedPixels;
        ASSERT_EQ(row[x], copied ? kImage : kBefore) << x << "," << y;
      }
    }
    time += 33;
  }
  // A served request is not served again.
  control_->newPixels = kBefore;
  root->SetSize(root, 800, 600);
  control_->newPixels = kImage;
  NewFrameAt(time);
  EXPECT_EQ(testsupport::LayerRow(root, 0)[0], kBefore);
}

}  // namespace
}  // namespace transitiontest
