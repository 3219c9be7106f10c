// vekpack: packs the files directly inside a folder into a ".vek" archive.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "VekWriter.h"

namespace fs = std::filesystem;

// Command-line front end that turns one folder into one archive held wholly in memory until it is
// written. Arguments settle the version and the two paths first; then the folder's regular files
// are listed, read into entries, sorted, and handed to BuildArchive, whose bytes go to disk in one
// write. Sorting has to come before BuildArchive, because that stores entries in the order it
// receives them. Failures after argument parsing travel as exceptions to a single handler in main.
static const char kHelp[] =
    "usage: vekpack [--fixed | --varint | --scramble | --version N] FOLDER ARCHIVE\n"
    "\n"
    "Packs every file directly inside FOLDER (sub-folders are skipped) into\n"
    "the archive ARCHIVE, in name order ignoring case. Entry names are the\n"
    "file names.\n"
    "\n"
    "  --fixed       fixed index (header version 0); the default\n"
    "  --varint      varint index (version 1)\n"
    "  --scramble    varint index with scrambled entry data (version 2)\n"
    "  --version N   header version N (0-65535): 1 and 2 as above, any other\n"
    "                value the fixed index\n"
    "\n"
    "Format (little-endian): 16-byte header \"VEK0\", 4 zero bytes, version\n"
    "(u16), 6 zero bytes.\n"
    "  fixed index:  u32 T, then T bytes of entries: UTF-16LE name ended by a\n"
    "                0 unit, u32 offset, u32 size; data at 20 + T + offset.\n"
    "  varint index: varint T, T bytes of varints (name start, offset, size\n"
    "                per entry), varint N, N bytes of varints (the names' UTF-16\n"
    "                code units run together), then the data area.\n"
    "  varint: 7 bits per byte in bits 7..1, most significant first, bit 0 set\n"
    "          on the last byte; values below 2^31.\n"
    "Scrambling (version 2): a 1024-byte table is made from the seed\n"
    "0x56454B32 by xorshift32 (x ^= x << 13; x ^= x >> 17; x ^= x << 5; each\n"
    "table byte is the top 8 bits of x); byte i of an entry is XORed with\n"
    "table[i % 1024].\n";

// Exit status is 0 for success or help, 2 for a bad command line, and 1 when listing, reading,
// building or writing throws.
int main(int argc, char** argv) {
  int version = 0;
  std::string folder, archive;
  // Version options overwrite one another, so the last one given wins: "--scramble --fixed" yields
  // version 0.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (arg == "--fixed") {
      version = 0;
    } else if (arg == "--varint") {
      version = 1;
    } else if (arg == "--scramble") {
      // When "--version" is the final argument it has no value to consume, so it drops through to
      // the unknown-option branch.
      version = 2;
    } else if (arg == "--version" && i + 1 < argc) {
      char* end = nullptr;
      long v = std::strtol(argv[++i], &end, 10);
      // A leftover character rejects input such as "12x", where end stops at the x. Numbers too
      // large for a long are clamped by strtol to its limits, so the range test catches them too,
      // and the later cast to uint16_t loses nothing.
      if (*end != 0 || v < 0 || v > 65535) {
        std::cerr << "vekpack: bad version '" << argv[i] << "'\n";
        return 2;
      }
      version = static_cast<int>(v);
    } else if (!arg.empty() && arg[0] == '-') {
      std::cerr << "vekpack: unknown option '" << arg << "'\n" << kHelp;
      return 2;
    } else if (folder.empty()) {
      folder = arg;
    } else if (archive.empty()) {
      archive = arg;
    } else {
      std::cerr << kHelp;
      return 2;
    }
  }
  if (folder.empty() || archive.empty()) {
    std::cerr << kHelp;
    return 2;
  }
  try {
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
      // Symbolic links are followed here, so a link to a regular file is packed under the link's
      // own name.
      if (e.is_regular_file())
        files.push_back(e.path());
      else
        std::cerr << "vekpack: skipping " << e.path() << " (not a file)\n";
    }
    std::vector<vekpack::Entry> entries;
    for (const fs::path& p : files) {
      vekpack::Entry entry;
      entry.name = vekpack::Utf8ToUtf16(p.filename().string());
      std::ifstream in(p, std::ios::binary);
      entry.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      // A file that could not be opened has its fail bit set without end-of-file, which aborts the
      // run rather than storing an empty entry. A file that is really empty passes and gives an
      // entry with no data.
      if (!in.good() && !in.eof()) throw vekpack::WriteError("cannot read " + p.string());
      entries.push_back(std::move(entry));
    }
    // In the reader's order (names ignoring ASCII case), so that it finds the
    // index sorted already.
    auto fold = [](std::u16string n) {
      // Works on a by-value copy, so the stored name keeps its case. Letters outside A to Z are
      // left unchanged.
      for (char16_t& c : n) {
        if (c >= u'A' && c <= u'Z') c += 32;
      }
      return n;
    };
    std::stable_sort(entries.begin(), entries.end(), [&](const vekpack::Entry& a, const vekpack::Entry& b) {
      std::u16string fa = fold(a.name), fb = fold(b.name);
      // Folding puts "a.txt" before "B.txt", though B (66) is below a (97). Names equal after
      // folding, such as "A" and "a", fall back to the raw comparison, "A" first, so the result
      // does not depend on the order the directory listing returned.
      return fa != fb ? fa < fb : a.name < b.name;
    });
    std::vector<uint8_t> bytes = vekpack::BuildArchive(entries, static_cast<uint16_t>(version));
    // Written beside the target, then renamed over it, so a failed run never
    // leaves a half-written archive.
    std::string temporary = archive + ".tmp";
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      // Closing flushes buffered bytes, so a late failure such as a full disk shows up in the test
      // below, before the rename replaces an existing archive.
      out.close();
      if (!out) {
        std::remove(temporary.c_str());
        throw vekpack::WriteError("cannot write " + archive);
      }
    }
    fs::rename(temporary, archive);
    std::cout << "vekpack: " << entries.size() << " entries, " << bytes.size() << " bytes, version " << version
              << " -> " << archive << "\n";
  } catch (const std::exception& e) {
    std::cerr << "vekpack: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
