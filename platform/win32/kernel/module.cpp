// Modules: dlopen/dlsym behind the Windows loader functions.
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "win32/internal.h"

namespace {

// Names of Windows system libraries: served by this library itself.
const char* const kSystemLibraries[] = {"kernel32.dll", "user32.dll", "gdi32.dll", "winmm.dll", "ole32.dll",
                                        "advapi32.dll", "shell32.dll", "ntdll.dll", "kernelbase.dll"};

// Splits at '/' alone, so callers turn backslashes into slashes first: "C:/x/Foo.dll" gives
// "Foo.dll", and a path ending in '/' gives an empty name.
std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The directory and the letter case don't count: "C:/Windows/System32/KERNEL32.DLL" matches
// "kernel32.dll".
bool IsSystemLibrary(const std::string& name) {
  std::string base = BaseName(name);
  for (const char* s : kSystemLibraries)
    if (strcasecmp(base.c_str(), s) == 0) return true;
  return false;
}

// Finds the file that holds this very function and asks the loader for its handle. RTLD_NOLOAD
// loads nothing but still takes a reference, which the static keeps for the life of the process. A
// failed first try is kept too, as null.
HMODULE SelfHandle() {
  static HMODULE self = [] {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&SelfHandle), &info) || !info.dli_fname) return HMODULE{};
    return reinterpret_cast<HMODULE>(dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_LOCAL));
  }();
  return self;
}

// The executable's path, however long.
std::string ExecutablePath() {
  std::string buf(256, '\0');
  for (;;) {
    // readlink neither terminates the text nor reports a cut, so a result that fills the buffer is
    // doubtful: a 256-byte path fills the first buffer and is read again with 512.
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0) return {};
    if (static_cast<size_t>(n) < buf.size()) return buf.substr(0, static_cast<size_t>(n));
    buf.resize(buf.size() * 2);  // may have been cut: read again with more room
  }
}

// The result has no trailing slash. For "/app" it is empty, and LoadModule's added "/" then still
// forms "/name".
std::string ExecutableDirectory() {
  std::string p = ExecutablePath();
  size_t slash = p.find_last_of('/');
  return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

// Consumes the loader's pending error text; the second call frees the
// buffer glibc keeps for it (else it lives on as a leak until the next
// loader error of the thread).
void ClearLoaderError() {
  dlerror();
  dlerror();
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Takes the name by value because it rewrites the separators in place. System names are answered
// first, then a file beside the executable, then the loader's own search.
HMODULE LoadModule(std::string name) {
  if (winport::ShouldFail("LoadLibraryExW")) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  for (char& c : name)
    if (c == '\\') c = '/';
  if (name.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // No file is looked for and no new reference is taken; FreeLibrary matches this by leaving the
  // self handle alone.
  if (IsSystemLibrary(name)) {
    HMODULE self = SelfHandle();
    return self;
  }
  std::string path = name;
  // Given a bare name, dlopen searches only its library paths, not the program's directory, so
  // that directory is tried here. If nothing is there, the bare name goes to dlopen unchanged.
  if (name.find('/') == std::string::npos) {
    std::string local = ExecutableDirectory() + "/" + name;
    if (FileExists(local)) path = local;
  }
  // RTLD_NOW resolves functions at once, so a missing symbol fails here with a reason instead of
  // at some later call.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* reason = dlerror();
    // The text belongs to the loader and goes away with ClearLoaderError, so it is copied first.
    std::string whyText = reason ? reason : "";
    ClearLoaderError();
    const char* why = whyText.empty() ? nullptr : whyText.c_str();
    // Separates a library that is absent, which a program may probe for quietly, from one that is
    // there but cannot be loaded, which the player is told about.
    bool exists = path.find('/') != std::string::npos && FileExists(path);
    if (exists) {
      std::string line = "LoadLibrary(" + name + "): " + (why ? why : "cannot load") + "\n";
      winport::TellPlayer(line);
    }
    SetLastError(exists && why && std::strstr(why, "undefined symbol") ? ERROR_PROC_NOT_FOUND : ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HMODULE>(h);
}

struct FindByName {
  std::string wanted;
  std::string found;
};

// Callback of dl_iterate_phdr: 0 goes on to the next module, 1 stops at the first match. Entries
// without a name, such as the main program's, are passed over.
int MatchModule(struct dl_phdr_info* info, size_t, void* data) {
  auto* f = static_cast<FindByName*>(data);
  if (!info->dlpi_name || !*info->dlpi_name) return 0;
  if (strcasecmp(BaseName(info->dlpi_name).c_str(), f->wanted.c_str()) == 0) {
    f->found = info->dlpi_name;
    return 1;
  }
  return 0;
}

}  // namespace

using namespace winport;

HMODULE WINAPI LoadLibraryExW(LPCWSTR name, HANDLE file, DWORD) {
  if (!name || file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return LoadModule(ToUtf8(name));
}
HMODULE WINAPI LoadLibraryW(LPCWSTR name) { return LoadLibraryExW(name, nullptr, 0); }
HMODULE WINAPI LoadLibraryA(LPCSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return LoadModule(name);
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name) {
  if (!module) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // On Windows a value below 0x10000 is an ordinal, not a pointer to text. dlsym knows names only,
  // so 17, say, is refused before anything reads it as a string.
  if (!name || reinterpret_cast<uintptr_t>(name) < 0x10000) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  ClearLoaderError();
  void* p = dlsym(reinterpret_cast<void*>(module), name);
  if (!p) {
    ClearLoaderError();
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(p);
}

BOOL WINAPI FreeLibrary(HMODULE module) {
  if (!module) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // LoadModule hands out the one cached self handle without counting, so a dlclose here would drop
  // the reference that SelfHandle holds.
  if (module == SelfHandle()) return TRUE;  // the platform layer stays
  if (dlclose(reinterpret_cast<void*>(module)) != 0) {
    ClearLoaderError();
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR name) {
  if (!name) {
    // One handle for the main program, opened once; ModulePath compares against this same value.
    static HMODULE exe = reinterpret_cast<HMODULE>(dlopen(nullptr, RTLD_NOW));
    return exe;
  }
  std::string n(name);
  for (char& c : n)
    if (c == '\\') c = '/';
  if (IsSystemLibrary(n)) return SelfHandle();
  FindByName f{BaseName(n), {}};
  // The loaded modules are searched by hand because dlopen compares names with their case. The hit
  // is the loader's own path, which the dlopen below then finds.
  dl_iterate_phdr(MatchModule, &f);
  if (f.found.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  void* h = dlopen(f.found.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_LOCAL);
  if (!h) {
    ClearLoaderError();
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  dlclose(h);  // no reference is kept for the caller
  return reinterpret_cast<HMODULE>(h);
}
HMODULE WINAPI GetModuleHandleW(LPCWSTR name) {
  if (!name) return GetModuleHandleA(nullptr);
  return GetModuleHandleA(ToUtf8(name).c_str());
}

BOOL WINAPI GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* out) {
  if (!out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *out = nullptr;
  // With this flag `name` is an address inside the module, not text, and must not be read as a
  // string.
  if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void*>(name), &info) || !info.dli_fname) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
    void* h = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_LOCAL);
    if (!h) {
      ClearLoaderError();
      // The executable has no file name of its own in the loader's list.
      h = dlopen(nullptr, RTLD_NOW);
    }
    // dlopen took a reference, which the caller keeps unless this flag asks for the count to stay
    // as it was.
    if (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) dlclose(h);
    *out = reinterpret_cast<HMODULE>(h);
    return TRUE;
  }
  HMODULE h = GetModuleHandleW(name);
  if (!h) return FALSE;
  *out = h;
  return TRUE;
}

static std::string ModulePath(HMODULE module) {
  if (!module || module == GetModuleHandleA(nullptr)) return ExecutablePath();
  struct link_map* map = nullptr;
  if (dlinfo(reinterpret_cast<void*>(module), RTLD_DI_LINKMAP, &map) != 0 || !map) {
    ClearLoaderError();
    return {};
  }
  if (!map->l_name || !*map->l_name) return ExecutablePath();
  // The loader keeps the path as it was given, perhaps relative or a link; realpath makes it
  // absolute. If that fails, the loader's text is returned as it is.
  if (char* resolved = realpath(map->l_name, nullptr)) {
    std::string path = resolved;
    std::free(resolved);
    return path;
  }
  return map->l_name;
}

// Windows rules: a buffer too small gets the path cut to size-1 characters
// and terminated, the result is `size` and the code ERROR_INSUFFICIENT_BUFFER
// (a caller grows its buffer until the result is below its size); success
// returns the length and leaves the code alone. The same for either width.
template <typename Char>
static DWORD CopyModulePath(HMODULE module, Char* buffer, DWORD size) {
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::string path = ModulePath(module);
  if (path.empty()) {
    buffer[0] = 0;
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  std::basic_string<Char> text;
  if constexpr (std::is_same_v<Char, char>) text = std::move(path);
  else text = ToUtf16(path);
  // The terminator needs a place too: a path of 10 characters with size 10 is cut to 9 and returns
  // 10, while size 11 takes it whole and also returns 10, without an error.
  if (text.size() >= size) {
    std::memcpy(buffer, text.data(), (size - 1) * sizeof(Char));
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(Char));
  return static_cast<DWORD>(text.size());
}

DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  return CopyModulePath(module, buffer, size);
}

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  return CopyModulePath(module, buffer, size);
}
