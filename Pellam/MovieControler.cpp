// The movie controller: building and closing the graph, the completion flag
// and the movie commands.
#include "MovieControler.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <new>

#include <velmoria/DebugInfo.h>
#include <velmoria/Stream.h>

#include "AsyncReader.h"
#include "AsyncStream.h"

namespace pellam {

const WCHAR kErrorSource[] = u"Velmoria.Pellam.MovieControler";

namespace {

// Formats the message and hands it to the engine as finished text.
void ReportMovieError(const WCHAR* format, ...) {
  WCHAR text[1024];
  va_list args;
  va_start(args, format);
  _vsnwprintf(text, 1024, format, args);
  va_end(args);
  ThrowErrorMessage(kErrorSource, u"%s", text);
}

template <typename T>
void ReleaseAndClear(T*& p) {
  if (p != nullptr) p->Release();
  p = nullptr;
}

WCHAR Lower(WCHAR c) { return c >= u'A' && c <= u'Z' ? WCHAR(c - u'A' + u'a') : c; }

bool SameText(const WCHAR* a, const WCHAR* b) {
  for (;; ++a, ++b) {
    if (Lower(*a) != Lower(*b)) return false;
    if (*a == 0) return true;
  }
}

// The subtype of the text after the last '.' of path; false when there is
// no '.' or the extension is not one a movie is read from.
bool SubtypeOf(const WCHAR* path, const WCHAR** extension, GUID* subtype) {
  const WCHAR* dot = nullptr;
  for (const WCHAR* p = path; *p; ++p)
    if (*p == u'.') dot = p;
  *extension = dot != nullptr ? dot : u"";
  if (dot == nullptr) return false;
  static const struct {
    const WCHAR* extension;
    const GUID* subtype;
  } kTypes[] = {{u".mpg", &MEDIASUBTYPE_MPEG1VideoCD}, {u".mpa", &MEDIASUBTYPE_MPEG1Audio},
                {u".mpv", &MEDIASUBTYPE_MPEG1Video},   {u".dat", &MEDIASUBTYPE_MPEG1VideoCD},
                {u".avi", &MEDIASUBTYPE_Avi},          {u".mov", &MEDIASUBTYPE_QTMovie},
                {u".wav", &MEDIASUBTYPE_WAVE}};
  for (const auto& t : kTypes) {
    if (SameText(dot, t.extension)) {
      *subtype = *t.subtype;
      return true;
    }
  }
  return false;
}

HRESULT Build(MovieControler* c, const WCHAR* path, Layer* layer, bool sound) {
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                IID_IGraphBuilder, reinterpret_cast<void**>(&c->graph));
  if (FAILED(hr)) {
    c->graph = nullptr;
    ReportMovieError(u"フィルタグラフの作成に失敗しました！ hr=0x%x", hr);
    return E_FAIL;
  }
  hr = S_OK;
  c->renderer = new (std::nothrow) MovieRenderer(&hr);
  if (c->renderer == nullptr || FAILED(hr)) {
    if (c->renderer == nullptr) hr = E_OUTOFMEMORY;
    ReleaseAndClear(c->renderer);
    ReportMovieError(u"レンダラーの作成に失敗しました！ hr=0x%x", hr);
    return E_FAIL;
  }
  c->renderer->SetLayer(layer, &c->mailbox);
  hr = c->graph->AddFilter(c->renderer, u"TextureRenderer");
  if (FAILED(hr)) {
    ReportMovieError(u"テクスチャーレンダラーの追加に失敗しました！ hr=0x%x", hr);
    return hr;
  }
  StreamHandle* handle = path != nullptr ? OpenStream(path, StreamRead) : nullptr;
  if (handle == nullptr) {
    ReportMovieError(u"ファイルのオープンに失敗しました！");
    return 1;
  }
  const WCHAR* extension = u"";
  AM_MEDIA_TYPE type{};
  type.majortype = MEDIATYPE_Stream;
  if (!SubtypeOf(path, &extension, &type.subtype)) {
    ReportMovieError(u"対応しているファイルではありません！ [%s] hr=0x%x", extension, hr);
    CloseStream(handle);
    return 1;
  }
  auto* stream = new (std::nothrow) AsyncStream(handle);
  if (stream == nullptr) {
    CloseStream(handle);
    ReportMovieError(u"ソースフィルターの追加に失敗しました！ hr=0x%x", E_OUTOFMEMORY);
    return 1;
  }
  hr = S_OK;
  auto* source = new (std::nothrow) AsyncReader(stream, type, &hr);  // owns the stream from here
  if (source == nullptr || FAILED(hr)) {
    if (source == nullptr) {
      delete stream;
      hr = E_OUTOFMEMORY;
    } else {
      source->Release();
    }
    ReportMovieError(u"ソースフィルターの追加に失敗しました！ hr=0x%x", hr);
    return 1;
  }
  hr = c->graph->AddFilter(source, u"SOURCE");
  source->Release();  // the graph holds it
  if (FAILED(hr)) return hr;

  IPin* output = nullptr;
  hr = source->FindPin(u"Output", &output);
  if (SUCCEEDED(hr)) {
    if (sound) {
      hr = c->graph->Render(output);
    } else {
      IPin* input = nullptr;
      hr = c->renderer->FindPin(u"In", &input);
      if (SUCCEEDED(hr)) {
        hr = c->graph->Connect(output, input);
        input->Release();
      }
    }
    output->Release();
  }
  // A graph that cannot play the movie is not replaced by one the platform
  // builds from the path on its own: the path names a file of the game data,
  // which need not exist outside the engine's file system.
  if (FAILED(hr)) {
    ReportMovieError(u"動画再生の能力がありませんでした！ hr=0x%x", hr);
    return hr;
  }
  IBasicAudio* audio = nullptr;
  if (SUCCEEDED(c->graph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio)))) {
    audio->put_Volume(sound ? 0 : -10000);
    audio->Release();
  }
  if (FAILED(c->graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&c->control))) ||
      FAILED(c->graph->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&c->position))) ||
      FAILED(c->graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&c->events))))
    return E_NOINTERFACE;
  // The layer takes the movie's size now, on this thread.
  c->mailbox.Deliver(layer);
  return S_OK;
}

}  // namespace

HRESULT BuildMovieGraph(MovieControler* c, const WCHAR* path, Layer* layer, bool sound) {
  const HRESULT hr = Build(c, path, layer, sound);
  // A failed build leaves nothing behind: no half-built graph, no open file.
  if (hr != S_OK) CloseMovieGraph(c);
  return hr;
}

void CloseMovieGraph(MovieControler* c) {
  if (c->control != nullptr) c->control->Stop();
  ReleaseAndClear(c->control);
  ReleaseAndClear(c->events);
  ReleaseAndClear(c->position);
  ReleaseAndClear(c->graph);
  ReleaseAndClear(c->renderer);
  c->mailbox.Clear();  // no streaming thread is left to post
}

uint8_t PollMovieComplete(MovieControler* c) {
  if (c->events == nullptr) return 1;
  long code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  while (SUCCEEDED(c->events->GetEvent(&code, &p1, &p2, 0))) {
    if (code == EC_COMPLETE) c->complete = 1;
    c->events->FreeEventParams(code, p1, p2);
  }
  return c->complete;
}

namespace {

// Seconds as the commands answer them: truncated toward zero, low 32 bits.
intptr_t Seconds(double t) {
  if (!std::isfinite(t) || t <= -2147483648.0 || t >= 4294967296.0) return 0;
  return intptr_t(uint32_t(int64_t(t)));
}

}  // namespace

bool MovieCommand(MovieControler* c, Layer* layer, const WCHAR* command, intptr_t param1, intptr_t param2,
                  intptr_t* result) {
  *result = 1;
  if (IsLayerCommand(command, u"SetImage")) {
    CloseMovieGraph(c);
    *result = BuildMovieGraph(c, reinterpret_cast<const WCHAR*>(param1), layer, param2 != 0) == S_OK ? 1 : 0;
  } else if (IsLayerCommand(command, u"Play") || IsLayerCommand(command, u"Resume")) {
    if (c->control != nullptr) c->control->Run();
  } else if (IsLayerCommand(command, u"Stop")) {
    if (c->control != nullptr) c->control->Stop();
  } else if (IsLayerCommand(command, u"Pause")) {
    if (c->control != nullptr) c->control->Pause();
  } else if (IsLayerCommand(command, u"GetSpeed")) {
    double rate = 1.0;
    if (c->position != nullptr) c->position->get_Rate(&rate);
    const float f = float(rate);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    *result = intptr_t(bits);
  } else if (IsLayerCommand(command, u"SetSpeed")) {
    const uint32_t bits = uint32_t(param1);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    if (c->position != nullptr) c->position->put_Rate(double(f));
  } else if (IsLayerCommand(command, u"GetStopTime")) {
    double t = 0;
    if (c->position != nullptr) c->position->get_StopTime(&t);
    *result = Seconds(t);
  } else if (IsLayerCommand(command, u"GetDuration")) {
    double t = 0;
    if (c->position != nullptr) c->position->get_Duration(&t);
    *result = Seconds(t);
  } else if (IsLayerCommand(command, u"GetPosition")) {
    double t = 0;
    if (c->position != nullptr) c->position->get_CurrentPosition(&t);
    *result = Seconds(t);
  } else if (IsLayerCommand(command, u"SetPosition")) {
    if (c->position != nullptr) c->position->put_CurrentPosition(double(uint32_t(param1)));
  } else if (IsLayerCommand(command, u"ClearFlag")) {
    c->complete = 0;
  } else if (IsLayerCommand(command, u"IsComplete")) {
    *result = PollMovieComplete(c);
  } else {
    return false;
  }
  return true;
}

}  // namespace pellam
