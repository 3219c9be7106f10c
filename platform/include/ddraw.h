#pragma once
// DirectDraw 7 of the platform layer: a primary surface that shows through
// a window, off-screen plain surfaces in memory, clippers bound to windows,
// GDI device contexts of surfaces and the vertical-blank wait (see
// platform/ddraw/). The interfaces hold the methods the system calls, in the
// order DirectDraw 7 declares them; every module is built from this header,
// so the reduced method set is the same everywhere. Result codes are the
// real ones: they are printed in messages.
#include "winport/com.h"
#include "winport/gdi.h"

#define _FACDD 0x876
#define MAKE_DDHRESULT(code) ((HRESULT)(0x88760000u | (DWORD)(code)))

#define DD_OK S_OK
#define DDERR_GENERIC E_FAIL
#define DDERR_INVALIDPARAMS E_INVALIDARG
#define DDERR_OUTOFMEMORY E_OUTOFMEMORY
#define DDERR_UNSUPPORTED E_NOTIMPL
#define DDERR_INVALIDOBJECT MAKE_DDHRESULT(130)
#define DDERR_INVALIDRECT MAKE_DDHRESULT(150)
#define DDERR_NOCOOPERATIVELEVELSET MAKE_DDHRESULT(212)
#define DDERR_SURFACELOST MAKE_DDHRESULT(450)
#define DDERR_WASSTILLDRAWING MAKE_DDHRESULT(540)
#define DDERR_PRIMARYSURFACEALREADYEXISTS MAKE_DDHRESULT(564)
#define DDERR_NOHWND MAKE_DDHRESULT(569)
#define DDERR_DCALREADYCREATED MAKE_DDHRESULT(620)

// SetCooperativeLevel flags.
#define DDSCL_FULLSCREEN 0x00000001L
#define DDSCL_ALLOWREBOOT 0x00000002L
#define DDSCL_NOWINDOWCHANGES 0x00000004L
#define DDSCL_NORMAL 0x00000008L
#define DDSCL_EXCLUSIVE 0x00000010L
#define DDSCL_MULTITHREADED 0x00000400L

// DDSURFACEDESC2 valid-member flags.
#define DDSD_CAPS 0x00000001L
#define DDSD_HEIGHT 0x00000002L
#define DDSD_WIDTH 0x00000004L
#define DDSD_PITCH 0x00000008L
#define DDSD_BACKBUFFERCOUNT 0x00000020L
#define DDSD_PIXELFORMAT 0x00001000L

// Surface capabilities.
#define DDSCAPS_BACKBUFFER 0x00000004L
#define DDSCAPS_COMPLEX 0x00000008L
#define DDSCAPS_FLIP 0x00000010L
#define DDSCAPS_OFFSCREENPLAIN 0x00000040L
#define DDSCAPS_PRIMARYSURFACE 0x00000200L
#define DDSCAPS_SYSTEMMEMORY 0x00000800L
#define DDSCAPS_VIDEOMEMORY 0x00004000L

// Blt flags.
#define DDBLT_WAIT 0x01000000L

// WaitForVerticalBlank flags.
#define DDWAITVB_BLOCKBEGIN 0x00000001L
#define DDWAITVB_BLOCKBEGINEVENT 0x00000002L
#define DDWAITVB_BLOCKEND 0x00000004L

typedef struct _DDCOLORKEY {
  DWORD dwColorSpaceLowValue;
  DWORD dwColorSpaceHighValue;
} DDCOLORKEY;

typedef struct _DDPIXELFORMAT {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwFourCC;
  DWORD dwRGBBitCount;
  DWORD dwRBitMask;
  DWORD dwGBitMask;
  DWORD dwBBitMask;
  DWORD dwRGBAlphaBitMask;
} DDPIXELFORMAT;

typedef struct _DDSCAPS2 {
  DWORD dwCaps;
  DWORD dwCaps2;
  DWORD dwCaps3;
  DWORD dwCaps4;
} DDSCAPS2;

// The description of a surface. The members keep DirectDraw's order; with
// 64-bit pointers the record is 136 bytes (124 on 32-bit Windows): callers
// set dwSize to sizeof(DDSURFACEDESC2).
typedef struct _DDSURFACEDESC2 {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwHeight;
  DWORD dwWidth;
  union {
    LONG lPitch;
    DWORD dwLinearSize;
  };
  union {
    DWORD dwBackBufferCount;
    DWORD dwDepth;
  };
  union {
    DWORD dwMipMapCount;
    DWORD dwRefreshRate;
  };
  DWORD dwAlphaBitDepth;
  DWORD dwReserved;
  LPVOID lpSurface;
  DDCOLORKEY ddckCKDestOverlay;
  DDCOLORKEY ddckCKDestBlt;
  DDCOLORKEY ddckCKSrcOverlay;
  DDCOLORKEY ddckCKSrcBlt;
  DDPIXELFORMAT ddpfPixelFormat;
  DDSCAPS2 ddsCaps;
  DWORD dwTextureStage;
} DDSURFACEDESC2, *LPDDSURFACEDESC2;

static_assert(sizeof(DDPIXELFORMAT) == 32, "DDPIXELFORMAT layout");
static_assert(sizeof(DDSCAPS2) == 16, "DDSCAPS2 layout");
static_assert(offsetof(DDSURFACEDESC2, dwBackBufferCount) == 20, "DDSURFACEDESC2 layout");
static_assert(offsetof(DDSURFACEDESC2, lpSurface) == (sizeof(void*) == 8 ? 40 : 36), "DDSURFACEDESC2 layout");
static_assert(sizeof(DDSURFACEDESC2) == (sizeof(void*) == 8 ? 136 : 124), "DDSURFACEDESC2 layout");

// Blt effects: not supported here (Blt refuses a non-null one).
struct _DDBLTFX;
typedef struct _DDBLTFX DDBLTFX, *LPDDBLTFX;

#ifdef __cplusplus

// {15E65EC0-3B9C-11D2-B92F-00609797EA5B}
inline constexpr IID IID_IDirectDraw7 = {0x15e65ec0, 0x3b9c, 0x11d2,
                                         {0xb9, 0x2f, 0x00, 0x60, 0x97, 0x97, 0xea, 0x5b}};
// {06675A80-3B9B-11D2-B92F-00609797EA5B}
inline constexpr IID IID_IDirectDrawSurface7 = {0x06675a80, 0x3b9b, 0x11d2,
                                                {0xb9, 0x2f, 0x00, 0x60, 0x97, 0x97, 0xea, 0x5b}};
// {6C14DB85-A733-11CE-A521-0020AF0BE560}
inline constexpr IID IID_IDirectDrawClipper = {0x6c14db85, 0xa733, 0x11ce,
                                               {0xa5, 0x21, 0x00, 0x20, 0xaf, 0x0b, 0xe5, 0x60}};

struct IDirectDraw7;
struct IDirectDrawSurface7;
struct IDirectDrawClipper;
typedef IDirectDraw7* LPDIRECTDRAW7;
typedef IDirectDrawSurface7* LPDIRECTDRAWSURFACE7;
typedef IDirectDrawClipper* LPDIRECTDRAWCLIPPER;

struct IDirectDrawClipper : IUnknown {
  STDMETHOD(GetHWnd)(HWND* lphWnd) PURE;
  STDMETHOD(SetHWnd)(DWORD dwFlags, HWND hWnd) PURE;

 protected:
  ~IDirectDrawClipper() = default;
};

struct IDirectDrawSurface7 : IUnknown {
  STDMETHOD(Blt)(LPRECT lpDestRect, LPDIRECTDRAWSURFACE7 lpDDSrcSurface, LPRECT lpSrcRect, DWORD dwFlags,
                 LPDDBLTFX lpDDBltFx) PURE;
  STDMETHOD(GetDC)(HDC* lphDC) PURE;
  STDMETHOD(GetSurfaceDesc)(LPDDSURFACEDESC2 lpDDSurfaceDesc) PURE;
  STDMETHOD(IsLost)() PURE;
  STDMETHOD(ReleaseDC)(HDC hDC) PURE;
  STDMETHOD(Restore)() PURE;
  STDMETHOD(SetClipper)(LPDIRECTDRAWCLIPPER lpDDClipper) PURE;

 protected:
  ~IDirectDrawSurface7() = default;
};

struct IDirectDraw7 : IUnknown {
  STDMETHOD(CreateClipper)(DWORD dwFlags, LPDIRECTDRAWCLIPPER* lplpDDClipper, IUnknown* pUnkOuter) PURE;
  STDMETHOD(CreateSurface)(LPDDSURFACEDESC2 lpDDSurfaceDesc2, LPDIRECTDRAWSURFACE7* lplpDDSurface,
                           IUnknown* pUnkOuter) PURE;
  STDMETHOD(FlipToGDISurface)() PURE;
  STDMETHOD(SetCooperativeLevel)(HWND hWnd, DWORD dwFlags) PURE;
  STDMETHOD(WaitForVerticalBlank)(DWORD dwFlags, HANDLE hEvent) PURE;

 protected:
  ~IDirectDraw7() = default;
};

// The DirectDraw object of the display; lpGUID must be null (the primary
// display driver) and iid IID_IDirectDraw7.
WINBASEAPI HRESULT WINAPI DirectDrawCreateEx(GUID* lpGUID, LPVOID* lplpDD, REFIID iid, IUnknown* pUnkOuter);

#endif  // __cplusplus
