// The file-system manager: paths, mount table, resolution and its lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <unistd.h>

#include "TestSupport.h"
#include "zorva/Exceptions.h"
#include "zorva/FileSystem.h"
#include "zorva/OSNativeFileSystem.h"
#include "zorva/TmpFileSystem.h"

using namespace zorva_test;
using Zorva::FileSystem;

namespace {

// FileSystem::Instance() is one object for the whole process, so a mount left behind by one test
// would be seen by the next.
FileSystem& Manager() { return FileSystem::Instance(); }

// Backslashes count as slashes, and a ".." with nothing left above it is dropped, so "/../a" gives
// "/a". A slash at the end carries meaning and is kept. A last part of "." or ".." also leaves
// one, so "/a/b/.." becomes "/a/" and not "/a".
TEST(NormalizePath, Cases) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "/"},           {"a\\b", "/a/b"},      {"/a//b/./c", "/a/b/c"}, {"/a/b/../c", "/a/c"},
      {"/a/b/../../c", "/c"}, {"/../a", "/a"},    {"/a/b/", "/a/b/"},      {"/a/b/.", "/a/b/"},
      {"/a/..", "/"},      {"a", "/a"},           {"/", "/"},              {"//", "/"},
      {"/a/b/..", "/a/"},  {"/a/../../b/", "/b/"}, {"..\\x\\y", "/x/y"},    {"/a/./", "/a/"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(N(FileSystem::NormalizePath(W(in))), out) << "input " << in;
}

TEST(SplitHelpers, Cases) {
  struct Ext { const char* name; const char* stem; const char* ext; };
  // Only the last dot counts, so "a.tar.gz" splits into "a.tar" and ".gz", and the extension keeps
  // its dot. A dot in a folder name is no extension: "a.b/c" has none. ".vek" is all extension,
  // with an empty stem.
  const Ext ext[] = {{"bg.vek", "bg", ".vek"}, {"a.b/c", "a.b/c", ""}, {"", "", ""},
                     {"noext", "noext", ""},  {"a.tar.gz", "a.tar", ".gz"}, {".vek", "", ".vek"},
                     {"dir/x.png", "dir/x", ".png"}};
  for (const Ext& c : ext) {
    // The junk shows that both outputs are overwritten even when a part is empty. Without it, a
    // split that left the extension untouched for "noext" would go unnoticed.
    std::u16string stem = u"junk", e = u"junk";
    Zorva::SplitExtension(W(c.name), &stem, &e);
    EXPECT_EQ(N(stem), c.stem) << c.name;
    EXPECT_EQ(N(e), c.ext) << c.name;
  }
  struct Dir { const char* path; const char* dir; const char* name; };
  // The split is at the last slash, which goes to neither half: "/boot/a/b" gives "/boot/a" and
  // "b", and "a/" gives "a" with an empty name.
  const Dir dir[] = {{"save/q.dat", "save", "q.dat"}, {"q.dat", "", "q.dat"}, {"", "", ""},
                     {"/boot/a/b", "/boot/a", "b"},   {"a/", "a", ""}};
  for (const Dir& c : dir) {
    std::u16string d = u"junk", n = u"junk";
    Zorva::SplitDirectory(W(c.path), &d, &n);
    EXPECT_EQ(N(d), c.dir) << c.path;
    EXPECT_EQ(N(n), c.name) << c.path;
  }
  Zorva::SplitExtension(u"x.y", nullptr, nullptr);  // outputs are optional
  const std::pair<const char*, const char*> strip[] = {{"a//", "a"}, {"///", ""}, {"a/b", "a/b"}, {"", ""}};
  for (const auto& [in, out] : strip) {
    std::u16string p = W(in);
    Zorva::StripTrailingSlash(p);
    EXPECT_EQ(N(p), out);
  }
}

// Needs a manager with nothing mounted at "/". The fixture tests keep to this by undoing their
// mounts when they end.
TEST(Manager, WithoutARootEveryResolvingOperationFails) {
  const std::string root = "cause: could not find the root filesystem";
  Recorder r;
  EXPECT_EQ(MessageOf<Zorva::FileSystemException>([&] { Manager().EnumerateFiles(u"/x/", &r); }), root);
  EXPECT_EQ(MessageOf<Zorva::FileSystemException>([&] { Manager().IsDirectory(u"/x"); }), root);
  EXPECT_EQ(MessageOf<Zorva::FileSystemException>([&] { Manager().MakeDirectory(u"/x", false); }), root);
  EXPECT_EQ(MessageOf<Zorva::FileSystemException>([&] { Manager().MakeDirectory(u"/x/y", true); }), root);
  EXPECT_EQ(MessageOf<Zorva::FileSystemException>([&] { Manager().OpenStreamInstance(u"/x", 1); }), root);
  auto* fs = new Zorva::TmpFileSystemInstance;
  // Even a mount needs the root, because the mount point has to become a directory of its parent.
  EXPECT_EQ(MessageOf<Zorva::FileSystemException>([&] { Manager().Mount(u"/data", fs); }), root);
  delete fs;  // a failed mount leaves it with its caller
  EXPECT_EQ(N(FileSystem::NormalizePath(u"a")), "/a");  // needs no mount
}

class ManagerWithMounts : public ::testing::Test {
 protected:
  void SetUp() override {
    root = new Zorva::TmpFileSystemInstance;
    boot = new Zorva::TmpFileSystemInstance;
    data = new Zorva::TmpFileSystemInstance;
    arc = new Zorva::TmpFileSystemInstance;
    // Parents come first. Each mount makes its directory in the file system that already holds the
    // parent path, so mounting "/data/arc" before "/data" would throw for the missing parent.
    mounts.Mount(u"/", root);
    mounts.Mount(u"/boot", boot);
    mounts.Mount(u"/data", data);
    mounts.Mount(u"/data/arc", arc);
  }
  Mounts mounts;
  // Borrowed pointers: `mounts` deletes the objects. A test that unmounts one itself has to call
  // Forget before deleting it, or it would be unmounted and deleted twice.
  Zorva::TmpFileSystemInstance *root, *boot, *data, *arc;
};

TEST_F(ManagerWithMounts, LongestMountedPrefixWins) {
  struct Case { const char* path; Zorva::FileSystemInstance* fs; const char* rest; };
  // A mount point matches with its closing slash, so whole path parts are compared. "/bootleg/x"
  // therefore stays with root, and so does "/boot" without a slash, leaving "boot" as the rest.
  const Case cases[] = {
      {"/data/arc/bg/a.png", arc, "bg/a.png"}, {"/data/b.png", data, "b.png"}, {"/bootleg/x", root, "bootleg/x"},
      {"/boot", root, "boot"},                 {"/boot/", boot, ""},            {"/data/arc/", arc, ""},
      {"/data/arcade/x", data, "arcade/x"},   {"/", root, ""},
  };
  // The direct calls of ResolvePath in these tests are made with the lock held. The pointer it
  // gives back passes no ownership.
  FileSystem::Lock lock;
  for (const Case& c : cases) {
    std::u16string rest = u"junk";
    EXPECT_EQ(Manager().ResolvePath(W(c.path), &rest), c.fs) << c.path;
    EXPECT_EQ(N(rest), c.rest) << c.path;
  }
  // ResolvePath does not add the missing slash as NormalizePath would. Such a path matches no
  // mount, not even the root, and gives null instead of an exception.
  EXPECT_EQ(Manager().ResolvePath(u"no-slash"), nullptr);
}

TEST_F(ManagerWithMounts, MountPointsAreMadeDirectoriesOfTheirParent) {
  EXPECT_TRUE(root->IsDirectory(u"boot"));
  EXPECT_TRUE(root->IsDirectory(u"data"));
  EXPECT_TRUE(data->IsDirectory(u"arc"));
  Recorder r;
  // Only direct children are reported: "arc" lies in the file system at "/data" and does not show
  // up here.
  Manager().EnumerateFiles(u"/", &r);
  EXPECT_EQ(r.seen, (std::vector<std::string>{"d:boot", "d:data"}));

  auto* x = new Zorva::TmpFileSystemInstance;
  mounts.Mount(u"/data/x", x);
  EXPECT_TRUE(data->IsDirectory(u"x"));
  std::u16string rest;
  FileSystem::Lock lock;
  EXPECT_EQ(Manager().ResolvePath(u"/data/x/y", &rest), x);
}

TEST_F(ManagerWithMounts, MountErrors) {
  // None of the mounts below succeeds, so this one object can serve them all and still has to be
  // deleted here.
  auto* second = new Zorva::TmpFileSystemInstance;
  // The message shows '/boot/' for the "/boot" passed in: a mount point is kept with a slash at
  // its end.
  EXPECT_EQ(MessageOf<Zorva::FileSystemException>([&] { Manager().Mount(u"/boot", second); }),
            "cause: cannot mount filesystem: the mount point '/boot/' is already mounted");
  {
    FileSystem::Lock lock;
    EXPECT_EQ(Manager().ResolvePath(u"/boot/a"), boot);  // the first stays
  }
  // A file cannot become a mount point.
  delete root->OpenStreamInstance(u"file", Zorva::OpenModeWrite);
  EXPECT_EQ(MessageOf<Zorva::FileSystemException>([&] { Manager().Mount(u"/file", second); }),
            "cause: cannot mount filesystem: the mount point '/file/' is not directory");
  // A missing parent fails with the parent's own error.
  EXPECT_EQ(MessageOf<IOException>([&] { Manager().Mount(u"/no/such", second); }),
            "cause: no such file or directory");
  delete second;

  EXPECT_EQ(MessageOf<Zorva::FileSystemException>([&] { Manager().Unmount(u"/nothing"); }),
            "cause: there ara no filesystem at mount point '/nothing/'");
}

TEST_F(ManagerWithMounts, UnmountGivesTheFileSystemBackAndKeepsTheDirectory) {
  // Unmount accepts the point with a slash, but Forget compares the exact text given to Mount, so
  // it needs "/data/arc" without one. If Forget found nothing, the destructor of `mounts` would
  // unmount the point a second time.
  Manager().Unmount(u"/data/arc/");
  mounts.Forget(u"/data/arc");
  EXPECT_TRUE(data->IsDirectory(u"arc"));
  {
    FileSystem::Lock lock;
    // With the longer prefix gone, the same path falls back to the next shorter one, "/data/".
    EXPECT_EQ(Manager().ResolvePath(u"/data/arc/x"), data);
  }
  delete arc;  // ours again
}

TEST_F(ManagerWithMounts, IsDirectoryAtAMountPoint) {
  // Without the slash the parent is asked about its directory; with it, the
  // mounted file system about its root.
  EXPECT_TRUE(Manager().IsDirectory(u"/boot"));
  EXPECT_TRUE(Manager().IsDirectory(u"/boot/"));
  // Removes the directory directly in root while the mount stays, so that the two spellings of the
  // path must now give different answers.
  root->DeleteDirectory(u"boot", false);
  EXPECT_FALSE(Manager().IsDirectory(u"/boot"));
  EXPECT_TRUE(Manager().IsDirectory(u"/boot/"));
  EXPECT_FALSE(Manager().IsDirectory(u"/boot/missing"));
}

TEST_F(ManagerWithMounts, MakeDirectory) {
  // With true, missing parents are made one level at a time: first "save", then "save/a". With
  // false, a missing parent is an error, as "/boot/x/y" shows below.
  Manager().MakeDirectory(u"/boot/save/a", true);
  EXPECT_TRUE(boot->IsDirectory(u"save"));
  EXPECT_TRUE(boot->IsDirectory(u"save/a"));
  EXPECT_NO_THROW(Manager().MakeDirectory(u"/boot/save/a/", true));  // exists: nothing
  EXPECT_NO_THROW(Manager().MakeDirectory(u"/", true));
  EXPECT_EQ(MessageOf<Zorva::FileSystemException>([&] { Manager().MakeDirectory(u"/", false); }),
            "cause: could not find filesystem at path ''");
  Manager().MakeDirectory(u"/boot/one", false);
  EXPECT_TRUE(boot->IsDirectory(u"one"));
  EXPECT_EQ(MessageOf<IOException>([&] { Manager().MakeDirectory(u"/boot/x/y", false); }),
            "cause: no such file or directory");
}

TEST_F(ManagerWithMounts, OpenAndEnumerateGoToTheMountedFileSystem) {
  // The caller owns the returned stream. Deleting it closes the file.
  Zorva::StreamInstance* w = Manager().OpenStreamInstance(u"/data/arc/hello.txt", Zorva::OpenModeWrite);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Write("hi", 2), 2u);
  delete w;
  EXPECT_TRUE(arc->IsFile(u"hello.txt"));
  Recorder r;
  // Without a closing slash this still lists the mounted file system itself, unlike IsDirectory,
  // which asks the parent for such a path.
  EXPECT_EQ(Manager().EnumerateFiles(u"/data/arc", &r), 1);
  EXPECT_EQ(r.seen, (std::vector<std::string>{"f:hello.txt"}));
  // A missing file is an ordinary result, null, while listing a missing folder throws.
  EXPECT_EQ(Manager().OpenStreamInstance(u"/data/arc/missing", Zorva::OpenModeRead), nullptr);
  EXPECT_EQ(MessageOf<IOException>([&] { Manager().EnumerateFiles(u"/data/none", &r); }),
            "cause: no such file or directory");
}

TEST_F(ManagerWithMounts, RenameGoesToTheFileSystemHoldingBothPaths) {
  delete Manager().OpenStreamInstance(u"/data/arc/a", Zorva::OpenModeWrite);
  Manager().RenameFile(u"/data/arc/a", u"/data/arc/./b");
  EXPECT_FALSE(arc->IsFile(u"a"));
  EXPECT_TRUE(arc->IsFile(u"b"));
  // The two paths resolve to different file systems, so the rename is refused and the source stays
  // where it was.
  EXPECT_EQ(MessageOf<Zorva::FileSystemException>([&] { Manager().RenameFile(u"/data/arc/b", u"/boot/b"); }),
            "cause: cannot rename across filesystems: '/data/arc/b'");
  EXPECT_TRUE(arc->IsFile(u"b"));
}

TEST(ManagerLock, IsReentrantAndLetsGoOnlyWhenHeldOnce) {
  // Held once by this thread: Unlocked releases it for its scope, so another
  // thread can take it meanwhile.
  {
    FileSystem::Lock outer;
    FileSystem::Unlocked unlocked;
    EXPECT_TRUE(unlocked.released());
    auto other = std::async(std::launch::async, [] { FileSystem::Lock l; return true; });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  }
  // Held twice (a caller that holds the lock around a manager call): it
  // stays held, and a re-entrant Lock still works.
  std::atomic<bool> taken{false};
  // Declared outside the scope of the locks, because joining the thread while they are held would
  // wait forever.
  std::thread other;
  {
    FileSystem::Lock outer;
    FileSystem::Lock inner;
    FileSystem::Unlocked unlocked;
    EXPECT_FALSE(unlocked.released());
    FileSystem::Lock again;
    other = std::thread([&] {
      FileSystem::Lock l;
      taken = true;
    });
    // Gives the thread time to reach its Lock. A pause that is too short can only make the check
    // weaker and cannot make it fail, since the lock is held throughout.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(taken.load());
  }
  other.join();  // every hold went at the end of the scope
  EXPECT_TRUE(taken.load());
}

TEST(ManagerLock, UnlockedDoesNothingWhenNotHeld) {
  FileSystem::Unlocked unlocked;
  EXPECT_FALSE(unlocked.released());
}

}  // namespace

namespace {

// Runs as an exit handler, so it leaves through _exit, which runs no further handlers. Code 42
// stands for the one expected exception; no exception or another text of the same type gives 1.
void UseAfterExit() {
  try {
    FileSystem::Instance();
  } catch (const std::logic_error& e) {
    if (std::string(e.what()) == "Dead Reference Detected") _exit(42);
  }
  _exit(1);
}

TEST(ManagerLifetime, UseAfterExitIsADeadReference) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: nothing made yet
  // Exit handlers run in reverse order of registration. UseAfterExit is registered before
  // Instance() first makes the manager, so it runs when the manager is already gone. Swapping the
  // two lines would let it find a living manager.
  EXPECT_EXIT(
      {
        std::atexit(UseAfterExit);  // runs after the manager's own exit handler
        FileSystem::Instance().Mount(u"/", new Zorva::TmpFileSystemInstance);
        std::exit(0);
      },
      ::testing::ExitedWithCode(42), "");
}

}  // namespace
