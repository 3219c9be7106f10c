#pragma once
// The filter graph manager, made by CoCreateInstance(CLSID_FilterGraph).
#include "dshow.h"

namespace winport::dshow {

HRESULT CreateFilterGraph(REFIID riid, void** ppv);

// A source filter reading a file of the platform's file system through the
// asynchronous reader plumbing, offering MEDIATYPE_Stream with the subtype
// its extension names. Made with one reference; null when the file cannot be
// opened (*result tells why).
IBaseFilter* CreateFileSource(LPCWSTR path, HRESULT* result);

// The default audio renderer (DirectSound); made with one reference.
IBaseFilter* CreateAudioRenderer();

}  // namespace winport::dshow
