// The filter graph: made by CoCreateInstance, its result codes, the event
// queue, and files rendered from the platform's file system and played to
// the end on the virtual clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include <dshowbase.h>
#include <windows.h>
#include <winport/test_core.h>

#include "testsupport/TempFolder.h"

namespace {

template <typename T>
T* Query(IUnknown* unknown, REFIID iid) {
  T* out = nullptr;
  return SUCCEEDED(unknown->QueryInterface(iid, reinterpret_cast<void**>(&out))) ? out : nullptr;
}

IGraphBuilder* NewGraph() {
  IGraphBuilder* graph = nullptr;
  return SUCCEEDED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                    reinterpret_cast<void**>(&graph)))
             ? graph
             : nullptr;
}

TEST(FilterGraph, CoCreateInstanceMakesOnlyWhatItKnows) {
  int notAnObject = 0;  // never called: aggregation is refused first
  auto* outer = reinterpret_cast<IUnknown*>(&notAnObject);
  const GUID unknown = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  const struct {
    const char* what;
    const GUID* clsid;
    IUnknown* outer;
    DWORD context;
    const GUID* iid;
    HRESULT want;
  } kCases[] = {
      {"the graph", &CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, &IID_IGraphBuilder, S_OK},
      {"the graph's control", &CLSID_FilterGraph, nullptr, CLSCTX_INPROC, &IID_IMediaControl, S_OK},
      {"an unknown class", &unknown, nullptr, CLSCTX_INPROC_SERVER, &IID_IUnknown, REGDB_E_CLASSNOTREG},
      {"an outer object", &CLSID_FilterGraph, outer, CLSCTX_INPROC_SERVER, &IID_IUnknown, CLASS_E_NOAGGREGATION},
      {"an interface it lacks", &CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, &IID_IPin, E_NOINTERFACE},
      {"no in-process context", &CLSID_FilterGraph, nullptr, 0x4, &IID_IUnknown, REGDB_E_CLASSNOTREG},
  };
  for (const auto& c : kCases) {
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(*c.clsid, c.outer, c.context, *c.iid, &out), c.want) << c.what;
    if (c.want == S_OK) {
      ASSERT_NE(out, nullptr);
      static_cast<IUnknown*>(out)->Release();
    } else {
      EXPECT_EQ(out, nullptr) << c.what;
    }
  }
  EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr), E_POINTER);
}

TEST(FilterGraph, AnEmptyGraphAnswersWithTheRealCodes) {
  IGraphBuilder* graph = NewGraph();
  ASSERT_NE(graph, nullptr);
  IMediaEvent* events = Query<IMediaEvent>(graph, IID_IMediaEvent);
  IMediaPosition* position = Query<IMediaPosition>(graph, IID_IMediaPosition);
  IBasicAudio* audio = Query<IBasicAudio>(graph, IID_IBasicAudio);
  IMediaControl* control = Query<IMediaControl>(graph, IID_IMediaControl);
  ASSERT_TRUE(events && position && audio && control);
  long code = 99;
  LONG_PTR p1 = 1, p2 = 2;
  EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 0), E_ABORT);
  EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 5), E_ABORT);
  double t = -1;
  EXPECT_EQ(position->get_Duration(&t), E_NOTIMPL);
  EXPECT_EQ(position->put_Rate(0), E_INVALIDARG);
  EXPECT_EQ(position->put_Rate(-1), E_INVALIDARG);
  EXPECT_EQ(audio->put_Volume(1), E_INVALIDARG);
  EXPECT_EQ(audio->put_Volume(-10001), E_INVALIDARG);
  EXPECT_EQ(audio->put_Volume(0), E_NOTIMPL) << "no audio renderer";
  EXPECT_EQ(control->Run(), S_OK);
  EXPECT_EQ(control->Stop(), S_OK);
  IBaseFilter* none = reinterpret_cast<IBaseFilter*>(1);
  EXPECT_EQ(graph->FindFilterByName(u"SOURCE", &none), VFW_E_NOT_FOUND);
  for (IUnknown* u : std::initializer_list<IUnknown*>{events, position, audio, control}) u->Release();
  EXPECT_EQ(graph->Release(), 0u);
}

TEST(FilterGraph, RenderFileRefusesWhatItCannotOpenOrRead) {
  testsupport::TempFolder folder("dshow-graph");
  folder.Write("garbage.mpg", std::string(4096, 'x'));
  const struct {
    std::u16string path;
    HRESULT want;
  } kCases[] = {
      {folder.WPath("missing.mpg"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      {folder.WPath("garbage.txt"), VFW_E_UNSUPPORTED_STREAM},
      {folder.WPath("garbage.mpg"), VFW_E_CANNOT_RENDER},
  };
  for (const auto& c : kCases) {
    IGraphBuilder* graph = NewGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->RenderFile(c.path.c_str(), nullptr), c.want);
    IBaseFilter* left = nullptr;
    EXPECT_EQ(graph->FindFilterByName(c.path.c_str(), &left), VFW_E_NOT_FOUND) << "nothing stays in the graph";
    EXPECT_EQ(graph->Release(), 0u);
  }
}

// Files rendered by the graph play to their end on the virtual clock (the
// renderers' waits move it on when nobody else does) and complete once: a
// WAVE tone, and a damaged MPEG system stream the fuzzer found (whose sound
// frames stop matching the resampler's set-up midway).
TEST(FilterGraph, RenderedFilesPlayToCompletion) {
  testsupport::TempFolder folder("dshow-graph");
  const std::string wav = folder.Path("tone.wav");
  ASSERT_EQ(std::system(("sox -n -r 22050 -c 1 -b 16 '" + wav + "' synth 0.3 sine 440").c_str()), 0);
  const struct {
    std::u16string path;
    double duration;  // < 0: not checked
  } kCases[] = {
      {folder.WPath("tone.wav"), 0.3},
      {std::u16string(TEST_MOVIES u"/audio-layout-change.mpg"), -1},
  };
  WinportTestReset();
  // The sound renderer needs an application window for DirectSound.
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"DshowTestWindow";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, u"DshowTestWindow", u"dshow", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 64, 64,
                                nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  SetForegroundWindow(window);
  WinportTestSetVirtualClock(true, 0);
  for (const auto& c : kCases) {
    IGraphBuilder* graph = NewGraph();
    ASSERT_NE(graph, nullptr);
    const HRESULT rendered = graph->RenderFile(c.path.c_str(), nullptr);
    ASSERT_TRUE(rendered == S_OK || rendered == VFW_S_PARTIAL_RENDER) << std::hex << rendered;
    IMediaPosition* position = Query<IMediaPosition>(graph, IID_IMediaPosition);
    IMediaControl* control = Query<IMediaControl>(graph, IID_IMediaControl);
    IMediaEvent* events = Query<IMediaEvent>(graph, IID_IMediaEvent);
    IBasicAudio* audio = Query<IBasicAudio>(graph, IID_IBasicAudio);
    double duration = 0;
    ASSERT_EQ(position->get_Duration(&duration), S_OK);
    if (c.duration >= 0) {
      EXPECT_NEAR(duration, c.duration, 0.01);
    }
    EXPECT_EQ(audio->put_Volume(-10000), S_OK);
    long volume = 1;
    EXPECT_EQ(audio->get_Volume(&volume), S_OK);
    EXPECT_EQ(volume, -10000);
    const DWORD start = timeGetTime();
    ASSERT_EQ(control->Run(), S_OK);
    // Polled without a time-out: a timed wait here would move the virtual
    // clock past the whole file at once. The bound only catches a hang.
    long code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (events->GetEvent(&code, &p1, &p2, 0) != S_OK && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(code, EC_COMPLETE);
    if (c.duration >= 0) {
      EXPECT_GE(timeGetTime() - start, DWORD(c.duration * 1000) - 30) << "the sound's time passed";
    }
    EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 0), E_ABORT) << "one completion only";
    EXPECT_EQ(control->Stop(), S_OK);
    for (IUnknown* u : std::initializer_list<IUnknown*>{position, control, events, audio}) u->Release();
    EXPECT_EQ(graph->Release(), 0u);
  }
  WinportTestSetVirtualClock(false);
  DestroyWindow(window);
}

// An allocator given new properties between a decommit and the next commit
// hands out buffers of the new size, count and alignment, never the old
// ones; the buffers of one commit never overlap. The movie-sized rounds
// (640x480 pictures) take memory that an allocator before them let go.
TEST(MemAllocator, NewPropertiesAfterADecommitMakeNewBuffers) {
  constexpr LONG kPicture = 640 * 480 * 4;
  const struct {
    LONG count;
    LONG bytes;
    LONG align;
  } kRounds[] = {{2, 64, 1},        {3, 4096, 1},     {3, 4096, 1},     {1, 16, 1},      {3, 100, 256},
                 {4, kPicture, 1},  {4, kPicture, 1}, {2, kPicture, 1}, {4, kPicture, 1}, {5, 1 << 20, 4096}};
  for (const bool fresh : {false, true}) {  // one allocator for every round, or one a round
    CMemAllocator* allocator = nullptr;
    for (const auto& r : kRounds) {
      SCOPED_TRACE(testing::Message() << r.count << " x " << r.bytes << " aligned to " << r.align
                                      << (fresh ? ", new allocator" : ""));
      if (allocator == nullptr) allocator = CMemAllocator::Create();
      ASSERT_NE(allocator, nullptr);
      ALLOCATOR_PROPERTIES want{r.count, r.bytes, r.align, 0}, got{};
      ASSERT_EQ(allocator->SetProperties(&want, &got), S_OK);
      ASSERT_EQ(allocator->Commit(), S_OK);
      std::vector<IMediaSample*> out;
      std::vector<BYTE*> starts;
      for (LONG i = 0; i < r.count; ++i) {
        IMediaSample* sample = nullptr;
        ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
        EXPECT_EQ(sample->GetSize(), r.bytes);
        BYTE* data = nullptr;
        ASSERT_EQ(sample->GetPointer(&data), S_OK);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % uintptr_t(r.align), 0u);
        std::memset(data, 0x50 + int(i), size_t(r.bytes));  // the sanitizer build sees a short buffer
        out.push_back(sample);
        starts.push_back(data);
      }
      // Each buffer still holds its own pattern: none was written over.
      for (LONG i = 0; i < r.count; ++i)
        for (const size_t at : {size_t(0), size_t(r.bytes) / 2, size_t(r.bytes) - 1})
          ASSERT_EQ(starts[size_t(i)][at], BYTE(0x50 + i)) << "buffer " << i << " at " << at;
      for (IMediaSample* sample : out) sample->Release();
      ASSERT_EQ(allocator->Decommit(), S_OK);
      if (fresh) {
        EXPECT_EQ(allocator->Release(), 0u);
        allocator = nullptr;
      }
    }
    if (allocator != nullptr) {
      EXPECT_EQ(allocator->Release(), 0u);
    }
  }
  // An alignment that is not a power of two is refused.
  CMemAllocator* allocator = CMemAllocator::Create();
  ASSERT_NE(allocator, nullptr);
  ALLOCATOR_PROPERTIES odd{2, 64, 48, 0}, got{};
  EXPECT_EQ(allocator->SetProperties(&odd, &got), VFW_E_BADALIGN);
  allocator->Release();
}

}  // namespace
