// Names of the file functions: a wide path turned into the POSIX path that
// names the same entry, each part found ignoring case when its exact
// spelling is absent, and the per-folder listings those lookups keep.
//
// Listings. A mis-cased part needs the folder's entries; they are read once
// and kept, keyed by the folder's POSIX path, with the folder's device,
// inode and modification time (nanoseconds). A kept listing is used again
// only while all three are unchanged. Our own writes (a file created,
// deleted or renamed, a folder made or removed) forget the listings they
// touch at once. A change made behind our back moves the folder's
// modification time, which the next lookup sees. File systems stamp times
// from a coarse clock (a few milliseconds; whole seconds or two on some),
// so a change made within the same tick as an earlier one may leave the
// time unchanged: a listing is therefore only kept when it was read at
// least two seconds after the folder's last change. A folder changed
// recently is read again on every mis-cased lookup, which is correct and
// costs only while it keeps changing.
#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "win32/kernel/file_internal.h"
#include "winport/errors.h"
#include "winport/test_core.h"
#include "winport/utf.h"

namespace winport::file {
namespace {

// Folded ASCII: the key two spellings of one name share.
std::string FoldedKey(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return out;
}

struct Listing {
  dev_t device = 0;
  ino_t inode = 0;
  struct timespec modified {};
  // Folded name -> the entry of that name (the first in byte order).
  std::unordered_map<std::string, std::string> entries;
};

constexpr size_t kMaxListings = 256;
constexpr time_t kSettleSeconds = 2;

std::mutex g_listingLock;
std::unordered_map<std::string, Listing>& Listings() {
  static auto* listings = new std::unordered_map<std::string, Listing>;  // used at exit
  return *listings;
}
std::atomic<uint64_t> g_folderScans{0};

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Reads the folder's entries; false when it cannot be read.
bool ReadListing(const std::string& dir, Listing& listing) {
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  g_folderScans.fetch_add(1, std::memory_order_relaxed);
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    auto [it, added] = listing.entries.try_emplace(FoldedKey(name), name);
    if (!added && name < it->second) it->second = name;
  }
  closedir(d);
  return true;
}

// Finds the entry of folder dir spelled like name ignoring case. The folder
// is read outside the lock, so that lookups of other threads go on.
bool FindIgnoringCase(const std::string& dir, const std::string& name, std::string& found) {
  const std::string folder = dir.empty() ? "." : dir;
  const std::string key = FoldedKey(name);
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    ForgetListing(folder);
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(g_listingLock);
    auto it = Listings().find(folder);
    if (it != Listings().end() && it->second.device == st.st_dev && it->second.inode == st.st_ino &&
        SameTime(it->second.modified, st.st_mtim)) {
      auto hit = it->second.entries.find(key);
      if (hit == it->second.entries.end()) return false;
      found = hit->second;
      return true;
    }
  }
  Listing fresh;
  fresh.device = st.st_dev;
  fresh.inode = st.st_ino;
  fresh.modified = st.st_mtim;
  if (!ReadListing(folder, fresh)) return false;
  auto hit = fresh.entries.find(key);
  const bool any = hit != fresh.entries.end();
  if (any) found = hit->second;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const bool settled = now.tv_sec - st.st_mtim.tv_sec >= kSettleSeconds;
  std::lock_guard<std::mutex> lock(g_listingLock);
  auto& listings = Listings();
  if (!settled) {
    listings.erase(folder);
  } else {
    if (listings.size() >= kMaxListings) listings.clear();
    listings.insert_or_assign(folder, std::move(fresh));
  }
  return any;
}

bool EntryExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool IsDirectoryPath(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void ForgetListing(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_listingLock);
  Listings().erase(folder.empty() ? "." : folder);
}

void ForgetListingsUnder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_listingLock);
  auto& listings = Listings();
  const std::string prefix = folder + "/";
  for (auto it = listings.begin(); it != listings.end();) {
    if (it->first == folder || it->first.compare(0, prefix.size(), prefix) == 0)
      it = listings.erase(it);
    else
      ++it;
  }
}

ResolveResult Resolve(const WCHAR* path) {
  ResolveResult r;
  if (path == nullptr || path[0] == 0) {
    r.error = ERROR_PATH_NOT_FOUND;
    return r;
  }
  std::string utf8;
  if (!ToUtf8(path, utf8)) {
    r.error = ERROR_INVALID_NAME;
    return r;
  }
  std::replace(utf8.begin(), utf8.end(), '\\', '/');
  r.trailingSeparator = utf8.size() > 1 && utf8.back() == '/';

  std::vector<std::string> parts;
  bool absolute = utf8[0] == '/';
  size_t start = 0;
  while (start <= utf8.size()) {
    size_t slash = utf8.find('/', start);
    if (slash == std::string::npos) slash = utf8.size();
    std::string part = utf8.substr(start, slash - start);
    start = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Windows removes ".." from the text of a path before looking at disk.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);
      }
      continue;
    }
    if (part.size() > NAME_MAX) {
      r.error = ERROR_FILENAME_EXCED_RANGE;
      return r;
    }
    parts.push_back(part);
  }

  std::string current = absolute ? "/" : "";
  r.parentExists = true;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    std::string exact = Join(current, part);
    if (part == ".." || EntryExists(exact)) {
      current = exact;
      continue;
    }
    std::string found;
    if (r.parentExists && FindIgnoringCase(current, part, found)) {
      current = Join(current, found);
      continue;
    }
    // Missing from here on: keep the rest as spelled.
    current = exact;
    if (i + 1 < parts.size()) r.parentExists = false;
    r.exists = false;
    for (size_t k = i + 1; k < parts.size(); ++k) current = Join(current, parts[k]);
    r.path = current.empty() ? "." : current;
    r.lastName = parts.back();
    return r;
  }
  r.exists = true;
  r.path = current.empty() ? "." : current;
  r.lastName = parts.empty() ? std::string() : parts.back();
  return r;
}

bool ToUtf8(const WCHAR* text, std::string& out) {
  std::u16string_view view(text);
  return Utf16ToUtf8(view, out, UtfInvalid::Fail);
}

std::u16string FromUtf8(const std::string& text) {
  std::u16string out;
  Utf8ToUtf16(text, out, UtfInvalid::Replace);
  return out;
}

DWORD ErrorFromErrno(int err, bool parentExists) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EBUSY: return ERROR_SHARING_VIOLATION;
    default: return ERROR_ACCESS_DENIED;
  }
}

}  // namespace winport::file

uint64_t WinportTestFolderScans() { return winport::file::g_folderScans.load(); }
