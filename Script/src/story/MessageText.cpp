// Reading and laying out Shift-JIS message texts, and the speaker names
// (see Message.h).
#include <cstring>

#include "story/Message.h"
#include "scenario/ScenarioContext.h"
#include "core/Text.h"

namespace {

constexpr int kHalfWidth = 12;  // pen step of a byte of a character that is not drawn

// Bytes 0xA0-0xDF fall in the gap between the two ranges, so they count as characters of one byte.
bool IsLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsTrailByte(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// Each value is lead byte x 256 + trail byte, the form WideCharacterAt returns. Its answer 0 for
// "no two-byte character" is not in the list and so never matches.
const uint16_t kLineEndCharacters[] = {
    0x8141, 0x8142, 0x8149, 0x816A, 0x8176, 0x8178, 0x8199, 0x81F4, 0x8148,  // 、。！）」』☆♪？
    0x829F, 0x82A1, 0x82A3, 0x82A5, 0x82A7, 0x82E1, 0x82E3, 0x82E5, 0x82C1,  // ぁぃぅぇぉゃゅょっ
    0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8383, 0x8385, 0x8387, 0x8362,  // ァィゥェォャュョッ
};

uint8_t FoldAscii(uint8_t b) { return (b >= 'A' && b <= 'Z') ? static_cast<uint8_t>(b - 'A' + 'a') : b; }

}  // namespace

// Walks both names in step, so one index serves for both. Only a single byte is folded: with
// folding on trail bytes, 0x83 0x41 and 0x83 0x61 would wrongly count as the same character.
bool SameName(const char* a, const char* b) {
  size_t i = 0;
  for (;;) {
    const uint8_t x = static_cast<uint8_t>(a[i]);
    const uint8_t y = static_cast<uint8_t>(b[i]);
    // Equal only when both names end here; a name that is just the beginning of the other does not
    // match.
    if (x == 0 || y == 0) return x == y;
    if (IsLeadByte(x)) {
      if (x != y || a[i + 1] != b[i + 1]) return false;
      // Both names stop after the same lead byte. Stepping by 2 from here would jump over the
      // terminator.
      if (a[i + 1] == 0) return true;
      i += 2;
    } else {
      if (FoldAscii(x) != FoldAscii(y)) return false;
      ++i;
    }
  }
}

namespace {

void LineBreak(ScenarioContext* s) {
  s->penY += kLineHeight;
  s->penX = 0;
  s->messageColumn = 0;
}

// Draws the character of `bytes` bytes at the read position and moves the
// pen; below the layer the pen moves without a draw.
void DrawCharacter(ScenarioContext* s, const char* text, int bytes) {
  // With pen y at 0 and steps of 32, the line at 192 is the last one drawn and the line at 224 is
  // skipped. The caller still moves the read position, so the message reaches its end.
  if (s->penY >= kTextLayerHeight) {
    s->penX += kHalfWidth * bytes;
    return;
  }
  // Room for two bytes and the terminator, which the zero fill supplies.
  char one[3] = {};
  std::memcpy(one, text + s->messageIndex, static_cast<size_t>(bytes));
  TextPen pen = {s->penX, s->penY};
  DrawTextAt(one, &pen, s->textLayer, s->textColor, s->penX, s->penY);
  s->penX = pen.x;
  s->penY = pen.y;
}

}  // namespace

const char* const SpeakerNameTable[kSpeakerNameCount] = {
    "\x96\xA9",                          // 湊
    "\x8C\x8B\x88\xDF",                  // 結衣
    "\x90\xE6\x90\xB6",                  // 先生
    "\x93\x58\x92\xB7",                  // 店長
    "\x95\xEA",                          // 母
    "\x83\x41\x83\x69\x83\x45\x83\x93\x83\x58",  // アナウンス
    "\x8F\xAD\x8F\x97",                  // 少女
    "\x88\xA8",                          // 葵
    "\x8C\x5C",                          // 圭
    "\x99\x7A",                          // 凛
    "\x91\xF1\x8A\x43",                  // 拓海
    "\x89\x77\x88\xF5",                  // 駅員
    "\x95\x83",                          // 父
    "\x8F\xAD\x94\x4E",                  // 少年
    "Mika",
};

int CharacterBytes(uint8_t first) { return IsLeadByte(first) ? 2 : 1; }

int32_t MessageTextLength(const char* text, size_t limit) {
  if (text == nullptr) return 0;
  size_t i = 0;
  while (i < limit && text[i] != 0) {
    if (!IsLeadByte(static_cast<uint8_t>(text[i]))) {
      ++i;
      continue;
    }
    // The limit is tested first, so the trail byte is never read beyond it. For 'A', 0x82, 0 the
    // loop stops at the lead byte and the length is 1.
    if (i + 1 >= limit || !IsTrailByte(static_cast<uint8_t>(text[i + 1]))) break;
    i += 2;
  }
  return static_cast<int32_t>(i);
}

// `index` must be the start of a character, as a trail byte can look like a lead byte. The bytes
// 0x81 0x94 give 0x8194.
uint16_t WideCharacterAt(const char* text, int32_t length, int32_t index) {
  if (index < 0 || index + 1 >= length) return 0;
  const uint8_t lead = static_cast<uint8_t>(text[index]);
  if (!IsLeadByte(lead)) return 0;
  return static_cast<uint16_t>(lead << 8 | static_cast<uint8_t>(text[index + 1]));
}

bool IsLineEndCharacter(uint16_t character) {
  for (uint16_t c : kLineEndCharacters)
    if (c == character) return true;
  return false;
}

void LayOutCharacter(ScenarioContext* s, const char* text) {
  const int32_t length = s->messageLength;
  // Leaves messageIndex as it was, which ShowAll takes as the sign to end its loop.
  if (text == nullptr || s->messageIndex < 0 || s->messageIndex >= length) return;
  const int bytes = CharacterBytes(static_cast<uint8_t>(text[s->messageIndex]));
  DrawCharacter(s, text, bytes);
  s->messageIndex += bytes;
  s->messageColumn += bytes;
  // A mark right after the character is used up in the same call and is not drawn. Testing it
  // before the full line gives one break, not two, when both apply.
  if (WideCharacterAt(text, length, s->messageIndex) == kLineBreakMark) {
    s->messageIndex += 2;
    LineBreak(s);
  } else if (s->messageColumn > kLineBytes) {
    // 22 two-byte characters make 44 bytes, which is not yet over the limit; the 23rd makes 46 and
    // ends the line. A character that may not begin a line is still drawn here as the 24th.
    if (IsLineEndCharacter(WideCharacterAt(text, length, s->messageIndex))) {
      DrawCharacter(s, text, 2);
      s->messageIndex += 2;
    }
    LineBreak(s);
  }
}

// "mika" finds the last row, 14, and gives 15. Row 0 gives 1, which keeps 0 free for "no plate".
uint8_t SpeakerPlateOf(const char* name) {
  if (name == nullptr) return 0;
  for (int row = 0; row < kSpeakerNameCount; ++row)
    if (SameName(name, SpeakerNameTable[row])) return static_cast<uint8_t>(row + 1);
  return 0;
}
