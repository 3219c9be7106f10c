// Replacing a file in one step (see AtomicFile.h).
#include "core/AtomicFile.h"

#include <windows.h>

#include <cstdint>

void (*AtomicFileBeforeRename)() = nullptr;

namespace {

// Every byte to the temporary file, flushed to disk and closed; false when
// any part did not complete.
bool WriteWholeFile(const char16_t* temporaryPath, const uint8_t* bytes, size_t size) {
  // Share mode 0 keeps other openers out while the contents are incomplete, and CREATE_ALWAYS
  // empties a leftover temporary file.
  const HANDLE file = CreateFileW(temporaryPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool complete = true;
  size_t total = 0;
  while (total < size) {
    const size_t left = size - total;
    // WriteFile takes a 32-bit count, so large data goes in pieces of at most 1 GiB: 2.5 GiB
    // becomes 1, 1 and 0.5. Size 0 skips the loop and leaves an empty file.
    const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
    DWORD written = 0;
    // Success with zero bytes written counts as failure, otherwise the loop would never advance.
    if (!WriteFile(file, bytes + total, chunk, &written, nullptr) || written == 0 || written > chunk) {
      complete = false;
      break;
    }
    total += written;
  }
  if (complete && !FlushFileBuffers(file)) complete = false;
  // Closed after a failed write too, because the open handle shares nothing and would block the
  // later rename or delete.
  if (!CloseHandle(file)) complete = false;
  return complete;
}

}  // namespace

bool ReplaceFileAtomically(const char16_t* path, const char16_t* temporaryPath, const void* bytes, size_t size) {
  bool replaced = WriteWholeFile(temporaryPath, static_cast<const uint8_t*>(bytes), size);
  if (replaced && AtomicFileBeforeRename != nullptr) AtomicFileBeforeRename();
  if (replaced) {
    replaced = MoveFileExW(temporaryPath, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
  }
  if (!replaced) DeleteFileW(temporaryPath);
  return replaced;
}
