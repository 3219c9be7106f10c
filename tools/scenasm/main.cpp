// scenasm SOURCE OUTPUT: assembles the text form of a scenario into a
// scenario file (see Assembler.h for the source format).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "Assembler.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: scenasm SOURCE OUTPUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "scenasm: cannot read %s\n", argv[1]);
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  AssembleResult result = AssembleScenario(text.str());
  if (!result.ok) {
    std::fprintf(stderr, "%s: %s\n", argv[1], result.error.c_str());
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(result.stored.data()),
            static_cast<std::streamsize>(result.stored.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "scenasm: cannot write %s\n", argv[2]);
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
