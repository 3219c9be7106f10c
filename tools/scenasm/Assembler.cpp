#include "Assembler.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>

#include "scenario/OpcodeTable.h"
#include "scenario/ScenarioTransform.h"

namespace {

struct Failure {
  std::string message;
};

// A dword operand: a number or a label resolved in the second pass.
struct Operand {
  int64_t value = 0;
  std::string label;
};

struct Command {
  int line = 0;
  bool raw = false;
  std::vector<uint8_t> bytes;  // raw bytes
  uint8_t opcode = 0;
  int dwords = 0;
  TextOperand textOperand = TextOperand::None;
  std::optional<int64_t> a, b, length;
  std::optional<Operand> d[6];
  std::vector<uint8_t> text;
  bool hasText = false;
};

bool IsLabelName(const std::string& s) {
  if (s.empty() || !(isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char c : s)
    if (!(isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.')) return false;
  return true;
}

std::optional<int64_t> ParseNumber(const std::string& s) {
  if (s.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(s.c_str(), &end, 0);
  if (errno != 0 || end != s.c_str() + s.size()) return std::nullopt;
  return value;
}

std::vector<uint8_t> ToCp932(const std::string& utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw Failure{"iconv cannot convert UTF-8 to CP932"};
  std::string in = utf8;
  std::vector<char> out(in.size() * 2 + 4);
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (result == static_cast<size_t>(-1)) throw Failure{"text has characters CP932 cannot hold"};
  return std::vector<uint8_t>(out.data(), outPtr);
}

// Splits a line into words; a quoted text is one word kept with its quotes.
// A "#" outside quotes ends the line.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') { ++i; continue; }
    if (c == '#') break;
    if (c == '"') {
      size_t close = line.find('"', i + 1);
      if (close == std::string::npos) throw Failure{"unterminated text"};
      words.push_back(line.substr(i, close - i + 1));
      i = close + 1;
      continue;
    }
    size_t end = i;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r' &&
           line[end] != '#' && line[end] != '"')
      ++end;
    words.push_back(line.substr(i, end - i));
    i = end;
  }
  return words;
}

int64_t CheckByte(const std::string& name, const std::string& text) {
  auto value = ParseNumber(text);
  if (!value || *value < -128 || *value > 255) throw Failure{name + " must be a number from -128 to 255"};
  return *value;
}

Command ParseCommand(const std::vector<std::string>& words) {
  Command command;
  if (words[0] == "bytes") {
    command.raw = true;
    for (size_t i = 1; i < words.size(); ++i) {
      char* end = nullptr;
      unsigned long value = std::strtoul(words[i].c_str(), &end, 16);
      if (words[i].empty() || words[i].size() > 2 || *end != '\0' || value > 255)
        throw Failure{"bad raw byte \"" + words[i] + "\""};
      command.bytes.push_back(static_cast<uint8_t>(value));
    }
    return command;
  }
  int maxDwords = 4;
  if (const OpcodeInfo* info = FindOpcode(std::string_view(words[0]))) {
    command.opcode = info->number;
    command.dwords = info->dwords;
    command.textOperand = info->text;
    maxDwords = info->dwords;
  } else if (auto number = ParseNumber(words[0]); number && *number >= 0 && *number <= 255) {
    command.opcode = static_cast<uint8_t>(*number);
    if (const OpcodeInfo* known = FindOpcode(static_cast<int>(*number))) {
      command.dwords = known->dwords;
      command.textOperand = known->text;
      maxDwords = known->dwords;
    }
  } else {
    throw Failure{"unknown opcode \"" + words[0] + "\""};
  }
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word[0] == '"') {
      if (command.hasText) throw Failure{"more than one text"};
      command.hasText = true;
      command.text = ToCp932(word.substr(1, word.size() - 2));
      continue;
    }
    size_t eq = word.find('=');
    if (eq == std::string::npos) throw Failure{"expected NAME=VALUE, got \"" + word + "\""};
    std::string key = word.substr(0, eq), value = word.substr(eq + 1);
    if (key == "A") {
      command.a = CheckByte("A", value);
    } else if (key == "B") {
      command.b = CheckByte("B", value);
    } else if (key == "L") {
      command.length = CheckByte("L", value);
      if (*command.length < 0) throw Failure{"L must be a number from 0 to 255"};
    } else if (key.size() == 2 && key[0] == 'D' && key[1] >= '1' && key[1] <= '6') {
      int index = key[1] - '1';
      if (index >= maxDwords) throw Failure{"this opcode has no operand " + key};
      Operand operand;
      if (auto number = ParseNumber(value)) {
        if (*number < INT32_MIN || *number > static_cast<int64_t>(UINT32_MAX))
          throw Failure{key + " does not fit in 32 bits"};
        operand.value = *number;
      } else if (IsLabelName(value)) {
        operand.label = value;
      } else {
        throw Failure{"bad value for " + key + ": \"" + value + "\""};
      }
      command.d[index] = operand;
      if (index + 1 > command.dwords) command.dwords = index + 1;
    } else {
      throw Failure{"unknown operand \"" + key + "\""};
    }
  }
  if (command.hasText) {
    if (command.textOperand == TextOperand::None) throw Failure{"this opcode carries no text"};
    if (command.text.size() > 255) throw Failure{"text longer than 255 bytes"};
  }
  return command;
}

size_t CommandSize(const Command& command) {
  if (command.raw) return command.bytes.size();
  return 4 + 4 * static_cast<size_t>(command.dwords) + command.text.size();
}

void PutDword(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void Emit(const Command& command, const std::map<std::string, size_t>& labels,
          std::vector<uint8_t>& out) {
  if (command.raw) {
    out.insert(out.end(), command.bytes.begin(), command.bytes.end());
    return;
  }
  uint32_t d[6] = {};
  for (int i = 0; i < command.dwords; ++i) {
    if (!command.d[i]) continue;
    if (!command.d[i]->label.empty()) {
      auto found = labels.find(command.d[i]->label);
      if (found == labels.end()) throw Failure{"undefined label \"" + command.d[i]->label + "\""};
      d[i] = static_cast<uint32_t>(found->second);
    } else {
      d[i] = static_cast<uint32_t>(command.d[i]->value);
    }
  }
  uint8_t a = static_cast<uint8_t>(command.a.value_or(0));
  uint8_t b = static_cast<uint8_t>(command.b.value_or(0));
  if (command.hasText) {
    const uint8_t n = static_cast<uint8_t>(command.text.size());
    switch (command.textOperand) {
      case TextOperand::A: if (!command.a) a = n; break;
      case TextOperand::B: if (!command.b) b = n; break;
      case TextOperand::D1High: d[0] = (d[0] & 0x00FFFFFFu) | (uint32_t{n} << 24); break;
      case TextOperand::D2Low: d[1] = (d[1] & 0xFFFFFF00u) | n; break;
      case TextOperand::None: break;
    }
  }
  out.push_back(command.opcode);
  out.push_back(static_cast<uint8_t>(command.length.value_or(4 + 4 * command.dwords)));
  out.push_back(a);
  out.push_back(b);
  for (int i = 0; i < command.dwords; ++i) PutDword(out, d[i]);
  out.insert(out.end(), command.text.begin(), command.text.end());
}

}  // namespace

AssembleResult AssembleScenario(const std::string& source) {
  AssembleResult result;
  std::vector<Command> commands;
  std::map<std::string, size_t> labels;
  size_t offset = 0;
  int lineNumber = 0;
  std::istringstream lines(source);
  std::string line;
  try {
    while (std::getline(lines, line)) {
      ++lineNumber;
      std::vector<std::string> words = Words(line);
      if (words.empty()) continue;
      if (words.size() == 1 && words[0].size() > 1 && words[0].back() == ':') {
        std::string name = words[0].substr(0, words[0].size() - 1);
        if (!IsLabelName(name)) throw Failure{"bad label name \"" + name + "\""};
        if (!labels.emplace(name, offset).second) throw Failure{"label \"" + name + "\" defined twice"};
        continue;
      }
      Command command = ParseCommand(words);
      command.line = lineNumber;
      offset += CommandSize(command);
      commands.push_back(std::move(command));
    }
    for (const Command& command : commands) {
      lineNumber = command.line;
      Emit(command, labels, result.plain);
    }
  } catch (const Failure& failure) {
    result.error = "line " + std::to_string(lineNumber) + ": " + failure.message;
    result.plain.clear();
    return result;
  }
  result.stored = result.plain;
  EncodeScenarioBytes(result.stored.data(), result.stored.size());
  result.ok = true;
  return result;
}
