// The audio compression manager's functions: format suggestion, conversion
// streams and their headers. The decoders are in the files beside this one.
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "acm/codec.h"
#include "win32/internal.h"

namespace winport::acm {
namespace {

struct Stream {
  std::mutex lock;
  std::unique_ptr<Decoder> decoder;
  int prepared = 0;  // headers prepared and not yet unprepared
};

std::mutex g_lock;
std::map<HACMSTREAM, std::shared_ptr<Stream>> g_streams;
uintptr_t g_nextId = 0x5100;

std::shared_ptr<Stream> Find(HACMSTREAM h) {
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = g_streams.find(h);
  return it == g_streams.end() ? nullptr : it->second;
}

std::unique_ptr<Decoder> MakeDecoder(const WAVEFORMATEX& source) {
  switch (source.wFormatTag) {
    case WAVE_FORMAT_MPEGLAYER3: return MakeMpegDecoder(source);
    case WAVE_FORMAT_IMA_ADPCM: return MakeImaAdpcmDecoder(source);
    case WAVE_FORMAT_ADPCM: return MakeMsAdpcmDecoder(source);
    case WAVE_FORMAT_ALAW:
    case WAVE_FORMAT_MULAW: return MakeG711Decoder(source);
    default: return nullptr;
  }
}

// The PCM format every source decodes to.
WAVEFORMATEX PcmFor(const WAVEFORMATEX& source) {
  WAVEFORMATEX pcm{};
  pcm.wFormatTag = WAVE_FORMAT_PCM;
  pcm.nChannels = source.nChannels;
  pcm.nSamplesPerSec = source.nSamplesPerSec;
  pcm.wBitsPerSample = 16;
  pcm.nBlockAlign = static_cast<WORD>(2 * source.nChannels);
  pcm.nAvgBytesPerSec = pcm.nSamplesPerSec * pcm.nBlockAlign;
  return pcm;
}

// A header carries its stream in the driver's reserved words while prepared.
void MarkPrepared(ACMSTREAMHEADER* h, HACMSTREAM stream) {
  uintptr_t id = reinterpret_cast<uintptr_t>(stream);
  h->dwReservedDriver[0] = static_cast<DWORD>(id);
  h->dwReservedDriver[1] = static_cast<DWORD>(static_cast<uint64_t>(id) >> 32);
  h->dwReservedDriver[2] = h->cbSrcLength;
  h->dwReservedDriver[3] = h->cbDstLength;
  h->fdwStatus = (h->fdwStatus & ~ACMSTREAMHEADER_STATUSF_DONE) | ACMSTREAMHEADER_STATUSF_PREPARED;
}
bool PreparedFor(const ACMSTREAMHEADER* h, HACMSTREAM stream) {
  uintptr_t id = reinterpret_cast<uintptr_t>(stream);
  return h->dwReservedDriver[0] == static_cast<DWORD>(id) &&
         h->dwReservedDriver[1] == static_cast<DWORD>(static_cast<uint64_t>(id) >> 32);
}

}  // namespace
}  // namespace winport::acm

using namespace winport::acm;

MMRESULT WINAPI acmFormatSuggest(HACMDRIVER had, LPWAVEFORMATEX src, LPWAVEFORMATEX dst, DWORD cbDst,
                                 DWORD flags) {
  if (had) return MMSYSERR_INVALHANDLE;
  if (!src || !dst || cbDst < sizeof(WAVEFORMATEX)) return MMSYSERR_INVALPARAM;
  if (flags & ~ACM_FORMATSUGGESTF_TYPEMASK) return MMSYSERR_INVALFLAG;
  if (!MakeDecoder(*src)) return ACMERR_NOTPOSSIBLE;
  WAVEFORMATEX pcm = PcmFor(*src);
  if ((flags & ACM_FORMATSUGGESTF_WFORMATTAG) && dst->wFormatTag != pcm.wFormatTag) return ACMERR_NOTPOSSIBLE;
  if ((flags & ACM_FORMATSUGGESTF_NCHANNELS) && dst->nChannels != pcm.nChannels) return ACMERR_NOTPOSSIBLE;
  if ((flags & ACM_FORMATSUGGESTF_NSAMPLESPERSEC) && dst->nSamplesPerSec != pcm.nSamplesPerSec) {
    return ACMERR_NOTPOSSIBLE;
  }
  if ((flags & ACM_FORMATSUGGESTF_WBITSPERSAMPLE) && dst->wBitsPerSample != pcm.wBitsPerSample) {
    return ACMERR_NOTPOSSIBLE;
  }
  std::memcpy(dst, &pcm, sizeof(WAVEFORMATEX));
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI acmStreamOpen(LPHACMSTREAM phas, HACMDRIVER had, LPWAVEFORMATEX src, LPWAVEFORMATEX dst,
                              LPWAVEFILTER filter, DWORD_PTR callback, DWORD_PTR, DWORD flags) {
  if (phas) *phas = nullptr;
  if (had) return MMSYSERR_INVALHANDLE;
  if (!src || !dst || filter) return MMSYSERR_INVALPARAM;
  if ((flags & ~(ACM_STREAMOPENF_QUERY | ACM_STREAMOPENF_NONREALTIME)) || callback) return MMSYSERR_INVALFLAG;
  if (!(flags & ACM_STREAMOPENF_QUERY) && !phas) return MMSYSERR_INVALPARAM;
  WAVEFORMATEX pcm = PcmFor(*src);
  if (dst->wFormatTag != WAVE_FORMAT_PCM || dst->nChannels != pcm.nChannels ||
      dst->nSamplesPerSec != pcm.nSamplesPerSec || dst->wBitsPerSample != 16 ||
      dst->nBlockAlign != pcm.nBlockAlign || dst->nAvgBytesPerSec != pcm.nAvgBytesPerSec) {
    return ACMERR_NOTPOSSIBLE;
  }
  std::unique_ptr<Decoder> decoder = MakeDecoder(*src);
  if (!decoder) return ACMERR_NOTPOSSIBLE;
  if (flags & ACM_STREAMOPENF_QUERY) return MMSYSERR_NOERROR;
  if (winport::ShouldFail("acmStreamOpen")) return MMSYSERR_NOMEM;
  auto stream = std::make_shared<Stream>();
  stream->decoder = std::move(decoder);
  std::lock_guard<std::mutex> lock(g_lock);
  HACMSTREAM h = reinterpret_cast<HACMSTREAM>(g_nextId);
  g_nextId += 4;
  g_streams.emplace(h, std::move(stream));
  *phas = h;
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI acmStreamClose(HACMSTREAM has, DWORD flags) {
  std::shared_ptr<Stream> doomed;  // freed after the lock
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = g_streams.find(has);
  if (it == g_streams.end()) return MMSYSERR_INVALHANDLE;
  if (flags != 0) return MMSYSERR_INVALFLAG;
  {
    std::lock_guard<std::mutex> streamLock(it->second->lock);
    if (it->second->prepared > 0) return ACMERR_BUSY;
  }
  doomed = std::move(it->second);
  g_streams.erase(it);
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI acmStreamSize(HACMSTREAM has, DWORD cbInput, LPDWORD out, DWORD flags) {
  std::shared_ptr<Stream> s = Find(has);
  if (!s) return MMSYSERR_INVALHANDLE;
  if (!out) return MMSYSERR_INVALPARAM;
  if (flags & ~ACM_STREAMSIZEF_QUERYMASK) return MMSYSERR_INVALFLAG;
  std::lock_guard<std::mutex> lock(s->lock);
  DWORD size;
  switch (flags & ACM_STREAMSIZEF_QUERYMASK) {
    case ACM_STREAMSIZEF_SOURCE: size = s->decoder->PcmForSource(cbInput); break;
    case ACM_STREAMSIZEF_DESTINATION: size = s->decoder->SourceForPcm(cbInput); break;
    default: return MMSYSERR_INVALFLAG;
  }
  if (size == 0) return ACMERR_NOTPOSSIBLE;
  *out = size;
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI acmStreamPrepareHeader(HACMSTREAM has, LPACMSTREAMHEADER h, DWORD flags) {
  std::shared_ptr<Stream> s = Find(has);
  if (!s) return MMSYSERR_INVALHANDLE;
  if (!h || h->cbStruct < sizeof(ACMSTREAMHEADER)) return MMSYSERR_INVALPARAM;
  if (flags != 0) return MMSYSERR_INVALFLAG;
  if (!h->pbDst || (!h->pbSrc && h->cbSrcLength > 0)) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> lock(s->lock);
  if (h->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) {
    return PreparedFor(h, has) ? MMSYSERR_NOERROR : MMSYSERR_INVALPARAM;
  }
  MarkPrepared(h, has);
  ++s->prepared;
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI acmStreamUnprepareHeader(HACMSTREAM has, LPACMSTREAMHEADER h, DWORD flags) {
  std::shared_ptr<Stream> s = Find(has);
  if (!s) return MMSYSERR_INVALHANDLE;
  if (!h || h->cbStruct < sizeof(ACMSTREAMHEADER)) return MMSYSERR_INVALPARAM;
  if (flags != 0) return MMSYSERR_INVALFLAG;
  std::lock_guard<std::mutex> lock(s->lock);
  if (!(h->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
  if (!PreparedFor(h, has)) return MMSYSERR_INVALPARAM;
  h->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
  std::memset(h->dwReservedDriver, 0, sizeof(h->dwReservedDriver));
  --s->prepared;
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI acmStreamConvert(HACMSTREAM has, LPACMSTREAMHEADER h, DWORD flags) {
  std::shared_ptr<Stream> s = Find(has);
  if (!s) return MMSYSERR_INVALHANDLE;
  if (!h || h->cbStruct < sizeof(ACMSTREAMHEADER)) return MMSYSERR_INVALPARAM;
  if (flags & ~(ACM_STREAMCONVERTF_BLOCKALIGN | ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END)) {
    return MMSYSERR_INVALFLAG;
  }
  std::lock_guard<std::mutex> lock(s->lock);
  if (!(h->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
  if (!PreparedFor(h, has)) return MMSYSERR_INVALPARAM;
  // The lengths may shrink after preparing, never grow.
  if (h->cbSrcLength > h->dwReservedDriver[2] || h->cbDstLength > h->dwReservedDriver[3]) {
    return MMSYSERR_INVALPARAM;
  }
  if (winport::ShouldFail("acmStreamConvert")) return MMSYSERR_ERROR;
  if (flags & ACM_STREAMCONVERTF_START) s->decoder->Reset();
  uint32_t used = 0, produced = 0;
  s->decoder->Convert(h->pbSrc, h->pbSrc ? h->cbSrcLength : 0, h->pbDst, h->cbDstLength, &used, &produced);
  h->cbSrcLengthUsed = used;
  h->cbDstLengthUsed = produced;
  h->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI acmStreamReset(HACMSTREAM has, DWORD flags) {
  std::shared_ptr<Stream> s = Find(has);
  if (!s) return MMSYSERR_INVALHANDLE;
  if (flags != 0) return MMSYSERR_INVALFLAG;
  std::lock_guard<std::mutex> lock(s->lock);
  s->decoder->Reset();
  return MMSYSERR_NOERROR;
}
