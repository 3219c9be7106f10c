// Fuzzes the ".vek" index reader and entry opening: the input is an archive
// file; its index is read, every entry is enumerated, looked up, described
// and opened, and each opened entry is read whole.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "vek/VEKFileSystem.h"
#include "zorva/FileSystem.h"
#include "zorva/TmpFileSystem.h"

namespace {

Zorva::TmpFileSystemInstance* g_boot = nullptr;

struct Names : Zorva::FileSystemIterationCallback {
  std::vector<std::u16string> files;
  void OnFile(const std::u16string& name) override { files.push_back(name); }
  void OnDirectory(const std::u16string&) override {}
};

void Setup() {
  auto& manager = Zorva::FileSystem::Instance();
  manager.Mount(u"/", new Zorva::TmpFileSystemInstance);
  g_boot = new Zorva::TmpFileSystemInstance;
  manager.Mount(u"/boot", g_boot);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  if (size > 0xFFFFFFu) return 0;

  g_boot->DeleteFileEntry(u"f.vek");
  {
    std::unique_ptr<Zorva::StreamInstance> out(g_boot->OpenStreamInstance(u"f.vek", Zorva::OpenModeWrite));
    if (size) out->Write(data, static_cast<uint32_t>(size));
  }

  vek::VEKFileSystem fs(u"f.vek");
  fs.Open(u"/boot/f.vek");

  Names names;
  fs.EnumerateFiles(u"", &names);
  size_t opened = 0;
  uint8_t buffer[4096];
  for (const std::u16string& name : names.files) {
    fs.IsFile(name);
    fs.GetFileInfo(name);
    if (opened++ >= 64) continue;
    for (int mode : {int(Zorva::OpenModeRead), Zorva::OpenModeRead | Zorva::OpenModeWrite}) {
      std::unique_ptr<Zorva::StreamInstance> s(fs.OpenStreamInstance(name, mode));
      if (!s) continue;
      while (s->Read(buffer, sizeof buffer) > 0) {
      }
      s->Seek(-1, Zorva::SeekEnd);
      s->Write("x", 1);
    }
  }
  // Lookups of names the archive may or may not hold.
  for (const char16_t* probe : {u"", u"a", u"A.PNG", u"/x", u"x/", u"a/b"}) {
    std::unique_ptr<Zorva::StreamInstance> s(fs.OpenStreamInstance(probe, Zorva::OpenModeRead));
    fs.IsDirectory(probe);
  }
  return 0;
}
