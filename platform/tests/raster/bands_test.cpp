// The draw threads: work handed out in bands covers every row once, from
// any number of threads at once and from inside a band; large clears cut
// into bands give the same bytes as one thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "bands.h"
#include "internal.h"
#include "raster_fixture.h"

namespace rastertest {
namespace {

// Puts the draw threads back as they were by default.
struct DrawThreads {
  explicit DrawThreads(int count, int bandRows = 0) {
    SetDrawThreads(count);
    winport::raster::internal::UseBandRows(bandRows);
  }
  ~DrawThreads() {
    SetDrawThreads(0);
    winport::raster::internal::UseBandRows(0);
  }
};

struct Band {
  int32_t top, bottom;
  std::thread::id thread;
};

std::vector<Band> BandsOf(int32_t top, int32_t bottom, int64_t pixels) {
  std::mutex lock;
  std::vector<Band> bands;
  ForEachBand(top, bottom, pixels, [&](int32_t t, int32_t b) {
    std::lock_guard l(lock);
    bands.push_back({t, b, std::this_thread::get_id()});
  });
  std::sort(bands.begin(), bands.end(), [](const Band& a, const Band& b) { return a.top < b.top; });
  return bands;
}

// The bands follow each other without a gap or an overlap from top to
// bottom, none empty.
void ExpectCover(const std::vector<Band>& bands, int32_t top, int32_t bottom) {
  ASSERT_FALSE(bands.empty());
  EXPECT_EQ(bands.front().top, top);
  EXPECT_EQ(bands.back().bottom, bottom);
  for (size_t i = 0; i < bands.size(); ++i) {
    EXPECT_LT(bands[i].top, bands[i].bottom) << "band " << i;
    if (i > 0) {
      EXPECT_EQ(bands[i].top, bands[i - 1].bottom) << "band " << i;
    }
  }
}

TEST(DrawThreads, BandsCoverEveryRowOnce) {
  struct Case {
    const char* name;
    int threads, bandRows;
    int32_t top, bottom;
    int64_t pixels;
    size_t bands;  // how many, or 0: more than one
  };
  const Case cases[] = {
      {"small work stays whole", 4, 0, 0, 100, 100 * 100, 1},
      {"one thread keeps it whole", 1, 0, 0, 2160, 3840 * 2160, 1},
      {"too few rows to cut", 4, 0, 5, 30, 30 * 100000, 1},
      {"a frame", 4, 0, 0, 2160, 3840 * 2160, 0},
      {"rows from a negative top", 8, 0, -300, 301, 601 * 2000, 0},
      {"an odd count of rows", 3, 0, 7, 1000, 993 * 1000, 0},
      {"forced bands of one row", 4, 1, 10, 29, 1, 19},
      {"forced bands of seven rows", 4, 7, 0, 50, 1, 8},
      {"forced bands on one thread", 1, 5, 0, 12, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawThreads threads(c.threads, c.bandRows);
    const std::vector<Band> bands = BandsOf(c.top, c.bottom, c.pixels);
    ExpectCover(bands, c.top, c.bottom);
    if (c.bands != 0) {
      EXPECT_EQ(bands.size(), c.bands);
    } else {
      EXPECT_GT(bands.size(), size_t(c.threads));
    }
    if (c.threads == 1) {
      for (const Band& b : bands) {
        EXPECT_EQ(b.thread, std::this_thread::get_id());
      }
    }
  }
  DrawThreads threads(4);
  EXPECT_TRUE(BandsOf(10, 10, 1 << 30).empty());
  EXPECT_TRUE(BandsOf(10, 3, 1 << 30).empty());
}

// Work handed out from inside a band is drawn whole by the band's thread,
// without waiting on the threads that are busy with the outer work.
TEST(DrawThreads, WorkFromInsideABandStaysOnItsThread) {
  DrawThreads threads(4);
  std::mutex lock;
  std::vector<std::pair<int32_t, int32_t>> outer;
  std::atomic<int> inner{0}, strays{0};
  ForEachBand(0, 512, 512 * 4096, [&](int32_t t, int32_t b) {
    const std::thread::id self = std::this_thread::get_id();
    ForEachBand(t, b, int64_t(b - t) * 4096, [&](int32_t it, int32_t ib) {
      if (std::this_thread::get_id() != self || it != t || ib != b) ++strays;
      ++inner;
    });
    std::lock_guard l(lock);
    outer.emplace_back(t, b);
  });
  EXPECT_GT(outer.size(), 1u);
  EXPECT_EQ(inner.load(), int(outer.size()));
  EXPECT_EQ(strays.load(), 0);
}

// Several threads hand work out at the same time, over and over: one gets
// the pool, the others draw theirs alone, and every call sees each of its
// rows drawn exactly once before it returns.
TEST(DrawThreads, ManyThreadsHandingWorkOutAtOnce) {
  DrawThreads threads(4);
  constexpr int kCallers = 4, kRounds = 300;
  constexpr int32_t kRows = 257;
  std::atomic<int> wrong{0};
  std::vector<std::thread> callers;
  for (int k = 0; k < kCallers; ++k)
    callers.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        std::vector<std::atomic<int>> drawn(kRows);
        ForEachBand(0, kRows, int64_t(kRows) * 4096, [&](int32_t t, int32_t b) {
          for (int32_t y = t; y < b; ++y) drawn[size_t(y)].fetch_add(1, std::memory_order_relaxed);
        });
        for (const std::atomic<int>& d : drawn)
          if (d.load() != 1) ++wrong;
      }
    });
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// A large clear of colour, depth and stencil, of the whole surface and of
// rectangles, cut into bands gives the same bytes as on one thread.
TEST(DrawThreads, ClearsInBandsGiveTheSameBytes) {
  const Rect rects[] = {{-5, -5, 40, 30}, {100, 90, 300, 200}, {250, 10, 320, 240}, {0, 120, 320, 121}};
  struct Case {
    const char* name;
    Rect clip;
    const Rect* rects;
    uint32_t count;
  };
  const Case cases[] = {
      {"whole", {0, 0, 320, 240}, nullptr, 0},
      {"rectangles", {0, 0, 320, 240}, rects, 4},
      {"rectangles in a clip", {30, 17, 290, 201}, rects, 4},
  };
  const auto clear = [](const Case& c) {
    Image target(320, 240, Format::A8R8G8B8, 0x11223344);
    Depth ds(320, 240, 0x55ABCDEF);
    Clear(&target.view, &ds.view, c.clip, c.rects, c.count, kClearTarget | kClearDepth | kClearStencil, 0xFF806040,
          0.25f, 0x3C);
    std::vector<uint32_t> words = ds.Words();
    std::vector<uint8_t> out = target.bytes;
    out.insert(out.end(), reinterpret_cast<const uint8_t*>(words.data()),
               reinterpret_cast<const uint8_t*>(words.data() + words.size()));
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> one;
    {
      DrawThreads threads(1);
      one = clear(c);
    }
    for (int rows : {0, 1, 7}) {
      DrawThreads threads(4, rows);
      EXPECT_EQ(clear(c), one) << "bands of " << rows << " rows";
    }
  }
}

}  // namespace
}  // namespace rastertest
