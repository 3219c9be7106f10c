#pragma once
// Shift-JIS (code page 932) text of the game's data turned into the wide
// text the engine takes, and text put into a font layer.
#include <cstdint>
#include <string>

#include <windows.h>

#include <velmoria/Layer.h>

// Length of `text` without a final lead byte that has no trail byte: such a
// half character ends the text.
size_t WholeCharacterLength(const char* text, size_t length);

// Text to draw: bytes that are not Shift-JIS become U+FFFD, a trailing half
// character is dropped. Never throws a conversion error.
std::u16string ToWideString(const char* text);

// A name to open: false (and `out` emptied) when the text holds bytes that
// are not Shift-JIS, so a broken name never reaches the file system as
// something else. A trailing half character is dropped, as for text.
bool ToWidePath(const char* text, std::u16string* out);
// A name inside a game folder ("script/", a sound folder): converted as
// ToWidePath, and false unless it stays inside its folder: not empty, no
// "..", no leading '/', no '\\' and no ':'. Checked on the wide name, so a
// Shift-JIS trail byte 0x5C is not taken for a backslash.
bool ToWideNameInFolder(const char* text, std::u16string* out);

// The pen of a font layer, in its pixels.
struct TextPen {
  int32_t x;
  int32_t y;
};

// Sets the pen to (x, y) and, when the layer exists, draws `text` there in
// `color` and takes back the pen the layer advanced. Calling it again with
// the pen it returned continues the line.
TextPen* DrawTextRun(Layer* fontLayer, TextPen* pen, int x, int y, uint32_t color, const WCHAR* text);
// The same for Shift-JIS text.
TextPen* DrawTextAt(const char* text, TextPen* pen, Layer* fontLayer, uint32_t color, int x, int y);
