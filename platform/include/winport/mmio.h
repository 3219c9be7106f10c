#pragma once
// Multimedia file I/O (mmio) on memory: RIFF chunk walking over a buffer the
// caller owns.
//
// Subset served: mmioOpenW with an MMIOINFO whose fccIOProc is FOURCC_MEM
// (pchBuffer / cchBuffer name the caller's bytes, which must outlive the
// handle), opened for reading (MMIO_READ); mmioRead, mmioSeek, mmioDescend
// (plain, MMIO_FINDCHUNK, MMIO_FINDRIFF, MMIO_FINDLIST), mmioAscend,
// mmioClose. Files on disk (a file name instead of FOURCC_MEM), writing and
// custom I/O procedures are not served: mmioOpenW returns NULL with
// wErrorRet MMIOERR_CANNOTOPEN (MMSYSERR_INVALPARAM for a memory file
// without bytes or with a negative size).
//
// Sizes read from the data are never trusted: mmioRead stops at the end of
// the buffer, a search never leaves its parent chunk (nor the buffer), and
// offsets are computed without overflow. A chunk's cksize is reported as the
// data says (it may claim more bytes than the buffer holds; the caller
// clamps it). A chunk header cut short by the end of its parent or of the
// buffer is not found (MMIOERR_CHUNKNOTFOUND).
#include "winport/waveformat.h"

WINPORT_DECLARE_HANDLE(HMMIO);
typedef char* HPSTR;
typedef LRESULT(CALLBACK* LPMMIOPROC)(LPSTR lpmmioinfo, UINT uMsg, LPARAM lParam1, LPARAM lParam2);

#define FOURCC_RIFF mmioFOURCC('R', 'I', 'F', 'F')
#define FOURCC_LIST mmioFOURCC('L', 'I', 'S', 'T')
#define FOURCC_DOS mmioFOURCC('D', 'O', 'S', ' ')
#define FOURCC_MEM mmioFOURCC('M', 'E', 'M', ' ')

// Open flags.
#define MMIO_READ 0x00000000
#define MMIO_WRITE 0x00000001
#define MMIO_READWRITE 0x00000002
#define MMIO_ALLOCBUF 0x00010000
// Descend / ascend flags.
#define MMIO_FINDCHUNK 0x0010
#define MMIO_FINDRIFF 0x0020
#define MMIO_FINDLIST 0x0040
#define MMIO_DIRTY 0x10000000

// Results.
#define MMIOERR_BASE 256
#define MMIOERR_FILENOTFOUND (MMIOERR_BASE + 1)
#define MMIOERR_OUTOFMEMORY (MMIOERR_BASE + 2)
#define MMIOERR_CANNOTOPEN (MMIOERR_BASE + 3)
#define MMIOERR_CANNOTCLOSE (MMIOERR_BASE + 4)
#define MMIOERR_CANNOTREAD (MMIOERR_BASE + 5)
#define MMIOERR_CANNOTWRITE (MMIOERR_BASE + 6)
#define MMIOERR_CANNOTSEEK (MMIOERR_BASE + 7)
#define MMIOERR_CANNOTEXPAND (MMIOERR_BASE + 8)
#define MMIOERR_CHUNKNOTFOUND (MMIOERR_BASE + 9)
#define MMIOERR_UNBUFFERED (MMIOERR_BASE + 10)

#ifndef SEEK_SET
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2
#endif

typedef struct _MMIOINFO {
  DWORD dwFlags;
  FOURCC fccIOProc;   // FOURCC_MEM: a memory file over pchBuffer
  LPMMIOPROC pIOProc; // not used
  UINT wErrorRet;     // why mmioOpenW failed
  HANDLE htask;
  LONG cchBuffer;     // bytes at pchBuffer
  HPSTR pchBuffer;
  HPSTR pchNext;
  HPSTR pchEndRead;
  HPSTR pchEndWrite;
  LONG lBufOffset;
  LONG lDiskOffset;
  DWORD adwInfo[3];
  DWORD dwReserved1;
  DWORD dwReserved2;
  HMMIO hmmio;
} MMIOINFO, *PMMIOINFO, *LPMMIOINFO;
typedef const MMIOINFO* LPCMMIOINFO;

typedef struct _MMCKINFO {
  FOURCC ckid;         // chunk id
  DWORD cksize;        // size of the chunk's data, as the data says
  FOURCC fccType;      // form type of a RIFF or LIST chunk
  DWORD dwDataOffset;  // offset of the chunk's data (of the form type for RIFF / LIST)
  DWORD dwFlags;
} MMCKINFO, *PMMCKINFO, *LPMMCKINFO;
typedef const MMCKINFO* LPCMMCKINFO;

// Returns NULL on failure; the reason is in lpmmioinfo->wErrorRet.
WINBASEAPI HMMIO WINAPI mmioOpenW(LPWSTR pszFileName, LPMMIOINFO pmmioinfo, DWORD fdwOpen);
WINBASEAPI MMRESULT WINAPI mmioClose(HMMIO hmmio, UINT fuClose);
// Bytes read (0 at the end), -1 for a bad handle or a negative count.
WINBASEAPI LONG WINAPI mmioRead(HMMIO hmmio, HPSTR pch, LONG cch);
// The new offset; -1 (position unchanged) for a bad handle or origin, or a
// position before the start or past the end of the buffer.
WINBASEAPI LONG WINAPI mmioSeek(HMMIO hmmio, LONG lOffset, int iOrigin);
// Reads the chunk header at the current position (flags 0) or searches for
// the chunk from the current position to the end of pmmckiParent (or of
// the buffer); leaves the position at the chunk's data (after the form type
// for RIFF and LIST). MMIOERR_CHUNKNOTFOUND when there is none.
WINBASEAPI MMRESULT WINAPI mmioDescend(HMMIO hmmio, LPMMCKINFO pmmcki, const MMCKINFO* pmmckiParent, UINT fuDescend);
// Moves past the end of the chunk (and its pad byte when cksize is odd);
// MMIOERR_CANNOTSEEK when that is past the end of the buffer.
WINBASEAPI MMRESULT WINAPI mmioAscend(HMMIO hmmio, LPMMCKINFO pmmcki, UINT fuAscend);
