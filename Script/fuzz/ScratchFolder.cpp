/*
 * Moves the process into a fresh temporary folder and gives checks a common way to fail. The
 * starting folder is read first, because relative arguments can only be resolved against it before
 * the move. The rewritten arguments and the folder's path live in heap objects that are never
 * deleted, so the exit handler can still use the path. A failed check aborts, and an abort runs no
 * exit handlers, so the folder then stays on disk.
 */
#include "ScratchFolder.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>

namespace fuzzscratch {
namespace {

// Arguments rewritten for libFuzzer, kept to the end of the process (a deque
// never moves its strings).
char* Keep(std::string text) {
  static auto* kept = new std::deque<std::string>;
  return kept->emplace_back(std::move(text)).data();
}

// A relative path of the command line made absolute against the folder the
// fuzzer was started in.
std::string Absolute(const std::string& folder, const char* path) {
  if (path[0] == '/' || path[0] == '\0') return path;
  return folder + "/" + path;
}

std::string& Folder() {
  static auto* folder = new std::string;
  return *folder;
}

void RemoveFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(Folder(), ignored);
}

}  // namespace

std::string EnterScratchFolder(const char* fuzzer, int* argc, char*** argv) {
  char* started = getcwd(nullptr, 0);
  Check(started != nullptr, fuzzer, "no current folder");
  const std::string folder = started;
  free(started);
  static const char* const kPathFlags[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict=",
                                           "-merge_control_file=", "-features_dir=", "-stop_file="};
  std::string firstCorpus;
  for (int i = 1; i < *argc; ++i) {
    char*& arg = (*argv)[i];
    if (arg[0] != '-') {
      arg = Keep(Absolute(folder, arg));
      if (firstCorpus.empty()) firstCorpus = arg;
      continue;
    }
    for (const char* flag : kPathFlags) {
      const size_t length = std::strlen(flag);
      // Started in /w, "-dict=a.txt" becomes "-dict=/w/a.txt"; an empty value stays empty.
      if (std::strncmp(arg, flag, length) == 0) arg = Keep(flag + Absolute(folder, arg + length));
    }
  }
  const std::filesystem::path temporary =
      std::filesystem::temp_directory_path() / (std::string(fuzzer) + "-XXXXXX");
  // mkdtemp replaces the X characters in place, so this must be a writable string; afterwards it
  // holds the real folder name.
  std::string pattern = temporary.string();
  Check(mkdtemp(pattern.data()) != nullptr && chdir(pattern.c_str()) == 0, fuzzer, "no scratch folder");
  Folder() = pattern;
  std::atexit(&RemoveFolder);
  return firstCorpus;
}

void Check(bool condition, const char* fuzzer, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "%s: %s\n", fuzzer, what);
  std::abort();
}

}  // namespace fuzzscratch
