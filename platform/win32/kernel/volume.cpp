// Logical drives and volumes on Linux: the one drive "C:" is the file system
// of the current directory (the rule is written down in winport/volume.h).
#include <errno.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "win32/internal.h"
#include "winport/utf.h"
#include "winport/volume.h"

namespace {

constexpr DWORD kDriveMask = 1u << 2;  // "C:"

enum class RootKind { Drive, Absent, NotRoot };

// "C:\" or "C:/" (either case) names the drive; another letter with the same
// shape names an absent drive; anything else is not a root. Null means the
// current directory's drive. "C:" without the separator is not a root.
RootKind ClassifyRoot(LPCWSTR root) {
  if (!root) return RootKind::Drive;
  const WCHAR letter = root[0];
  const bool isLetter = (letter >= u'A' && letter <= u'Z') || (letter >= u'a' && letter <= u'z');
  if (!isLetter || root[1] != u':' || (root[2] != u'\\' && root[2] != u'/') || root[3] != 0)
    return RootKind::NotRoot;
  return (letter == u'C' || letter == u'c') ? RootKind::Drive : RootKind::Absent;
}

std::string CurrentDirectory() {
  std::string buf(256, '\0');
  for (;;) {
    if (getcwd(buf.data(), buf.size())) return buf.c_str();
    if (errno != ERANGE || buf.size() > (1u << 20)) return {};
    buf.resize(buf.size() * 2);
  }
}

// The mount table writes a space, tab, newline and backslash as \ooo.
std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        out.push_back(char((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

bool IsUnder(const std::string& path, const std::string& mountPoint) {
  if (mountPoint == "/") return !path.empty() && path[0] == '/';
  return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
         (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

// The file-system type of the mount the path is on: the entry of
// /proc/self/mountinfo with the longest mount point above the path (a later
// entry over the same point wins: it was mounted on top). Empty when the
// table cannot be read.
std::string MountType(const std::string& path) {
  FILE* f = std::fopen("/proc/self/mountinfo", "r");
  if (!f) return {};
  std::string best, bestType;
  bool found = false;
  char* line = nullptr;
  size_t capacity = 0;
  while (getline(&line, &capacity, f) > 0) {
    // id parent major:minor root mount-point options [optional...] - type source super
    std::string text(line);
    std::vector<std::string> fields;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find_first_of(" \n", start);
      if (end == std::string::npos) end = text.size();
      if (end > start) fields.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (fields.size() < 5 || dash + 1 >= fields.size()) continue;
    const std::string mountPoint = Unescape(fields[4]);
    if (!IsUnder(path, mountPoint)) continue;
    if (!found || mountPoint.size() >= best.size()) {
      best = mountPoint;
      bestType = Unescape(fields[dash + 1]);
      found = true;
    }
  }
  std::free(line);
  std::fclose(f);
  return bestType;
}

UINT DriveTypeOf(const struct statfs& fs) {
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x01021994:  // tmpfs
    case 0x858458f6:  // ramfs
      return DRIVE_RAMDISK;
    case 0x6969:      // NFS
    case 0x517b:      // SMB
    case 0xff534d42:  // CIFS
    case 0xfe534d42:  // SMB2
    case 0x01021997:  // 9P
    case 0x65735546:  // FUSE (sshfs and other network mounts)
      return DRIVE_REMOTE;
    case 0x9660:      // ISO 9660
    case 0x15013346:  // UDF
      return DRIVE_CDROM;
    default:
      return DRIVE_FIXED;
  }
}

DWORD ErrorOf(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_NOT_READY;
  }
}

// Copies text with its terminator into a buffer of `size` characters; false
// when it does not fit. A null buffer takes nothing and always fits.
bool CopyName(const std::u16string& text, LPWSTR buffer, DWORD size) {
  if (!buffer) return true;
  if (text.size() + 1 > size) return false;
  for (size_t i = 0; i < text.size(); ++i) buffer[i] = text[i];
  buffer[text.size()] = 0;
  return true;
}

}  // namespace

DWORD WINAPI GetLogicalDrives(void) { return kDriveMask; }

UINT WINAPI GetDriveTypeW(LPCWSTR lpRootPathName) {
  if (ClassifyRoot(lpRootPathName) != RootKind::Drive) return DRIVE_NO_ROOT_DIR;
  struct statfs fs;
  if (statfs(".", &fs) != 0) return DRIVE_UNKNOWN;
  return DriveTypeOf(fs);
}

BOOL WINAPI GetVolumeInformationW(LPCWSTR lpRootPathName, LPWSTR lpVolumeNameBuffer,
                                  DWORD nVolumeNameSize, LPDWORD lpVolumeSerialNumber,
                                  LPDWORD lpMaximumComponentLength, LPDWORD lpFileSystemFlags,
                                  LPWSTR lpFileSystemNameBuffer, DWORD nFileSystemNameSize) {
  switch (ClassifyRoot(lpRootPathName)) {
    case RootKind::Drive: break;
    case RootKind::Absent: SetLastError(ERROR_PATH_NOT_FOUND); return FALSE;
    case RootKind::NotRoot: SetLastError(ERROR_INVALID_NAME); return FALSE;
  }
  struct statvfs vfs;
  if (statvfs(".", &vfs) != 0) {
    SetLastError(ErrorOf(errno));
    return FALSE;
  }
  std::u16string typeName;
  winport::Utf8ToUtf16(MountType(CurrentDirectory()), typeName);
  if (!CopyName(u"", lpVolumeNameBuffer, nVolumeNameSize) ||
      !CopyName(typeName, lpFileSystemNameBuffer, nFileSystemNameSize)) {
    SetLastError(ERROR_BAD_LENGTH);
    return FALSE;
  }
  if (lpVolumeSerialNumber) *lpVolumeSerialNumber = static_cast<DWORD>(vfs.f_fsid);
  if (lpMaximumComponentLength) *lpMaximumComponentLength = static_cast<DWORD>(vfs.f_namemax);
  if (lpFileSystemFlags) {
    DWORD flags = FILE_CASE_SENSITIVE_SEARCH | FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK;
    if (vfs.f_flag & ST_RDONLY) flags |= FILE_READ_ONLY_VOLUME;
    *lpFileSystemFlags = flags;
  }
  return TRUE;
}
