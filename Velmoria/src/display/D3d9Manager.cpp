/*
 * Asks Direct3D 9 what the default adapter can do, keeps the answers, and serves format choices
 * and readable texts from them. EnumerateDisplayFormats fills the display modes and three lists of
 * usable formats; ChooseFormat then picks the first candidate of a class that is on the matching
 * list, so the table-driven classes depend on that enumeration. GetDeviceInfo condenses the caps
 * words into a digest of flags and limits, which is logged at once and handed out by
 * CopyDeviceInfo. Tables of member pointers drive both the filling and the logging of the flags.
 * The Direct3D interface, device type and adapter display mode must be in place before either
 * query runs.
 */
#include "display/D3d9Manager.h"

#include <cstring>

#include <velmoria/DebugInfo.h>

namespace d3d9 {
namespace {

constexpr const WCHAR* kLogSource = u"";
constexpr const WCHAR* kDeviceInfoSource = u"D3d9Manager::GetDeviceInfo";

// ---------------------------------------------------------------------------
// Format classes: candidates in priority order, and the list they are
// looked up in.

enum class FormatList { None, Depth, Texture, Target };

// One row of the class table: which list to search and what to look for, best first. Slots not
// listed are zero, which equals D3DFMT_UNKNOWN and ends the search. The loop in ChooseFormat is
// also bounded by the array, so a row may use all six slots.
struct FormatClassEntry {
  FormatList list;
  D3DFORMAT candidates[6];  // zero-terminated
};

// Classes 1 to 13; 0, 7, 14 and 15 are handled apart.
const FormatClassEntry kFormatClasses[] = {
    /* 0 */ {FormatList::None, {}},
    /* 1 */ {FormatList::Depth, {D3DFMT_D16_LOCKABLE, D3DFMT_D16, D3DFMT_D15S1}},
    /* 2 */ {FormatList::Depth, {D3DFMT_D32, D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D24X4S4, D3DFMT_D24FS8}},
    /* 3 */ {FormatList::Depth, {D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D24FS8, D3DFMT_D15S1}},
    /* 4 */ {FormatList::Texture, {D3DFMT_DXT1}},
    /* 5 */ {FormatList::Texture, {D3DFMT_DXT3, D3DFMT_DXT1}},
    /* 6 */ {FormatList::Texture, {D3DFMT_DXT5, D3DFMT_DXT3, D3DFMT_DXT1}},
    /* 7 */ {FormatList::None, {}},
    /* 8 */ {FormatList::Target, {D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5}},
    /* 9 */ {FormatList::Target, {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}},
    /* 10 */ {FormatList::Target, {D3DFMT_A32B32G32R32F, D3DFMT_A16B16G16R16F}},
    /* 11 */ {FormatList::Texture, {D3DFMT_A8, D3DFMT_A8R3G3B2, D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4}},
    /* 12 */ {FormatList::Texture, {D3DFMT_A8R8G8B8}},
    /* 13 */ {FormatList::Texture, {D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5, D3DFMT_A8R3G3B2}},
};

// The classes 14 and 15 try, in this order.
constexpr int kBestUncompressed[] = {kFormatTexture32, kFormatTexture16Alpha,
                                     kFormatCompressedSmooth, kFormatCompressedSharp};
// ChooseFormat walks exactly four entries of either order, so both arrays must keep that length.
// They hold the same classes; only the preference between compressed and uncompressed differs.
constexpr int kBestCompressed[] = {kFormatCompressedSmooth, kFormatCompressedSharp,
                                   kFormatTexture32, kFormatTexture16Alpha};

// A count of 0 gives false without touching the list.
bool Contains(const D3DFORMAT* list, uint32_t count, D3DFORMAT format) {
  for (uint32_t i = 0; i < count; ++i) {
    if (list[i] == format) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Names.

struct FormatName {
  D3DFORMAT format;
  const WCHAR* name;
};

// Looked up by GetFormatName. A format added to kCandidateFormats needs a row here as well, or the
// log shows it without a name. A8B8G8R8 and X8B8G8R8 have names although the enumeration does not
// check them.
const FormatName kFormatNames[] = {
    {D3DFMT_UNKNOWN, u"UNKNOWN"},
    {D3DFMT_R8G8B8, u"R8G8B8"},
    {D3DFMT_A8R8G8B8, u"A8R8G8B8"},
    {D3DFMT_X8R8G8B8, u"X8R8G8B8"},
    {D3DFMT_R5G6B5, u"R5G6B5"},
    {D3DFMT_X1R5G5B5, u"X1R5G5B5"},
    {D3DFMT_A1R5G5B5, u"A1R5G5B5"},
    {D3DFMT_A4R4G4B4, u"A4R4G4B4"},
    {D3DFMT_R3G3B2, u"R3G3B2"},
    {D3DFMT_A8, u"A8"},
    {D3DFMT_A8R3G3B2, u"A8R3G3B2"},
    {D3DFMT_X4R4G4B4, u"X4R4G4B4"},
    {D3DFMT_A2B10G10R10, u"A2B10G10R10"},
    {D3DFMT_A8B8G8R8, u"A8B8G8R8"},
    {D3DFMT_X8B8G8R8, u"X8B8G8R8"},
    {D3DFMT_G16R16, u"G16R16"},
    {D3DFMT_A2R10G10B10, u"A2R10G10B10"},
    {D3DFMT_A16B16G16R16, u"A16B16G16R16"},
    {D3DFMT_A8P8, u"A8P8"},
    {D3DFMT_P8, u"P8"},
    {D3DFMT_L8, u"L8"},
    {D3DFMT_A8L8, u"A8L8"},
    {D3DFMT_A4L4, u"A4L4"},
    {D3DFMT_V8U8, u"V8U8"},
    {D3DFMT_L6V5U5, u"L6V5U5"},
    {D3DFMT_X8L8V8U8, u"X8L8V8U8"},
    {D3DFMT_Q8W8V8U8, u"Q8W8V8U8"},
    {D3DFMT_V16U16, u"V16U16"},
    {D3DFMT_A2W10V10U10, u"A2W10V10U10"},
    {D3DFMT_D16_LOCKABLE, u"D16_LOCKABLE"},
    {D3DFMT_D32, u"D32"},
    {D3DFMT_D15S1, u"D15S1"},
    {D3DFMT_D24S8, u"D24S8"},
    {D3DFMT_D24X8, u"D24X8"},
    {D3DFMT_D24X4S4, u"D24X4S4"},
    {D3DFMT_D16, u"D16"},
    {D3DFMT_L16, u"L16"},
    {D3DFMT_D32F_LOCKABLE, u"D32F_LOCKABLE"},
    {D3DFMT_D24FS8, u"D24FS8"},
    {D3DFMT_VERTEXDATA, u"VERTEXDATA"},
    {D3DFMT_INDEX16, u"INDEX16"},
    {D3DFMT_INDEX32, u"INDEX32"},
    {D3DFMT_Q16W16V16U16, u"Q16W16V16U16"},
    {D3DFMT_R16F, u"R16F"},
    {D3DFMT_G16R16F, u"G16R16F"},
    {D3DFMT_A16B16G16R16F, u"A16B16G16R16F"},
    {D3DFMT_R32F, u"R32F"},
    {D3DFMT_G32R32F, u"G32R32F"},
    {D3DFMT_A32B32G32R32F, u"A32B32G32R32F"},
    {D3DFMT_CxV8U8, u"CxV8U8"},
    {D3DFMT_DXT1, u"DXT1"},
    {D3DFMT_DXT2, u"DXT2"},
    {D3DFMT_DXT3, u"DXT3"},
    {D3DFMT_DXT4, u"DXT4"},
    {D3DFMT_DXT5, u"DXT5"},
    {D3DFMT_YUY2, u"YUY2"},
    {D3DFMT_UYVY, u"UYVY"},
    {D3DFMT_G8R8_G8B8, u"G8R8_G8B8"},
    {D3DFMT_R8G8_B8G8, u"R8G8_B8G8"},
};

struct ErrorText {
  HRESULT result;
  const WCHAR* text;
};

// Matched by exact value, so success codes other than D3D_OK, such as S_FALSE, end up with the
// unknown-error text.
const ErrorText kErrorTexts[] = {
    {D3D_OK, u"エラーは発生していない。"},
    {E_FAIL, u"処理が失敗した。"},
    {E_OUTOFMEMORY, u"必要なメモリを割り当てることができなかった。"},
    {E_INVALIDARG, u"無効なパラメータが関数に渡された。"},
    {D3DERR_OUTOFVIDEOMEMORY, u"ビデオメモリが不足している。"},
    {D3DERR_WRONGTEXTUREFORMAT, u"テクスチャ サーフェスのピクセル フォーマットが正しくない。"},
    {D3DERR_UNSUPPORTEDCOLOROPERATION, u"カラー値に対するテクスチャ ブレンディング処理がサポートされていない。"},
    {D3DERR_UNSUPPORTEDCOLORARG, u"カラー値に対するテクスチャ ブレンディング引数がサポートされていない。"},
    {D3DERR_UNSUPPORTEDALPHAOPERATION, u"アルファ チャンネルに対するテクスチャ ブレンディング処理がサポートされていない。"},
    {D3DERR_UNSUPPORTEDALPHAARG, u"アルファ チャンネルに対するテクスチャ ブレンディング引数がサポートされていない。"},
    {D3DERR_TOOMANYOPERATIONS, u"デバイスがサポートする数を超えるテクスチャ フィルタリング処理が要求された。"},
    {D3DERR_CONFLICTINGTEXTUREFILTER, u"現在のテクスチャ フィルタは一緒に使用できない。"},
    {D3DERR_UNSUPPORTEDFACTORVALUE, u"デバイスが指定されたテクスチャ係数値をサポートしていない。"},
    {D3DERR_CONFLICTINGRENDERSTATE, u"現在設定されているレンダリング ステートは一緒に使用できない。"},
    {D3DERR_UNSUPPORTEDTEXTUREFILTER, u"デバイスが指定されたテクスチャ フィルタをサポートしていない。"},
    {D3DERR_CONFLICTINGTEXTUREPALETTE, u"現在のテクスチャは一緒に使用できない。"},
    {D3DERR_DRIVERINTERNALERROR, u"内部ドライバ エラー。"},
    {D3DERR_NOTFOUND, u"要求された項目が見つからなかった。"},
    {D3DERR_MOREDATA, u"指定されたバッファ サイズに保持できる以上のデータが存在する。"},
    {D3DERR_DEVICELOST, u"デバイスが失われていて、現時点では復元できないため、レンダリングは不可能である。"},
    {D3DERR_DEVICENOTRESET, u"デバイスはリセットできない。"},
    {D3DERR_NOTAVAILABLE, u"このデバイスは、照会されたテクニックをサポートしていない。"},
    {D3DERR_INVALIDDEVICE, u"要求されたデバイスの種類が有効でない。"},
    {D3DERR_INVALIDCALL, u"メソッドの呼び出しが無効である。たとえば、メソッドのパラメータに無効な値が設定されている場合など。"},
    {D3DXERR_CANNOTMODIFYINDEXBUFFER, u"インデックス バッファを変更できない。"},
    {D3DXERR_INVALIDMESH, u"メッシュが無効である。"},
    {D3DXERR_CANNOTATTRSORT, u"属性ソートがこの最適化としてサポートされていない。"},
    {D3DXERR_SKINNINGNOTSUPPORTED, u"スキニングがサポートされていない。"},
    {D3DXERR_TOOMANYINFLUENCES, u"指定された影響の数が多すぎる。"},
    {D3DXERR_INVALIDDATA, u"データが無効である。"},
};

// A real string and not null, so that callers can put the result of GetErrorText straight into a
// message.
constexpr const WCHAR* kUnknownError = u"未知のエラー。";

// Every format the enumeration checks, in this order.
const D3DFORMAT kCandidateFormats[] = {
    D3DFMT_R5G6B5,        D3DFMT_X1R5G5B5,      D3DFMT_A1R5G5B5,     D3DFMT_A4R4G4B4,
    D3DFMT_R8G8B8,        D3DFMT_A8R8G8B8,      D3DFMT_X8R8G8B8,     D3DFMT_R3G3B2,
    D3DFMT_A8,            D3DFMT_A8R3G3B2,      D3DFMT_X4R4G4B4,     D3DFMT_A2B10G10R10,
    D3DFMT_A2R10G10B10,   D3DFMT_A16B16G16R16,  D3DFMT_A8P8,         D3DFMT_P8,
    D3DFMT_L8,            D3DFMT_L16,           D3DFMT_A8L8,         D3DFMT_A4L4,
    D3DFMT_V8U8,          D3DFMT_Q8W8V8U8,      D3DFMT_V16U16,       D3DFMT_Q16W16V16U16,
    D3DFMT_CxV8U8,        D3DFMT_L6V5U5,        D3DFMT_X8L8V8U8,     D3DFMT_A2W10V10U10,
    D3DFMT_G8R8_G8B8,     D3DFMT_R8G8_B8G8,     D3DFMT_DXT5,         D3DFMT_DXT4,
    D3DFMT_DXT3,          D3DFMT_DXT2,          D3DFMT_DXT1,         D3DFMT_UYVY,
    D3DFMT_YUY2,          D3DFMT_D16_LOCKABLE,  D3DFMT_D32,          D3DFMT_D15S1,
    D3DFMT_D24S8,         D3DFMT_D24X8,         D3DFMT_D24X4S4,      D3DFMT_D32F_LOCKABLE,
    D3DFMT_D24FS8,        D3DFMT_D16,           D3DFMT_VERTEXDATA,   D3DFMT_INDEX16,
    D3DFMT_INDEX32,       D3DFMT_R16F,          D3DFMT_G16R16F,      D3DFMT_A16B16G16R16F,
    D3DFMT_R32F,          D3DFMT_G32R32F,       D3DFMT_A32B32G32R32F, D3DFMT_G16R16,
};
// Changing the candidate table breaks the build here until the number is updated too, which draws
// attention to the list capacity checked next.
static_assert(sizeof(kCandidateFormats) / sizeof(kCandidateFormats[0]) == 56);
static_assert(sizeof(kCandidateFormats) / sizeof(kCandidateFormats[0]) <= D3d9Manager::kListCapacity,
              "the format lists hold every candidate");

// ---------------------------------------------------------------------------
// The capability digest: which bit of which caps word fills which flag, and
// how the log names it.

struct CapsFlag {
  // One row drives both directions: GetDeviceInfo copies the bit from the caps word to the flag,
  // and LogFlags prints the flag under the label. A new capability therefore needs a DeviceInfo
  // field and one row, with no extra code.
  const WCHAR* label;
  uint8_t DeviceInfo::*flag;
  DWORD D3DCAPS9::*word;
  DWORD bit;
  // This affects the log alone. The flag in DeviceInfo keeps the plain state of the bit.
  bool inverted;  // logged as present when the bit is clear
};

// The rows are logged in this order, so moving one changes the log but not the digest.
const CapsFlag kDeviceFlags[] = {
    {u"ピュアデバイス", &DeviceInfo::pureDevice, &D3DCAPS9::DevCaps, D3DDEVCAPS_PUREDEVICE, false},
    {u"ハードウェアＴｎＬ", &DeviceInfo::hardwareTnL, &D3DCAPS9::DevCaps, D3DDEVCAPS_HWTRANSFORMANDLIGHT, false},
    {u"ハードウェアラスタライズ", &DeviceInfo::hardwareRasterization, &D3DCAPS9::DevCaps,
     D3DDEVCAPS_HWRASTERIZATION, false},
    {u"縮小異方性フィルタリング", &DeviceInfo::minAnisotropic, &D3DCAPS9::TextureFilterCaps,
     D3DPTFILTERCAPS_MINFANISOTROPIC, false},
    {u"拡大異方性フィルタリング", &DeviceInfo::magAnisotropic, &D3DCAPS9::TextureFilterCaps,
     D3DPTFILTERCAPS_MAGFANISOTROPIC, false},
    {u"ディザリング", &DeviceInfo::dither, &D3DCAPS9::RasterCaps, D3DPRASTERCAPS_DITHER, false},
    {u"深度バイアス", &DeviceInfo::depthBias, &D3DCAPS9::RasterCaps, D3DPRASTERCAPS_DEPTHBIAS, false},
    {u"Ｗバッファ", &DeviceInfo::wBuffer, &D3DCAPS9::RasterCaps, D3DPRASTERCAPS_WBUFFER, false},
    {u"ミップマップ自動生成", &DeviceInfo::autoGenMipmap, &D3DCAPS9::Caps2, D3DCAPS2_CANAUTOGENMIPMAP, false},
};

// The POW2 and SQUAREONLY bits state restrictions while their labels name the freedom, hence the
// inversion. With D3DPTEXTURECAPS_POW2 clear, `pow2Only` is 0 and the log marks textures of other
// sizes as present.
const CapsFlag kTextureFlags[] = {
    {u"キューブマップ", &DeviceInfo::cubeMap, &D3DCAPS9::TextureCaps, D3DPTEXTURECAPS_CUBEMAP, false},
    {u"ミップマップ", &DeviceInfo::mipMap, &D3DCAPS9::TextureCaps, D3DPTEXTURECAPS_MIPMAP, false},
    {u"パースペクティブコレクト", &DeviceInfo::perspective, &D3DCAPS9::TextureCaps,
     D3DPTEXTURECAPS_PERSPECTIVE, false},
    {u"２のべき乗以外のテクスチャ", &DeviceInfo::pow2Only, &D3DCAPS9::TextureCaps, D3DPTEXTURECAPS_POW2, true},
    {u"正方形以外のテクスチャ", &DeviceInfo::squareOnly, &D3DCAPS9::TextureCaps,
     D3DPTEXTURECAPS_SQUAREONLY, true},
    {u"テクスチャ BORDER", &DeviceInfo::addressBorder, &D3DCAPS9::TextureAddressCaps,
     D3DPTADDRESSCAPS_BORDER, false},
    {u"テクスチャ CLAMP", &DeviceInfo::addressClamp, &D3DCAPS9::TextureAddressCaps,
     D3DPTADDRESSCAPS_CLAMP, false},
    {u"テクスチャ INDEPENDENT", &DeviceInfo::addressIndependentUV, &D3DCAPS9::TextureAddressCaps,
     D3DPTADDRESSCAPS_INDEPENDENTUV, false},
    {u"テクスチャ MIRROR", &DeviceInfo::addressMirror, &D3DCAPS9::TextureAddressCaps,
     D3DPTADDRESSCAPS_MIRROR, false},
    {u"テクスチャ MIRROR RONCE", &DeviceInfo::addressMirrorOnce, &D3DCAPS9::TextureAddressCaps,
     D3DPTADDRESSCAPS_MIRRORONCE, false},
    {u"テクスチャ WRAP", &DeviceInfo::addressWrap, &D3DCAPS9::TextureAddressCaps,
     D3DPTADDRESSCAPS_WRAP, false},
};

// Flag arrays of the digest: one caps word, its bits in the array's order.
struct CapsArrayEntry {
  const WCHAR* word;  // the label after the prefix
  DWORD bit;
};

// Readers of DeviceInfo::depthTest depend on this order: index 0 is ALWAYS and index 5 is LESS
// EQUAL. Reordering the rows would silently change what each index means.
const CapsArrayEntry kDepthTests[] = {
    {u"ALWAYS", D3DPCMPCAPS_ALWAYS},     {u"EQUAL", D3DPCMPCAPS_EQUAL},
    {u"GREATER", D3DPCMPCAPS_GREATER},   {u"GREATER EQUA", D3DPCMPCAPS_GREATEREQUAL},
    {u"LESS", D3DPCMPCAPS_LESS},         {u"LESS EQUAL", D3DPCMPCAPS_LESSEQUAL},
    {u"NEVER", D3DPCMPCAPS_NEVER},       {u"NOT EQUAL", D3DPCMPCAPS_NOTEQUAL},
};

// Shared by the source and destination blend arrays, so one index means the same factor in both;
// SRC ALPHA, for example, is index 10.
const CapsArrayEntry kBlends[] = {
    {u"BLEND FACTOR", D3DPBLENDCAPS_BLENDFACTOR},
    {u"BOTH INVSRC", D3DPBLENDCAPS_BOTHINVSRCALPHA},
    {u"BOTH SRC", D3DPBLENDCAPS_BOTHSRCALPHA},
    {u"DEST ALPHA", D3DPBLENDCAPS_DESTALPHA},
    {u"DEST COLOR", D3DPBLENDCAPS_DESTCOLOR},
    {u"INV DEST ALPHA", D3DPBLENDCAPS_INVDESTALPHA},
    {u"INV DEST COLOR", D3DPBLENDCAPS_INVDESTCOLOR},
    {u"INV SRC ALPHA", D3DPBLENDCAPS_INVSRCALPHA},
    {u"INV SRC COLOR", D3DPBLENDCAPS_INVSRCCOLOR},
    {u"ONE", D3DPBLENDCAPS_ONE},
    {u"SRC ALPHA", D3DPBLENDCAPS_SRCALPHA},
    {u"SRC ALPHA SAT", D3DPBLENDCAPS_SRCALPHASAT},
    {u"SRC COLOR", D3DPBLENDCAPS_SRCCOLOR},
    {u"ZERO", D3DPBLENDCAPS_ZERO},
};

// The first eight rows are stencil operations. The last, index 8, tells whether two-sided
// stencilling is supported.
const CapsArrayEntry kStencilOps[] = {
    {u"KEEP", D3DSTENCILCAPS_KEEP},       {u"ZERO", D3DSTENCILCAPS_ZERO},
    {u"REPLACE", D3DSTENCILCAPS_REPLACE}, {u"INCRSAT", D3DSTENCILCAPS_INCRSAT},
    {u"DECRSAT", D3DSTENCILCAPS_DECRSAT}, {u"INVERT", D3DSTENCILCAPS_INVERT},
    {u"INCR", D3DSTENCILCAPS_INCR},       {u"DECR", D3DSTENCILCAPS_DECR},
    {u"TWO SIDED", D3DSTENCILCAPS_TWOSIDED},
};

// The flags are single bytes, so the byte size of each array equals its number of entries. A table
// that grows without its array in DeviceInfo stops the build here.
static_assert(sizeof(kDepthTests) / sizeof(kDepthTests[0]) == sizeof(DeviceInfo::depthTest));
static_assert(sizeof(kBlends) / sizeof(kBlends[0]) == sizeof(DeviceInfo::sourceBlend));
static_assert(sizeof(kBlends) / sizeof(kBlends[0]) == sizeof(DeviceInfo::destBlend));
static_assert(sizeof(kStencilOps) / sizeof(kStencilOps[0]) == sizeof(DeviceInfo::stencil));

// Reduces the test to 0 or 1 before narrowing. Casting the masked word directly would lose high
// bits: 0x100 cut to a byte is 0.
uint8_t Bit(DWORD word, DWORD bit) { return (word & bit) != 0 ? 1 : 0; }

// Both arrays must have the same N for the template to match, so a table cannot be paired with a
// flag array of another length.
template <size_t N>
void FillArray(uint8_t (&flags)[N], DWORD word, const CapsArrayEntry (&entries)[N]) {
  for (size_t i = 0; i < N; ++i) flags[i] = Bit(word, entries[i].bit);
}

const WCHAR* Mark(bool present) { return present ? u"○" : u"×"; }

void LogFlag(const WCHAR* label, bool present) {
  // Whatever its name suggests, ThrowErrorMessage serves here as a printf-style log call, and the
  // code in this file relies on it returning.
  ThrowErrorMessage(kLogSource, u"    [ %s ] %s\n", Mark(present), label);
}

template <size_t N>
void LogArray(const WCHAR* prefix, const uint8_t (&flags)[N], const CapsArrayEntry (&entries)[N]) {
  for (size_t i = 0; i < N; ++i) {
    // The label is put together from two parts, so the prefix has to bring its own trailing space.
    ThrowErrorMessage(kLogSource, u"    [ %s ] %s%s\n", Mark(flags[i] != 0), prefix, entries[i].word);
  }
}

template <size_t N>
void LogFlags(const DeviceInfo& info, const CapsFlag (&entries)[N]) {
  for (const CapsFlag& entry : entries) {
    // Reads the digest and not the caps word, so the log shows exactly what CopyDeviceInfo hands
    // out.
    const bool set = info.*entry.flag != 0;
    LogFlag(entry.label, entry.inverted ? !set : set);
  }
}

}  // namespace

D3d9Manager::D3d9Manager() {
  // Copied out whole, padding included: every byte starts at zero.
  std::memset(static_cast<void*>(&deviceInfo), 0, sizeof(deviceInfo));
  // GetScreenTransform thus returns a matrix that changes nothing until another one is stored.
  D3DXMatrixIdentity(&screenTransform);
}

// Some classes are answered directly, two try other classes in turn, and the rest look up a table
// row. D3DFMT_UNKNOWN means nothing suitable was found, and callers must be ready for it. `hint`
// matters to kFormatForHint alone.
D3DFORMAT D3d9Manager::ChooseFormat(int formatClass, D3DFORMAT hint) {
  switch (formatClass) {
    case kFormatForHint:
      // Direct3D 9 hardware rarely offers 24-bit R8G8B8 textures, so the 32-bit format with alpha
      // stands in. Other hints come back as they are, without a look at the enumerated lists.
      return hint == D3DFMT_R8G8B8 ? D3DFMT_A8R8G8B8 : hint;
    case kFormatDisplay:
      return displayFormat;
    case kFormatBestTexture:
    case kFormatBestCompressed: {
      const int* order = formatClass == kFormatBestTexture ? kBestUncompressed : kBestCompressed;
      for (int i = 0; i < 4; ++i) {
        // Through the interface, as a plug-in would ask.
        ID3d9Manager* self = this;
        // Neither order contains a "best" class, so the nesting stops after one level. The classes
        // asked for ignore the hint, which is why D3DFMT_UNKNOWN can be passed.
        const D3DFORMAT format = self->ChooseFormat(order[i], D3DFMT_UNKNOWN);
        if (format != D3DFMT_UNKNOWN) return format;
      }
      return D3DFMT_UNKNOWN;
    }
    default:
      break;
  }
  // Keeps the class number a valid index into kFormatClasses; negative numbers and 0 are refused
  // as well.
  if (formatClass < 1 || formatClass > kFormatTexture16Alpha) return D3DFMT_UNKNOWN;

  const FormatClassEntry& entry = kFormatClasses[formatClass];
  const D3DFORMAT* list = nullptr;
  uint32_t count = 0;
  switch (entry.list) {
    case FormatList::Depth:
      list = depthFormats;
      count = depthFormatCount;
      break;
    case FormatList::Texture:
      list = textureFormats;
      count = textureFormatCount;
      break;
    case FormatList::Target:
      list = targetFormats;
      count = targetFormatCount;
      break;
    case FormatList::None:
      // Rows without a list, such as class 7, end here if they were not answered by the first
      // switch.
      return D3DFMT_UNKNOWN;
  }
  // Never reads past the fixed arrays, even if a count should exceed their capacity.
  if (count > kListCapacity) count = kListCapacity;
  // Priority follows the candidates, not the order of the device's list. For class 2 on a device
  // that lists D16, D24S8 and D24X8, D32 is not found and D24S8 wins. For class 6 on a device with
  // DXT1 alone, DXT5 and DXT3 fail and DXT1 is returned.
  for (const D3DFORMAT candidate : entry.candidates) {
    if (candidate == D3DFMT_UNKNOWN) break;
    if (Contains(list, count, candidate)) return candidate;
  }
  return D3DFMT_UNKNOWN;
}

// The result points to static text, must not be freed, and is an empty string instead of null for
// a format the table lacks.
const WCHAR* D3d9Manager::GetFormatName(D3DFORMAT format) {
  for (const FormatName& entry : kFormatNames) {
    if (entry.format == format) return entry.name;
  }
  return u"";
}

const WCHAR* D3d9Manager::GetErrorText(HRESULT result) {
  for (const ErrorText& entry : kErrorTexts) {
    if (entry.result == result) return entry.text;
  }
  return kUnknownError;
}

// The copy is made even when the digest is not valid yet, so the caller must look at the result
// before using it. Passing null just asks whether the digest is valid.
bool D3d9Manager::CopyDeviceInfo(DeviceInfo* out) {
  if (out != nullptr) std::memcpy(out, &deviceInfo, sizeof(DeviceInfo));
  return deviceInfo.valid != 0;
}

// No reference is added, so a caller must not release this pointer unless it has called AddRef
// itself.
IDirect3DDevice9* D3d9Manager::GetDevice() { return device; }

// Returns its own argument, which lets the call stand inside an expression; null in gives null
// out.
D3DXMATRIX* D3d9Manager::GetScreenTransform(D3DXMATRIX* out) {
  if (out != nullptr) std::memcpy(static_cast<void*>(out), &screenTransform, sizeof(D3DXMATRIX));
  return out;
}

// Appends to `list` from `*count` onwards and never resets the count, so the caller has to start
// it at zero. The results keep the order of kCandidateFormats.
void D3d9Manager::CollectFormats(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT* list,
                                 uint32_t* count) {
  const D3DFORMAT display = adapterDisplayMode.Format;
  for (const D3DFORMAT candidate : kCandidateFormats) {
    if (*count >= kListCapacity) break;
    // The check asks whether the candidate works for this usage and resource type while the
    // adapter is in its current display format. A failure is the normal answer for an unsupported
    // format, so it is skipped without a message.
    if (FAILED(direct3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, deviceType, display, usage, type,
                                           candidate))) {
      continue;
    }
    list[(*count)++] = candidate;
    ThrowErrorMessage(kLogSource, u"  [ %s ]\n", GetFormatName(candidate));
  }
}

// Also returns true without a Direct3D interface, leaving the lists untouched, so the result does
// not prove that anything was enumerated.
bool D3d9Manager::EnumerateDisplayFormats() {
  if (direct3D == nullptr) return true;
  const D3DFORMAT display = adapterDisplayMode.Format;

  // Only modes in the current display format are counted; resolutions offered solely in another
  // format do not appear.
  adapterModeCount = direct3D->GetAdapterModeCount(D3DADAPTER_DEFAULT, display);
  if (adapterModeCount != 0) {
    ThrowErrorMessage(kLogSource, u"BackBuffer Format [ %s ]\n", GetFormatName(display));
    for (UINT index = 0; index < adapterModeCount; ++index) {
      D3DDISPLAYMODE mode{};
      // One mode that cannot be read does not end the loop; the remaining indexes are still tried.
      if (FAILED(direct3D->EnumAdapterModes(D3DADAPTER_DEFAULT, display, index, &mode))) continue;
      D3DDISPLAYMODE* same = nullptr;
      for (uint32_t i = 0; i < modeCount; ++i) {
        if (modes[i].Width == mode.Width && modes[i].Height == mode.Height &&
            modes[i].Format == mode.Format) {
          same = &modes[i];
          break;
        }
      }
      if (same != nullptr) {
        // The adapter reports a resolution once per refresh rate, and they are merged into one
        // entry with the highest. 1024 x 768 at 60, 75 and 85 Hz becomes a single entry at 85 Hz,
        // while the log line keeps the 60 Hz that was seen first.
        if (mode.RefreshRate > same->RefreshRate) same->RefreshRate = mode.RefreshRate;
        continue;
      }
      // A full list keeps the modes it has; the others are left out.
      if (modeCount >= kListCapacity) continue;
      modes[modeCount++] = mode;
      ThrowErrorMessage(kLogSource, u"  [ %u x %u ] [ %uHz ]\n", mode.Width, mode.Height,
                        mode.RefreshRate);
    }
  }

  ThrowErrorMessage(kLogSource, u"使用可能なテクスチャフォーマットを列挙\n");
  // Usage and resource type are what separate the three passes over the same candidates. A format
  // can pass more than one, so the lists may overlap.
  CollectFormats(0, D3DRTYPE_TEXTURE, textureFormats, &textureFormatCount);
  ThrowErrorMessage(kLogSource, u"使用可能なターゲットフォーマットを列挙\n");
  CollectFormats(D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, targetFormats, &targetFormatCount);
  ThrowErrorMessage(kLogSource, u"使用可能な深度バッファフォーマットを列挙\n");
  CollectFormats(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, depthFormats, &depthFormatCount);
  return true;
}

bool D3d9Manager::GetDeviceInfo() {
  // The null test must come first, as it keeps the call from running without an interface. On
  // failure the digest stays as it was, so one from an earlier success remains valid.
  if (direct3D == nullptr || FAILED(direct3D->GetDeviceCaps(D3DADAPTER_DEFAULT, deviceType, &caps))) {
    ThrowErrorMessage(kDeviceInfoSource, u"デバイス能力の取得に失敗しました");
    return false;
  }

  DeviceInfo& info = deviceInfo;
  info.deviceType = static_cast<int32_t>(caps.DeviceType);
  // The member pointer in the row selects both the field written and the caps word read.
  // `entry.flag` binds tighter than `.*`, so no parentheses are needed.
  for (const CapsFlag& entry : kDeviceFlags) info.*entry.flag = Bit(caps.*entry.word, entry.bit);
  for (const CapsFlag& entry : kTextureFlags) info.*entry.flag = Bit(caps.*entry.word, entry.bit);
  FillArray(info.depthTest, caps.ZCmpCaps, kDepthTests);
  FillArray(info.sourceBlend, caps.SrcBlendCaps, kBlends);
  FillArray(info.destBlend, caps.DestBlendCaps, kBlends);
  FillArray(info.stencil, caps.StencilCaps, kStencilOps);
  info.maxAnisotropy = caps.MaxAnisotropy;
  info.maxTextureWidth = caps.MaxTextureWidth;
  info.maxTextureHeight = caps.MaxTextureHeight;
  info.maxTextureRepeat = caps.MaxTextureRepeat;
  info.maxTextureAspectRatio = caps.MaxTextureAspectRatio;
  info.maxVertexW = caps.MaxVertexW;
  info.guardBandLeft = caps.GuardBandLeft;
  info.guardBandTop = caps.GuardBandTop;
  info.guardBandRight = caps.GuardBandRight;
  info.guardBandBottom = caps.GuardBandBottom;
  info.maxPointSize = caps.MaxPointSize;
  info.maxPrimitiveCount = caps.MaxPrimitiveCount;
  info.maxVertexIndex = caps.MaxVertexIndex;
  info.maxTextureBlendStages = caps.MaxTextureBlendStages;
  info.maxSimultaneousTextures = caps.MaxSimultaneousTextures;
  info.maxActiveLights = caps.MaxActiveLights;
  info.maxVertexBlendMatrices = caps.MaxVertexBlendMatrices;
  info.maxVertexBlendMatrixIndex = caps.MaxVertexBlendMatrixIndex;
  // The version words have their top bit set and turn negative as int32_t. The bits are unchanged,
  // and LogDeviceInfo converts them back to unsigned before splitting them.
  info.vertexShaderVersion = static_cast<int32_t>(caps.VertexShaderVersion);
  info.pixelShaderVersion = static_cast<int32_t>(caps.PixelShaderVersion);
  info.maxVertexShaderConst = caps.MaxVertexShaderConst;
  info.vsDynamicFlowControlDepth = static_cast<uint32_t>(caps.VS20Caps.DynamicFlowControlDepth);
  info.vsStaticFlowControlDepth = static_cast<uint32_t>(caps.VS20Caps.StaticFlowControlDepth);
  // Set after all the fields above, so a digest marked valid is a complete one.
  info.valid = 1;

  LogDeviceInfo();
  return true;
}

// Works from the digest alone and asks the device nothing, so it makes sense only after
// GetDeviceInfo has filled it.
void D3d9Manager::LogDeviceInfo() {
  const DeviceInfo& info = deviceInfo;
  ThrowErrorMessage(kLogSource, u"デバイス能力\n");
  LogFlags(info, kDeviceFlags);

  ThrowErrorMessage(kLogSource, u"深度テスト能力\n");
  LogArray(u"深度テスト ", info.depthTest, kDepthTests);
  ThrowErrorMessage(kLogSource, u"ソースブレンド能力\n");
  LogArray(u"ソースブレンド ", info.sourceBlend, kBlends);
  ThrowErrorMessage(kLogSource, u"デストブレンド能力\n");
  LogArray(u"デストブレンド ", info.destBlend, kBlends);

  ThrowErrorMessage(kLogSource, u"テクスチャ能力\n");
  LogFlags(info, kTextureFlags);
  ThrowErrorMessage(kLogSource, u"    テクスチャ最大横幅 [ %u ]\n", info.maxTextureWidth);
  ThrowErrorMessage(kLogSource, u"    テクスチャ最大縦幅 [ %u ]\n", info.maxTextureHeight);
  ThrowErrorMessage(kLogSource, u"    テクスチャ最大リピート数 [ %u ]\n", info.maxTextureRepeat);
  ThrowErrorMessage(kLogSource, u"    テクスチャ最大アスペクト [ %u ]\n", info.maxTextureAspectRatio);
  ThrowErrorMessage(kLogSource, u"    テクスチャ異方性の次数 [ %u ]\n", info.maxAnisotropy);

  ThrowErrorMessage(kLogSource, u"ステンシル能力\n");
  LogArray(u"ステンシル ", info.stencil, kStencilOps);

  ThrowErrorMessage(kLogSource, u"その他\n");
  // Floats are passed as double, the type the %lf in the format reads.
  ThrowErrorMessage(kLogSource, u"    最大ｗ値 [ %lf ]\n", static_cast<double>(info.maxVertexW));
  ThrowErrorMessage(kLogSource, u"    ガードバンド  左 [ %.3lf ]\n", static_cast<double>(info.guardBandLeft));
  ThrowErrorMessage(kLogSource, u"    ガードバンド  上 [ %.3lf ]\n", static_cast<double>(info.guardBandTop));
  ThrowErrorMessage(kLogSource, u"    ガードバンド  右 [ %.3lf ]\n", static_cast<double>(info.guardBandRight));
  ThrowErrorMessage(kLogSource, u"    ガードバンド  下 [ %.3lf ]\n", static_cast<double>(info.guardBandBottom));
  ThrowErrorMessage(kLogSource, u"    ポイントサイズ [ %.3lf ]\n", static_cast<double>(info.maxPointSize));
  ThrowErrorMessage(kLogSource, u"    最大プリミティブ数 [ %u ]\n", info.maxPrimitiveCount);
  ThrowErrorMessage(kLogSource, u"    最大インデックス数 [ %u ]\n", info.maxVertexIndex);
  ThrowErrorMessage(kLogSource, u"    最大テクスチャステージ数 [ %u ]\n", info.maxTextureBlendStages);
  ThrowErrorMessage(kLogSource, u"    最大マルチテクスチャ数 [ %u ]\n", info.maxSimultaneousTextures);
  ThrowErrorMessage(kLogSource, u"    最大ハードウェアライト数 [ %u ]\n", info.maxActiveLights);
  ThrowErrorMessage(kLogSource, u"    最大ブレンドマトリックス数 [ %u ]\n", info.maxVertexBlendMatrices);
  ThrowErrorMessage(kLogSource, u"    最大ブレンドインデックス数 [ %u ]\n", info.maxVertexBlendMatrixIndex);
  ThrowErrorMessage(kLogSource, u"    最大頂点シェーダー定数数 [ %u ]\n", info.maxVertexShaderConst);
  // The major version is in bits 8 to 15 and the minor in bits 0 to 7; the upper half only tells
  // the shader kind. Vertex shader 3.0 is 0xFFFE0300, which gives 3 and 0. The unsigned cast keeps
  // the shift from working on a negative number.
  const auto major = [](int32_t version) { return (static_cast<uint32_t>(version) >> 8) & 0xFFu; };
  const auto minor = [](int32_t version) { return static_cast<uint32_t>(version) & 0xFFu; };
  ThrowErrorMessage(kLogSource, u"    頂点シェーダーバージョン [ %u.%u ]\n", major(info.vertexShaderVersion),
                    minor(info.vertexShaderVersion));
  ThrowErrorMessage(kLogSource, u"    ピクセルシェーダーバージョン[ %u.%u ]\n", major(info.pixelShaderVersion),
                    minor(info.pixelShaderVersion));
  ThrowErrorMessage(kLogSource, u"    動的フロー制御命令のネスティング [ %u ]\n", info.vsDynamicFlowControlDepth);
  ThrowErrorMessage(kLogSource, u"    静的フロー制御命令のネスティング [ %u ]\n", info.vsStaticFlowControlDepth);
}

}  // namespace d3d9
