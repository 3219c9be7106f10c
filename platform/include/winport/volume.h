#pragma once
// Logical drives and volumes.
//
// Linux has no drive letters. The rule here: there is exactly one logical
// drive, "C:", and it stands for the file system that holds the current
// directory (the game folder the program runs in), looked at afresh on each
// call. Its type follows the kind of file system (tmpfs and ramfs: a RAM
// disk; NFS, SMB/CIFS, 9P and FUSE network mounts: a remote drive; ISO 9660
// and UDF: a CD-ROM; anything else: fixed). Its volume information:
//   file-system name  the type in the mount table (/proc/self/mountinfo) of
//                     the mount the current directory is on ("ext4",
//                     "tmpfs", "overlay", ...)
//   serial number     the low 32 bits of statvfs's f_fsid
//   max component     statvfs's f_namemax
//   flags             case-sensitive search, case-preserved names, Unicode
//                     names; read-only volume when mounted read-only
//   volume name       empty: Linux file systems carry no label an unprivileged
//                     program can read in general
// Every other letter is absent.
#include "winport/types.h"

#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5
#define DRIVE_RAMDISK 6

#define FILE_CASE_SENSITIVE_SEARCH 0x00000001
#define FILE_CASE_PRESERVED_NAMES 0x00000002
#define FILE_UNICODE_ON_DISK 0x00000004
#define FILE_READ_ONLY_VOLUME 0x00080000

// Bit n set for each drive present ('A' + n): here only bit 2 ("C:").
WINBASEAPI DWORD WINAPI GetLogicalDrives(void);

// The type of the drive of a root path ("C:\", with a backslash or a slash;
// null means the current directory's drive). A root that names no present
// drive, or is not a root, gives DRIVE_NO_ROOT_DIR. Sets no error code.
WINBASEAPI UINT WINAPI GetDriveTypeW(LPCWSTR lpRootPathName);

// Volume information of a root path as above (the trailing separator is
// required). Each output may be null. Fails with ERROR_PATH_NOT_FOUND for a
// drive that is not present, ERROR_INVALID_NAME for a path that is not a
// root, ERROR_BAD_LENGTH when a name does not fit its buffer (sizes in
// characters, terminator included), or the code of the failing system call.
WINBASEAPI BOOL WINAPI GetVolumeInformationW(LPCWSTR lpRootPathName, LPWSTR lpVolumeNameBuffer,
                                             DWORD nVolumeNameSize, LPDWORD lpVolumeSerialNumber,
                                             LPDWORD lpMaximumComponentLength,
                                             LPDWORD lpFileSystemFlags,
                                             LPWSTR lpFileSystemNameBuffer,
                                             DWORD nFileSystemNameSize);
