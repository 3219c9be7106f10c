#pragma once
// The scenario load transform. Scenario files are not stored as the plain
// command bytes: every byte of a file goes once through DecodeScenarioByte
// when the file is loaded (the zero byte the loader appends is not part of
// the file and is left alone), and whatever writes scenario files stores
// EncodeScenarioByte of each command byte. The mapping is a fixed bijection
// of one byte to one byte: exclusive-or with 0x5C, then a rotation by three
// bits (left when writing, right when loading).
#include <cstddef>
#include <cstdint>

inline constexpr uint8_t kScenarioByteKey = 0x5C;

// Stored byte -> command byte (applied by the loader).
constexpr uint8_t DecodeScenarioByte(uint8_t stored) {
  const uint8_t rotated = static_cast<uint8_t>((stored >> 3) | (stored << 5));
  return static_cast<uint8_t>(rotated ^ kScenarioByteKey);
}

// Command byte -> stored byte (applied by the assembler).
constexpr uint8_t EncodeScenarioByte(uint8_t plain) {
  const uint8_t keyed = static_cast<uint8_t>(plain ^ kScenarioByteKey);
  return static_cast<uint8_t>((keyed << 3) | (keyed >> 5));
}

inline void DecodeScenarioBytes(uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) bytes[i] = DecodeScenarioByte(bytes[i]);
}

inline void EncodeScenarioBytes(uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) bytes[i] = EncodeScenarioByte(bytes[i]);
}

constexpr bool ScenarioTransformIsBijection() {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    if (DecodeScenarioByte(EncodeScenarioByte(byte)) != byte) return false;
    if (EncodeScenarioByte(DecodeScenarioByte(byte)) != byte) return false;
  }
  return true;
}
static_assert(ScenarioTransformIsBijection(), "the scenario transform must be a bijection");
