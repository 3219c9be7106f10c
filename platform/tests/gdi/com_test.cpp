#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include <windows.h>

namespace {

TEST(ComGlobalMemory, MovableBlocksLockAndFree) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 16);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalSize(h), 16u);
  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_NE(static_cast<void*>(p), h);  // a movable block's handle is not its address
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0);
  EXPECT_EQ(GlobalLock(h), p);
  EXPECT_TRUE(GlobalUnlock(h));   // still locked once
  EXPECT_FALSE(GlobalUnlock(h));  // now unlocked
  EXPECT_FALSE(GlobalUnlock(h));  // not locked
  EXPECT_EQ(GlobalFree(h), nullptr);
  EXPECT_EQ(GlobalFree(h), h);  // freed twice: the handle comes back, nothing crashes
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GlobalLock(h), nullptr);

  HGLOBAL fixed = GlobalAlloc(GPTR, 4);
  EXPECT_EQ(GlobalLock(fixed), fixed);  // a fixed block's handle is its address
  EXPECT_EQ(GlobalFree(fixed), nullptr);
}

TEST(ComStream, ReadWriteSeekStatOnAGivenBlock) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 6);
  std::memcpy(GlobalLock(h), "abcdef", 6);
  GlobalUnlock(h);
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(h, FALSE, &s), S_OK);
  STATSTG st;
  ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.cbSize.QuadPart, 6u);
  EXPECT_EQ(st.type, DWORD(STGTY_STREAM));
  char buf[8] = {};
  ULONG n = 0;
  ASSERT_EQ(s->Read(buf, 4, &n), S_OK);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  ASSERT_EQ(s->Read(buf, 8, &n), S_OK);  // short read at the end is S_OK with fewer bytes
  EXPECT_EQ(n, 2u);
  LARGE_INTEGER move;
  ULARGE_INTEGER pos;
  move.QuadPart = -2;
  ASSERT_EQ(s->Seek(move, STREAM_SEEK_END, &pos), S_OK);
  EXPECT_EQ(pos.QuadPart, 4u);
  ASSERT_EQ(s->Write("XYZ", 3, &n), S_OK);  // grows the block past its end
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(GlobalSize(h), 7u);
  move.QuadPart = -1;
  EXPECT_EQ(s->Seek(move, STREAM_SEEK_SET, &pos), STG_E_INVALIDFUNCTION);
  move.QuadPart = 0;
  EXPECT_EQ(s->Seek(move, 7, &pos), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(s->Read(nullptr, 1, &n), STG_E_INVALIDPOINTER);
  // Reference counting and interfaces.
  void* other = nullptr;
  ASSERT_EQ(s->QueryInterface(IID_IUnknown, &other), S_OK);
  EXPECT_EQ(other, s);
  EXPECT_EQ(s->Release(), 1u);
  GUID unknown{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(s->QueryInterface(unknown, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(s->Release(), 0u);
  // The block was not freed with the stream.
  const char* p = static_cast<const char*>(GlobalLock(h));
  EXPECT_EQ(std::string(p, 7), "abcdXYZ");
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(ComStream, OwnBlockAndArguments) {
  EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, nullptr), E_INVALIDARG);
  IStream* s = nullptr;
  int junk = 0;
  EXPECT_EQ(CreateStreamOnHGlobal(&junk, TRUE, &s), E_INVALIDARG);
  EXPECT_EQ(s, nullptr);
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
  ULONG n;
  ASSERT_EQ(s->Write("hello", 5, &n), S_OK);
  HGLOBAL h = nullptr;
  ASSERT_EQ(GetHGlobalFromStream(s, &h), S_OK);
  EXPECT_EQ(GlobalSize(h), 5u);
  EXPECT_EQ(s->Release(), 0u);  // frees the block too
  EXPECT_EQ(GlobalSize(h), 0u);
}

TEST(ComInitialize, PerThreadModelAndCounting) {
  std::thread([] {
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
    // Another thread has its own state.
    std::thread([] {
      EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
      CoUninitialize();
    }).join();
    CoUninitialize();
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
    CoUninitialize();
    // Fully uninitialised: a new model may be chosen.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    CoUninitialize();
    CoUninitialize();  // one too many does no harm
    int reserved = 0;
    EXPECT_EQ(CoInitializeEx(&reserved, COINIT_MULTITHREADED), E_INVALIDARG);
    EXPECT_EQ(CoInitializeEx(nullptr, 0x100), E_INVALIDARG);
  }).join();
  EXPECT_EQ(HRESULT(0x80010106), RPC_E_CHANGED_MODE);
  EXPECT_EQ(HRESULT(0x8007000E), E_OUTOFMEMORY);
}

}  // namespace
