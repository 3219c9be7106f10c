#pragma once
// scenasm's assembler: turns the text form of a scenario into the stored
// bytes of a scenario file (the command bytes through EncodeScenarioByte).
//
// One item a line; "#" starts a comment outside quotes.
//   label:                      the offset of the next command
//   OpName|number [operands] ["text"]
//     A=, B=       byte operands (-128..255)
//     D1=..Dn=     dword operands (signed or unsigned 32-bit, or a label);
//                  n goes up to the dwords the opcode uses (D5, D6 for the
//                  28-byte command), or up to D4 for a number not in the table
//     L=           writes this L byte instead of 4 + 4 x dwords (the bytes
//                  written stay the opcode's own), for hostile fixtures
//     "text"       UTF-8, written as CP932; its byte length goes into the
//                  opcode's text operand (A or B only when not given; the
//                  top byte of D1 or the low byte of D2 always)
//   bytes XX XX... raw bytes in hexadecimal, written as they are
// Numbers are decimal or 0x-hexadecimal.
#include <cstdint>
#include <string>
#include <vector>

struct AssembleResult {
  bool ok = false;
  std::string error;            // "line N: ..." when !ok
  std::vector<uint8_t> plain;   // the command bytes
  std::vector<uint8_t> stored;  // the bytes of the file
};

AssembleResult AssembleScenario(const std::string& source);
