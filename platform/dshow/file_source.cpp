// The source filter RenderFile adds: a file of the platform's file system
// read through the asynchronous reader plumbing, offered as MEDIATYPE_Stream
// with the subtype its extension names.
#include <mutex>
#include <new>

#include "dshow/graph.h"
#include "dshowbase.h"

namespace winport::dshow {

namespace {

// {E436EBB5-524F-11CE-9F53-0020AF0BA770}
constexpr GUID kFileSourceClassId = {0xe436ebb5, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};

WCHAR Lower(WCHAR c) { return c >= u'A' && c <= u'Z' ? WCHAR(c - u'A' + u'a') : c; }

// Only a is folded, so b must already be lower case. Strings of different length fail at the
// shorter one's terminator.
bool SameText(const WCHAR* a, const char16_t* b) {
  for (;; ++a, ++b) {
    if (Lower(*a) != *b) return false;
    if (*a == 0) return true;
  }
}

// The subtype an extension names; false for an extension we do not read.
bool SubtypeForPath(LPCWSTR path, GUID* subtype) {
  // The last dot of the whole path counts: "clip.old.AVI" gives ".AVI", while "a.b\clip" gives
  // ".b\clip", which matches no entry.
  const WCHAR* dot = nullptr;
  for (const WCHAR* p = path; *p; ++p)
    if (*p == u'.') dot = p;
  if (dot == nullptr) return false;
  static const struct {
    const char16_t* extension;
    const GUID* subtype;
  } kTypes[] = {{u".mpg", &MEDIASUBTYPE_MPEG1System}, {u".mpeg", &MEDIASUBTYPE_MPEG1System},
                {u".dat", &MEDIASUBTYPE_MPEG1VideoCD}, {u".mpv", &MEDIASUBTYPE_MPEG1Video},
                {u".mpa", &MEDIASUBTYPE_MPEG1Audio},   {u".avi", &MEDIASUBTYPE_Avi},
                {u".mov", &MEDIASUBTYPE_QTMovie},     {u".wav", &MEDIASUBTYPE_WAVE}};
  for (const auto& t : kTypes) {
    if (SameText(dot, t.extension)) {
      *subtype = *t.subtype;
      return true;
    }
  }
  return false;
}

// Owns the file handle and keeps its own read position. The mutex is recursive because Read locks
// it again when its caller already holds it through Lock.
class FileStream final : public CAsyncStream {
 public:
  explicit FileStream(HANDLE file) : file_(file) {
    LARGE_INTEGER size{};
    // Measured once; if this fails the length stays 0 and SetPointer accepts only position 0.
    if (GetFileSizeEx(file, &size)) length_ = size.QuadPart;
  }
  ~FileStream() override { CloseHandle(file_); }
  HRESULT SetPointer(LONGLONG pos) override {
    // The position just past the last byte is allowed; a read there succeeds with a count of 0.
    if (pos < 0 || pos > length_) return S_FALSE;
    position_ = pos;
    return S_OK;
  }
  HRESULT Read(BYTE* buffer, DWORD bytes, BOOL, LPDWORD read) override {
    std::lock_guard lock(lock_);
    *read = 0;
    LARGE_INTEGER at{};
    // The file's pointer is set from position_ before each read, so position_ alone decides where
    // reading starts. It then advances by the bytes actually read, which may be fewer than asked
    // for.
    at.QuadPart = position_;
    if (!SetFilePointerEx(file_, at, nullptr, FILE_BEGIN)) return E_FAIL;
    DWORD got = 0;
    if (!ReadFile(file_, buffer, bytes, &got, nullptr)) return E_FAIL;
    position_ += got;
    *read = got;
    return S_OK;
  }
  void Lock() override { lock_.lock(); }
  void Unlock() override { lock_.unlock(); }
  LONGLONG Size(LONGLONG* available) override {
    if (available != nullptr) *available = length_;
    return length_;
  }
  DWORD Alignment() override { return 1; }

 private:
  std::recursive_mutex lock_;
  HANDLE file_;
  LONGLONG length_ = 0;
  LONGLONG position_ = 0;
};

class FileSource final : public CBaseFilter {
 public:
  FileSource(HANDLE file, const GUID& subtype)
      : CBaseFilter(u"File Source", kFileSourceClassId), stream_(file), io_(&stream_), pin_(this, &io_, &type_) {
    type_.majortype = MEDIATYPE_Stream;
    type_.subtype = subtype;
  }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }

 private:
  // The order of these members matters: io_ is built on stream_, and pin_ on io_ and type_, so
  // each is constructed after what it is given and destroyed before it.
  CMediaType type_;
  FileStream stream_;
  CAsyncIo io_;
  CAsyncOutputPin pin_;
};

}  // namespace

// The path must not be null. The extension is checked first, so an unsupported name fails without
// the file being opened.
IBaseFilter* CreateFileSource(LPCWSTR path, HRESULT* result) {
  GUID subtype{};
  if (!SubtypeForPath(path, &subtype)) {
    *result = VFW_E_UNSUPPORTED_STREAM;
    return nullptr;
  }
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *result = HRESULT_FROM_WIN32(GetLastError());
    return nullptr;
  }
  // Once constructed, the filter's stream_ owns the handle and closes it. If the allocation fails
  // no constructor has run, so the handle must be closed here.
  auto* source = new (std::nothrow) FileSource(file, subtype);
  if (source == nullptr) {
    CloseHandle(file);
    *result = E_OUTOFMEMORY;
    return nullptr;
  }
  *result = S_OK;
  return source;
}

}  // namespace winport::dshow
