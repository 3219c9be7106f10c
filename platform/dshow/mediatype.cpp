// Media types that own their format block, and the free functions on them.
#include <cstring>

#include "dshowbase.h"

// Frees what the structure owns, not the structure itself. Clearing the pointers lets a second
// call find nothing left to free.
void WINAPI FreeMediaType(AM_MEDIA_TYPE* pmt) {
  if (pmt == nullptr) return;
  if (pmt->pbFormat != nullptr) CoTaskMemFree(pmt->pbFormat);
  pmt->pbFormat = nullptr;
  pmt->cbFormat = 0;
  if (pmt->pUnk != nullptr) pmt->pUnk->Release();
  pmt->pUnk = nullptr;
}

// Only for a structure that itself came from CoTaskMemAlloc.
void WINAPI DeleteMediaType(AM_MEDIA_TYPE* pmt) {
  if (pmt == nullptr) return;
  FreeMediaType(pmt);
  CoTaskMemFree(pmt);
}

// Overwrites target without freeing what it held, so a target in use must go through FreeMediaType
// first, as operator= does.
HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) {
  if (target == nullptr || source == nullptr) return E_POINTER;
  if (target == source) return S_OK;
  *target = *source;
  target->pbFormat = nullptr;
  target->cbFormat = 0;
  if (source->cbFormat != 0 && source->pbFormat != nullptr) {
    target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
    if (target->pbFormat == nullptr) {
      // The pointer was copied but not yet counted; left in place, a later FreeMediaType would
      // release a reference that target never took.
      target->pUnk = nullptr;
      return E_OUTOFMEMORY;
    }
    std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
    target->cbFormat = source->cbFormat;
  }
  if (target->pUnk != nullptr) target->pUnk->AddRef();
  return S_OK;
}

CMediaType::CMediaType() : AM_MEDIA_TYPE{} {
  bFixedSizeSamples = TRUE;
  lSampleSize = 1;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& other) : AM_MEDIA_TYPE{} { CopyMediaType(this, &other); }

CMediaType::CMediaType(const CMediaType& other) : AM_MEDIA_TYPE{} { CopyMediaType(this, &other); }

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& other) {
  if (&other != this) {
    FreeMediaType(this);
    CopyMediaType(this, &other);
  }
  return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& other) {
  // The cast picks the overload above; without it this operator would call itself.
  return *this = static_cast<const AM_MEDIA_TYPE&>(other);
}

CMediaType::~CMediaType() { FreeMediaType(this); }

BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
  if (pbFormat != nullptr) CoTaskMemFree(pbFormat);
  // A zero length still allocates one byte, so null means only that the allocation failed;
  // cbFormat stays 0. The old format contents are lost.
  pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(length ? length : 1));
  cbFormat = pbFormat != nullptr ? length : 0;
  if (pbFormat != nullptr) std::memset(pbFormat, 0, length ? length : 1);
  return pbFormat;
}
