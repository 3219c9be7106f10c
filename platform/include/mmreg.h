#pragma once
// Registered wave formats: the format tags and the extended format records
// that DirectSound and the audio compression manager accept.
#include "winport/types.h"
#include "winport/waveformat.h"

#define WAVE_FORMAT_UNKNOWN 0x0000
#define WAVE_FORMAT_ADPCM 0x0002        // Microsoft ADPCM (ADPCMWAVEFORMAT)
#define WAVE_FORMAT_IEEE_FLOAT 0x0003
#define WAVE_FORMAT_ALAW 0x0006         // G.711 A-law
#define WAVE_FORMAT_MULAW 0x0007        // G.711 mu-law
#define WAVE_FORMAT_IMA_ADPCM 0x0011    // IMA ADPCM (IMAADPCMWAVEFORMAT)
#define WAVE_FORMAT_DVI_ADPCM WAVE_FORMAT_IMA_ADPCM
#define WAVE_FORMAT_MPEG 0x0050
#define WAVE_FORMAT_MPEGLAYER3 0x0055   // MPEG-1/2/2.5 Layer III (MPEGLAYER3WAVEFORMAT)
#define WAVE_FORMAT_EXTENSIBLE 0xFFFE   // WAVEFORMATEXTENSIBLE

// Speaker positions of WAVEFORMATEXTENSIBLE.dwChannelMask.
#define SPEAKER_FRONT_LEFT 0x1
#define SPEAKER_FRONT_RIGHT 0x2
#define SPEAKER_FRONT_CENTER 0x4
#define KSAUDIO_SPEAKER_MONO SPEAKER_FRONT_CENTER
#define KSAUDIO_SPEAKER_STEREO (SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT)

#pragma pack(push, 1)
typedef struct {
  WAVEFORMATEX Format;  // wFormatTag WAVE_FORMAT_EXTENSIBLE, cbSize 22
  union {
    WORD wValidBitsPerSample;
    WORD wSamplesPerBlock;
    WORD wReserved;
  } Samples;
  DWORD dwChannelMask;  // SPEAKER_* bits
  GUID SubFormat;       // KSDATAFORMAT_SUBTYPE_PCM for PCM
} WAVEFORMATEXTENSIBLE, *PWAVEFORMATEXTENSIBLE, *LPWAVEFORMATEXTENSIBLE;

// MPEG audio Layer III (cbSize MPEGLAYER3_WFX_EXTRA_BYTES).
#define MPEGLAYER3_WFX_EXTRA_BYTES 12
#define MPEGLAYER3_ID_UNKNOWN 0
#define MPEGLAYER3_ID_MPEG 1
#define MPEGLAYER3_ID_CONSTANTFRAMESIZE 2
#define MPEGLAYER3_FLAG_PADDING_ISO 0x00000000
#define MPEGLAYER3_FLAG_PADDING_ON 0x00000001
#define MPEGLAYER3_FLAG_PADDING_OFF 0x00000002
typedef struct mpeglayer3waveformat_tag {
  WAVEFORMATEX wfx;
  WORD wID;
  DWORD fdwFlags;
  WORD nBlockSize;       // bytes of one frame
  WORD nFramesPerBlock;
  WORD nCodecDelay;
} MPEGLAYER3WAVEFORMAT, *PMPEGLAYER3WAVEFORMAT, *LPMPEGLAYER3WAVEFORMAT;

// IMA ADPCM (cbSize 2): 4 bits per sample, blocks of nBlockAlign bytes.
typedef struct ima_adpcmwaveformat_tag {
  WAVEFORMATEX wfx;
  WORD wSamplesPerBlock;
} IMAADPCMWAVEFORMAT, *PIMAADPCMWAVEFORMAT, *LPIMAADPCMWAVEFORMAT;

// Microsoft ADPCM (cbSize 4 + 4 * wNumCoef; the standard table has 7 pairs).
typedef struct adpcmcoef_tag {
  SHORT iCoef1;
  SHORT iCoef2;
} ADPCMCOEFSET, *PADPCMCOEFSET, *LPADPCMCOEFSET;
typedef struct adpcmwaveformat_tag {
  WAVEFORMATEX wfx;
  WORD wSamplesPerBlock;
  WORD wNumCoef;
  ADPCMCOEFSET aCoef[1];  // wNumCoef entries
} ADPCMWAVEFORMAT, *PADPCMWAVEFORMAT, *LPADPCMWAVEFORMAT;

// A filter of the compression manager (no filters are served).
typedef struct wavefilter_tag {
  DWORD cbStruct;
  DWORD dwFilterTag;
  DWORD fdwFilter;
  DWORD dwReserved[5];
} WAVEFILTER, *PWAVEFILTER, *LPWAVEFILTER;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40, "WAVEFORMATEXTENSIBLE is 40 bytes");
static_assert(sizeof(MPEGLAYER3WAVEFORMAT) == 30, "MPEGLAYER3WAVEFORMAT is 30 bytes");
static_assert(sizeof(IMAADPCMWAVEFORMAT) == 20, "IMAADPCMWAVEFORMAT is 20 bytes");
static_assert(sizeof(ADPCMWAVEFORMAT) == 26, "ADPCMWAVEFORMAT with one pair is 26 bytes");

// {00000001-0000-0010-8000-00AA00389B71}
inline constexpr GUID KSDATAFORMAT_SUBTYPE_PCM = {0x00000001, 0x0000, 0x0010,
                                                  {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
#endif
