// The engine information object: memory figures, the logical drives, the
// overlay's font and frame-rate line, beside the frame pacer and the layer
// registry.
#include <cstring>

#include "services/DebugInfoObject.h"

namespace {

typedef BOOL(WINAPI* GlobalMemoryStatusExProc)(LPMEMORYSTATUSEX buffer);

// Labels of GetDriveTypeW's results, each 12 characters.
const WCHAR* DriveTypeLabel(UINT type) {
  static const WCHAR* const kLabels[] = {u"Unknown     ", u"NoRootDir   ", u"Removable   ",
                                         u"Fixed       ", u"NetWorkDrive", u"CD-ROM      ",
                                         u"RAMDisk     "};
  return type < sizeof(kLabels) / sizeof(kLabels[0]) ? kLabels[type] : u"";
}

template <size_t N>
void CopyText(WCHAR (&buffer)[N], const WCHAR* text) {
  lstrcpynW(buffer, text, int(N));
}

}  // namespace

DebugInfo::DebugInfo() {
  // The drive list, the pacer (30 frames a second) and the registry are
  // built by now, in that order.
  for (auto& flag : flags) flag.store(0, std::memory_order_relaxed);
  UpdateMemoryStatus();
  EnumerateDrives();

  std::memset(&overlayFont, 0, sizeof overlayFont);
  overlayFont.lfHeight = -18;
  overlayFont.lfWeight = FW_NORMAL;
  overlayFont.lfCharSet = SHIFTJIS_CHARSET;
  overlayFont.lfOutPrecision = OUT_TT_PRECIS;
  CopyText(overlayFont.lfFaceName, u"ＭＳ ゴシック");

  std::memset(frameRateText, 0, sizeof frameRateText);
  CopyText(frameRateText, u"計測中です");

  // Last: the pacer's schedule starts now, after the slower steps above.
  pacer.SetMaxFps(30);
}

DebugInfo::~DebugInfo() { drives.clear(); }

uint64_t DebugInfo::GetMemoryMBytes(unsigned index) const {
  switch (index) {
    case 0: return memoryStatus.ullTotalPhys >> 20;
    case 1: return memoryStatus.ullTotalPageFile >> 20;
    case 2: return memoryStatus.ullTotalVirtual >> 20;
    case 3: return memoryStatus.ullAvailPhys >> 20;
    case 4: return memoryStatus.ullAvailPageFile >> 20;
    case 5: return memoryStatus.ullAvailVirtual >> 20;
    default: return 0;
  }
}

bool DebugInfo::UpdateMemoryStatus() {
  std::memset(&memoryStatus, 0, sizeof memoryStatus);
  memoryStatus.dwLength = sizeof memoryStatus;
  HMODULE kernel = GetModuleHandleW(u"kernel32.dll");
  if (kernel == nullptr) return false;
  auto query = reinterpret_cast<GlobalMemoryStatusExProc>(
      reinterpret_cast<void (*)()>(GetProcAddress(kernel, "GlobalMemoryStatusEx")));
  if (query == nullptr) return false;
  query(&memoryStatus);
  return true;
}

const DriveRecord* DebugInfo::FindDrive(WCHAR letter) const {
  const WCHAR wanted = (letter >= u'a' && letter <= u'z') ? WCHAR(letter - u'a' + u'A') : letter;
  for (const auto& drive : drives) {
    WCHAR first = drive->root[0];
    if (first >= u'a' && first <= u'z') first = WCHAR(first - u'a' + u'A');
    if (first == wanted) return drive.get();
  }
  return nullptr;
}

void DebugInfo::EnumerateDrives() {
  const DWORD mask = GetLogicalDrives();
  for (int i = 0; i < 32; ++i) {
    if ((mask & (DWORD(1) << i)) == 0) continue;
    auto drive = std::make_unique<DriveRecord>();
    std::memset(drive.get(), 0, sizeof(DriveRecord));
    WCHAR path[256];
    _snwprintf(path, 256, u"%c:\\", int(u'A' + i));
    drive->root[0] = path[0];
    drive->root[1] = path[1];
    CopyText(drive->typeText, DriveTypeLabel(GetDriveTypeW(path)));
    // A drive without a medium keeps its empty fields.
    DWORD serial = 0, maxComponent = 0, fsFlags = 0;
    GetVolumeInformationW(path, drive->volumeName, 1024, &serial, &maxComponent, &fsFlags,
                          drive->fileSystemName, 1024);
    drive->serialNumber = serial;
    drive->maxComponentLength = maxComponent;
    drive->fileSystemFlags = fsFlags;
    drives.push_back(std::move(drive));
  }
}
