#pragma once
// The library's exceptions and the narrowing of the wide texts they carry.
#include <stdexcept>
#include <string>
#include <string_view>

// A failed file or directory operation, or an exhausted memory block.
class IOException : public std::runtime_error {
 public:
  explicit IOException(const std::string& text);
};

// Text that the character conversion could not express.
class StringConvertException : public std::runtime_error {
 public:
  StringConvertException();
};

// An operation on a stream that has no open resource.
class InaccessibleResourceException : public std::domain_error {
 public:
  explicit InaccessibleResourceException(const std::string& text);
};

namespace Zorva {

// Mount, unmount and path-resolution errors of the file-system manager.
class FileSystemException : public std::domain_error {
 public:
  explicit FileSystemException(const std::string& text);
};

// The size of the pieces ToNarrowString converts at a time.
inline constexpr size_t ConvertChunkSize = 256;

// "cause: " followed by text.
std::string MakeCauseMessage(std::string_view text);

// Wide text to narrow text, one byte per character. The library never uses a
// named locale: every character up to U+00FF becomes the byte of the same
// value (Latin-1), any other throws StringConvertException.
std::string ToNarrowString(std::u16string_view text);

[[noreturn]] void ThrowIOException(std::u16string_view text);
[[noreturn]] void ThrowIOExceptionNarrow(std::string_view text);
[[noreturn]] void ThrowInaccessibleResourceException(std::string_view text);
[[noreturn]] void ThrowFileSystemException(std::u16string_view text);

}  // namespace Zorva
