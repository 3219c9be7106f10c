// Module loading and the delay-load helper.
#include <delayimp.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <testsupport/TempFolder.h>
#include <winport_test.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

std::u16string ModulePath() { return winport::ToUtf16(WINPORT_TEST_MODULE); }

TEST(Modules, SameHandleForTheSameFileAndReferenceCounting) {
  // The delay-load tests keep the module loaded once they ran.
  const bool loadedBefore = GetModuleHandleW(u"WinportTestModule.dll") != nullptr;
  HMODULE a = LoadLibraryExW(ModulePath().c_str(), nullptr, 0);
  ASSERT_NE(a, nullptr);
  // Another spelling of the same file (relative to the current directory).
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  std::string abs = WINPORT_TEST_MODULE;
  std::string rel = abs;
  std::string prefix = std::string(cwd) + "/";
  if (abs.compare(0, prefix.size(), prefix) == 0) rel = "./" + abs.substr(prefix.size());
  HMODULE b = LoadLibraryA(rel.c_str());
  EXPECT_EQ(a, b);
  auto add = reinterpret_cast<int (*)(int, int)>(reinterpret_cast<void (*)()>(GetProcAddress(a, "WinportTestAdd")));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);
  EXPECT_EQ(GetProcAddress(a, "Missing"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  // Still loaded after one FreeLibrary (two references were taken).
  EXPECT_TRUE(FreeLibrary(b));
  EXPECT_EQ(GetModuleHandleW(u"WinportTestModule.dll"), a);
  EXPECT_EQ(GetModuleHandleW(u"winporttestmodule.DLL"), a);  // case does not matter
  WCHAR path[MAX_PATH];
  DWORD n = GetModuleFileNameW(a, path, MAX_PATH);
  EXPECT_GT(n, 0u);
  EXPECT_EQ(winport::ToUtf8(path).substr(winport::ToUtf8(path).size() - 21), "WinportTestModule.dll");
  WCHAR tiny[4];
  EXPECT_EQ(GetModuleFileNameW(a, tiny, 4), 4u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(tiny[3], 0);
  EXPECT_TRUE(FreeLibrary(a));
  if (!loadedBefore) {
    EXPECT_EQ(GetModuleHandleW(u"WinportTestModule.dll"), nullptr);
  }
}

TEST(Modules, MissingFileAndInjectedFailure) {
  EXPECT_EQ(LoadLibraryExW(u"./plugin/NoSuchModule.dll", nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  WinportTestFailNext("LoadLibraryExW");
  EXPECT_EQ(LoadLibraryExW(ModulePath().c_str(), nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(GetProcAddress(nullptr, "x"), nullptr);
}

TEST(Modules, ExecutableHandleAndPath) {
  HMODULE exe = GetModuleHandleW(nullptr);
  EXPECT_NE(exe, nullptr);
  WCHAR path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
  EXPECT_NE(winport::ToUtf8(path).find("winport_core_tests"), std::string::npos);
  HMODULE self = nullptr;
  EXPECT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(&GetTickCount), &self));
  EXPECT_EQ(self, GetModuleHandleW(u"KERNEL32.DLL"));
}

// A module in a folder whose path is longer than MAX_PATH: a buffer too
// small is cut and reported as such, one of the right size gets it all.
TEST(Modules, PathLongerThanMaxPath) {
  const testsupport::TempFolder base("winport-module");
  std::string folder = base.path();
  while (folder.size() < 400) folder += "/" + std::string(30, 'm');
  std::filesystem::create_directories(folder);
  const std::string copy = folder + "/LongPathModule.dll";
  std::filesystem::copy_file(WINPORT_TEST_MODULE, copy);

  HMODULE m = LoadLibraryExW(winport::ToUtf16(copy).c_str(), nullptr, 0);
  ASSERT_NE(m, nullptr);
  WCHAR small[MAX_PATH];
  SetLastError(0xdeadbeef);
  EXPECT_EQ(GetModuleFileNameW(m, small, MAX_PATH), static_cast<DWORD>(MAX_PATH));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(small[MAX_PATH - 1], 0);
  EXPECT_EQ(winport::ToUtf8(small), copy.substr(0, MAX_PATH - 1));
  // Grown until the result is below the size, as callers do.
  std::u16string buffer;
  DWORD n = 0;
  for (DWORD size = MAX_PATH; size <= 65536; size *= 2) {
    buffer.assign(size, u'#');
    SetLastError(0xdeadbeef);
    n = GetModuleFileNameW(m, buffer.data(), size);
    if (n < size) break;
  }
  EXPECT_EQ(GetLastError(), 0xdeadbeefu);
  EXPECT_EQ(n, copy.size());
  EXPECT_EQ(winport::ToUtf8(buffer.c_str()), copy);
  EXPECT_TRUE(FreeLibrary(m));
}

// Failures set the right code; successes leave the thread's code alone.
TEST(Modules, ErrorCodesOfTheLoaderFunctions) {
  HMODULE k32 = GetModuleHandleW(u"kernel32.dll");
  ASSERT_NE(k32, nullptr);
  WCHAR path[MAX_PATH];
  HMODULE out = nullptr;
  struct Case {
    const char* what;
    std::function<bool()> call;  // true when the call reported success
    DWORD error;                 // 0xdeadbeef: the sentinel is kept
  };
  const Case cases[] = {
      {"GetModuleHandleW system", [&] { return GetModuleHandleW(u"USER32.dll") != nullptr; }, 0xdeadbeef},
      {"GetModuleHandleW missing", [&] { return GetModuleHandleW(u"NoSuch.dll") != nullptr; }, ERROR_MOD_NOT_FOUND},
      {"GetProcAddress", [&] { return GetProcAddress(k32, "GetTickCount") != nullptr; }, 0xdeadbeef},
      {"GetProcAddress missing", [&] { return GetProcAddress(k32, "NoSuchExport") != nullptr; }, ERROR_PROC_NOT_FOUND},
      {"GetProcAddress null module", [&] { return GetProcAddress(nullptr, "x") != nullptr; }, ERROR_INVALID_HANDLE},
      {"GetProcAddress ordinal", [&] { return GetProcAddress(k32, reinterpret_cast<LPCSTR>(7)) != nullptr; },
       ERROR_PROC_NOT_FOUND},
      {"LoadLibraryExW missing", [&] { return LoadLibraryExW(u"./NoSuchModule.dll", nullptr, 0) != nullptr; },
       ERROR_MOD_NOT_FOUND},
      {"LoadLibraryExW null", [&] { return LoadLibraryExW(nullptr, nullptr, 0) != nullptr; }, ERROR_INVALID_PARAMETER},
      {"FreeLibrary null", [&] { return FreeLibrary(nullptr) != FALSE; }, ERROR_INVALID_HANDLE},
      {"GetModuleFileNameW", [&] { return GetModuleFileNameW(nullptr, path, MAX_PATH) != 0; }, 0xdeadbeef},
      {"GetModuleFileNameW no buffer", [&] { return GetModuleFileNameW(nullptr, nullptr, 0) != 0; },
       ERROR_INSUFFICIENT_BUFFER},
      {"GetModuleHandleExW no output", [&] { return GetModuleHandleExW(0, u"kernel32.dll", nullptr) != FALSE; },
       ERROR_INVALID_PARAMETER},
      {"GetModuleHandleExW", [&] { return GetModuleHandleExW(0, u"kernel32.dll", &out) != FALSE; }, 0xdeadbeef},
  };
  for (const Case& c : cases) {
    SetLastError(0xdeadbeef);
    const bool ok = c.call();
    EXPECT_EQ(ok, c.error == 0xdeadbeef) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
}

// ---- Delay-loading ----
std::vector<unsigned> g_notes;
std::string g_preloadName;
bool g_hookLoads = true;

FARPROC WINAPI TestHook(unsigned note, PDelayLoadInfo info) {
  g_notes.push_back(note);
  if (note == dliNotePreLoadLibrary && g_hookLoads) {
    g_preloadName = info->szDll;
    return reinterpret_cast<FARPROC>(LoadLibraryA(WINPORT_TEST_MODULE));
  }
  return nullptr;
}

int g_failures = 0;
void WINAPI CountFailure(PDelayLoadInfo) { ++g_failures; }

}  // namespace

WINPORT_DELAY_IMPORT("WinportTestModule.dll", int, WinportTestAdd, (int a, int b), (a, b))
WINPORT_DELAY_IMPORT("NoSuchLibrary.dll", int, NoSuchFunction, (int a), (a))
WINPORT_DELAY_IMPORT("WinportTestModule.dll", int, NotExported, (), ())

namespace {

TEST(DelayLoad, HookLoadsLibraryAtFirstCallAndResultIsCached) {
  WinportDelayLoadReset();
  g_notes.clear();
  g_hookLoads = true;
  g_pfnDliNotifyHook2 = TestHook;
  // The thunk keeps what it resolved for the life of the process.
  static bool firstRun = true;
  EXPECT_EQ(WinportTestAdd(40, 2), 42);
  if (!firstRun) {
    EXPECT_TRUE(g_notes.empty());
    g_pfnDliNotifyHook2 = nullptr;
    return;
  }
  firstRun = false;
  EXPECT_EQ(g_preloadName, "WinportTestModule.dll");
  EXPECT_EQ(g_notes, (std::vector<unsigned>{dliStartProcessing, dliNotePreLoadLibrary, dliNotePreGetProcAddress,
                                             dliNoteEndProcessing}));
  g_notes.clear();
  EXPECT_EQ(WinportTestAdd(1, 1), 2);
  EXPECT_TRUE(g_notes.empty());  // resolved once
  g_pfnDliNotifyHook2 = nullptr;
}

TEST(DelayLoad, FailuresCallTheHandlerAndReturnZero) {
  WinportDelayLoadReset();
  WinportTestReset();
  g_pfnDliNotifyHook2 = nullptr;
  EXPECT_EQ(NoSuchFunction(5), 0);
  EXPECT_NE(winport::ToUtf8(WinportTestDebugOutput()).find("NoSuchLibrary.dll"), std::string::npos);
  g_failures = 0;
  auto saved = g_pfnWinportDelayLoadFailed;
  g_pfnWinportDelayLoadFailed = CountFailure;
  g_pfnDliNotifyHook2 = TestHook;
  g_hookLoads = true;
  EXPECT_EQ(NotExported(), 0);
  EXPECT_EQ(g_failures, 1);
  EXPECT_EQ(NoSuchFunction(1), 0);  // the hook loads the test module, which lacks it
  EXPECT_EQ(g_failures, 2);
  g_pfnWinportDelayLoadFailed = saved;
  g_pfnDliNotifyHook2 = nullptr;
  WinportTestReset();
}

}  // namespace
