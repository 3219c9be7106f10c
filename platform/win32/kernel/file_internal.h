#pragma once
// Inside the platform layer: the file object behind CreateFileW's handles
// and the path resolution of the file functions.
#include <memory>
#include <string>

#include "win32/kernel/handles.h"
#include "winport/types.h"

namespace winport::file {

// An open file. CloseHandle drops the handle; the descriptor is closed when
// the last user lets the object go.
class FileObject : public KernelObject {
 public:
  ~FileObject() override;
  int fd = -1;
  bool canRead = false;
  bool canWrite = false;
};

// The file object behind a handle, or null when it is not a file handle.
std::shared_ptr<FileObject> AsFile(HANDLE h);

// A wide path turned into the POSIX path that names the same entry, with
// each existing part found ignoring case when its spelling is absent.
struct ResolveResult {
  DWORD error = 0;              // nonzero: the path cannot name anything
  std::string path;             // the POSIX path (parts that do not exist as spelled)
  std::string lastName;         // the last part as resolved or spelled
  bool exists = false;          // every part exists
  bool parentExists = false;    // every part but the last exists
  bool trailingSeparator = false;
};
ResolveResult Resolve(const WCHAR* path);

// Text conversions of file names (UTF-8 on disk).
bool ToUtf8(const WCHAR* text, std::string& out);
std::u16string FromUtf8(const std::string& text);

DWORD ErrorFromErrno(int err, bool parentExists);

}  // namespace winport::file
