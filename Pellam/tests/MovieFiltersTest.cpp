// The movie plug-in's pieces on their own: the source's byte stream over an
// engine stream, the renderer's media types and frames, the hand-over of
// frames into a layer, and the completion flag read from a graph's events.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <dshowbase.h>

#include "AsyncStream.h"
#include "FrameMailbox.h"
#include "MovieControler.h"
#include "MovieRenderer.h"

namespace {

// ---- An engine stream over memory whose reads may come back short ----

struct MemoryStream {
  StreamHandle handle;  // first: the slots receive &handle
  std::vector<uint8_t> data;
  int64_t position = 0;
  uint32_t shortBy = 0;  // each read gives this many bytes less (when it can)
  int released = 0;
};

MemoryStream* Of(StreamHandle* h) { return reinterpret_cast<MemoryStream*>(h); }

// Fills the slots so that reads come from m.data. The returned handle points into m, so m must
// outlive the AsyncStream built on it. The slots look at m on each call, which lets a test change
// shortBy between reads.
StreamHandle* MakeMemoryStream(MemoryStream& m) {
  m.handle.Release = [](StreamHandle* h) {
    ++Of(h)->released;
    return 0;  // not the engine's: it must not delete it
  };
  m.handle.Seek = [](StreamHandle* h, int32_t offset, int origin) {
    // Only offsets from the start are served; another origin fails and leaves the position alone.
    if (origin != 0) return 0;
    Of(h)->position = offset;
    return 1;
  };
  m.handle.Tell = [](StreamHandle* h) { return Of(h)->position; };
  m.handle.Read = [](StreamHandle* h, void* buffer, uint32_t bytes) -> uint32_t {
    MemoryStream* m = Of(h);
    const int64_t left = int64_t(m->data.size()) - m->position;
    // A position past the end makes left negative, and the clamp turns that into 0 instead of a
    // huge unsigned count.
    uint32_t n = uint32_t(std::max<int64_t>(0, std::min<int64_t>(bytes, left)));
    // With 30 bytes available and asked for, a shortBy of 12 gives 18; a shortBy of n or more
    // gives nothing.
    n = n > m->shortBy ? n - m->shortBy : 0;
    std::memcpy(buffer, m->data.data() + m->position, n);
    m->position += n;
    return n;
  };
  m.handle.Write = [](StreamHandle*, const void*, uint32_t) -> uint32_t { return 0; };
  m.handle.GetSize = [](StreamHandle* h) { return int64_t(Of(h)->data.size()); };
  m.handle.GetName = [](StreamHandle*) -> const WCHAR* { return u"memory"; };
  return &m.handle;
}

TEST(MovieAsyncStream, PositionsAreCheckedAgainstTheLength) {
  MemoryStream m;
  m.data.assign(100, 7);

  {
    // The inner scope destroys the source before the release count is read.
    pellam::AsyncStream s(MakeMemoryStream(m));
    LONGLONG available = 0;
    EXPECT_EQ(s.Size(&available), 100);
    EXPECT_EQ(available, 100);
    EXPECT_EQ(s.Alignment(), 1u);
    // The end itself, 100, is a valid position, and 101 is the first refused. 1 << 40 becomes 0
    // when cut to the 32 bits Seek takes, so a check made after narrowing would let it through.
    const struct {
      LONGLONG pos;
      HRESULT want;
    } kCases[] = {{0, S_OK}, {50, S_OK}, {100, S_OK}, {101, S_FALSE}, {-1, S_FALSE}, {1LL << 40, S_FALSE}};
    for (const auto& c : kCases) EXPECT_EQ(s.SetPointer(c.pos), c.want) << c.pos;

  }
  EXPECT_EQ(m.released, 1) << "the engine stream is closed with the source";
}

TEST(MovieAsyncStream, ReadsAreCutAtTheEndAndShortReadsReportedAsShort) {
  MemoryStream m;
  // Each byte holds its own index, so the bytes read also prove the position they came from.
  for (int i = 0; i < 100; ++i) m.data.push_back(uint8_t(i));
  pellam::AsyncStream s(MakeMemoryStream(m));
  const struct {
    LONGLONG pos;
    DWORD ask;
    uint32_t shortBy;
    DWORD want;
  } kCases[] = {
      {0, 10, 0, 10},   // whole
      {95, 10, 0, 5},   // cut at the end
      {100, 10, 0, 0},  // at the end: nothing, and no failure
      {20, 30, 12, 18}, // the engine stream gave less than asked
  };
  for (const auto& c : kCases) {
    m.shortBy = c.shortBy;
    uint8_t buffer[64];
    // The data holds only 0 to 99, so 0xEE cannot be mistaken for a byte that was read.
    std::memset(buffer, 0xEE, sizeof buffer);
    ASSERT_EQ(s.SetPointer(c.pos), S_OK);
    // A count that Read must overwrite, even when it reads nothing.
    DWORD read = 12345;
    EXPECT_EQ(s.Read(buffer, c.ask, FALSE, &read), S_OK);
    EXPECT_EQ(read, c.want) << "at " << c.pos;
    for (DWORD i = 0; i < read; ++i) EXPECT_EQ(buffer[i], uint8_t(c.pos + i));
    // At most 18 of the 64 bytes are filled here, so this index stays inside the buffer.
    EXPECT_EQ(buffer[read], 0xEE) << "nothing past what was read";
  }
}

// Drives AsyncStream through CAsyncIo, where a short count has to become S_FALSE while the bytes
// that did arrive are still counted.
TEST(MovieAsyncStream, TheReaderPlumbingTellsAShortReadFromAFullOne) {
  MemoryStream m;
  m.data.assign(64, 1);
  pellam::AsyncStream s(MakeMemoryStream(m));
  CAsyncIo io(&s);
  uint8_t buffer[64];
  LONG actual = -1;
  EXPECT_EQ(io.SyncRead(0, 64, buffer, &actual), S_OK);
  EXPECT_EQ(actual, 64);
  m.shortBy = 4;
  EXPECT_EQ(io.SyncRead(0, 64, buffer, &actual), S_FALSE);
  EXPECT_EQ(actual, 60);
  // Full reads again, so the next short count comes from the end of the data alone: 64 - 60 leaves
  // 4 of the 8 asked.
  m.shortBy = 0;
  EXPECT_EQ(io.SyncRead(60, 8, buffer, &actual), S_FALSE);
  EXPECT_EQ(actual, 4);
  // 65 is beyond the 64 bytes, so the position itself is refused, and actual must drop from the
  // earlier 4 to 0.
  EXPECT_EQ(io.SyncRead(65, 1, buffer, &actual), S_FALSE) << "past the end";
  EXPECT_EQ(actual, 0);
}

// ---- Media types ----

CMediaType VideoType(const GUID& subtype, LONG width, LONG height, WORD bits, ULONG formatBytes = 88,
                     const GUID& format = FORMAT_VideoInfo) {
  CMediaType mt;
  mt.majortype = MEDIATYPE_Video;
  mt.subtype = subtype;
  mt.formattype = format;
  // The block always has room for a whole header, so the writes below stay inside it even when
  // formatBytes is smaller.
  BYTE* block = mt.AllocFormatBuffer(std::max<ULONG>(formatBytes, sizeof(VIDEOINFOHEADER)));
  auto* info = reinterpret_cast<VIDEOINFOHEADER*>(block);
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = width;
  info->bmiHeader.biHeight = height;
  info->bmiHeader.biBitCount = bits;
  // Set last, so that the type can claim less than was allocated: with 40 the header is all there,
  // yet the renderer must refuse it by the claimed length.
  mt.cbFormat = formatBytes;
  return mt;
}

// Gives each test a fresh renderer and holds the one reference it is made with.
class RendererTest : public testing::Test {
 protected:
  void SetUp() override {
    // Starts as a failure, so the assertion passes only if construction really writes S_OK.
    HRESULT hr = E_FAIL;
    renderer = new pellam::MovieRenderer(&hr);
    ASSERT_EQ(hr, S_OK);
  }
  void TearDown() override {
    // The renderer's destructor is private, so it goes away through its reference count.
    if (renderer != nullptr) renderer->Release();
  }
  pellam::MovieRenderer* renderer = nullptr;
};

// The result shows which check refused the type. The format type and block length are tested first
// and give E_INVALIDARG; a wrong major type, subtype, bit count or size gives E_FAIL.
TEST_F(RendererTest, AcceptsRgb32VideoWithASoundHeaderOnly) {
  EXPECT_EQ(renderer->CheckMediaType(nullptr), E_POINTER);
  const struct {
    const char* what;
    CMediaType mt;
    HRESULT want;
  } kCases[] = {
      {"RGB32 bottom-up", VideoType(MEDIASUBTYPE_RGB32, 320, 240, 32), S_OK},
      {"RGB32 top-down", VideoType(MEDIASUBTYPE_RGB32, 320, -240, 32), S_OK},
      {"YUY2", VideoType(MEDIASUBTYPE_YUY2, 320, 240, 16), E_FAIL},
      {"RGB24", VideoType(MEDIASUBTYPE_RGB24, 320, 240, 24), E_FAIL},
      {"not a VIDEOINFOHEADER", VideoType(MEDIASUBTYPE_RGB32, 320, 240, 32, 88, FORMAT_WaveFormatEx), E_INVALIDARG},
      {"format block too short", VideoType(MEDIASUBTYPE_RGB32, 320, 240, 32, 40), E_INVALIDARG},
      {"no width", VideoType(MEDIASUBTYPE_RGB32, 0, 240, 32), E_FAIL},
      {"negative width", VideoType(MEDIASUBTYPE_RGB32, -320, 240, 32), E_FAIL},
      {"no height", VideoType(MEDIASUBTYPE_RGB32, 320, 0, 32), E_FAIL},
      {"huge", VideoType(MEDIASUBTYPE_RGB32, 100000, 100000, 32), E_FAIL},
      {"RGB32 that says 24 bits", VideoType(MEDIASUBTYPE_RGB32, 320, 240, 24), E_FAIL},
  };
  for (const auto& c : kCases) EXPECT_EQ(renderer->CheckMediaType(&c.mt), c.want) << c.what;
  // The format block and subtype stay acceptable, so only the major type can cause this refusal.
  CMediaType audio = VideoType(MEDIASUBTYPE_RGB32, 8, 8, 32);
  audio.majortype = MEDIATYPE_Audio;
  EXPECT_EQ(renderer->CheckMediaType(&audio), E_FAIL);
}

// ---- Frames into a layer ----

// A layer with a lock of its own size (or a smaller one), recording the
// commands it gets.
struct FakeLayer {
  Layer layer{};  // first: the slots receive &layer
  int width = 0, height = 0;
  int lockWidth = -1, lockHeight = -1;  // -1: the layer's size
  bool lockFails = false;
  std::vector<uint32_t> pixels;  // lockWidth x lockHeight, then a guard row
  std::vector<uint8_t*> rows;
  int locks = 0, unlocks = 0, surfaceType = 0;

  // Only the slots set here may be called on this layer. The casts from Layer back to FakeLayer
  // rely on layer being the first member.
  FakeLayer() {
    layer.SetSize = [](Layer* l, int w, int h) {
      FakeLayer* f = reinterpret_cast<FakeLayer*>(l);
      f->width = w;
      f->height = h;
    };
    layer.GetWidth = [](Layer* l) { return reinterpret_cast<FakeLayer*>(l)->width; };
    layer.GetHeight = [](Layer* l) { return reinterpret_cast<FakeLayer*>(l)->height; };
    layer.Invoke = [](Layer* l, const WCHAR* command, intptr_t p1, intptr_t p2) -> intptr_t {
      return reinterpret_cast<FakeLayer*>(l)->Command(std::u16string(command), p1, p2);
    };
  }
  // The lock follows the layer's current size unless a test fixes a size of its own.
  int LockW() const { return lockWidth < 0 ? width : lockWidth; }
  int LockH() const { return lockHeight < 0 ? height : lockHeight; }
  intptr_t Command(const std::u16string& c, intptr_t p1, intptr_t p2) {
    if (c == u"SetSurfaceType") {
      surfaceType = int(p1);
      return 1;
    }
    if (c == u"Lock") {
      if (lockFails) return 0;
      ++locks;
      // The pixels are refilled only when the needed size changes, so a second frame of the same
      // size is drawn over the first. A 4 x 3 lock needs 4 * (3 + 1) = 16 pixels. Clearing the
      // vector forces a refill at the next lock.
      if (pixels.size() != size_t(LockW()) * (LockH() + 1)) {
        pixels.assign(size_t(LockW()) * (LockH() + 1), 0x12345678u);
        // The row pointers point into pixels, so they must be rebuilt whenever it is. The guard
        // row gets no entry.
        rows.clear();
        for (int y = 0; y < LockH(); ++y) rows.push_back(reinterpret_cast<uint8_t*>(&pixels[size_t(y) * LockW()]));
      }
      return intptr_t(pixels.data());
    }
    if (c == u"GetLineBuffer") return lockFails ? 0 : intptr_t(rows.data());
    // The two parameters carry the addresses of the caller's ints.
    if (c == u"GetLockSize") {
      *reinterpret_cast<int*>(p1) = LockW();
      *reinterpret_cast<int*>(p2) = LockH();
      return 1;
    }
    if (c == u"Unlock") {
      ++unlocks;
      return 1;
    }
    return 0;
  }
  // Rows are LockW() pixels apart, not width, which matters once a test makes the lock smaller
  // than the layer.
  uint32_t At(int x, int y) const { return pixels[size_t(y) * LockW() + x]; }
};

// A sample of `rows` rows of a frame whose pixel (x, y) of the data is
// 0x00RRGGBB-ish: x | y << 8 | 0x00AB0000 (the fourth byte 0).
IMediaSample* FrameSample(CMemAllocator* allocator, int width, int rows) {
  IMediaSample* sample = nullptr;
  // With no flags, GetBuffer waits while every buffer is in use, so a test with one buffer must
  // let go of a sample before it asks for the next.
  if (FAILED(allocator->GetBuffer(&sample, nullptr, nullptr, 0))) return nullptr;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < width; ++x) {
      // Pixel (3, 1) becomes 0x00AB0103, so both its column and its row can be read back after the
      // copy.
      const uint32_t p = uint32_t(x) | uint32_t(y) << 8 | 0x00AB0000u;
      std::memcpy(data + (size_t(y) * width + x) * 4, &p, 4);
    }
  // The length decides how many rows the renderer sees: one row of width 4 is 16 bytes, and 16 /
  // 16 gives 1 row whatever height the media type states.
  sample->SetActualDataLength(long(width) * rows * 4);
  return sample;
}

// The frame tests run with an upstream allocator of one buffer (the
// renderer copies the frame into the mailbox) and of two (the mailbox keeps
// the sample itself until the frame is drawn).
class FrameTest : public RendererTest, public testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    allocator = CMemAllocator::Create();
    // Each buffer has 16384 bytes, far more than the largest frame used here, 33 x 3 pixels or 396
    // bytes.
    ALLOCATOR_PROPERTIES want{GetParam(), 64 * 64 * 4, 1, 0}, got{};
    ASSERT_EQ(allocator->SetProperties(&want, &got), S_OK);
    ASSERT_EQ(allocator->Commit(), S_OK);
    // As the upstream pin tells the renderer's input when it connects.
    IMemInputPin* pin = nullptr;
    ASSERT_EQ(renderer->GetPin(0)->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&pin)), S_OK);
    // MayKeepSamples asks this pin for its allocator at the first sample, so the allocator must be
    // in place before a frame is rendered.
    ASSERT_EQ(pin->NotifyAllocator(allocator, FALSE), S_OK);
    pin->Release();
    // Must come before SetMediaType, which passes the frame size on only when a mailbox is set.
    renderer->SetLayer(&fake.layer, &mailbox);
  }
  void TearDown() override {
    allocator->Decommit();
    allocator->Release();
    RendererTest::TearDown();
  }
  // Mirrors the renderer's rule that a sample is kept only if its allocator has at least two
  // buffers.
  bool Keeps() const { return GetParam() >= 2; }
  // Hands `rows` rows of a width x height frame to the renderer; the
  // sample is the caller's to release.
  IMediaSample* Post(int width, int height, int rows) {
    const CMediaType mt = VideoType(MEDIASUBTYPE_RGB32, width, height, 32);
    EXPECT_EQ(renderer->CheckMediaType(&mt), S_OK);
    // This also makes the renderer forget its earlier answer about keeping samples, so each Post
    // has it ask the allocator again.
    EXPECT_EQ(renderer->SetMediaType(&mt), S_OK);
    IMediaSample* sample = FrameSample(allocator, width, rows);
    EXPECT_NE(sample, nullptr);
    if (sample != nullptr) {
      EXPECT_EQ(renderer->DoRenderSample(sample), S_OK);
    }
    return sample;
  }
  // Renders `rows` rows of a width x height frame and hands it to the layer.
  bool Render(int width, int height, int rows) {
    IMediaSample* sample = Post(width, height, rows);
    // Released before the delivery, so a kept sample lives on the mailbox's reference alone while
    // it is drawn.
    if (sample != nullptr) sample->Release();
    return mailbox.Deliver(&fake.layer);
  }
  CMemAllocator* allocator = nullptr;
  pellam::FrameMailbox mailbox;
  FakeLayer fake;
};

INSTANTIATE_TEST_SUITE_P(UpstreamBuffers, FrameTest, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) {
                           return info.param == 1 ? std::string("OneCopied") : std::string("TwoKept");
                         });

// Follows the sample's reference count through its stay in the mailbox, reading it from what
// Release returns.
TEST_P(FrameTest, TheSampleIsKeptOnlyWhenItsAllocatorHasAnotherAndOnlyUntilDrawn) {
  IMediaSample* sample = Post(4, 3, 3);
  ASSERT_NE(sample, nullptr);
  sample->AddRef();  // the test's own hold, to watch the others go
  // Takes back the extra hold just added. What remains is the test's first reference, plus the
  // mailbox's when the sample is kept: 1 or 2.
  EXPECT_EQ(sample->Release(), Keeps() ? 2u : 1u) << "the mailbox's hold, with a buffer to spare only";
  ASSERT_TRUE(mailbox.Deliver(&fake.layer));
  // The frame is bottom-up and 3 rows high, so the top row of the layer shows data row 2, hence 2
  // << 8.
  for (int x = 0; x < 4; ++x) EXPECT_EQ(fake.At(x, 0), uint32_t(x) | 2u << 8 | 0xFFAB0000u);
  EXPECT_EQ(sample->Release(), 0u) << "drawn, the sample goes back to its allocator";
  EXPECT_FALSE(mailbox.Deliver(&fake.layer)) << "a frame is delivered once";
  EXPECT_EQ(fake.locks, 1);
}

TEST_P(FrameTest, ANewerFrameReplacesAnUndrawnOneAndClearingLetsItGo) {
  IMediaSample* first = Post(4, -3, 3);
  ASSERT_NE(first, nullptr);
  // This release has to come before the second Post, which would otherwise wait for the only
  // buffer.
  if (!Keeps()) {
    EXPECT_EQ(first->Release(), 0u) << "copied, the only buffer is free again";
  }
  IMediaSample* second = Post(4, -3, 1);
  ASSERT_NE(second, nullptr);
  // With two buffers the release is left until now, so that a count of 0 proves the second Post
  // made the mailbox drop the first sample.
  if (Keeps()) {
    EXPECT_EQ(first->Release(), 0u) << "replaced by the newer frame before it was drawn";
  }
  mailbox.Clear();
  EXPECT_EQ(second->Release(), 0u) << "cleared, the mailbox holds nothing";
  EXPECT_FALSE(mailbox.Deliver(&fake.layer)) << "nothing is left to deliver";
  // Neither frame reached the layer, the replaced one as little as the cleared one.
  EXPECT_EQ(fake.locks, 0);
}

TEST_P(FrameTest, OnlyTheNewestOfTheFramesPostedBeforeADrawingIsCopied) {
  IMediaSample* older = Post(4, -3, 3);
  ASSERT_NE(older, nullptr);
  // With one buffer this frees it for the next sample. With two, the mailbox still holds this
  // sample and the next takes the other buffer.
  older->Release();
  // A second frame whose pixels differ from the first in every row.
  IMediaSample* newer = FrameSample(allocator, 4, 3);
  ASSERT_NE(newer, nullptr);
  BYTE* data = nullptr;
  newer->GetPointer(&data);
  // Byte 2 of a little-endian pixel is the red one, so 0x00AB0103 turns into 0x00CD0103 in all 4 x
  // 3 = 12 pixels.
  for (int i = 0; i < 12; ++i) data[i * 4 + 2] = 0xCD;
  // Handed over without a new media type, as successive frames of one movie are.
  ASSERT_EQ(renderer->DoRenderSample(newer), S_OK);
  newer->Release();
  ASSERT_TRUE(mailbox.Deliver(&fake.layer));
  // Two frames were posted but the layer was locked once, so the older one cost no copy.
  EXPECT_EQ(fake.locks, 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(fake.At(x, y), uint32_t(x) | uint32_t(y) << 8 | 0xFFCD0000u);
}

TEST_P(FrameTest, ABottomUpFrameIsFlippedAndMadeOpaque) {
  ASSERT_TRUE(Render(4, 3, 3));
  // The fake starts at 0 x 0, so this size can only have been set by the delivery.
  EXPECT_EQ(fake.width, 4);
  EXPECT_EQ(fake.height, 3);
  EXPECT_EQ(fake.surfaceType, 5);
  // The sample's first row is the picture's bottom row.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(fake.At(x, y), uint32_t(x) | uint32_t(2 - y) << 8 | 0xFFAB0000u);
  EXPECT_EQ(fake.locks, 1);
  EXPECT_EQ(fake.unlocks, 1);
}

// A negative height marks the first data row as the top one, so row y of the layer must hold data
// row y.
TEST_P(FrameTest, ATopDownFrameKeepsItsRowOrder) {
  ASSERT_TRUE(Render(4, -3, 3));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(fake.At(x, y), uint32_t(x) | uint32_t(y) << 8 | 0xFFAB0000u);
}

TEST_P(FrameTest, EveryPixelOfAnyWidthIsCopiedOpaqueAndNothingPastTheFrame) {
  // Widths on either side of the copy's steps of four pixels, so that rows
  // start at every alignment; both row orders.
  const struct {
    // 1 and 3 never fill a step of four, 4 and 8 fill it exactly, and 5, 7, 13 and 33 leave a
    // remainder of one or three pixels.
    int width, height;
  } kCases[] = {{1, 2}, {3, 2}, {4, 1}, {5, 3}, {7, 2}, {8, 2}, {13, 4}, {33, 3}};
  for (const auto& c : kCases) {
    for (const bool bottomUp : {true, false}) {
      fake.pixels.clear();  // a fresh texture, every pixel 0x12345678
      ASSERT_TRUE(Render(c.width, bottomUp ? c.height : -c.height, c.height)) << c.width;
      for (int y = 0; y < c.height; ++y) {
        // For a bottom-up frame 3 rows high, layer rows 0, 1 and 2 come from data rows 2, 1 and 0.
        const int sourceRow = bottomUp ? c.height - 1 - y : y;
        for (int x = 0; x < c.width; ++x)
          ASSERT_EQ(fake.At(x, y), uint32_t(x) | uint32_t(sourceRow) << 8 | 0xFFAB0000u)
              << c.width << "x" << c.height << (bottomUp ? " bottom-up" : " top-down") << " at " << x << "," << y;
      }
      // Writing past the end of the last row would land here and replace the fill value.
      for (int x = 0; x < c.width; ++x) EXPECT_EQ(fake.At(x, c.height), 0x12345678u) << "the guard row";
    }
  }
}

// Both frames have the same size, so the fake keeps its pixels between the two locks and the
// untouched rows can still be checked.
TEST_P(FrameTest, ASampleShorterThanTheFrameGivesOnlyTheRowsItHolds) {
  ASSERT_TRUE(Render(4, -3, 3));
  ASSERT_TRUE(Render(4, -3, 1));  // a second frame of one row only
  EXPECT_EQ(fake.At(3, 0), 3u | 0xFFAB0000u);
  EXPECT_EQ(fake.At(3, 1), 3u | 1u << 8 | 0xFFAB0000u) << "the rows the sample lacks keep the earlier frame";
}

TEST_P(FrameTest, NothingIsWrittenOutsideTheLock) {
  // A 2 x 2 lock under a 4 x 3 frame: the copy must be cut in both directions by what GetLockSize
  // reports, not by the frame's size.
  fake.lockWidth = 2;
  fake.lockHeight = 2;
  ASSERT_TRUE(Render(4, -3, 3));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(fake.At(x, y), uint32_t(x) | uint32_t(y) << 8 | 0xFFAB0000u);
  // The fake holds 2 * (2 + 1) = 6 pixels, so a third frame row would be written over this one.
  for (int x = 0; x < 2; ++x) EXPECT_EQ(fake.At(x, 2), 0x12345678u) << "the row past the lock";
}

TEST_P(FrameTest, AFailedLockDropsTheFrameAndUnlocksNothing) {
  fake.lockFails = true;
  // Render passes on what Deliver returned, so false here means that no frame reached the layer.
  EXPECT_FALSE(Render(4, 3, 3));
  // An Unlock must answer a Lock that succeeded, and none did.
  EXPECT_EQ(fake.unlocks, 0);
  EXPECT_EQ(fake.width, 4) << "the layer still takes the movie's size";
}

TEST_P(FrameTest, WithoutALayerTheFrameIsDropped) {
  // Undoes what SetUp connected; the media type must still be accepted with no mailbox to tell the
  // frame size to.
  renderer->SetLayer(nullptr, nullptr);
  const CMediaType mt = VideoType(MEDIASUBTYPE_RGB32, 4, 3, 32);
  ASSERT_EQ(renderer->SetMediaType(&mt), S_OK);
  IMediaSample* sample = FrameSample(allocator, 4, 3);
  // Dropping a frame counts as success, so a missing layer does not look like a streaming error.
  EXPECT_EQ(renderer->DoRenderSample(sample), S_OK);
  sample->Release();
  // The fixture's own mailbox was detached before the sample came, so it has nothing to deliver.
  EXPECT_FALSE(mailbox.Deliver(&fake.layer));
  EXPECT_EQ(fake.locks, 0);
}

// ---- The completion flag ----

// An event queue of a graph, as IMediaEvent serves it.
class FakeEvents final : public IMediaEvent {
 public:
  std::deque<long> codes;
  long failingCode = 0;  // what a failing GetEvent leaves in its output
  int freed = 0;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // The counts are fixed because the object lives on the test's stack and must not delete itself.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetEventHandle(OAEVENT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetEvent(long* code, LONG_PTR* p1, LONG_PTR* p2, long) override {
    *p1 = *p2 = 0;
    if (codes.empty()) {
      *code = failingCode;
      // An empty queue fails at once instead of waiting out the timeout.
      return E_ABORT;
    }
    *code = codes.front();
    codes.pop_front();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE WaitForCompletion(long, long*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE FreeEventParams(long, LONG_PTR, LONG_PTR) override {
    // Each event taken successfully must be given back once, so this should equal the number of
    // codes queued.
    ++freed;
    return S_OK;
  }
};

// Polls a controller whose events come from the fake, and checks the flag, the emptied queue and
// the number of events freed.
TEST(MovieCompletion, EveryQueuedEventIsTakenAndOnlySuccessfulOnesCount) {
  // The second case succeeds only if the result of GetEvent is checked before its code. The last
  // has an event behind the completion, so polling must go on after EC_COMPLETE: both are taken
  // and freed is 2.
  const struct {
    const char* what;
    std::deque<long> codes;
    long failingCode;
    uint8_t want;
    int freed;
  } kCases[] = {
      {"nothing yet", {}, 0, 0, 0},
      {"a failed take that leaves EC_COMPLETE behind", {}, EC_COMPLETE, 0, 0},
      {"completion behind another event", {EC_USERABORT + 100, EC_COMPLETE}, 0, 1, 2},
      {"completion first", {EC_COMPLETE, 42}, 0, 1, 2},
  };
  for (const auto& c : kCases) {
    FakeEvents events;
    events.codes = c.codes;
    events.failingCode = c.failingCode;
    pellam::MovieControler controller;
    // Only events is set; graph and control stay null, so polling must depend on neither of them.
    controller.events = &events;
    EXPECT_EQ(pellam::PollMovieComplete(&controller), c.want) << c.what;
    EXPECT_TRUE(events.codes.empty()) << c.what << ": the queue is drained";
    EXPECT_EQ(events.freed, c.freed) << c.what;
    controller.events = nullptr;
  }
}

TEST(MovieCompletion, AControllerWithoutAGraphHasNothingToWaitFor) {
  pellam::MovieControler controller;
  // complete is still 0 and no event was seen, so the 1 comes from the missing graph alone. A loop
  // that waits for completion therefore ends when a movie could not be opened.
  EXPECT_EQ(pellam::PollMovieComplete(&controller), 1);
}

}  // namespace
