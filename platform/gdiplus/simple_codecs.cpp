// Small decoders of our own: BMP, GIF (first frame) and TGA.
#include <algorithm>
#include <cstring>

#include "gdiplus/codec.h"

namespace winport::gdiplus {

// ---------------------------------------------------------------------------
// BMP: 1, 4, 8, 16, 24 and 32 bits, BI_RGB and BI_BITFIELDS, bottom-up and
// top-down. The pixel block is located by the file header's offset, so bytes
// behind the image (a save block, for instance) are ignored. A 32-bit BI_RGB
// image is opaque: its fourth byte is not alpha (as GDI+ reads it); bit
// fields with an alpha mask give alpha.

namespace {

// One colour channel of a bit-field pixel. The constructor finds the lowest set bit (shift) and
// the length of the run of ones that starts there (bits): mask 0x7C00 gives shift 10 and bits 5. A
// zero mask returns early, because the search for a set bit would run past bit 31.
struct MaskField {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  explicit MaskField(uint32_t m = 0) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    while (shift + bits < 32 && ((m >> (shift + bits)) & 1)) ++bits;
  }
  // Scales the channel to 0..255 with rounding: in a five-bit field 16 becomes (16 * 255 + 15) /
  // 31 = 132, and 31 becomes 255. The product needs 64 bits when the mask is wide. A zero mask
  // yields 0, so a caller that wants another default must test the mask itself, as DecodeBmp does
  // for alpha.
  uint32_t Extract(uint32_t v) const {
    if (!mask) return 0;
    uint32_t x = (v & mask) >> shift;
    uint32_t maxv = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
    return maxv ? uint32_t((uint64_t(x) * 255 + maxv / 2) / maxv) : 0;
  }
};

}  // namespace

// Settles the format, the masks or palette and the extent of the pixel block before it allocates
// the image, so the pixel loop can read without bounds checks. The result is ARGB, top row first,
// with no padding between rows.
DecodeResult DecodeBmp(const uint8_t* d, size_t n, DecodedImage* image) {
  if (n < 14 + 12 || d[0] != 'B' || d[1] != 'M') return DecodeResult::UnknownFormat;
  const uint32_t pixelOffset = ReadU32(d + 10);
  const uint32_t headerSize = ReadU32(d + 14);
  // The sum is taken in 64 bits so that a header size near 2^32 cannot wrap and pass. The field
  // reads below rely on this check: a 12-byte header ends at byte 26, a 40-byte one at byte 54.
  if (headerSize < 12 || uint64_t(14) + headerSize > n) return DecodeResult::Corrupt;
  int64_t width, height;
  uint32_t bpp, compression = 0, colorsUsed = 0;
  bool core = headerSize == 12;
  if (core) {
    width = ReadU16(d + 18);
    // The 16-bit height is taken as signed, so 0xFFFE means -2, a top-down image of two rows.
    height = int16_t(ReadU16(d + 20));
    bpp = ReadU16(d + 24);
  } else {
    if (headerSize < 40) return DecodeResult::Corrupt;
    width = ReadI32(d + 18);
    height = ReadI32(d + 22);
    bpp = ReadU16(d + 28);
    compression = ReadU32(d + 30);
    colorsUsed = ReadU32(d + 46);
  }
  const bool topDown = height < 0;
  // The height is held in 64 bits, so even the lowest 32-bit value can be negated.
  if (topDown) height = -height;
  if (width <= 0 || height <= 0) return DecodeResult::Corrupt;
  // Must follow the sign handling and the test for positive sizes, because the casts would turn a
  // negative size into a huge one.
  if (!DimensionsAllowed(uint64_t(width), uint64_t(height))) return DecodeResult::TooLarge;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    return DecodeResult::Corrupt;
  if (compression != 0 && !(compression == 3 && (bpp == 16 || bpp == 32)))
    return DecodeResult::UnknownFormat;  // RLE and embedded JPEG/PNG are not supported

  // Colour masks: in the V4/V5 header, or behind a 40-byte header.
  MaskField red, green, blue, alpha;
  size_t tableStart = 14 + headerSize;
  if (compression == 3) {
    // One offset serves both layouts, since the longer headers keep their masks right after the
    // first 40 bytes.
    uint32_t masksAt = 14 + 40;
    if (headerSize == 40) tableStart += 12;
    if (uint64_t(masksAt) + 12 > n) return DecodeResult::Corrupt;
    red = MaskField(ReadU32(d + masksAt));
    green = MaskField(ReadU32(d + masksAt + 4));
    blue = MaskField(ReadU32(d + masksAt + 8));
    // Only a header of 56 bytes or more (40 plus four masks of 4) has room for the alpha mask.
    // Otherwise alpha keeps its zero mask, and the pixels come out opaque.
    if (headerSize >= 56 && uint64_t(masksAt) + 16 <= n) alpha = MaskField(ReadU32(d + masksAt + 12));
  } else if (bpp == 16) {
    red = MaskField(0x7C00);
    green = MaskField(0x03E0);
    blue = MaskField(0x001F);
  }

  std::vector<uint32_t> palette;
  if (bpp <= 8) {
    // A count of zero means a full table, and a larger count than the depth can address is cut to
    // that size.
    uint32_t entries = colorsUsed ? colorsUsed : (1u << bpp);
    if (entries > (1u << bpp)) entries = 1u << bpp;
    const uint32_t entrySize = core ? 3 : 4;
    if (tableStart + uint64_t(entries) * entrySize > n) return DecodeResult::Corrupt;
    // The table gets its full size whatever the file supplies, so no pixel value can index past
    // it. An 8-bit image with 16 stored colours still has 256 entries here, and pixel value 200
    // gives opaque black.
    palette.assign(1u << bpp, 0xFF000000u);
    for (uint32_t i = 0; i < entries; ++i) {
      const uint8_t* e = d + tableStart + size_t(i) * entrySize;
      palette[i] = 0xFF000000u | (uint32_t(e[2]) << 16) | (uint32_t(e[1]) << 8) | e[0];
    }
  }

  // Rows are padded to a multiple of 4 bytes: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3
  // words, so 12 bytes.
  const uint64_t stride = ((uint64_t(width) * bpp + 31) / 32) * 4;
  if (pixelOffset < 14 + headerSize || uint64_t(pixelOffset) + stride * uint64_t(height) > n)
    return DecodeResult::Corrupt;
  DecodeResult r = AllocateImage(image, uint32_t(width), uint32_t(height));
  if (r != DecodeResult::Ok) return r;
  image->hasAlpha = alpha.mask != 0;
  for (int64_t y = 0; y < height; ++y) {
    // Output row 0 is the top one, so a bottom-up image is read from its last stored row: with 10
    // rows, y = 0 reads stored row 9.
    const uint8_t* row = d + pixelOffset + stride * uint64_t(topDown ? y : height - 1 - y);
    uint32_t* out = &image->pixels[size_t(y) * size_t(width)];
    for (int64_t x = 0; x < width; ++x) {
      uint32_t px;
      switch (bpp) {
        // The leftmost pixel sits in the highest bit: x = 0 shifts by 7, and x = 9 takes bit 6 of
        // the second byte.
        case 1: px = palette[(row[x >> 3] >> (7 - (x & 7))) & 1]; break;
        case 4: px = palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF]; break;
        case 8: px = palette[row[x]]; break;
        case 24:
          px = 0xFF000000u | (uint32_t(row[3 * x + 2]) << 16) | (uint32_t(row[3 * x + 1]) << 8) | row[3 * x];
          break;
        case 16:
        case 32: {
          uint32_t v = bpp == 16 ? ReadU16(row + 2 * x) : ReadU32(row + 4 * x);
          if (bpp == 32 && compression == 0) {
            px = 0xFF000000u | (v & 0x00FFFFFFu);
          } else {
            uint32_t a = alpha.mask ? alpha.Extract(v) : 255;
            px = (a << 24) | (red.Extract(v) << 16) | (green.Extract(v) << 8) | blue.Extract(v);
          }
          break;
        }
        default: px = 0;
      }
      out[x] = px;
    }
  }
  return DecodeResult::Ok;
}

// ---------------------------------------------------------------------------
// GIF: the first image of the file on its logical screen; the rest of the
// screen is transparent. The transparent index of a graphic control
// extension before the image applies.

namespace {

// A forward cursor over the data. The reads and Skip do not check the end, so callers must ask Has
// first; while they do, pos_ stays at or below n_ and the subtraction in Has cannot wrap.
class ByteReader {
 public:
  ByteReader(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  bool Has(size_t k) const { return n_ - pos_ >= k; }
  uint8_t U8() { return d_[pos_++]; }
  uint16_t U16() {
    uint16_t v = ReadU16(d_ + pos_);
    pos_ += 2;
    return v;
  }
  const uint8_t* Here() const { return d_ + pos_; }
  void Skip(size_t k) { pos_ += k; }
  // Skips a chain of data sub-blocks; false when it runs off the end.
  bool SkipSubBlocks() {
    while (Has(1)) {
      uint8_t len = U8();
      if (len == 0) return true;
      if (!Has(len)) return false;
      Skip(len);
    }
    return false;
  }

 private:
  const uint8_t* d_;
  size_t n_;
  size_t pos_ = 0;
};

// Reads the colour table a GIF flags byte announces (bit 7 set; 2 << (flags
// & 7) RGB entries) into opaque ARGB; false when the data ends inside it.
bool ReadGifPalette(ByteReader& in, uint8_t flags, uint32_t* palette, int& count) {
  // The three low bits give 2 to 256 entries, so the caller's array must hold 256.
  count = 2 << (flags & 7);
  if (!in.Has(size_t(count) * 3)) return false;
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = in.Here() + 3 * i;
    palette[i] = 0xFF000000u | (uint32_t(e[0]) << 16) | (uint32_t(e[1]) << 8) | e[2];
  }
  in.Skip(size_t(count) * 3);
  return true;
}

// LZW decoder of GIF image data. Writes at most `count` indexes.
bool GifLzw(ByteReader& in, int minCodeSize, std::vector<uint8_t>& out, size_t count) {
  if (minCodeSize < 2 || minCodeSize > 8) return false;
  // Codes below clear are literals, and new strings are numbered from end + 1. With a minimum size
  // of 2, clear is 4, end is 5, the first new string is 6 and codes start at 3 bits.
  const int clear = 1 << minCodeSize, end = clear + 1;
  // Each code is a prefix code plus its last byte; strings are rebuilt backwards.
  uint16_t prefix[4096];
  uint8_t suffix[4096];
  uint8_t firstByte[4096];
  uint16_t length[4096];
  for (int i = 0; i < clear; ++i) {
    prefix[i] = 0xFFFF;
    suffix[i] = uint8_t(i);
    firstByte[i] = uint8_t(i);
    length[i] = 1;
  }
  int codeSize = minCodeSize + 1, next = end + 1, previous = -1;
  uint32_t bitBuffer = 0;
  int bitCount = 0;
  out.clear();
  out.reserve(count);
  uint8_t stack[4096];
  while (in.Has(1)) {
    uint8_t blockLength = in.U8();
    if (blockLength == 0) break;
    // Data that ends early still counts as success once an index has been decoded; DecodeGif
    // leaves the pixels that did not arrive transparent.
    if (!in.Has(blockLength)) return out.size() > 0;
    const uint8_t* block = in.Here();
    // The reader moves past the block before its bytes are decoded, so that SkipSubBlocks, called
    // at an end code, starts at the next block's length byte.
    in.Skip(blockLength);
    for (int i = 0; i < blockLength; ++i) {
      // Codes are packed from the lowest bit up and may straddle bytes and blocks, which is why
      // the buffer lives outside both loops. At most 11 bits are left over from before, so 32 bits
      // are enough.
      bitBuffer |= uint32_t(block[i]) << bitCount;
      bitCount += 8;
      while (bitCount >= codeSize) {
        int code = int(bitBuffer & ((1u << codeSize) - 1));
        bitBuffer >>= codeSize;
        bitCount -= codeSize;
        // Old table entries need no erasing: with next set back, a code above it is rejected until
        // the table has grown there again.
        if (code == clear) {
          codeSize = minCodeSize + 1;
          next = end + 1;
          previous = -1;
          continue;
        }
        if (code == end) {
          in.SkipSubBlocks();
          return true;
        }
        int emit;
        if (previous < 0) {
          if (code >= clear) return out.size() > 0;  // must start with a literal
          emit = code;
        } else if (code < next) {
          emit = code;
          // Each code after the first adds the previous string plus the first byte of the current
          // one. Once 4096 entries exist nothing more is added, and decoding goes on with the full
          // table until a clear code.
          if (next < 4096) {
            prefix[next] = uint16_t(previous);
            suffix[next] = firstByte[code];
            firstByte[next] = firstByte[previous];
            length[next] = uint16_t(std::min(4095, length[previous] + 1));
            ++next;
          }
        } else if (code == next && next < 4096) {  // the KwKwK case
          // The code names the very entry being built, so its last byte must equal its first:
          // after the string "ab" it stands for "aba".
          prefix[next] = uint16_t(previous);
          suffix[next] = firstByte[previous];
          firstByte[next] = firstByte[previous];
          length[next] = uint16_t(std::min(4095, length[previous] + 1));
          emit = next++;
        } else {
          return out.size() > 0;  // corrupt: keep what was decoded
        }
        int depth = 0;
        // Following the prefixes gives the bytes last to first, and the stack turns them round. A
        // prefix is a lower code than its entry, so the chain ends at a literal's 0xFFFF.
        for (int c = emit; c != 0xFFFF && depth < 4096; c = prefix[c]) stack[depth++] = suffix[c];
        while (depth > 0 && out.size() < count) out.push_back(stack[--depth]);
        if (out.size() >= count) {
          in.SkipSubBlocks();
          return true;
        }
        previous = emit;
        // Codes widen as soon as next no longer fits: 3-bit codes become 4-bit ones when next
        // reaches 8. At 12 bits the width stays.
        if (next == (1 << codeSize) && codeSize < 12) ++codeSize;
      }
    }
  }
  return out.size() > 0;
}

}  // namespace

// Walks the tagged blocks up to the first image, remembering the transparent index on the way,
// then decodes that image's indexes and paints them onto a cleared screen.
DecodeResult DecodeGif(const uint8_t* data, size_t size, DecodedImage* image) {
  if (!LooksLikeGif(data, size) || size < 13) return DecodeResult::UnknownFormat;
  ByteReader in(data, size);
  in.Skip(6);
  const uint32_t screenW = in.U16(), screenH = in.U16();
  const uint8_t flags = in.U8();
  in.Skip(2);  // background index (the background is transparent), aspect
  if (!DimensionsAllowed(screenW, screenH)) return screenW && screenH ? DecodeResult::TooLarge : DecodeResult::Corrupt;
  uint32_t globalPalette[256] = {};
  int globalCount = 0;
  if ((flags & 0x80) && !ReadGifPalette(in, flags, globalPalette, globalCount)) return DecodeResult::Corrupt;
  int transparent = -1;
  while (in.Has(1)) {
    uint8_t tag = in.U8();
    if (tag == 0x3B) break;  // trailer before any image
    if (tag == 0x21) {
      if (!in.Has(1)) break;
      uint8_t label = in.U8();
      // Six bytes are the length, four data bytes and the terminator. They are only peeked at, so
      // that SkipSubBlocks below still starts at the length byte.
      if (label == 0xF9 && in.Has(6) && in.Here()[0] >= 4) {
        uint8_t gceFlags = in.Here()[1];
        // A later extension without the flag cancels an earlier transparent index.
        transparent = (gceFlags & 1) ? in.Here()[4] : -1;
      }
      if (!in.SkipSubBlocks()) return DecodeResult::Corrupt;
      continue;
    }
    if (tag != 0x2C) return DecodeResult::Corrupt;
    if (!in.Has(9)) return DecodeResult::Corrupt;
    const uint32_t left = in.U16(), top = in.U16(), w = in.U16(), h = in.U16();
    const uint8_t imageFlags = in.U8();
    // The frame's own size is capped like the screen's before its indexes
    // are decoded (it may claim far more than the screen holds).
    if (!DimensionsAllowed(w, h)) return DecodeResult::TooLarge;
    uint32_t localPalette[256];
    const uint32_t* palette = globalPalette;
    int paletteCount = globalCount;
    if (imageFlags & 0x80) {
      if (!ReadGifPalette(in, imageFlags, localPalette, paletteCount)) return DecodeResult::Corrupt;
      palette = localPalette;
    }
    if (!in.Has(1)) return DecodeResult::Corrupt;
    const int minCodeSize = in.U8();
    std::vector<uint8_t> indexes;
    const size_t count = size_t(w) * h;
    if (!GifLzw(in, minCodeSize, indexes, count)) return DecodeResult::Corrupt;
    DecodeResult r = AllocateImage(image, screenW, screenH);
    if (r != DecodeResult::Ok) return r;
    std::fill(image->pixels.begin(), image->pixels.end(), 0u);  // transparent screen
    image->hasAlpha = true;  // the screen outside the image, and the transparent index
    // Interlaced images store rows in four passes.
    std::vector<uint32_t> rowOrder(h);
    if (imageFlags & 0x40) {
      uint32_t k = 0;
      static const uint32_t start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      // For 10 rows the order is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
      for (int pass = 0; pass < 4; ++pass)
        for (uint32_t y = start[pass]; y < h; y += step[pass]) rowOrder[k++] = y;
    } else {
      for (uint32_t y = 0; y < h; ++y) rowOrder[y] = y;
    }
    for (size_t i = 0; i < indexes.size(); ++i) {
      const uint32_t y = top + rowOrder[i / w], x = left + uint32_t(i % w);
      // A frame may reach beyond the screen; what lies outside is dropped.
      if (x >= screenW || y >= screenH) continue;
      const int index = indexes[i];
      // Skipped pixels stay transparent. The count test also keeps reads off the unfilled tail of
      // localPalette, and with no palette at all nothing is painted.
      if (index == transparent || index >= paletteCount) continue;
      image->pixels[size_t(y) * screenW + x] = palette[index];
    }
    return DecodeResult::Ok;
  }
  return DecodeResult::Corrupt;  // no image in the file
}

// ---------------------------------------------------------------------------
// TGA: colour-mapped, true-colour and grey images, raw or run-length
// encoded, 8/15/16/24/32 bits, any origin. TGA has no signature: the header
// must be fully consistent to be taken for one.

namespace {

struct TgaHeader {
  uint8_t idLength, colorMapType, imageType;
  uint16_t mapFirst, mapLength;
  uint8_t mapEntryBits;
  uint16_t width, height;
  uint8_t pixelBits, descriptor;
};

TgaHeader ReadTgaHeader(const uint8_t* d) {
  // The values are matched to the fields by position, so their order must follow the struct. Bytes
  // 8 to 11 are not read.
  return TgaHeader{d[0], d[1], d[2], ReadU16(d + 3), ReadU16(d + 5), d[7],
                   ReadU16(d + 12), ReadU16(d + 14), d[16], d[17]};
}

bool TgaHeaderValid(const TgaHeader& h) {
  // Bit 3 marks run-length encoding, so type 10 is base type 2 (true-colour), encoded.
  const int base = h.imageType & ~8;
  if ((h.imageType & ~(8 | 3)) != 0 || base == 0) return false;
  if (h.colorMapType > 1 || h.width == 0 || h.height == 0) return false;
  if (h.descriptor & 0xC0) return false;  // interleaving is not used
  if (base == 1) {
    if (h.colorMapType != 1 || h.pixelBits != 8 || h.mapLength == 0) return false;
    if (h.mapEntryBits != 15 && h.mapEntryBits != 16 && h.mapEntryBits != 24 && h.mapEntryBits != 32)
      return false;
  } else if (base == 2) {
    if (h.pixelBits != 15 && h.pixelBits != 16 && h.pixelBits != 24 && h.pixelBits != 32) return false;
  } else {  // grey
    if (h.pixelBits != 8 && h.pixelBits != 16) return false;
  }
  // An image that is not colour-mapped may still carry a table; its entry size must be known so
  // that DecodeTga can step over it.
  if (h.colorMapType == 1 && h.mapEntryBits != 15 && h.mapEntryBits != 16 &&
      h.mapEntryBits != 24 && h.mapEntryBits != 32)
    return false;
  return true;
}

// Expects 15, 16, 24 or 32 bits; the default branch reads four bytes. It passes the fourth byte
// through whatever alphaBits says, and DecodeTga decides later whether it counts.
uint32_t TgaColor(const uint8_t* p, int bits, bool alphaBits) {
  switch (bits) {
    case 15:
    case 16: {
      uint32_t v = ReadU16(p);
      uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
      uint32_t a = (bits == 16 && alphaBits) ? ((v & 0x8000) ? 255 : 0) : 255;
      return (a << 24) | (((r * 255 + 15) / 31) << 16) | (((g * 255 + 15) / 31) << 8) | ((b * 255 + 15) / 31);
    }
    case 24: return 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    default: return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
  }
}

}  // namespace

bool LooksLikeTga(const uint8_t* d, size_t n) { return n >= 18 && TgaHeaderValid(ReadTgaHeader(d)); }

// Reads the colour table if there is one, converts the pixels in stored order, then settles alpha
// and finally flips the rows to a top-left origin.
DecodeResult DecodeTga(const uint8_t* d, size_t n, DecodedImage* image) {
  if (n < 18) return DecodeResult::UnknownFormat;
  const TgaHeader h = ReadTgaHeader(d);
  if (!TgaHeaderValid(h)) return DecodeResult::UnknownFormat;
  if (!DimensionsAllowed(h.width, h.height)) return DecodeResult::TooLarge;
  const int base = h.imageType & ~8;
  const bool rle = (h.imageType & 8) != 0;
  const int attributeBits = h.descriptor & 0x0F;
  size_t pos = 18 + size_t(h.idLength);
  std::vector<uint32_t> palette;
  if (h.colorMapType == 1) {
    const size_t entryBytes = (h.mapEntryBits + 7) / 8;
    if (pos + entryBytes * h.mapLength > n) return DecodeResult::Corrupt;
    // The file stores entries from mapFirst on. The slots before it are filled with opaque black
    // so that pixel values index directly: with mapFirst 16, value 16 is the first stored entry.
    palette.resize(size_t(h.mapFirst) + h.mapLength, 0xFF000000u);
    for (size_t i = 0; i < h.mapLength; ++i)
      palette[h.mapFirst + i] = TgaColor(d + pos + i * entryBytes, h.mapEntryBits, attributeBits > 0 || h.mapEntryBits == 32);
    pos += entryBytes * h.mapLength;
  }
  DecodeResult r = AllocateImage(image, h.width, h.height);
  if (r != DecodeResult::Ok) return r;
  const size_t bytes = (h.pixelBits + 7) / 8;
  auto convert = [&](const uint8_t* p) -> uint32_t {
    if (base == 1) {
      const uint32_t index = p[0];
      return index < palette.size() ? palette[index] : 0xFF000000u;
    }
    if (base == 3) {
      const uint32_t g = p[0];
      const uint32_t a = h.pixelBits == 16 ? p[1] : 255;
      return (a << 24) | (g << 16) | (g << 8) | g;
    }
    return TgaColor(p, h.pixelBits, attributeBits > 0);
  };
  const size_t total = size_t(h.width) * h.height;
  auto& out = image->pixels;
  size_t i = 0;
  if (!rle) {
    // Failures after the allocation empty the pixels, so a half-decoded picture is not left
    // behind.
    if (pos + total * bytes > n) return out.clear(), DecodeResult::Corrupt;
    for (; i < total; ++i) out[i] = convert(d + pos + i * bytes);
  } else {
    while (i < total) {
      if (pos >= n) return out.clear(), DecodeResult::Corrupt;
      const uint8_t packet = d[pos++];
      // The low seven bits hold the run length less one: 0x83 repeats one pixel 4 times, 0x03 is
      // followed by 4 separate pixels.
      const size_t run = size_t(packet & 0x7F) + 1;
      if (packet & 0x80) {
        if (pos + bytes > n) return out.clear(), DecodeResult::Corrupt;
        const uint32_t px = convert(d + pos);
        pos += bytes;
        // Runs may cross row ends, since i counts through the whole image; one that goes past the
        // last pixel is cut there.
        for (size_t k = 0; k < run && i < total; ++k) out[i++] = px;
      } else {
        if (pos + run * bytes > n) return out.clear(), DecodeResult::Corrupt;
        for (size_t k = 0; k < run && i < total; ++k) out[i++] = convert(d + pos + k * bytes);
        pos += run * bytes;
      }
    }
  }
  // 32-bit images that declare no alpha bits are opaque, unless their
  // fourth bytes do carry values (many writers leave the field at 0).
  bool alpha = (h.pixelBits == 32 && attributeBits > 0) || (h.pixelBits == 16 && attributeBits > 0) ||
               (base == 3 && h.pixelBits == 16) || (base == 1 && h.mapEntryBits == 32);
  if (h.pixelBits == 32 && attributeBits == 0) {
    alpha = std::any_of(out.begin(), out.end(), [](uint32_t p) { return (p >> 24) != 0; });
    if (!alpha)
      for (uint32_t& p : out) p |= 0xFF000000u;
  }
  image->hasAlpha = alpha;
  // Stored bottom-up unless the descriptor says top; right-to-left when bit 4 is set.
  const bool topOrigin = (h.descriptor & 0x20) != 0, rightOrigin = (h.descriptor & 0x10) != 0;
  // Swapping only the upper half is enough: with 5 rows, two pairs change places and the middle
  // row stays.
  if (!topOrigin)
    for (uint32_t y = 0; y < h.height / 2u; ++y)
      std::swap_ranges(out.begin() + size_t(y) * h.width, out.begin() + size_t(y + 1) * h.width,
                       out.begin() + size_t(h.height - 1 - y) * h.width);
  if (rightOrigin)
    for (uint32_t y = 0; y < h.height; ++y)
      std::reverse(out.begin() + size_t(y) * h.width, out.begin() + size_t(y + 1) * h.width);
  return DecodeResult::Ok;
}

}  // namespace winport::gdiplus
