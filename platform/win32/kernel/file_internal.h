#pragma once
// Inside the platform layer: the file object behind CreateFileW's handles,
// the path resolution of the file functions and the folder listings it
// keeps (file_names.cpp).
#include <sys/stat.h>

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

// Text conversions of file names (UTF-8 on disk): a name with an unpaired
// surrogate has no UTF-8 spelling (false); bytes on disk that are not UTF-8
// read as U+FFFD.
bool ToUtf8(const WCHAR* text, std::string& out);
std::u16string FromUtf8(const std::string& text);

// Path text helpers.
std::string Join(const std::string& dir, const std::string& name);
std::string ParentOf(const std::string& path);
bool IsDirectoryPath(const std::string& path);

// Our own writes forget the kept listing of the folder they changed (and,
// for a folder removed or renamed, the listings of everything under it).
void ForgetListing(const std::string& folder);
void ForgetListingsUnder(const std::string& folder);

// Windows' view of a POSIX entry (file_find.cpp).
DWORD AttributesOf(const struct stat& st);
FILETIME ToFileTime(const struct timespec& ts);

DWORD ErrorFromErrno(int err, bool parentExists);

}  // namespace winport::file
