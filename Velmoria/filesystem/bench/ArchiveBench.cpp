// Archive benchmarks. Each reports its time and "ratio": its time over a
// reference measured in the same iterations:
//   ReadIndex100k   mounting an archive of 100,000 entries (index read, and
//                   sorted when stored shuffled) vs reading the whole archive
//                   file with read(2);
//   ShuffledIndex100k  mounting 100,000 entries stored shuffled vs the same
//                   entries stored sorted in the fixed index;
//   Lookup          1,024 lookups ignoring case vs std::lower_bound over a
//                   sorted vector of the same names compared exactly;
//   OpenRead64MiB   opening a 64 MiB entry through the manager and reading it
//                   whole from the stream vs pread(2) of the same bytes, the
//                   two in turn going first; also "cpu_ratio", the same ratio
//                   of the thread's processor time, which time other
//                   processes take on a busy machine does not skew.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <testsupport/Spent.h>

#include "VekWriter.h"
#include "vek/VEKFileSystem.h"
#include "zorva/FileSystem.h"
#include "zorva/OSNativeFileSystem.h"
#include "zorva/TmpFileSystem.h"

namespace {

using testsupport::Measure;
using testsupport::Spent;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A temporary game folder mounted at /boot, with "/" and "/data" in memory.
struct Game {
  Game() {
    char pattern[] = "/tmp/zorva-bench-XXXXXX";
    folder = mkdtemp(pattern);
    auto& m = Zorva::FileSystem::Instance();
    m.Mount(u"/", new Zorva::TmpFileSystemInstance);
    m.Mount(u"/boot", new Zorva::OSNativeFileSystemInstance(Wide(folder)));
    m.Mount(u"/data", new Zorva::TmpFileSystemInstance);
  }
  ~Game() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = folder + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // On the disk before anything is timed: the kernel's writing back of a
    // file just written would otherwise fall into the first iterations.
    std::fflush(f);
    ::fsync(fileno(f));
    std::fclose(f);
    return path;
  }
  std::string folder;
};

Game& TheGame() {
  static Game game;
  return game;
}

std::string EntryName(uint32_t i) {
  char name[32];
  std::snprintf(name, sizeof name, "cg_%06u.png", i);
  return name;
}

// 100,000 entries of 16 bytes, stored in name order (as vekpack writes
// them) or shuffled (the reader then sorts them).
const std::string& ManyEntriesArchive(uint16_t version, bool shuffled = true) {
  static std::string paths[3][2];
  std::string& path = paths[version][shuffled];
  if (path.empty()) {
    std::vector<vekpack::Entry> entries(100000);
    uint32_t x = 12345;
    std::vector<uint32_t> order(entries.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    for (size_t i = order.size() - 1; shuffled && i > 0; --i) {
      x = x * 1664525u + 1013904223u;
      std::swap(order[i], order[x % (i + 1)]);
    }
    for (size_t i = 0; i < entries.size(); ++i) {
      entries[i].name = Wide(EntryName(order[i]));
      entries[i].data.assign(16, static_cast<uint8_t>(i));
    }
    path = TheGame().Write("many" + std::to_string(version) + (shuffled ? "s" : "") + ".vek",
                           vekpack::BuildArchive(entries, version));
  }
  return path;
}

double ReadWholeFile(const std::string& path, std::vector<uint8_t>& buffer) {
  auto t0 = Clock::now();
  int fd = ::open(path.c_str(), O_RDONLY);
  size_t total = 0;
  ssize_t n;
  while ((n = ::read(fd, buffer.data() + total, buffer.size() - total)) > 0) total += static_cast<size_t>(n);
  ::close(fd);
  benchmark::DoNotOptimize(total);
  return Seconds(t0, Clock::now());
}

void ReadIndex100k(benchmark::State& state) {
  uint16_t version = static_cast<uint16_t>(state.range(0));
  const std::string& path = ManyEntriesArchive(version, state.range(1) != 0);
  std::u16string name = Wide(std::filesystem::path(path).filename().string());
  std::vector<uint8_t> buffer(std::filesystem::file_size(path) + 1);
  double subject = 0, reference = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    vek::VEKFileSystem fs(name);
    fs.Open(u"/boot/" + name);
    auto t1 = Clock::now();
    if (fs.entryCount() != 100000) state.SkipWithError("index not read");
    double s = Seconds(t0, t1);
    state.SetIterationTime(s);
    subject += s;
    reference += ReadWholeFile(path, buffer);
  }
  state.counters["ratio"] = subject / reference;
}
// Arguments: version (1 varint, 0 fixed), shuffled.
BENCHMARK(ReadIndex100k)->Args({1, 0})->Args({0, 0})->Args({1, 1})->Args({0, 1})->UseManualTime()->Unit(benchmark::kMillisecond);

double MountSeconds(const std::string& path) {
  std::u16string name = Wide(std::filesystem::path(path).filename().string());
  auto t0 = Clock::now();
  vek::VEKFileSystem fs(name);
  fs.Open(u"/boot/" + name);
  double s = Seconds(t0, Clock::now());
  if (fs.entryCount() != 100000) s = -1;
  return s;
}

void ShuffledIndex100k(benchmark::State& state) {
  uint16_t version = static_cast<uint16_t>(state.range(0));
  const std::string& shuffled = ManyEntriesArchive(version, true);
  const std::string& sorted = ManyEntriesArchive(0, false);
  double subject = 0, reference = 0;
  for (auto _ : state) {
    double s = MountSeconds(shuffled), r = MountSeconds(sorted);
    if (s < 0 || r < 0) state.SkipWithError("index not read");
    state.SetIterationTime(s);
    subject += s;
    reference += r;
  }
  state.counters["ratio"] = subject / reference;
}
// Argument: version of the shuffled archive (1 varint, 0 fixed).
BENCHMARK(ShuffledIndex100k)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void Lookup(benchmark::State& state) {
  const std::string& path = ManyEntriesArchive(1);
  vek::VEKFileSystem fs(Wide(std::filesystem::path(path).filename().string()));
  fs.Open(Wide("/boot/" + std::filesystem::path(path).filename().string()));
  std::vector<std::u16string> sorted;
  for (uint32_t i = 0; i < 100000; ++i) sorted.push_back(Wide(EntryName(i)));
  std::vector<std::u16string> asked, exact;
  uint32_t x = 777;
  for (int i = 0; i < 1024; ++i) {
    x = x * 1664525u + 1013904223u;
    std::u16string n = Wide(EntryName(x % 100000));
    exact.push_back(n);
    for (char16_t& c : n) {
      if (c >= u'a' && c <= u'z' && (x & 1)) c -= 32;  // some asked in upper case
    }
    asked.push_back(n);
  }
  double subject = 0, reference = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (const std::u16string& n : asked) benchmark::DoNotOptimize(fs.FindNode(n));
    auto t1 = Clock::now();
    for (const std::u16string& n : exact)
      benchmark::DoNotOptimize(std::lower_bound(sorted.begin(), sorted.end(), n));
    auto t2 = Clock::now();
    state.SetIterationTime(Seconds(t0, t1));
    subject += Seconds(t0, t1);
    reference += Seconds(t1, t2);
  }
  state.SetItemsProcessed(state.iterations() * 1024);
  state.counters["ratio"] = subject / reference;
}
BENCHMARK(Lookup)->UseManualTime()->Unit(benchmark::kMicrosecond);

void OpenRead64MiB(benchmark::State& state) {
  uint16_t version = static_cast<uint16_t>(state.range(0));
  const size_t size = 64u << 20;
  std::string stem = "big" + std::to_string(version);
  static bool made[3] = {};
  std::string path = TheGame().folder + "/" + stem + ".vek";
  if (!made[version]) {
    std::vector<vekpack::Entry> entries(1);
    entries[0].name = u"blob.bin";
    entries[0].data.resize(size);
    for (size_t i = 0; i < size; ++i) entries[0].data[i] = static_cast<uint8_t>(i * 131);
    TheGame().Write(stem + ".vek", vekpack::BuildArchive(entries, version));
    auto* fs = new vek::VEKFileSystem(Wide(stem + ".vek"));
    fs->Open(Wide("/boot/" + stem + ".vek"));
    Zorva::FileSystem::Instance().Mount(Wide("/data/" + stem + "/"), fs);
    made[version] = true;
  }
  const off_t offset = static_cast<off_t>(std::filesystem::file_size(path) - size);
  std::vector<uint8_t> buffer(size);
  std::u16string entry = Wide("/data/" + stem + "/blob.bin");
  auto readEntry = [&] {
    std::unique_ptr<Zorva::StreamInstance> s(Zorva::FileSystem::Instance().OpenStreamInstance(entry, 1));
    if (!s || s->Read(buffer.data(), static_cast<uint32_t>(size)) != size) state.SkipWithError("entry not read");
  };
  auto readFile = [&] {
    int fd = ::open(path.c_str(), O_RDONLY);
    size_t total = 0;
    ssize_t n;
    while (total < size && (n = ::pread(fd, buffer.data() + total, size - total, offset + total)) > 0)
      total += static_cast<size_t>(n);
    ::close(fd);
    benchmark::DoNotOptimize(buffer.data());
  };
  readEntry();  // both sides start from the same page cache
  readFile();
  // The two take turns at going first: whichever reads second finds the
  // caches and the page cache as the first left them.
  double subject = 0, reference = 0, subjectCpu = 0, referenceCpu = 0;
  bool entryFirst = true;
  for (auto _ : state) {
    Spent e, f;
    if (entryFirst) {
      e = Measure(readEntry);
      f = Measure(readFile);
    } else {
      f = Measure(readFile);
      e = Measure(readEntry);
    }
    state.SetIterationTime(e.wall);
    subject += e.wall;
    reference += f.wall;
    subjectCpu += e.cpu;
    referenceCpu += f.cpu;
    entryFirst = !entryFirst;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.counters["ratio"] = subject / reference;
  state.counters["cpu_ratio"] = subjectCpu / referenceCpu;
}
BENCHMARK(OpenRead64MiB)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
