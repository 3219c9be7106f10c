#pragma once
// A fresh folder under the system's temporary folder, removed with
// everything in it when the object goes.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

class TempFolder {
 public:
  // `prefix` names the folder's purpose in the temporary folder.
  explicit TempFolder(const std::string& prefix = "dawnlace-test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::u16string wpath() const;
  // The full path of `relative` inside the folder.
  std::string Path(const std::string& relative) const;
  std::u16string WPath(const std::string& relative) const;

  // Writes a file (making its folders) and returns its full path.
  std::string Write(const std::string& relative, const std::vector<uint8_t>& bytes) const;
  std::string Write(const std::string& relative, const std::string& text) const;
  std::vector<uint8_t> Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  // Makes a folder (and its parents) and returns its full path.
  std::string MakeFolder(const std::string& relative) const;

 private:
  std::string path_;
};

// The bytes of a file anywhere (empty when it cannot be read).
std::vector<uint8_t> ReadWholeFile(const std::string& path);

}  // namespace testsupport
