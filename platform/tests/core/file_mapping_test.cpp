// File mappings: read-only views of a file, their results and error codes.
#include <gtest/gtest.h>
#include <testsupport/TempFolder.h>
#include <winport_test.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr DWORD kSentinel = 0xdeadbeef;
constexpr size_t kFileSize = 2 * 65536 + 100;

using testsupport::TempFolder;

class Win32FileMapping : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes.resize(kFileSize);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    dir.Write("data.bin", bytes);
    dir.Write("empty.bin", std::vector<uint8_t>());
  }
  void TearDown() override {
    for (HANDLE h : opened) CloseHandle(h);
  }
  HANDLE Open(const char* name, DWORD access = GENERIC_READ) {
    HANDLE h = CreateFileW(dir.WPath(name).c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << name;
    opened.push_back(h);
    return h;
  }
  HANDLE Mapping(HANDLE file, DWORD size = 0) {
    HANDLE m = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, size, nullptr);
    EXPECT_NE(m, nullptr);
    opened.push_back(m);
    return m;
  }
  TempFolder dir{"winport-mapping"};
  std::vector<uint8_t> bytes;
  std::vector<HANDLE> opened;
};

TEST_F(Win32FileMapping, CreateRefusesWhatItCannotMap) {
  HANDLE readable = Open("data.bin");
  HANDLE writeOnly = Open("data.bin", GENERIC_WRITE);
  HANDLE empty = Open("empty.bin");
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  opened.push_back(event);
  struct Case {
    const char* what;
    HANDLE file;
    DWORD protect;
    DWORD sizeHigh, sizeLow;
    const char16_t* name;
    DWORD error;  // 0: made
  };
  const Case cases[] = {
      {"whole file", readable, PAGE_READONLY, 0, 0, nullptr, 0},
      {"first bytes", readable, PAGE_READONLY, 0, 1000, nullptr, 0},
      {"exactly the file", readable, PAGE_READONLY, 0, kFileSize, nullptr, 0},
      {"larger than the file", readable, PAGE_READONLY, 0, kFileSize + 1, nullptr, ERROR_NOT_ENOUGH_MEMORY},
      {"far larger", readable, PAGE_READONLY, 1, 0, nullptr, ERROR_NOT_ENOUGH_MEMORY},
      {"empty file", empty, PAGE_READONLY, 0, 0, nullptr, ERROR_FILE_INVALID},
      {"file not opened for reading", writeOnly, PAGE_READONLY, 0, 0, nullptr, ERROR_ACCESS_DENIED},
      {"writable mapping", readable, 0x04 /* PAGE_READWRITE */, 0, 0, nullptr, ERROR_INVALID_PARAMETER},
      {"named mapping", readable, PAGE_READONLY, 0, 0, u"Local\\view", ERROR_INVALID_PARAMETER},
      {"paging file", INVALID_HANDLE_VALUE, PAGE_READONLY, 0, 4096, nullptr, ERROR_INVALID_PARAMETER},
      {"not a file", event, PAGE_READONLY, 0, 0, nullptr, ERROR_INVALID_HANDLE},
      {"no handle", nullptr, PAGE_READONLY, 0, 0, nullptr, ERROR_INVALID_HANDLE},
      {"closed handle", reinterpret_cast<HANDLE>(0x7ff0), PAGE_READONLY, 0, 0, nullptr, ERROR_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    SetLastError(kSentinel);
    HANDLE m = CreateFileMappingW(c.file, nullptr, c.protect, c.sizeHigh, c.sizeLow, c.name);
    if (c.error == 0) {
      EXPECT_NE(m, nullptr) << c.what;
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << c.what;  // a new mapping
      opened.push_back(m);
    } else {
      EXPECT_EQ(m, nullptr) << c.what;
      EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
  }
}

TEST_F(Win32FileMapping, ViewsShowTheFileAndRefuseWhatLiesOutside) {
  HANDLE file = Open("data.bin");
  HANDLE whole = Mapping(file);
  HANDLE part = Mapping(file, 70000);
  struct Case {
    const char* what;
    HANDLE mapping;
    DWORD access;
    uint64_t offset;
    SIZE_T count;
    size_t expectSize;  // bytes the view shows from offset
    DWORD error;        // 0: mapped
  };
  const Case cases[] = {
      {"whole file", whole, FILE_MAP_READ, 0, 0, kFileSize, 0},
      {"to the end", whole, FILE_MAP_READ, 65536, 0, kFileSize - 65536, 0},
      {"a stretch", whole, FILE_MAP_READ, 65536, 5000, 5000, 0},
      {"the last byte", whole, FILE_MAP_READ, 131072, 100, 100, 0},
      {"one past the end", whole, FILE_MAP_READ, 131072, 101, 0, ERROR_ACCESS_DENIED},
      {"offset past the end", whole, FILE_MAP_READ, 196608, 0, 0, ERROR_ACCESS_DENIED},
      {"offset not aligned", whole, FILE_MAP_READ, 4096, 10, 0, ERROR_MAPPED_ALIGNMENT},
      {"offset high half", whole, FILE_MAP_READ, uint64_t{1} << 32, 10, 0, ERROR_ACCESS_DENIED},
      {"part mapping, inside", part, FILE_MAP_READ, 65536, 70000 - 65536, 70000 - 65536, 0},
      {"part mapping, past its end", part, FILE_MAP_READ, 65536, 70000 - 65536 + 1, 0, ERROR_ACCESS_DENIED},
      {"write access", whole, FILE_MAP_WRITE, 0, 0, 0, ERROR_ACCESS_DENIED},
      {"no access", whole, 0, 0, 0, 0, ERROR_INVALID_PARAMETER},
      {"a file handle", file, FILE_MAP_READ, 0, 0, 0, ERROR_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    SetLastError(kSentinel);
    auto* view = static_cast<const uint8_t*>(MapViewOfFile(
        c.mapping, c.access, static_cast<DWORD>(c.offset >> 32), static_cast<DWORD>(c.offset), c.count));
    if (c.error != 0) {
      EXPECT_EQ(view, nullptr) << c.what;
      EXPECT_EQ(GetLastError(), c.error) << c.what;
      continue;
    }
    ASSERT_NE(view, nullptr) << c.what;
    EXPECT_EQ(GetLastError(), kSentinel) << c.what;
    EXPECT_EQ(std::memcmp(view, bytes.data() + c.offset, c.expectSize), 0) << c.what;
    EXPECT_TRUE(UnmapViewOfFile(view)) << c.what;
    EXPECT_EQ(GetLastError(), kSentinel) << c.what;
  }
}

TEST_F(Win32FileMapping, ViewOutlivesItsHandlesAndIsUnmappedOnce) {
  HANDLE file = CreateFileW(dir.WPath("data.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  auto* view = static_cast<const uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 65536, 0));
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(CloseHandle(mapping));
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(std::memcmp(view, bytes.data() + 65536, kFileSize - 65536), 0);

  struct Case {
    const char* what;
    const void* address;
    BOOL result;
  };
  const Case cases[] = {
      {"inside the view", view + 1, FALSE},
      {"no address", nullptr, FALSE},
      {"the view", view, TRUE},
      {"the view again", view, FALSE},
  };
  for (const Case& c : cases) {
    SetLastError(kSentinel);
    EXPECT_EQ(UnmapViewOfFile(c.address), c.result) << c.what;
    EXPECT_EQ(GetLastError(), c.result ? kSentinel : static_cast<DWORD>(ERROR_INVALID_ADDRESS)) << c.what;
  }
}

TEST_F(Win32FileMapping, NoViewReachesPastAFileCutShortAfterTheMapping) {
  HANDLE file = Open("data.bin");
  HANDLE mapping = Mapping(file);
  std::filesystem::resize_file(dir.Path("data.bin"), 65536 + 10);
  SetLastError(kSentinel);
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  auto* view = static_cast<const uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 65536, 10));
  ASSERT_NE(view, nullptr);  // what the file still holds
  EXPECT_EQ(std::memcmp(view, bytes.data() + 65536, 10), 0);
  EXPECT_TRUE(UnmapViewOfFile(view));
}

}  // namespace
