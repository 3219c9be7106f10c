#pragma once
// The library entry of a plug-in or module: COM is started for the thread that loads
// the library when it attaches, and stopped when it detaches. A plug-in
// holds one static PluginLibraryEntry.
#include <windows.h>

struct PluginLibraryEntry {
  PluginLibraryEntry() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  ~PluginLibraryEntry() { CoUninitialize(); }
  PluginLibraryEntry(const PluginLibraryEntry&) = delete;
  PluginLibraryEntry& operator=(const PluginLibraryEntry&) = delete;
};
