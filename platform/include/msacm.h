#pragma once
// Audio compression manager subset: decoders from compressed wave formats to
// 16-bit PCM of the same rate and channel count.
//
// Source formats served (wFormatTag; mono or stereo):
//   WAVE_FORMAT_MPEGLAYER3 (MPEG-1, MPEG-2 and MPEG 2.5 Layer III, on
//     libmpg123; nAvgBytesPerSec must not be 0),
//   WAVE_FORMAT_IMA_ADPCM (4 bits, wSamplesPerBlock in the extra data),
//   WAVE_FORMAT_ADPCM (Microsoft ADPCM, coefficient table in the extra data),
//   WAVE_FORMAT_ALAW and WAVE_FORMAT_MULAW (G.711, 8 bits).
// The destination is always WAVE_FORMAT_PCM, 16 bits, same channels and
// rate. Every other pair is ACMERR_NOTPOSSIBLE.
//
// Of a source format's extra data (cbSize bytes after the 18-byte record)
// only the start is read: IMA ADPCM its wSamplesPerBlock (2 bytes), Microsoft
// ADPCM its wSamplesPerBlock and wNumCoef (4 bytes; wNumCoef must be 7 and
// cbSize at least 32: the standard coefficient table is used, as by the
// format's own codec, and the file's copy of it is not read), MPEG Layer III
// and G.711 none. So a copy of a format cut to its first 30 bytes serves.
//
// Streams (all conversions are synchronous; no driver, filter or callback):
// - acmStreamSize: ACM_STREAMSIZEF_SOURCE gives the PCM bytes that whole
//   source blocks (frames for MPEG, at nAvgBytesPerSec) decode to;
//   ACM_STREAMSIZEF_DESTINATION the source bytes needed for that much PCM.
//   ACMERR_NOTPOSSIBLE when the result would be 0.
// - acmStreamConvert: decodes from pbSrc (cbSrcLength bytes) into pbDst
//   (never more than cbDstLength bytes) and reports cbSrcLengthUsed and
//   cbDstLengthUsed. ADPCM and G.711 consume whole blocks only (with
//   ACM_STREAMCONVERTF_BLOCKALIGN or without), and only as many as fit the
//   destination; the caller gives the rest again. MPEG consumes what it
//   needs to fill the destination; a decoded frame that does not fit is kept
//   inside the stream and delivered first by the next convert (a convert
//   with no source bytes drains it). Bytes that are not MPEG frames are
//   skipped (the decoder finds the next frame header). Corrupt data never
//   fails the call: it decodes to what the decoder recovers.
// - The header (ACMSTREAMHEADER, cbStruct = sizeof(ACMSTREAMHEADER): 84 bytes
//   on 32-bit Windows, larger here with 64-bit pointers) must be prepared
//   for the stream before a convert and unprepared before it is changed or
//   freed; pbSrc, cbSrcLength, pbDst and cbDstLength may not change between
//   prepare and unprepare except that cbSrcLength and cbDstLength may shrink.
//
// Failure injection (test API, WinportTestFailNext): "acmStreamOpen"
// (MMSYSERR_NOMEM), "acmStreamConvert" (MMSYSERR_ERROR).
#include "winport/types.h"
#include "winport/waveformat.h"
#include "mmreg.h"

WINPORT_DECLARE_HANDLE(HACMDRIVERID);
WINPORT_DECLARE_HANDLE(HACMDRIVER);
WINPORT_DECLARE_HANDLE(HACMSTREAM);
typedef HACMDRIVER* LPHACMDRIVER;
typedef HACMSTREAM* LPHACMSTREAM;

#define ACMERR_BASE 512
#define ACMERR_NOTPOSSIBLE (ACMERR_BASE + 0)
#define ACMERR_BUSY (ACMERR_BASE + 1)
#define ACMERR_UNPREPARED (ACMERR_BASE + 2)
#define ACMERR_CANCELED (ACMERR_BASE + 3)

// acmFormatSuggest: which fields of the destination the caller fixed.
#define ACM_FORMATSUGGESTF_WFORMATTAG 0x00010000L
#define ACM_FORMATSUGGESTF_NCHANNELS 0x00020000L
#define ACM_FORMATSUGGESTF_NSAMPLESPERSEC 0x00040000L
#define ACM_FORMATSUGGESTF_WBITSPERSAMPLE 0x00080000L
#define ACM_FORMATSUGGESTF_TYPEMASK 0x00FF0000L

// acmStreamOpen.
#define ACM_STREAMOPENF_QUERY 0x00000001
#define ACM_STREAMOPENF_ASYNC 0x00000002
#define ACM_STREAMOPENF_NONREALTIME 0x00000004

// acmStreamSize.
#define ACM_STREAMSIZEF_SOURCE 0x00000000L
#define ACM_STREAMSIZEF_DESTINATION 0x00000001L
#define ACM_STREAMSIZEF_QUERYMASK 0x0000000FL

// acmStreamConvert.
#define ACM_STREAMCONVERTF_BLOCKALIGN 0x00000004
#define ACM_STREAMCONVERTF_START 0x00000010
#define ACM_STREAMCONVERTF_END 0x00000020

// ACMSTREAMHEADER.fdwStatus.
#define ACMSTREAMHEADER_STATUSF_DONE 0x00010000L
#define ACMSTREAMHEADER_STATUSF_PREPARED 0x00020000L
#define ACMSTREAMHEADER_STATUSF_INQUEUE 0x00100000L

typedef struct tACMSTREAMHEADER {
  DWORD cbStruct;
  DWORD fdwStatus;
  DWORD_PTR dwUser;
  LPBYTE pbSrc;
  DWORD cbSrcLength;
  DWORD cbSrcLengthUsed;
  DWORD_PTR dwSrcUser;
  LPBYTE pbDst;
  DWORD cbDstLength;
  DWORD cbDstLengthUsed;
  DWORD_PTR dwDstUser;
  DWORD dwReservedDriver[15];  // as Windows keeps on 64-bit
} ACMSTREAMHEADER, *PACMSTREAMHEADER, *LPACMSTREAMHEADER;

// Fills pwfxDst (cbwfxDst >= 18 bytes) with the PCM format the source
// decodes to; the fields named by the flags must already hold what the
// caller wants (only WAVE_FORMAT_PCM, the source's channels and rate and 16
// bits can be had). had must be NULL.
WINBASEAPI MMRESULT WINAPI acmFormatSuggest(HACMDRIVER had, LPWAVEFORMATEX pwfxSrc, LPWAVEFORMATEX pwfxDst,
                                            DWORD cbwfxDst, DWORD fdwSuggest);
// Opens a conversion (ACM_STREAMOPENF_QUERY only asks; phas may then be
// NULL). ASYNC, a driver, a filter or a callback is MMSYSERR_INVALFLAG /
// MMSYSERR_INVALPARAM.
WINBASEAPI MMRESULT WINAPI acmStreamOpen(LPHACMSTREAM phas, HACMDRIVER had, LPWAVEFORMATEX pwfxSrc,
                                         LPWAVEFORMATEX pwfxDst, LPWAVEFILTER pwfltr, DWORD_PTR dwCallback,
                                         DWORD_PTR dwInstance, DWORD fdwOpen);
// ACMERR_BUSY while a header is still prepared.
WINBASEAPI MMRESULT WINAPI acmStreamClose(HACMSTREAM has, DWORD fdwClose);
WINBASEAPI MMRESULT WINAPI acmStreamSize(HACMSTREAM has, DWORD cbInput, LPDWORD pdwOutputBytes, DWORD fdwSize);
WINBASEAPI MMRESULT WINAPI acmStreamPrepareHeader(HACMSTREAM has, LPACMSTREAMHEADER pash, DWORD fdwPrepare);
WINBASEAPI MMRESULT WINAPI acmStreamUnprepareHeader(HACMSTREAM has, LPACMSTREAMHEADER pash, DWORD fdwUnprepare);
WINBASEAPI MMRESULT WINAPI acmStreamConvert(HACMSTREAM has, LPACMSTREAMHEADER pash, DWORD fdwConvert);
// Starts a conversion afresh (decoder state and kept PCM dropped).
WINBASEAPI MMRESULT WINAPI acmStreamReset(HACMSTREAM has, DWORD fdwReset);
