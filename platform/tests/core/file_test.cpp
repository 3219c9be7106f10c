// The platform layer's file functions: Windows results and error codes on a
// POSIX file system, names found ignoring case (with kept folder listings),
// sorted enumeration, long paths.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <testsupport/TempFolder.h>
#include <testsupport/Text.h>
#include <winport_test.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr DWORD kSentinel = 0xdeadbeef;

using testsupport::N;
using testsupport::TempFolder;
using testsupport::W;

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
    SetLastError(kSentinel);
    DWORD a = GetFileAttributesW(P(c.path).c_str());
    EXPECT_EQ(a, c.attributes) << c.path;
    EXPECT_EQ(GetLastError(), c.error ? c.error : kSentinel) << c.path;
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
    SetLastError(kSentinel);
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
    SetLastError(kSentinel);  // CreateFileW sets 0 on success, as Windows documents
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
    SetLastError(kSentinel);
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

// A name found ignoring case is the whole name: never an entry it is a
// prefix of, nor one that is a prefix of it.
TEST_F(Win32File, CaseInsensitiveLookupMatchesWholeNamesOnly) {
  dir.Write("Names/Save01.dat.bak", "backup");
  dir.Write("Names/BGM/x.ogg", "ogg");
  dir.Write("Names/EndZ", "z");
  struct Case { const char* path; DWORD attributes; DWORD error; };
  const Case cases[] = {
      {"Names/save01.dat.bak", FILE_ATTRIBUTE_ARCHIVE, 0},
      {"Names/save01.dat", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
      {"Names/SAVE01.DAT.BA", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
      {"Names/save01.dat.bakx", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
      {"Names/save01", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
      {"Names/bgm/X.OGG", FILE_ATTRIBUTE_ARCHIVE, 0},
      {"Names/bg/x.ogg", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
      {"Names/b/x.ogg", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
      {"Names/bgmx/x.ogg", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
      {"Names/bg", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
      {"Names/endz", FILE_ATTRIBUTE_ARCHIVE, 0},
      {"Names/end", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SetLastError(kSentinel);
    EXPECT_EQ(GetFileAttributesW(P(c.path).c_str()), c.attributes) << c.path;
    EXPECT_EQ(GetLastError(), c.error ? c.error : kSentinel) << c.path;
  }
  // Writes under the shorter names make new entries; the longer ones stay.
  SetLastError(kSentinel);
  EXPECT_TRUE(CreateDirectoryW(P("Names/bg").c_str(), nullptr));
  HANDLE h = CreateFileW(P("Names/save01.dat").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_TRUE(dir.Exists("Names/bg"));
  EXPECT_TRUE(dir.Exists("Names/save01.dat"));
  EXPECT_EQ(dir.Read("Names/Save01.dat.bak").size(), 6u);
  EXPECT_EQ(dir.Read("Names/BGM/x.ogg").size(), 3u);
}

// Gives the folder a fixed modification time long past: a kept listing of
// it then looks current whatever changed inside, so only the platform's
// own invalidation can reveal a change.
void AgeFolder(const std::string& path) {
  struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

DWORD Attributes(const std::u16string& path, DWORD* error = nullptr) {
  SetLastError(kSentinel);
  DWORD a = GetFileAttributesW(path.c_str());
  if (error) *error = GetLastError();
  return a;
}

TEST_F(Win32File, KeptListingsFollowOurWritesAndChangedFolders) {
  dir.Write("Cache/Data.bin", "data");
  const std::string cache = dir.Path("Cache");
  AgeFolder(cache);
  // One listing serves every mis-cased lookup of an unchanged folder.
  const uint64_t scans = WinportTestFolderScans();
  for (const char* name : {"Cache/data.bin", "Cache/DATA.BIN", "Cache/dAtA.bIn"})
    EXPECT_EQ(Attributes(P(name)), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE)) << name;
  EXPECT_EQ(WinportTestFolderScans() - scans, 1u);

  // Created behind our back: the folder's time moved, the name is found.
  dir.Write("Cache/Other.BIN", "other");
  EXPECT_EQ(Attributes(P("Cache/other.bin")), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));

  // Our own writes are seen at once, even with the folder's time unchanged.
  AgeFolder(cache);
  EXPECT_EQ(Attributes(P("Cache/data.bin")), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  HANDLE h = CreateFileW(P("Cache/New.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  AgeFolder(cache);
  EXPECT_EQ(Attributes(P("Cache/NEW.TXT")), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE)) << "created";

  ASSERT_TRUE(MoveFileExW(P("Cache/Data.bin").c_str(), P("Cache/Renamed.Bin").c_str(), 0));
  AgeFolder(cache);
  EXPECT_EQ(Attributes(P("Cache/RENAMED.BIN")), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE)) << "renamed";
  DWORD error = 0;
  EXPECT_EQ(Attributes(P("Cache/data.bin"), &error), INVALID_FILE_ATTRIBUTES) << "renamed away";
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  ASSERT_TRUE(CreateDirectoryW(P("Cache/Sub").c_str(), nullptr));
  AgeFolder(cache);
  EXPECT_EQ(Attributes(P("Cache/SUB")), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY)) << "folder made";

  // Deleted, then made again behind our back in another case: the new
  // spelling is found (a stale listing would still name the old one).
  ASSERT_TRUE(DeleteFileW(P("Cache/new.txt").c_str()));
  ASSERT_TRUE(RemoveDirectoryW(P("Cache/sub").c_str()));
  dir.Write("Cache/NEW.TXT", "again");
  ASSERT_EQ(mkdir(dir.Path("Cache/SUB").c_str(), 0777), 0);
  AgeFolder(cache);
  EXPECT_EQ(Attributes(P("Cache/new.txt")), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE)) << "deleted";
  EXPECT_EQ(Attributes(P("Cache/sub")), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY)) << "folder removed";
}

// The engine replaces a file through a temporary name in a folder it may
// spell in another case than the disk does.
TEST_F(Win32File, ReplaceThroughAFolderSpelledInAnotherCase) {
  dir.Write("save/shot.bmp", "old");
  HANDLE h = CreateFileW(P("Save/shot.bmp.tmp").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(h, "new!", 4, &written, nullptr));
  EXPECT_TRUE(CloseHandle(h));
  SetLastError(kSentinel);
  ASSERT_TRUE(MoveFileExW(P("Save/shot.bmp.tmp").c_str(), P("Save/shot.bmp").c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  EXPECT_EQ(GetLastError(), kSentinel);
  EXPECT_EQ(dir.Read("save/shot.bmp"), (std::vector<uint8_t>{'n', 'e', 'w', '!'}));
  EXPECT_FALSE(dir.Exists("save/shot.bmp.tmp"));
  EXPECT_FALSE(dir.Exists("Save"));
  // A first save: nothing to replace yet.
  dir.Write("save/first.bmp.tmp", "1");
  ASSERT_TRUE(MoveFileExW(P("SAVE/first.bmp.tmp").c_str(), P("SAVE/first.bmp").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_TRUE(dir.Exists("save/first.bmp"));
  EXPECT_FALSE(dir.Exists("save/first.bmp.tmp"));
}

// Successful calls leave the thread's error code as it was.
// A flush needs a handle open for writing; the bytes written before it are
// in the file.
TEST_F(Win32File, FlushFileBuffersNeedsAWritableHandle) {
  HANDLE reader = CreateFileW(P("Dir/File.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  HANDLE closed = CreateFileW(P("Dir/b.dat").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(closed, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(CloseHandle(closed));
  struct Case { const char* what; HANDLE handle; DWORD error; };
  const Case failures[] = {
      {"read-only handle", reader, ERROR_ACCESS_DENIED},
      {"closed handle", closed, ERROR_INVALID_HANDLE},
      {"no handle", INVALID_HANDLE_VALUE, ERROR_INVALID_HANDLE},
      {"null handle", nullptr, ERROR_INVALID_HANDLE},
  };
  for (const Case& c : failures) {
    SetLastError(kSentinel);
    EXPECT_FALSE(FlushFileBuffers(c.handle)) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  EXPECT_TRUE(CloseHandle(reader));

  HANDLE writer = CreateFileW(P("Dir/flushed.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(writer, "abc", 3, &done, nullptr));
  SetLastError(kSentinel);
  EXPECT_TRUE(FlushFileBuffers(writer));
  EXPECT_EQ(GetLastError(), kSentinel);
  EXPECT_EQ(dir.Read("Dir/flushed.bin"), (std::vector<uint8_t>{'a', 'b', 'c'}));
  EXPECT_TRUE(CloseHandle(writer));
}

TEST_F(Win32File, SuccessLeavesTheErrorCodeAlone) {
  HANDLE file = CreateFileW(P("Dir/File.txt").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char buffer[8];
  DWORD done = 0;
  LARGE_INTEGER distance{}, size{};
  WIN32_FIND_DATAW data;
  HANDLE find = INVALID_HANDLE_VALUE;
  struct Case {
    const char* what;
    std::function<bool()> call;
  };
  const Case cases[] = {
      {"GetFileAttributesW", [&] { return GetFileAttributesW(P("dir/file.txt").c_str()) != INVALID_FILE_ATTRIBUTES; }},
      {"ReadFile", [&] { return ReadFile(file, buffer, sizeof buffer, &done, nullptr) != FALSE; }},
      {"WriteFile", [&] { return WriteFile(file, "x", 1, &done, nullptr) != FALSE; }},
      {"FlushFileBuffers", [&] { return FlushFileBuffers(file) != FALSE; }},
      {"SetFilePointerEx", [&] { return SetFilePointerEx(file, distance, nullptr, FILE_BEGIN) != FALSE; }},
      {"GetFileSizeEx", [&] { return GetFileSizeEx(file, &size) != FALSE; }},
      {"CloseHandle", [&] { return CloseHandle(file) != FALSE; }},
      {"CreateDirectoryW", [&] { return CreateDirectoryW(P("Dir/Made").c_str(), nullptr) != FALSE; }},
      {"MoveFileExW", [&] { return MoveFileExW(P("dir/made").c_str(), P("Dir/Moved").c_str(), 0) != FALSE; }},
      {"RemoveDirectoryW", [&] { return RemoveDirectoryW(P("dir/moved").c_str()) != FALSE; }},
      {"DeleteFileW", [&] { return DeleteFileW(P("dir/B.DAT").c_str()) != FALSE; }},
      {"FindFirstFileW", [&] { return (find = FindFirstFileW(P("Dir/*").c_str(), &data)) != INVALID_HANDLE_VALUE; }},
      {"FindNextFileW", [&] { return FindNextFileW(find, &data) != FALSE; }},
      {"FindClose", [&] { return FindClose(find) != FALSE; }},
  };
  for (const Case& c : cases) {
    SetLastError(kSentinel);
    EXPECT_TRUE(c.call()) << c.what;
    EXPECT_EQ(GetLastError(), kSentinel) << c.what;
  }
}

// A folder path of 260 characters or more works, and the current
// directory reports the size it needs when the buffer is too small.
TEST_F(Win32File, PathsLongerThanMaxPath) {
  std::string relative = "Dir";
  while (dir.path().size() + relative.size() < 600) relative += "/" + std::string(40, 'f');
  std::filesystem::create_directories(dir.Path(relative));
  dir.Write(relative + "/Deep.txt", "deep");
  const std::string deep = dir.Path(relative);
  ASSERT_GT(deep.size(), 600u);

  DWORD error = 0;
  EXPECT_EQ(Attributes(W(deep + "/deep.TXT"), &error), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(error, kSentinel);

  std::vector<char> saved(4096);
  ASSERT_NE(getcwd(saved.data(), saved.size()), nullptr);
  ASSERT_TRUE(SetCurrentDirectoryW(W(deep).c_str()));
  WCHAR small[MAX_PATH];
  SetLastError(kSentinel);
  const DWORD needed = GetCurrentDirectoryW(MAX_PATH, small);
  EXPECT_EQ(needed, deep.size() + 1);  // the size needed, with the terminator
  EXPECT_EQ(GetCurrentDirectoryW(0, nullptr), needed);
  std::u16string buffer(needed, u'#');
  EXPECT_EQ(GetCurrentDirectoryW(needed, buffer.data()), needed - 1);
  EXPECT_EQ(GetLastError(), kSentinel);
  EXPECT_EQ(N(buffer.c_str()), deep);
  // Relative names work from there.
  EXPECT_EQ(Attributes(u"DEEP.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  ASSERT_EQ(chdir(saved.data()), 0);
}

}  // namespace
