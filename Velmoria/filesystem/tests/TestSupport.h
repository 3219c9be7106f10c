#pragma once
// Helpers of the file-system tests, over the shared test support.
#include <string>
#include <utility>
#include <vector>

#include <testsupport/TempFolder.h>
#include <testsupport/Text.h>

#include "zorva/FileSystem.h"
#include "zorva/FileSystemInstance.h"

namespace zorva_test {

using testsupport::N;
using testsupport::TempFolder;
using testsupport::W;

// Records what an enumeration reports, in order ("f:name" / "d:name").
struct Recorder : Zorva::FileSystemIterationCallback {
  std::vector<std::string> seen;
  void OnFile(const std::u16string& name) override { seen.push_back("f:" + N(name)); }
  void OnDirectory(const std::u16string& name) override { seen.push_back("d:" + N(name)); }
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
