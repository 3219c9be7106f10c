// Logical drives on Linux: one drive "C:", the file system of the current
// directory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include <windows.h>

namespace {

// Runs a block with the current directory changed, and changes it back.
class InDirectory {
 public:
  // The old directory has to be read before chdir, since afterwards it could no longer be found.
  // If chdir fails the process stays where it was, and entered_ stays false.
  explicit InDirectory(const char* path) {
    char here[PATH_MAX];
    saved_ = getcwd(here, sizeof here) ? here : "";
    entered_ = chdir(path) == 0;
  }
  ~InDirectory() {
    // Goes back only if the constructor really moved. The current directory belongs to the whole
    // process, so a failed return would also affect later tests; it is reported on stderr.
    if (entered_ && chdir(saved_.c_str()) != 0) std::perror("chdir back");
  }
  bool entered() const { return entered_; }

 private:
  std::string saved_;
  bool entered_ = false;
};

// The type column of the mount table for the mount exactly at `point`
// (the last one, if stacked).
std::string MountTypeAt(const std::string& point) {
  // Stays empty both when nothing is mounted at the point and when the table can't be opened; the
  // caller treats either as a reason to skip that directory.
  std::string type;
  FILE* f = std::fopen("/proc/self/mounts", "r");
  if (!f) return type;
  char source[512], dir[4096], fsType[256];
  // Each width is one less than its array, leaving room for the terminator. The suppressed last
  // field drops the rest of the line and isn't counted, so a full match is 3. There is no early
  // exit, which is how a later mount at the same point wins.
  while (std::fscanf(f, "%511s %4095s %255s %*[^\n]", source, dir, fsType) == 3)
    if (point == dir) type = fsType;
  std::fclose(f);
  return type;
}

TEST(Volume, OneDriveC) {
  // An arbitrary sentinel: finding it intact afterwards shows that a successful call doesn't touch
  // the last error.
  SetLastError(0xdeadbeef);
  // Bit 0 stands for A:, so C: is bit 2 and the mask is 4. Testing for equality also rules out any
  // additional drive.
  EXPECT_EQ(GetLogicalDrives(), 1u << 2);
  EXPECT_EQ(GetLastError(), 0xdeadbeefu);
}

TEST(Volume, DriveTypeOfRoots) {
  struct Case {
    const WCHAR* root;
    UINT type;
  } cases[] = {
      {u"C:\\", DRIVE_FIXED},     {u"c:\\", DRIVE_FIXED},        {u"C:/", DRIVE_FIXED},
      {nullptr, DRIVE_FIXED},     {u"D:\\", DRIVE_NO_ROOT_DIR},  {u"A:\\", DRIVE_NO_ROOT_DIR},
      {u"C:", DRIVE_NO_ROOT_DIR}, {u"C:\\x", DRIVE_NO_ROOT_DIR}, {u"", DRIVE_NO_ROOT_DIR},
      {u"\\", DRIVE_NO_ROOT_DIR}, {u"1:\\", DRIVE_NO_ROOT_DIR},
  };
  // The build folder is on an ordinary disk (a RAM disk would be
  // reported as such: see the next test).
  if (GetDriveTypeW(u"C:\\") == DRIVE_RAMDISK) GTEST_SKIP() << "build folder on tmpfs";
  for (const Case& c : cases) {
    // Set again for each row, because even the DRIVE_NO_ROOT_DIR answers must leave the last error
    // alone.
    SetLastError(0xdeadbeef);
    EXPECT_EQ(GetDriveTypeW(c.root), c.type) << (c.root ? "root" : "null");
    EXPECT_EQ(GetLastError(), 0xdeadbeefu);
  }
}

// The drive follows the current directory: its type and file-system name
// are those of the mount the directory is on.
TEST(Volume, FollowsTheCurrentDirectory) {
  struct Case {
    const char* directory;
    // DRIVE_UNKNOWN is not an expected result here: it marks a row whose type isn't checked,
    // leaving only the file-system name to compare.
    UINT type;
  } cases[] = {{"/dev/shm", DRIVE_RAMDISK}, {"/proc", DRIVE_FIXED}, {"/", DRIVE_UNKNOWN}};
  int checked = 0;
  for (const Case& c : cases) {
    const std::string expectedName = MountTypeAt(c.directory);
    if (expectedName.empty()) continue;  // not a mount point here
    // Lives for one pass of the loop, so the directory is restored before the next row, and also
    // when a continue or a failed ASSERT leaves early.
    InDirectory in(c.directory);
    if (!in.entered()) continue;
    ++checked;
    if (c.type != DRIVE_UNKNOWN) {
      EXPECT_EQ(GetDriveTypeW(u"C:\\"), c.type) << c.directory;
    }
    WCHAR name[64] = {};
    ASSERT_TRUE(GetVolumeInformationW(u"C:\\", nullptr, 0, nullptr, nullptr, nullptr, name, 64))
        << c.directory;
    // Widens char by char, which is right for ASCII type names.
    std::u16string expected(expectedName.begin(), expectedName.end());
    EXPECT_EQ(std::u16string(name), expected) << c.directory;
  }
  if (checked == 0) GTEST_SKIP() << "no known mount points here";
}

TEST(Volume, InformationFromStatvfs) {
  struct statvfs vfs;
  ASSERT_EQ(statvfs(".", &vfs), 0);
  WCHAR volume[1024], fsName[1024];
  // Filled with non-zero characters so that an empty label can only come from the call writing a
  // terminator.
  std::fill(volume, volume + 1024, u'?');
  DWORD serial = 1, maxComponent = 1, flags = 0;
  SetLastError(0xdeadbeef);
  ASSERT_TRUE(GetVolumeInformationW(u"C:\\", volume, 1024, &serial, &maxComponent, &flags, fsName,
                                    1024));
  EXPECT_EQ(GetLastError(), 0xdeadbeefu);
  EXPECT_EQ(volume[0], 0) << "no label";
  // The cast keeps only the low 32 bits of the file-system id.
  EXPECT_EQ(serial, DWORD(vfs.f_fsid));
  EXPECT_EQ(maxComponent, DWORD(vfs.f_namemax));
  EXPECT_NE(fsName[0], 0);
  // Masked first, so other flags may be set without failing the test.
  EXPECT_EQ(flags & (FILE_CASE_SENSITIVE_SEARCH | FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK),
            DWORD(FILE_CASE_SENSITIVE_SEARCH | FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK));
  // The two read-only bits belong to different flag sets, so they are compared as booleans.
  EXPECT_EQ((flags & FILE_READ_ONLY_VOLUME) != 0, (vfs.f_flag & ST_RDONLY) != 0);
}

TEST(Volume, ErrorCodes) {
  WCHAR name[64];
  DWORD serial = 0;
  WCHAR fsName[64] = {};
  ASSERT_TRUE(GetVolumeInformationW(u"C:\\", nullptr, 0, nullptr, nullptr, nullptr, fsName, 64));
  // The length depends on the file system the test runs on, so it is measured. For "ext4" fit is 5
  // with the terminator; fit - 1 is 4, which holds the letters but not the terminator, and must
  // fail.
  const DWORD fit = DWORD(std::u16string(fsName).size()) + 1;
  struct Case {
    const char* what;
    // The lambdas capture the locals above by reference and run only in the loop below, while
    // those are still alive.
    std::function<BOOL()> call;
    DWORD error;  // 0xdeadbeef: succeeds and leaves the sentinel
  } cases[] = {
      {"all outputs null",
       [&] { return GetVolumeInformationW(u"C:\\", nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0); },
       0xdeadbeef},
      {"null root is the current drive",
       [&] { return GetVolumeInformationW(nullptr, name, 64, &serial, nullptr, nullptr, nullptr, 0); },
       0xdeadbeef},
      {"lower-case letter, slash",
       [&] { return GetVolumeInformationW(u"c:/", name, 64, nullptr, nullptr, nullptr, nullptr, 0); },
       0xdeadbeef},
      {"name exactly fits",
       [&] { return GetVolumeInformationW(u"C:\\", nullptr, 0, nullptr, nullptr, nullptr, name, fit); },
       0xdeadbeef},
      {"name one short",
       [&] { return GetVolumeInformationW(u"C:\\", nullptr, 0, nullptr, nullptr, nullptr, name, fit - 1); },
       ERROR_BAD_LENGTH},
      {"label buffer of 0",
       [&] { return GetVolumeInformationW(u"C:\\", name, 0, nullptr, nullptr, nullptr, nullptr, 0); },
       ERROR_BAD_LENGTH},
      {"absent drive",
       [&] { return GetVolumeInformationW(u"D:\\", name, 64, nullptr, nullptr, nullptr, nullptr, 0); },
       ERROR_PATH_NOT_FOUND},
      {"no separator",
       [&] { return GetVolumeInformationW(u"C:", name, 64, nullptr, nullptr, nullptr, nullptr, 0); },
       ERROR_INVALID_NAME},
      {"not a root",
       [&] { return GetVolumeInformationW(u"C:\\dir\\", name, 64, nullptr, nullptr, nullptr, nullptr, 0); },
       ERROR_INVALID_NAME},
      {"empty",
       [&] { return GetVolumeInformationW(u"", name, 64, nullptr, nullptr, nullptr, nullptr, 0); },
       ERROR_INVALID_NAME},
  };
  for (const Case& c : cases) {
    SetLastError(0xdeadbeef);
    const bool ok = c.call() != FALSE;
    // The one error column gives both expectations: the sentinel means the call returns TRUE, and
    // any other value means FALSE with that code.
    EXPECT_EQ(ok, c.error == 0xdeadbeef) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
}

}  // namespace
