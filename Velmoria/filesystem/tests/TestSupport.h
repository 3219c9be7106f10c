#pragma once
// Helpers shared by the stream and file-system tests.
#include <cstdint>
#include <string>
#include <vector>

#include "zorva/FileSystem.h"
#include "zorva/FileSystemInstance.h"

namespace zorva_test {

// ASCII/UTF-8 <-> UTF-16 for readable test text.
std::u16string W(const std::string& text);
std::string N(const std::u16string& text);

// Records what an enumeration reports, in order ("f:name" / "d:name").
struct Recorder : Zorva::FileSystemIterationCallback {
  std::vector<std::string> seen;
  void OnFile(const std::u16string& name) override { seen.push_back("f:" + N(name)); }
  void OnDirectory(const std::u16string& name) override { seen.push_back("d:" + N(name)); }
};

// A fresh folder under the system's temporary folder, removed at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& path() const { return path_; }
  std::u16string wpath() const { return W(path_); }
  std::string Write(const std::string& relative, const std::vector<uint8_t>& bytes) const;
  std::string Write(const std::string& relative, const std::string& text) const;
  std::vector<uint8_t> Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;

 private:
  std::string path_;
};

// Mounts for one test on the process-wide manager, unmounted and deleted
// again (newest first) at the end.
class Mounts {
 public:
  ~Mounts();
  void Mount(const std::u16string& point, Zorva::FileSystemInstance* fs);
  void Forget(const std::u16string& point);

 private:
  std::vector<std::pair<std::u16string, Zorva::FileSystemInstance*>> mounted_;
};

// What() of the exception the callable throws, or "" when none.
template <class Exception, class F>
std::string MessageOf(F&& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace zorva_test
