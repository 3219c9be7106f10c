// The platform layer's file functions: Windows results and error codes on a
// POSIX file system, names found ignoring case, sorted enumeration.
#include <gtest/gtest.h>
#include <windows.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "TestSupport.h"

using namespace zorva_test;

namespace {

class Win32File : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("Dir/File.txt", "hello");
    dir.Write("Dir/b.dat", "");
    dir.Write("Dir/Sub/x", "x");
  }
  std::u16string P(const std::string& relative) const { return dir.wpath() + u"/" + W(relative); }
  TempFolder dir;
};

TEST_F(Win32File, AttributesAndErrorCodes) {
  struct Case { const char* path; DWORD attributes; DWORD error; };
  const Case cases[] = {
      {"Dir/File.txt", FILE_ATTRIBUTE_ARCHIVE, 0},
      {"dir/FILE.TXT", FILE_ATTRIBUTE_ARCHIVE, 0},       // found ignoring case
      {"DIR\\sub", FILE_ATTRIBUTE_DIRECTORY, 0},         // '\' separates too
      {"Dir/Sub/", FILE_ATTRIBUTE_DIRECTORY, 0},
      {"Dir/./Sub/../File.txt", FILE_ATTRIBUTE_ARCHIVE, 0},
      {"Dir/none.txt", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
      {"Nope/none.txt", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
      {"Dir/File.txt/x", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    DWORD a = GetFileAttributesW(P(c.path).c_str());
    EXPECT_EQ(a, c.attributes) << c.path;
    if (c.error) {
      EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
  }
  EXPECT_EQ(GetFileAttributesW(u""), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(Win32File, DirectoriesAndDeletion) {
  EXPECT_TRUE(CreateDirectoryW(P("Dir/New").c_str(), nullptr));
  EXPECT_TRUE(dir.Exists("Dir/New"));
  struct Case { BOOL (*call)(const std::u16string&); const char* path; DWORD error; };
  const Case failures[] = {
      {[](const std::u16string& p) { return CreateDirectoryW(p.c_str(), nullptr); }, "Dir/new", ERROR_ALREADY_EXISTS},
      {[](const std::u16string& p) { return CreateDirectoryW(p.c_str(), nullptr); }, "Dir/File.txt", ERROR_ALREADY_EXISTS},
      {[](const std::u16string& p) { return CreateDirectoryW(p.c_str(), nullptr); }, "No/New", ERROR_PATH_NOT_FOUND},
      {[](const std::u16string& p) { return RemoveDirectoryW(p.c_str()); }, "dir/sub", ERROR_DIR_NOT_EMPTY},
      {[](const std::u16string& p) { return RemoveDirectoryW(p.c_str()); }, "Dir/File.txt", ERROR_DIRECTORY},
      {[](const std::u16string& p) { return RemoveDirectoryW(p.c_str()); }, "Dir/Gone", ERROR_FILE_NOT_FOUND},
      {[](const std::u16string& p) { return DeleteFileW(p.c_str()); }, "Dir/Sub", ERROR_ACCESS_DENIED},
      {[](const std::u16string& p) { return DeleteFileW(p.c_str()); }, "Dir/gone.txt", ERROR_FILE_NOT_FOUND},
      {[](const std::u16string& p) { return DeleteFileW(p.c_str()); }, "Gone/gone.txt", ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : failures) {
    SetLastError(0);
    EXPECT_FALSE(c.call(P(c.path))) << c.path;
    EXPECT_EQ(GetLastError(), c.error) << c.path;
  }
  EXPECT_TRUE(RemoveDirectoryW(P("DIR/NEW").c_str()));
  EXPECT_FALSE(dir.Exists("Dir/New"));
  EXPECT_TRUE(DeleteFileW(P("dir/file.TXT").c_str()));
  EXPECT_FALSE(dir.Exists("Dir/File.txt"));
}

std::vector<std::string> Find(const std::u16string& pattern, DWORD* error = nullptr) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(pattern.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) {
    if (error) *error = GetLastError();
    return names;
  }
  do {
    names.push_back(N(data.cFileName) + ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? "/" : ""));
  } while (FindNextFileW(h, &data));
  if (error) *error = GetLastError();
  EXPECT_TRUE(FindClose(h));
  return names;
}

TEST_F(Win32File, EnumerationIsSortedAndMatchesWildcards) {
  dir.Write("Dir/a.TXT", "");
  dir.Write("Dir/_z.txt", "");
  DWORD error = 0;
  EXPECT_EQ(Find(P("Dir/*.*"), &error),
            (std::vector<std::string>{"./", "../", "_z.txt", "a.TXT", "b.dat", "File.txt", "Sub/"}));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_EQ(Find(P("dir/*.txt")), (std::vector<std::string>{"_z.txt", "a.TXT", "File.txt"}));
  EXPECT_EQ(Find(P("dir/?.dat")), (std::vector<std::string>{"b.dat"}));
  EXPECT_EQ(Find(P("Dir/file.txt")), (std::vector<std::string>{"File.txt"}));
  Find(P("Dir/*.png"), &error);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  Find(P("Nope/*.*"), &error);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(P("Dir/File.txt").c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  EXPECT_TRUE(FindClose(h));
  EXPECT_FALSE(FindClose(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(FindNextFileW(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2)), &data));
}

TEST_F(Win32File, CreateFileDispositions) {
  struct Case { const char* path; DWORD disposition; bool opens; DWORD error; int64_t sizeAfter; };
  const Case cases[] = {
      {"Dir/File.txt", CREATE_NEW, false, ERROR_FILE_EXISTS, 5},
      {"Dir/n1", CREATE_NEW, true, 0, 0},
      {"Dir/FILE.txt", OPEN_EXISTING, true, 0, 5},
      {"Dir/none", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, -1},
      {"No/none", OPEN_EXISTING, false, ERROR_PATH_NOT_FOUND, -1},
      {"Dir/File.txt", OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, 5},
      {"Dir/n2", OPEN_ALWAYS, true, 0, 0},
      {"Dir/Sub", OPEN_EXISTING, false, ERROR_ACCESS_DENIED, -1},
      {"Dir/File.txt", CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, 0},
      {"Dir/n3", CREATE_ALWAYS, true, 0, 0},
      {"Dir/b.dat", TRUNCATE_EXISTING, true, 0, 0},
      {"Dir/n4", TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, -1},
      {"Dir/n5", 99, false, ERROR_INVALID_PARAMETER, -1},
  };
  for (const Case& c : cases) {
    SetLastError(12345);
    HANDLE h = CreateFileW(P(c.path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           c.disposition, 0, nullptr);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.path << " " << c.disposition;
    EXPECT_EQ(GetLastError(), c.error) << c.path << " " << c.disposition;
    if (h != INVALID_HANDLE_VALUE) {
      LARGE_INTEGER size;
      ASSERT_TRUE(GetFileSizeEx(h, &size));
      EXPECT_EQ(size.QuadPart, c.sizeAfter) << c.path;
      EXPECT_TRUE(CloseHandle(h));
    }
  }
}

TEST_F(Win32File, ReadWriteSeek) {
  HANDLE h = CreateFileW(P("dir/file.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char buffer[16] = {};
  DWORD done = 99;
  EXPECT_TRUE(ReadFile(h, buffer, 16, &done, nullptr));
  EXPECT_EQ(done, 5u);
  EXPECT_STREQ(buffer, "hello");
  EXPECT_TRUE(ReadFile(h, buffer, 16, &done, nullptr));  // at the end: success, nothing
  EXPECT_EQ(done, 0u);
  EXPECT_FALSE(WriteFile(h, "x", 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  LARGE_INTEGER distance, position;
  distance.QuadPart = 2;
  ASSERT_TRUE(SetFilePointerEx(h, distance, &position, FILE_BEGIN));
  EXPECT_EQ(position.QuadPart, 2);
  distance.QuadPart = -3;
  EXPECT_FALSE(SetFilePointerEx(h, distance, &position, FILE_CURRENT));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  distance.QuadPart = 0;
  ASSERT_TRUE(SetFilePointerEx(h, distance, &position, FILE_CURRENT));
  EXPECT_EQ(position.QuadPart, 2);  // unchanged
  distance.QuadPart = 10;
  ASSERT_TRUE(SetFilePointerEx(h, distance, &position, FILE_END));  // past the end is allowed
  EXPECT_EQ(position.QuadPart, 15);
  EXPECT_FALSE(SetFilePointerEx(h, distance, &position, 7));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(CloseHandle(h));

  EXPECT_FALSE(ReadFile(h, buffer, 1, &done, nullptr));  // closed
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  HANDLE w = CreateFileW(P("Dir/out.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(w, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(WriteFile(w, "abcdef", 6, &done, nullptr));
  EXPECT_EQ(done, 6u);
  EXPECT_FALSE(ReadFile(w, buffer, 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(CloseHandle(w));
  EXPECT_EQ(dir.Read("Dir/out.bin"), (std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e', 'f'}));
}

TEST_F(Win32File, MoveReplacesInOneStep) {
  dir.Write("Dir/new.tmp", "fresh");
  EXPECT_FALSE(MoveFileExW(P("Dir/new.tmp").c_str(), P("Dir/file.txt").c_str(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  ASSERT_TRUE(MoveFileExW(P("Dir/NEW.TMP").c_str(), P("dir/file.txt").c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  EXPECT_FALSE(dir.Exists("Dir/new.tmp"));
  EXPECT_EQ(dir.Read("Dir/File.txt"), (std::vector<uint8_t>{'f', 'r', 'e', 's', 'h'}));  // the existing spelling
  struct Case { const char* from; const char* to; DWORD error; };
  const Case failures[] = {
      {"Dir/none", "Dir/x", ERROR_FILE_NOT_FOUND},
      {"No/none", "Dir/x", ERROR_PATH_NOT_FOUND},
      {"Dir/b.dat", "No/x", ERROR_PATH_NOT_FOUND},
      {"Dir/b.dat", "Dir/Sub", ERROR_ACCESS_DENIED},  // a folder is never replaced
  };
  for (const Case& c : failures) {
    EXPECT_FALSE(MoveFileExW(P(c.from).c_str(), P(c.to).c_str(), MOVEFILE_REPLACE_EXISTING)) << c.from;
    EXPECT_EQ(GetLastError(), c.error) << c.from << " -> " << c.to;
  }
  EXPECT_TRUE(dir.Exists("Dir/b.dat"));
  // Only the case changes: the entry takes the new spelling.
  ASSERT_TRUE(MoveFileExW(P("Dir/b.dat").c_str(), P("Dir/B.DAT").c_str(), 0));
  EXPECT_EQ(Find(P("Dir/b.*")), (std::vector<std::string>{"B.DAT"}));
  // Folders move to a free name.
  ASSERT_TRUE(MoveFileExW(P("Dir/Sub").c_str(), P("Dir/Moved").c_str(), 0));
  EXPECT_TRUE(dir.Exists("Dir/Moved/x"));
}

TEST_F(Win32File, CurrentDirectory) {
  std::vector<char> saved(4096);
  ASSERT_NE(getcwd(saved.data(), saved.size()), nullptr);
  ASSERT_TRUE(SetCurrentDirectoryW(P("DIR/SUB").c_str()));
  WCHAR buffer[MAX_PATH];
  DWORD length = GetCurrentDirectoryW(MAX_PATH, buffer);
  EXPECT_EQ(N(std::u16string(buffer, length)), dir.path() + "/Dir/Sub");
  EXPECT_EQ(GetCurrentDirectoryW(0, nullptr), length + 1);  // size needed, with the terminator
  EXPECT_EQ(GetCurrentDirectoryW(length, buffer), length + 1);
  // Relative names are taken from the current directory.
  EXPECT_EQ(GetFileAttributesW(u"X"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(GetFileAttributesW(u"../file.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_FALSE(SetCurrentDirectoryW(P("Dir/File.txt").c_str()));
  ASSERT_EQ(chdir(saved.data()), 0);
}

}  // namespace
