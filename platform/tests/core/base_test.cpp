// Thread error codes, system message texts and debugger output.
#include <gtest/gtest.h>
#include <winport_test.h>

#include <functional>
#include <thread>

namespace {

TEST(Base, LastErrorIsPerThread) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  DWORD other = 1;
  std::thread([&] { other = GetLastError(); }).join();
  EXPECT_EQ(other, static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Base, FormatMessageSystemTexts) {
  WCHAR buf[2048];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_MOD_NOT_FOUND,
                           LANG_USER_DEFAULT, buf, 2048, nullptr);
  EXPECT_EQ(std::u16string(buf), u"The specified module could not be found.\r\n");
  EXPECT_EQ(n, winport::WStrLen(buf));
  // A code without a text: 0 and an empty buffer.
  buf[0] = u'x';
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, 0x12345678,
                           MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buf, 2048, nullptr),
            0u);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
  // Too small a buffer.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, buf, 5, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(buf[0], 0);
  // Allocated.
  LPWSTR allocated = nullptr;
  n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, ERROR_ALREADY_EXISTS, 0,
                     reinterpret_cast<LPWSTR>(&allocated), 0, nullptr);
  ASSERT_NE(allocated, nullptr);
  EXPECT_EQ(n, winport::WStrLen(allocated));
  LocalFree(allocated);
}

TEST(Base, DebugOutputIsCaptured) {
  WinportTestReset();
  OutputDebugStringW(u"Texture::Create:ok\n");
  OutputDebugStringA("narrow\n");
  OutputDebugStringW(nullptr);
  EXPECT_EQ(WinportTestDebugOutput(), u"Texture::Create:ok\nnarrow\n");
  WinportTestClearDebugOutput();
  EXPECT_EQ(WinportTestDebugOutput(), u"");
}

TEST(Base, HresultMacros) {
  EXPECT_TRUE(SUCCEEDED(S_OK));
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
  EXPECT_TRUE(FAILED(E_FAIL));
  EXPECT_EQ(static_cast<uint32_t>(E_FAIL), 0x80004005u);
  EXPECT_EQ(static_cast<uint32_t>(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)), 0x80070002u);
  EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
}

TEST(Base, MemoryStatusThroughKernel32) {
  HMODULE k32 = GetModuleHandleW(u"kernel32.dll");
  ASSERT_NE(k32, nullptr);
  auto fn = reinterpret_cast<BOOL (*)(LPMEMORYSTATUSEX)>(
      reinterpret_cast<void (*)()>(GetProcAddress(k32, "GlobalMemoryStatusEx")));
  ASSERT_NE(fn, nullptr);
  MEMORYSTATUSEX ms{};
  ms.dwLength = 64;
  ASSERT_TRUE(fn(&ms));
  EXPECT_GT(ms.ullTotalPhys, 0u);
  EXPECT_LE(ms.ullAvailPhys, ms.ullTotalPhys);
  // The process's own mappings are not available any more.
  EXPECT_GT(ms.ullTotalVirtual, 0u);
  EXPECT_LT(ms.ullAvailVirtual, ms.ullTotalVirtual);
  EXPECT_GE(ms.ullTotalVirtual - ms.ullAvailVirtual, 1ull << 20) << "a process maps at least a megabyte";
  ms.dwLength = 12;
  EXPECT_FALSE(GlobalMemoryStatusEx(&ms));
}

// Failures set the right code; successes leave the thread's code alone.
TEST(Base, ErrorCodesTable) {
  WCHAR buf[512];
  LPWSTR allocated = nullptr;
  MEMORYSTATUSEX ms{};
  LARGE_INTEGER counter{};
  struct Case {
    const char* what;
    std::function<bool()> call;  // true when the call reported success
    DWORD error;                 // 0xdeadbeef: the sentinel is kept
  };
  const Case cases[] = {
      {"FormatMessageW", [&] { return FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 5, 0, buf, 512, nullptr) != 0; },
       0xdeadbeef},
      {"FormatMessageW allocating",
       [&] {
         DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, 5, 0,
                                  reinterpret_cast<LPWSTR>(&allocated), 0, nullptr);
         LocalFree(allocated);
         return n != 0;
       },
       0xdeadbeef},
      {"FormatMessageW unknown code",
       [&] { return FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x7654321, 0, buf, 512, nullptr) != 0; },
       ERROR_MR_MID_NOT_FOUND},
      {"FormatMessageW small buffer",
       [&] { return FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 5, 0, buf, 3, nullptr) != 0; },
       ERROR_INSUFFICIENT_BUFFER},
      {"FormatMessageW no source", [&] { return FormatMessageW(0, nullptr, 5, 0, buf, 512, nullptr) != 0; },
       ERROR_INVALID_PARAMETER},
      {"FormatMessageW no buffer",
       [&] { return FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 5, 0, nullptr, 512, nullptr) != 0; },
       ERROR_INVALID_PARAMETER},
      {"GlobalMemoryStatusEx",
       [&] {
         ms.dwLength = sizeof ms;
         return GlobalMemoryStatusEx(&ms) != FALSE;
       },
       0xdeadbeef},
      {"GlobalMemoryStatusEx wrong length",
       [&] {
         ms.dwLength = 12;
         return GlobalMemoryStatusEx(&ms) != FALSE;
       },
       ERROR_INVALID_PARAMETER},
      {"QueryPerformanceCounter", [&] { return QueryPerformanceCounter(&counter) != FALSE; }, 0xdeadbeef},
  };
  for (const Case& c : cases) {
    SetLastError(0xdeadbeef);
    const bool ok = c.call();
    EXPECT_EQ(ok, c.error == 0xdeadbeef) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
}

}  // namespace
