// Layer exports that work on any module's layers: the drawing family, the
// fill, image loading (with a GDI+ fallback) and the 32-bit BMP writer.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>
#include <gdiplus.h>

#include <velmoria/Layers.h>
#include <velmoria/Stream.h>
#include <zorva/Zorva.h>

#include "builtin/DefaultLayer.h"
#include "services/ExportGuard.h"
#include "services/WideText.h"
#include "stream/StreamHandles.h"

namespace {

// ---- BMP layout ------------------------------------------------------------

#pragma pack(push, 1)
struct BmpFileHeader {
  uint8_t type[2];
  uint32_t fileSize;
  uint16_t reserved1;
  uint16_t reserved2;
  uint32_t pixelOffset;
};
struct BmpInfoHeader {
  uint32_t headerSize;
  int32_t width;
  int32_t height;
  uint16_t planes;
  uint16_t bitsPerPixel;
  uint32_t compression;
  uint32_t imageSize;
  int32_t xPixelsPerMeter;
  int32_t yPixelsPerMeter;
  uint32_t coloursUsed;
  uint32_t importantColours;
};
#pragma pack(pop)
static_assert(sizeof(BmpFileHeader) == 14);
static_assert(offsetof(BmpFileHeader, fileSize) == 2);
static_assert(offsetof(BmpFileHeader, pixelOffset) == 10);
static_assert(sizeof(BmpInfoHeader) == 40);
static_assert(offsetof(BmpInfoHeader, width) == 4);
static_assert(offsetof(BmpInfoHeader, height) == 8);
static_assert(offsetof(BmpInfoHeader, bitsPerPixel) == 14);
static_assert(offsetof(BmpInfoHeader, importantColours) == 36);
constexpr uint32_t kBmpHeadersSize = sizeof(BmpFileHeader) + sizeof(BmpInfoHeader);

// Every export runs its body guarded (GuardQuietly): whatever a layer's or a
// stream's slot throws, or an allocation that fails, gives the export's
// failure value; no exception leaves the engine.

bool Visible(Layer* source) { return source->GetVisible && source->GetVisible(source); }

void Draw(Layer* destination, Layer* source, int dx, int dy, int dw, int dh, int sx, int sy, int sw,
          int sh) {
  if (!destination || !source || !Visible(source)) return;
  if (source->Draw) source->Draw(source, destination, dx, dy, dw, dh, sx, sy, sw, sh);
}

// The first step of the alpha variants: the constant alpha goes onto a
// visible source. False when there is nothing to draw.
bool ApplyAlpha(Layer* destination, Layer* source, uint8_t alpha) {
  if (!destination || !source || !Visible(source)) return false;
  if (source->SetAlpha) source->SetAlpha(source, alpha);
  return true;
}

bool HasSize(Layer* layer) { return layer->GetWidth && layer->GetHeight; }

// Lower-case copy of the text from the last '.', at most 7 characters.
std::u16string ExtensionOf(const WCHAR* path) {
  const std::u16string p(path);
  const size_t dot = p.rfind(u'.');
  if (dot == std::u16string::npos) return {};
  std::u16string ext = p.substr(dot, 7);
  for (char16_t& c : ext) c = AsciiLower(c);
  return ext;
}

// A layer's device context from "GetDC", given back with "DeleteDC".
class LayerDc {
 public:
  explicit LayerDc(Layer* layer)
      : layer_(layer), dc_(reinterpret_cast<HDC>(layer->Invoke(layer, u"GetDC", 0, 0))) {}
  ~LayerDc() {
    if (dc_) GuardQuietly([&] { layer_->Invoke(layer_, u"DeleteDC", reinterpret_cast<intptr_t>(dc_), 0); });
  }
  LayerDc(const LayerDc&) = delete;
  LayerDc& operator=(const LayerDc&) = delete;
  HDC get() const { return dc_; }

 private:
  Layer* layer_;
  HDC dc_;
};

// A movable global memory block, freed with its owner.
struct GlobalBlock {
  HGLOBAL handle = nullptr;
  ~GlobalBlock() {
    if (handle) GlobalFree(handle);
  }
};

// The rows of a layer and how many bytes of each may be read: a built-in
// layer's own pixels, or a locked layer's row table at the pitch it reports
// (a layer that reports no pitch gives no readable bytes).
struct ReadableRows {
  uint8_t** rows = nullptr;
  int64_t count = 0;
  int64_t bytes = 0;
};

ReadableRows RowsOf(Layer* layer, int pitch, int width, int height) {
  ReadableRows r;
  int realWidth = 0, realHeight = 0, realPitch = 0;
  if (DefaultLayerPixels(layer, &r.rows, &realWidth, &realHeight, &realPitch)) {
    r.count = std::min(height, realHeight);
    r.bytes = std::min<int64_t>(int64_t(width), realWidth) * 4;
    return r;
  }
  int format = 0;
  r.rows = reinterpret_cast<uint8_t**>(layer->Invoke(layer, u"GetLineBuffer",
                                                     reinterpret_cast<intptr_t>(&pitch),
                                                     reinterpret_cast<intptr_t>(&format)));
  r.count = height;
  r.bytes = std::clamp<int64_t>(pitch, 0, int64_t(width) * 4);
  return r;
}

}  // namespace

void DrawLayer(Layer* destination, Layer* source) {
  GuardQuietly([&] {
    if (!destination || !source || !HasSize(source) || !source->GetX || !source->GetY) return;
    if (!Visible(source)) return;
    const int w = source->GetWidth(source), h = source->GetHeight(source);
    Draw(destination, source, source->GetX(source), source->GetY(source), w, h, 0, 0, w, h);
  });
}

void DrawLayerAlpha(Layer* destination, Layer* source, uint8_t alpha) {
  GuardQuietly([&] {
    if (ApplyAlpha(destination, source, alpha)) DrawLayer(destination, source);
  });
}

void DrawLayerXY(Layer* destination, Layer* source, int x, int y) {
  GuardQuietly([&] {
    if (!destination || !source || !HasSize(source)) return;
    if (!Visible(source)) return;
    const int w = source->GetWidth(source), h = source->GetHeight(source);
    Draw(destination, source, x, y, w, h, 0, 0, w, h);
  });
}

void DrawLayerXYAlpha(Layer* destination, Layer* source, int x, int y, uint8_t alpha) {
  GuardQuietly([&] {
    if (ApplyAlpha(destination, source, alpha)) DrawLayerXY(destination, source, x, y);
  });
}

void DrawLayerXYWH(Layer* destination, Layer* source, int dx, int dy, int dw, int dh, int sx,
                   int sy, int sw, int sh) {
  GuardQuietly([&] { Draw(destination, source, dx, dy, dw, dh, sx, sy, sw, sh); });
}

void DrawLayerXYWHAlpha(Layer* destination, Layer* source, int dx, int dy, int dw, int dh, int sx,
                        int sy, int sw, int sh, uint8_t alpha) {
  GuardQuietly([&] {
    if (ApplyAlpha(destination, source, alpha)) Draw(destination, source, dx, dy, dw, dh, sx, sy, sw, sh);
  });
}

int FillRectLayer(Layer* layer, const RECT* rect, uint32_t color) {
  return GuardQuietly(0, [&] {
    if (!layer || !layer->Invoke) return 0;
    if (layer->Invoke(layer, u"FillRect", reinterpret_cast<intptr_t>(rect), intptr_t(color)) != 0)
      return 1;
    // Layers that do not fill themselves (the built-in one) are filled
    // through GDI+ on their device context.
    LayerDc dc(layer);
    if (!dc.get()) return 0;
    RECT area = rect ? *rect
                     : RECT{0, 0, HasSize(layer) ? layer->GetWidth(layer) : 0,
                            HasSize(layer) ? layer->GetHeight(layer) : 0};
    Gdiplus::Graphics graphics(dc.get());
    Gdiplus::SolidBrush brush{Gdiplus::Color(Gdiplus::ARGB(color))};
    const Gdiplus::Status status = graphics.FillRectangle(
        &brush, int(area.left), int(area.top),
        int(std::clamp<int64_t>(int64_t(area.right) - area.left, 0, INT32_MAX)),
        int(std::clamp<int64_t>(int64_t(area.bottom) - area.top, 0, INT32_MAX)));
    return status == Gdiplus::Ok ? 1 : 0;
  });
}

int LoadImageLayer(Layer* layer, const WCHAR* path) {
  return GuardQuietly(0, [&] {
    if (!layer || !path || !layer->Invoke) return 0;
    const std::u16string ext = ExtensionOf(path);
    if (ext == u".mpg" || ext == u".avi")
      return layer->Invoke(layer, u"SetImage", reinterpret_cast<intptr_t>(path), 1) != 0 ? 1 : 0;
    if (layer->Invoke(layer, u"SetImage", reinterpret_cast<intptr_t>(path), 1) != 0) return 1;
    if (ext != u".bmp" && ext != u".png" && ext != u".jpg" && ext != u".tga") return 0;
    StreamHandle* stream = OpenStream(path, StreamRead);
    if (!stream) return 0;
    const int loaded = LoadImageLayerFromStream(layer, stream);
    CloseStream(stream);
    return loaded ? 1 : 0;
  });
}

int LoadImageLayerFromStream(Layer* layer, StreamHandle* stream) {
  return GuardQuietly(0, [&] {
    if (!layer || !stream || !stream->GetSize || !stream->Read || !layer->SetSize || !layer->Invoke)
      return 0;
    const uint32_t size = uint32_t(stream->GetSize(stream));
    GlobalBlock block{GlobalAlloc(GMEM_MOVEABLE, size)};
    if (!block.handle) return 0;
    void* bytes = GlobalLock(block.handle);
    if (!bytes) return 0;
    // From the current position: a stream of the game folder stands at its
    // start after GetSize; a memory stream keeps its position.
    uint32_t got = 0;
    try {
      got = stream->Read(stream, bytes, size);
    } catch (...) {
      GlobalUnlock(block.handle);
      throw;
    }
    GlobalUnlock(block.handle);
    // Decode only what was read.
    if (got < size && !GlobalReAlloc(block.handle, got, GMEM_MOVEABLE)) return 0;
    IStream* memory = nullptr;
    if (FAILED(CreateStreamOnHGlobal(block.handle, FALSE, &memory)) || !memory) return 0;
    Gdiplus::Bitmap bitmap(memory);
    memory->Release();
    // The layer is resized only for an image that decoded: a bad file
    // leaves the layer as it was.
    if (bitmap.GetLastStatus() != Gdiplus::Ok) return 0;
    const int w = int(bitmap.GetWidth()), h = int(bitmap.GetHeight());
    // An opaque picture drawn 1:1 over the whole of a built-in layer writes
    // every pixel: the layer's old pixels need no clearing first. Should the
    // draw fail, they are cleared then, so no earlier picture shows through.
    const bool overwrite =
        bitmap.GetPixelFormat() == Gdiplus::PixelFormat32bppRGB && DefaultLayerResizeToOverwrite(layer, w, h);
    if (!overwrite) layer->SetSize(layer, w, h);
    bool drawn = false;
    {
      LayerDc dc(layer);
      if (dc.get()) {
        Gdiplus::Graphics graphics(dc.get());
        drawn = graphics.DrawImage(&bitmap, 0, 0, w, h) == Gdiplus::Ok;
      }
    }
    if (!drawn && overwrite) DefaultLayerClearPixels(layer);
    return drawn ? 1 : 0;
  });
}

int SaveImageLayerToStream(Layer* layer, StreamHandle* stream) {
  return GuardQuietly(0, [&] {
    if (!layer || !stream || !stream->Write || !HasSize(layer) || !layer->Invoke) return 0;
    const int w = layer->GetWidth(layer), h = layer->GetHeight(layer);
    // The file-size field is 32 bits: refuse sizes it cannot express.
    const uint64_t pixelBytes = uint64_t(std::max(w, 0)) * uint64_t(std::max(h, 0)) * 4;
    if (w < 0 || h < 0 || pixelBytes > UINT32_MAX - kBmpHeadersSize) return 0;

    BmpFileHeader file{};
    file.type[0] = 'B';
    file.type[1] = 'M';
    file.fileSize = uint32_t(kBmpHeadersSize + pixelBytes);
    file.pixelOffset = kBmpHeadersSize;
    BmpInfoHeader info{};
    info.headerSize = sizeof(BmpInfoHeader);
    info.width = w;
    info.height = h;  // positive: rows bottom-up
    info.planes = 1;
    info.bitsPerPixel = 32;
    info.compression = BI_RGB;

    std::vector<uint8_t> pixels(size_t(pixelBytes), 0);
    int pitch = 0, format = 0;
    const bool locked = layer->Invoke(layer, u"Lock", reinterpret_cast<intptr_t>(&pitch),
                                      reinterpret_cast<intptr_t>(&format)) != 0;
    struct Unlock {
      Layer* layer;
      bool locked;
      ~Unlock() {
        if (locked) GuardQuietly([&] { layer->Invoke(layer, u"Unlock", 0, 0); });
      }
    } unlock{layer, locked};
    // Only the rows and bytes the layer really has are read; the rest of
    // the image stays zero. A layer without pixels has no rows: its image
    // is written as zeros.
    const ReadableRows rows = RowsOf(layer, locked ? pitch : 0, w, h);
    if (rows.rows) {
      const size_t rowBytes = size_t(w) * 4;
      for (int64_t y = 0; y < rows.count; ++y)
        std::memcpy(&pixels[size_t(h - 1 - y) * rowBytes], rows.rows[y], size_t(rows.bytes));
    }

    // Every byte must go out: a short write is a failed save.
    bool complete = stream->Write(stream, &file, sizeof(file)) == sizeof(file);
    complete = stream->Write(stream, &info, sizeof(info)) == sizeof(info) && complete;
    complete =
        stream->Write(stream, pixels.data(), uint32_t(pixels.size())) == pixels.size() && complete;
    return complete ? 1 : 0;
  });
}

int SaveImageLayer(Layer* layer, const WCHAR* path) {
  if (!layer || !path) return 0;
  const std::u16string relative(path);
  if (relative.empty() || !StaysInsideFolder(relative)) return 0;
  return GuardQuietly<int>(0, [&]() -> int {
    Zorva::FileSystem& fs = Zorva::FileSystem::Instance();
    const std::u16string full = Zorva::FileSystem::NormalizePath(BootRoot + u"/" + relative);
    std::u16string folder, name;
    Zorva::SplitDirectory(full, &folder, &name);
    if (name.empty()) return 0;
    fs.MakeDirectory(folder, true);

    // The image is written to a temporary file beside the target and renamed
    // over it, through the file system that holds both, only once every byte
    // went out: a failed save never leaves a damaged file behind.
    const std::u16string temporary = full + u".tmp";
    std::shared_ptr<Zorva::StreamInstance> stream(fs.OpenStreamInstance(temporary, Zorva::OpenModeWrite));
    if (!stream) return 0;
    StreamHandle* handle = MakeStreamHandle(std::move(stream), Zorva::OpenModeWrite);
    const int written = handle ? SaveImageLayerToStream(layer, handle) : 0;
    CloseStream(handle);  // closes the file
    if (written) {
      try {
        fs.RenameFile(temporary, full);
        return 1;
      } catch (...) {
        // The target cannot be replaced: the temporary goes.
      }
    }
    Zorva::FileSystem::Lock lock;
    std::u16string rest;
    if (Zorva::FileSystemInstance* holder = fs.ResolvePath(temporary, &rest)) holder->DeleteFileEntry(rest);
    return 0;
  });
}
