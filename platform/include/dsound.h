#pragma once
// DirectSound 8 subset: one device (the default output), a primary buffer and
// secondary buffers of PCM, mixed in software to 44100 Hz 16-bit stereo.
//
// What is served:
// - DirectSoundCreate8 (device NULL, DSDEVID_DefaultPlayback or
//   DSDEVID_DefaultVoicePlayback). The device plays through SDL audio; when
//   SDL audio cannot start (no device, or the headless backend) a null
//   device takes its place, consuming samples as the platform clock runs,
//   and the process is told once (debugger output and stderr). The test
//   API's manual device replaces both (winport/test_audio.h).
// - IDirectSound8: SetCooperativeLevel (a window and one of DSSCL_*; a
//   buffer plays only once it was set: DSERR_PRIOLEVELNEEDED before),
//   CreateSoundBuffer, GetCaps, QueryInterface.
// - Primary buffer (DSBCAPS_PRIMARYBUFFER, no size, no format): one per
//   device, SetFormat (any PCM format; needs DSSCL_PRIORITY or higher),
//   GetFormat, SetVolume/GetVolume (master volume), Play/Stop/GetStatus and
//   SetPan/GetPan (kept and read back, no effect on the mix). The mix always goes out at 44100 Hz 16-bit
//   stereo whatever the primary format says.
// - Secondary buffers: PCM (WAVE_FORMAT_PCM, or WAVE_FORMAT_EXTENSIBLE with
//   SubFormat KSDATAFORMAT_SUBTYPE_PCM and a channel mask of 3 or of one
//   speaker; a mask of 3 is also accepted for mono), 8-bit unsigned or 16-bit
//   signed, 1 or 2 channels, 100..200000 Hz; DSBSIZE_MIN..DSBSIZE_MAX bytes,
//   rounded down to whole sample frames. Lock / Unlock (two parts where the
//   region wraps), Play (DSBPLAY_LOOPING), Stop, Get/SetCurrentPosition,
//   GetStatus, Get/SetVolume (DSBCAPS_CTRLVOLUME), Get/SetFrequency
//   (DSBCAPS_CTRLFREQUENCY), Get/SetPan (DSBCAPS_CTRLPAN), GetFormat,
//   GetCaps, Restore, QueryInterface for IDirectSoundBuffer8 and (with
//   DSBCAPS_CTRLPOSITIONNOTIFY) IDirectSoundNotify / IDirectSoundNotify8.
//   A buffer without a control flag answers DSERR_CONTROLUNAVAIL.
// - Notifications: SetNotificationPositions (while the buffer is stopped);
//   an event is set each time the play cursor reaches its offset, on every
//   lap of a looping buffer; DSBPN_OFFSETSTOP events are set by Stop and
//   when a one-shot buffer plays out. The buffer keeps its own reference to
//   each event, so closing an event early is harmless.
// - Cursors: the play cursor is the byte offset of the next sample frame to
//   be mixed; the write cursor runs 10 ms (at the buffer's rate) ahead of it
//   while playing and equals it while stopped. A one-shot buffer that played
//   to its end stops with both cursors at 0.
// - Lost buffers: the test API can mark every secondary buffer lost
//   (WinportTestAudioLoseBuffers): they stop, GetStatus has
//   DSBSTATUS_BUFFERLOST, Lock and Play answer DSERR_BUFFERLOST until Restore.
// - Releasing the device while buffers live keeps it until the last buffer
//   is released. Releasing a buffer (any thread, also while it plays) never
//   waits for more than one mix step of the output.
//
// Sizes: DSBUFFERDESC is 36 bytes on 32-bit Windows; here, with 64-bit
// pointers, dwSize must be sizeof(DSBUFFERDESC) (or sizeof(DSBUFFERDESC1)).
//
// Failure injection (test API, WinportTestFailNext): "DirectSoundCreate8"
// (DSERR_NODRIVER), "IDirectSound8::CreateSoundBuffer" (DSERR_OUTOFMEMORY),
// "IDirectSoundNotify::SetNotificationPositions" (DSERR_OUTOFMEMORY),
// "IDirectSoundBuffer::Lock" (DSERR_INVALIDCALL),
// "IDirectSoundBuffer::Unlock" (DSERR_INVALIDCALL),
// "SDL_OpenAudioDevice" (the SDL output fails: the null device is used).
#include "windows.h"
#include "mmsystem.h"
#include "mmreg.h"

// ---- Results ----
#define _FACDS 0x878
#define MAKE_DSHRESULT(code) ((HRESULT)(DWORD)(0x80000000u | (_FACDS << 16) | (code)))
#define DS_OK S_OK
#define DS_NO_VIRTUALIZATION ((HRESULT)0x0878000A)
#define DSERR_ALLOCATED MAKE_DSHRESULT(10)
#define DSERR_CONTROLUNAVAIL MAKE_DSHRESULT(30)
#define DSERR_INVALIDPARAM E_INVALIDARG
#define DSERR_INVALIDCALL MAKE_DSHRESULT(50)
#define DSERR_GENERIC E_FAIL
#define DSERR_PRIOLEVELNEEDED MAKE_DSHRESULT(70)
#define DSERR_OUTOFMEMORY E_OUTOFMEMORY
#define DSERR_BADFORMAT MAKE_DSHRESULT(100)
#define DSERR_UNSUPPORTED E_NOTIMPL
#define DSERR_NODRIVER MAKE_DSHRESULT(120)
#define DSERR_ALREADYINITIALIZED MAKE_DSHRESULT(130)
#define DSERR_NOAGGREGATION ((HRESULT)(DWORD)0x80040110)
#define DSERR_BUFFERLOST MAKE_DSHRESULT(150)
#define DSERR_OTHERAPPHASPRIO MAKE_DSHRESULT(160)
#define DSERR_UNINITIALIZED MAKE_DSHRESULT(170)
#define DSERR_NOINTERFACE E_NOINTERFACE
#define DSERR_ACCESSDENIED ((HRESULT)(DWORD)0x80070005)
#define DSERR_BUFFERTOOSMALL MAKE_DSHRESULT(180)
#define DSERR_DS8_REQUIRED MAKE_DSHRESULT(190)
#define DSERR_SENDLOOP MAKE_DSHRESULT(200)
#define DSERR_BADSENDBUFFERGUID MAKE_DSHRESULT(210)
#define DSERR_FXUNAVAILABLE MAKE_DSHRESULT(220)
#define DSERR_OBJECTNOTFOUND MAKE_DSHRESULT(4449)

// ---- Cooperative levels ----
#define DSSCL_NORMAL 0x00000001
#define DSSCL_PRIORITY 0x00000002
#define DSSCL_EXCLUSIVE 0x00000003
#define DSSCL_WRITEPRIMARY 0x00000004

// ---- Buffer capabilities ----
#define DSBCAPS_PRIMARYBUFFER 0x00000001
#define DSBCAPS_STATIC 0x00000002
#define DSBCAPS_LOCHARDWARE 0x00000004
#define DSBCAPS_LOCSOFTWARE 0x00000008
#define DSBCAPS_CTRL3D 0x00000010
#define DSBCAPS_CTRLFREQUENCY 0x00000020
#define DSBCAPS_CTRLPAN 0x00000040
#define DSBCAPS_CTRLVOLUME 0x00000080
#define DSBCAPS_CTRLPOSITIONNOTIFY 0x00000100
#define DSBCAPS_CTRLFX 0x00000200
#define DSBCAPS_STICKYFOCUS 0x00004000
#define DSBCAPS_GLOBALFOCUS 0x00008000
#define DSBCAPS_GETCURRENTPOSITION2 0x00010000
#define DSBCAPS_MUTE3DATMAXDISTANCE 0x00020000
#define DSBCAPS_LOCDEFER 0x00040000
#define DSBCAPS_TRUEPLAYPOSITION 0x00080000

#define DSBPLAY_LOOPING 0x00000001

#define DSBSTATUS_PLAYING 0x00000001
#define DSBSTATUS_BUFFERLOST 0x00000002
#define DSBSTATUS_LOOPING 0x00000004
#define DSBSTATUS_LOCHARDWARE 0x00000008
#define DSBSTATUS_LOCSOFTWARE 0x00000010
#define DSBSTATUS_TERMINATED 0x00000020

#define DSBLOCK_FROMWRITECURSOR 0x00000001
#define DSBLOCK_ENTIREBUFFER 0x00000002

#define DSBFREQUENCY_ORIGINAL 0
#define DSBFREQUENCY_MIN 100
#define DSBFREQUENCY_MAX 200000
#define DSBPAN_LEFT -10000
#define DSBPAN_CENTER 0
#define DSBPAN_RIGHT 10000
#define DSBVOLUME_MIN -10000
#define DSBVOLUME_MAX 0
#define DSBSIZE_MIN 4
#define DSBSIZE_MAX 0x0FFFFFFF
#define DSBPN_OFFSETSTOP 0xFFFFFFFF
#define DSBNOTIFICATIONS_MAX 100000UL

// ---- Device capabilities ----
#define DSCAPS_PRIMARYMONO 0x00000001
#define DSCAPS_PRIMARYSTEREO 0x00000002
#define DSCAPS_PRIMARY8BIT 0x00000004
#define DSCAPS_PRIMARY16BIT 0x00000008
#define DSCAPS_CONTINUOUSRATE 0x00000010
#define DSCAPS_EMULDRIVER 0x00000020
#define DSCAPS_CERTIFIED 0x00000040
#define DSCAPS_SECONDARYMONO 0x00000100
#define DSCAPS_SECONDARYSTEREO 0x00000200
#define DSCAPS_SECONDARY8BIT 0x00000400
#define DSCAPS_SECONDARY16BIT 0x00000800

typedef struct _DSCAPS {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwMinSecondarySampleRate;
  DWORD dwMaxSecondarySampleRate;
  DWORD dwPrimaryBuffers;
  DWORD dwMaxHwMixingAllBuffers;
  DWORD dwMaxHwMixingStaticBuffers;
  DWORD dwMaxHwMixingStreamingBuffers;
  DWORD dwFreeHwMixingAllBuffers;
  DWORD dwFreeHwMixingStaticBuffers;
  DWORD dwFreeHwMixingStreamingBuffers;
  DWORD dwMaxHw3DAllBuffers;
  DWORD dwMaxHw3DStaticBuffers;
  DWORD dwMaxHw3DStreamingBuffers;
  DWORD dwFreeHw3DAllBuffers;
  DWORD dwFreeHw3DStaticBuffers;
  DWORD dwFreeHw3DStreamingBuffers;
  DWORD dwTotalHwMemBytes;
  DWORD dwFreeHwMemBytes;
  DWORD dwMaxContigFreeHwMemBytes;
  DWORD dwUnlockTransferRateHwBuffers;
  DWORD dwPlayCpuOverheadSwBuffers;
  DWORD dwReserved1;
  DWORD dwReserved2;
} DSCAPS, *LPDSCAPS;
typedef const DSCAPS* LPCDSCAPS;

typedef struct _DSBCAPS {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwBufferBytes;
  DWORD dwUnlockTransferRate;
  DWORD dwPlayCpuOverhead;
} DSBCAPS, *LPDSBCAPS;
typedef const DSBCAPS* LPCDSBCAPS;

typedef struct _DSBUFFERDESC {
  DWORD dwSize;          // sizeof(DSBUFFERDESC)
  DWORD dwFlags;         // DSBCAPS_*
  DWORD dwBufferBytes;   // 0 for the primary buffer
  DWORD dwReserved;
  LPWAVEFORMATEX lpwfxFormat;  // NULL for the primary buffer
  GUID guid3DAlgorithm;
} DSBUFFERDESC, *LPDSBUFFERDESC;
typedef const DSBUFFERDESC* LPCDSBUFFERDESC;

// The DirectSound 7 form, without guid3DAlgorithm.
typedef struct _DSBUFFERDESC1 {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwBufferBytes;
  DWORD dwReserved;
  LPWAVEFORMATEX lpwfxFormat;
} DSBUFFERDESC1, *LPDSBUFFERDESC1;

typedef struct _DSBPOSITIONNOTIFY {
  DWORD dwOffset;        // byte offset in the buffer, or DSBPN_OFFSETSTOP
  HANDLE hEventNotify;
} DSBPOSITIONNOTIFY, *LPDSBPOSITIONNOTIFY;
typedef const DSBPOSITIONNOTIFY* LPCDSBPOSITIONNOTIFY;

typedef const GUID* LPCGUID;
typedef GUID* LPGUID;

// ---- Interface ids ----
// {279AFA83-4981-11CE-A521-0020AF0BE560}
inline constexpr IID IID_IDirectSound = {0x279AFA83, 0x4981, 0x11CE,
                                         {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
// {C50A7E93-F395-4834-9EF6-7FA99DE50966}
inline constexpr IID IID_IDirectSound8 = {0xC50A7E93, 0xF395, 0x4834,
                                          {0x9E, 0xF6, 0x7F, 0xA9, 0x9D, 0xE5, 0x09, 0x66}};
// {279AFA85-4981-11CE-A521-0020AF0BE560}
inline constexpr IID IID_IDirectSoundBuffer = {0x279AFA85, 0x4981, 0x11CE,
                                               {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
// {6825A449-7524-4D82-920F-50E36AB3AB1E}
inline constexpr IID IID_IDirectSoundBuffer8 = {0x6825A449, 0x7524, 0x4D82,
                                                {0x92, 0x0F, 0x50, 0xE3, 0x6A, 0xB3, 0xAB, 0x1E}};
// {B0210783-89CD-11D0-AF08-00A0C925CD16}
inline constexpr IID IID_IDirectSoundNotify = {0xB0210783, 0x89CD, 0x11D0,
                                               {0xAF, 0x08, 0x00, 0xA0, 0xC9, 0x25, 0xCD, 0x16}};
#define IID_IDirectSoundNotify8 IID_IDirectSoundNotify
// {DEF00000-9C6D-47ED-AAF1-4DDA8F2B5C03}
inline constexpr GUID DSDEVID_DefaultPlayback = {0xDEF00000, 0x9C6D, 0x47ED,
                                                 {0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03}};
// {DEF00002-9C6D-47ED-AAF1-4DDA8F2B5C03}
inline constexpr GUID DSDEVID_DefaultVoicePlayback = {0xDEF00002, 0x9C6D, 0x47ED,
                                                      {0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03}};
inline constexpr GUID DS3DALG_DEFAULT = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// ---- Interfaces ----
struct IDirectSoundBuffer;
struct IDirectSoundBuffer8;
struct IDirectSound8;
struct IDirectSoundNotify;
typedef IDirectSoundBuffer* LPDIRECTSOUNDBUFFER;
typedef IDirectSoundBuffer8* LPDIRECTSOUNDBUFFER8;
typedef IDirectSound8* LPDIRECTSOUND8;
typedef IDirectSoundNotify* LPDIRECTSOUNDNOTIFY;
typedef IDirectSoundNotify IDirectSoundNotify8;
typedef IDirectSoundNotify8* LPDIRECTSOUNDNOTIFY8;

struct IDirectSoundBuffer : IUnknown {
  STDMETHOD(GetCaps)(LPDSBCAPS pDSBufferCaps) PURE;
  // Either pointer may be NULL.
  STDMETHOD(GetCurrentPosition)(LPDWORD pdwCurrentPlayCursor, LPDWORD pdwCurrentWriteCursor) PURE;
  // Copies at most dwSizeAllocated bytes of the format (18 + cbSize); with
  // pwfxFormat NULL only *pdwSizeWritten (the full size) is given.
  STDMETHOD(GetFormat)(LPWAVEFORMATEX pwfxFormat, DWORD dwSizeAllocated, LPDWORD pdwSizeWritten) PURE;
  STDMETHOD(GetVolume)(LPLONG plVolume) PURE;
  STDMETHOD(GetPan)(LPLONG plPan) PURE;
  STDMETHOD(GetFrequency)(LPDWORD pdwFrequency) PURE;
  STDMETHOD(GetStatus)(LPDWORD pdwStatus) PURE;
  // Always DSERR_ALREADYINITIALIZED: buffers come from CreateSoundBuffer.
  STDMETHOD(Initialize)(LPDIRECTSOUND8 pDirectSound, LPCDSBUFFERDESC pcDSBufferDesc) PURE;
  STDMETHOD(Lock)(DWORD dwOffset, DWORD dwBytes, LPVOID* ppvAudioPtr1, LPDWORD pdwAudioBytes1,
                  LPVOID* ppvAudioPtr2, LPDWORD pdwAudioBytes2, DWORD dwFlags) PURE;
  // dwReserved1 and dwPriority must be 0.
  STDMETHOD(Play)(DWORD dwReserved1, DWORD dwPriority, DWORD dwFlags) PURE;
  STDMETHOD(SetCurrentPosition)(DWORD dwNewPosition) PURE;
  STDMETHOD(SetFormat)(LPCWAVEFORMATEX pcfxFormat) PURE;
  STDMETHOD(SetVolume)(LONG lVolume) PURE;
  STDMETHOD(SetPan)(LONG lPan) PURE;
  STDMETHOD(SetFrequency)(DWORD dwFrequency) PURE;
  STDMETHOD(Stop)() PURE;
  STDMETHOD(Unlock)(LPVOID pvAudioPtr1, DWORD dwAudioBytes1, LPVOID pvAudioPtr2, DWORD dwAudioBytes2) PURE;
  STDMETHOD(Restore)() PURE;

 protected:
  ~IDirectSoundBuffer() = default;
};

struct IDirectSoundBuffer8 : IDirectSoundBuffer {
  // Effects are not served: DSERR_CONTROLUNAVAIL (DSERR_INVALIDPARAM when
  // dwEffectsCount is not 0 and an array is missing).
  STDMETHOD(SetFX)(DWORD dwEffectsCount, void* pDSFXDesc, LPDWORD pdwResultCodes) PURE;
  STDMETHOD(AcquireResources)(DWORD dwFlags, DWORD dwEffectsCount, LPDWORD pdwResultCodes) PURE;
  STDMETHOD(GetObjectInPath)(REFGUID rguidObject, DWORD dwIndex, REFGUID rguidInterface, LPVOID* ppObject) PURE;

 protected:
  ~IDirectSoundBuffer8() = default;
};

struct IDirectSoundNotify : IUnknown {
  // Replaces the buffer's positions (0 positions removes them). Offsets must
  // be below the buffer size or DSBPN_OFFSETSTOP; DSERR_INVALIDCALL while the
  // buffer plays; each event must be an open event handle.
  STDMETHOD(SetNotificationPositions)(DWORD dwPositionNotifies, LPCDSBPOSITIONNOTIFY pcPositionNotifies) PURE;

 protected:
  ~IDirectSoundNotify() = default;
};

struct IDirectSound8 : IUnknown {
  STDMETHOD(CreateSoundBuffer)(LPCDSBUFFERDESC pcDSBufferDesc, LPDIRECTSOUNDBUFFER* ppDSBuffer,
                               IUnknown* pUnkOuter) PURE;
  STDMETHOD(GetCaps)(LPDSCAPS pDSCaps) PURE;
  // Not served: DSERR_UNSUPPORTED.
  STDMETHOD(DuplicateSoundBuffer)(LPDIRECTSOUNDBUFFER pDSBufferOriginal, LPDIRECTSOUNDBUFFER* ppDSBufferDuplicate) PURE;
  STDMETHOD(SetCooperativeLevel)(HWND hwnd, DWORD dwLevel) PURE;
  STDMETHOD(Compact)() PURE;
  STDMETHOD(GetSpeakerConfig)(LPDWORD pdwSpeakerConfig) PURE;
  STDMETHOD(SetSpeakerConfig)(DWORD dwSpeakerConfig) PURE;
  // Always DSERR_ALREADYINITIALIZED: devices come from DirectSoundCreate8.
  STDMETHOD(Initialize)(LPCGUID pcGuidDevice) PURE;
  STDMETHOD(VerifyCertification)(LPDWORD pdwCertified) PURE;

 protected:
  ~IDirectSound8() = default;
};

#define DSSPEAKER_STEREO 0x00000004
#define DSSPEAKER_GEOMETRY_WIDE 0x00000014
#define DSSPEAKER_COMBINED(c, g) ((DWORD)(((BYTE)(c)) | ((DWORD)((BYTE)(g))) << 16))
#define DS_CERTIFIED 0x00000000
#define DS_UNCERTIFIED 0x00000001

// Creates the device. pcGuidDevice: NULL or a default playback id, anything
// else DSERR_NODRIVER; pUnkOuter must be NULL (DSERR_NOAGGREGATION).
WINBASEAPI HRESULT WINAPI DirectSoundCreate8(LPCGUID pcGuidDevice, LPDIRECTSOUND8* ppDS8, IUnknown* pUnkOuter);
