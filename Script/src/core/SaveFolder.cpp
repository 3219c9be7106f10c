// The save folder's file names and the quick save's presence (see SaveFolder.h).
#include "core/SaveFolder.h"

#include <cstdio>
#include <cstring>

#include <windows.h>

std::u16string SaveSlotPath(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "save/savedata%02d.dat", number);
  return std::u16string(name, name + std::strlen(name));
}

bool HasQuickSave() {
  const HANDLE file = CreateFileW(kQuickSavePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}
