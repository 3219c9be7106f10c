#pragma once
// Scenario files written in a test: commands as the files hold them, stored
// through the load transform's inverse and put into the fake engine's
// "script/" folder.
#include <cstdint>
#include <string>
#include <vector>

#include "FakeEngine.h"
#include "ScenarioTransform.h"

namespace scenetest {

class ScenarioScript {
 public:
  // L is 4 + 4 x the dwords given unless `length` says otherwise.
  ScenarioScript& Op(int opcode, int a = 0, int b = 0, std::vector<int32_t> dwords = {},
                     const std::string& text = "", int length = -1) {
    bytes_.push_back(uint8_t(opcode));
    bytes_.push_back(uint8_t(length >= 0 ? length : 4 + 4 * int(dwords.size())));
    bytes_.push_back(uint8_t(a));
    bytes_.push_back(uint8_t(b));
    for (int32_t d : dwords)
      for (int i = 0; i < 4; ++i) bytes_.push_back(uint8_t(uint32_t(d) >> (8 * i)));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
  }
  // A command whose text length is operand B.
  ScenarioScript& Named(int opcode, int a, const std::string& name) {
    return Op(opcode, a, int(name.size()), {}, name);
  }
  // Bytes as they are, for commands no opcode table would write.
  ScenarioScript& Raw(const std::vector<uint8_t>& raw) {
    bytes_.insert(bytes_.end(), raw.begin(), raw.end());
    return *this;
  }
  int Here() const { return int(bytes_.size()); }
  // The file's bytes: the commands through the load transform's inverse.
  std::vector<uint8_t> Stored() const {
    std::vector<uint8_t> out = bytes_;
    EncodeScenarioBytes(out.data(), out.size());
    return out;
  }
  void Put(const std::u16string& name) const { fakeengine::PutFile(u"script/" + name, Stored()); }

 private:
  std::vector<uint8_t> bytes_;
};

// The two 16-bit halves of a dword operand.
inline int32_t Halves(int low, int high) {
  return int32_t(uint32_t(uint16_t(low)) | uint32_t(uint16_t(high)) << 16);
}

}  // namespace scenetest
