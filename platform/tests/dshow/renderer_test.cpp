// The base renderer's schedule on the virtual clock: a sample whose end time
// has passed when its turn comes is dropped (counted, not drawn); one that
// ends at the current time or later is drawn; the first sample after a start
// is drawn whatever its time.
#include <gtest/gtest.h>

#include <vector>

#include <dshowbase.h>
#include <windows.h>
#include <winport/test_core.h>

namespace {

constexpr REFERENCE_TIME kMs = 10000;  // 100 ns units

class CountingRenderer final : public CBaseVideoRenderer {
 public:
  explicit CountingRenderer(HRESULT* hr) : CBaseVideoRenderer(GUID{}, u"counting", nullptr, hr) {}
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  HRESULT DoRenderSample(IMediaSample* sample) override {
    REFERENCE_TIME start = -1, end = -1;
    sample->GetTime(&start, &end);
    drawn.push_back(start);
    return S_OK;
  }
  std::vector<REFERENCE_TIME> drawn;  // start times
};

TEST(BaseRenderer, LateSamplesAreDroppedAndOnTimeOnesDrawn) {
  WinportTestReset();
  WinportTestSetVirtualClock(true, 5000);
  HRESULT hr = E_FAIL;
  auto* renderer = new CountingRenderer(&hr);
  ASSERT_EQ(hr, S_OK);  // the filter starts with its one reference
  IReferenceClock* clock = WinportCreateSystemClock();
  ASSERT_NE(clock, nullptr);
  ASSERT_EQ(renderer->SetSyncSource(clock), S_OK);
  CMemAllocator* allocator = CMemAllocator::Create();
  ALLOCATOR_PROPERTIES want{1, 64, 1, 0}, got{};
  ASSERT_EQ(allocator->SetProperties(&want, &got), S_OK);
  ASSERT_EQ(allocator->Commit(), S_OK);
  auto receive = [&](REFERENCE_TIME start, REFERENCE_TIME end) {
    IMediaSample* sample = nullptr;
    EXPECT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    if (sample == nullptr) return;
    sample->SetTime(&start, &end);
    sample->SetActualDataLength(64);
    EXPECT_EQ(renderer->Receive(sample), S_OK);
    sample->Release();
  };

  // Stream time 0 is now; the clock then stands at 100 ms of stream time.
  ASSERT_EQ(renderer->Pause(), S_OK);
  REFERENCE_TIME now = 0;
  ASSERT_EQ(clock->GetTime(&now), S_OK);
  ASSERT_EQ(renderer->Run(now), S_OK);
  WinportTestAdvanceTime(100);
  receive(0, 40 * kMs);  // the first after the start: drawn, late as it is
  EXPECT_EQ(renderer->drawn, (std::vector<REFERENCE_TIME>{0}));

  const struct {
    const char* what;
    REFERENCE_TIME start, end;
    bool drawn;
  } kCases[] = {
      {"ends before the current time", 40 * kMs, 80 * kMs, false},
      {"ends a tick before it", 60 * kMs, 100 * kMs - 1, false},
      {"ends exactly at it", 60 * kMs, 100 * kMs, true},
      {"ends after it", 90 * kMs, 120 * kMs, true},
  };
  long dropped = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const size_t before = renderer->drawn.size();
    receive(c.start, c.end);
    dropped += c.drawn ? 0 : 1;
    EXPECT_EQ(renderer->drawn.size(), before + (c.drawn ? 1 : 0));
    if (c.drawn && renderer->drawn.size() > before) {
      EXPECT_EQ(renderer->drawn.back(), c.start);
    }
    EXPECT_EQ(renderer->FramesDropped(), dropped);
    EXPECT_EQ(renderer->FramesDrawn(), long(renderer->drawn.size()));
  }

  renderer->Stop();
  allocator->Decommit();
  allocator->Release();
  renderer->SetSyncSource(nullptr);
  clock->Release();
  renderer->Release();
  WinportTestSetVirtualClock(false);
}

}  // namespace
