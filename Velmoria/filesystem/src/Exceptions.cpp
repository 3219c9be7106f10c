#include "zorva/Exceptions.h"

#include <algorithm>

IOException::IOException(const std::string& text) : std::runtime_error(Zorva::MakeCauseMessage(text)) {}

StringConvertException::StringConvertException() : std::runtime_error("codecvt error") {}

InaccessibleResourceException::InaccessibleResourceException(const std::string& text)
    : std::domain_error(Zorva::MakeCauseMessage(text)) {}

namespace Zorva {

FileSystemException::FileSystemException(const std::string& text) : std::domain_error(MakeCauseMessage(text)) {}

std::string MakeCauseMessage(std::string_view text) {
  std::string message("cause: ");
  message.append(text);
  return message;
}

std::string ToNarrowString(std::u16string_view text) {
  std::string result;
  result.reserve(text.size());
  // Piece by piece, as a conversion facet would go; Latin-1 has no state to
  // carry between pieces.
  char chunk[ConvertChunkSize];
  size_t done = 0;
  while (done < text.size()) {
    size_t n = std::min(ConvertChunkSize, text.size() - done);
    for (size_t i = 0; i < n; ++i) {
      char16_t c = text[done + i];
      if (c > 0xFF) throw StringConvertException();
      chunk[i] = static_cast<char>(static_cast<unsigned char>(c));
    }
    result.append(chunk, n);
    done += n;
  }
  return result;
}

void ThrowIOException(std::u16string_view text) { throw IOException(ToNarrowString(text)); }

void ThrowIOExceptionNarrow(std::string_view text) { throw IOException(std::string(text)); }

void ThrowInaccessibleResourceException(std::string_view text) {
  throw InaccessibleResourceException(std::string(text));
}

void ThrowFileSystemException(std::u16string_view text) { throw FileSystemException(ToNarrowString(text)); }

}  // namespace Zorva
