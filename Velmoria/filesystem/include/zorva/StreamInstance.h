#pragma once
// A byte stream. Deleting it releases its resource.
#include <cstdint>
#include <string>

namespace Zorva {

// Open-mode bits of FileSystemInstance::OpenStreamInstance; streams keep
// them and check them on every call.
enum OpenMode : int {
  OpenModeRead = 1,   // Read is allowed
  OpenModeWrite = 2,  // Write is allowed
  OpenModeAtEnd = 4,  // the stream starts at the end of the existing data
};

// Seek origins.
enum SeekOrigin : int { SeekBegin = 0, SeekCurrent = 1, SeekEnd = 2 };

class StreamInstance {
 public:
  StreamInstance() = default;
  StreamInstance(const StreamInstance&) = delete;
  StreamInstance& operator=(const StreamInstance&) = delete;
  virtual ~StreamInstance();

  // Moves the position; origin 0 from the start, 1 from the position, 2
  // from the end. The base stream answers false.
  virtual bool Seek(int64_t offset, int origin);
  virtual int64_t Tell();
  virtual uint32_t Read(void* buffer, uint32_t count);
  virtual uint32_t Write(const void* buffer, uint32_t count);
  virtual int64_t GetSize();

  // The file stream keeps its full OS path here; nothing else reads it.
  std::u16string name;
};

}  // namespace Zorva
